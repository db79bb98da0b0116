// The settings tab: it edits a working copy (`draft`), never the saved state.
// renderSettings rebuilds the whole tab from the working copy; "💾 保存设置"
// puts the working copy into the state and storage; "↩️ 撤销本次修改" throws
// it away for a fresh copy. Every input writes its own field into the working
// copy as it changes (lists.js), so no rebuild ever drops what was typed.
import {
  ensureDraft, hasDraft, snapshotDraft, commit, warnUnsaved, clone, asList, asText, isRecord,
} from '../store.js';
import { redraw } from '../views.js';
import { byId, closestFrom } from '../dom.js';
import { scheduleNativeAlarms } from '../reminders.js';
import { categorySummaryHtml } from './summary.js';
import {
  scheduleRowHtml, taskEditRowHtml, alarmRowHtml, milestoneRowHtml, readingPlanRowHtml,
} from './rows.js';

export { categorySummaryHtml, rangeMinutes } from './summary.js';
export { parseClock } from '../clock.js';

export const profileFields = Object.freeze(['name', 'gender', 'birthday', 'stage', 'startDate']);

/** The working copy, with a profile record whatever was there. */
function workingCopy() {
  const d = ensureDraft();
  if (!isRecord(d.profile)) d.profile = {};
  return d;
}

function fill(id, html) {
  const box = byId(id);
  if (box) box.innerHTML = html;
}

/**
 * Reminders as the list shows them: by time text, a missing time first,
 * equal times in stored order. Each entry keeps its stored position.
 */
export function alarmsByTime(alarms) {
  return asList(alarms)
    .map((alarm, p) => ({ alarm, p }))
    .sort((a, b) => {
      const ta = isRecord(a.alarm) ? asText(a.alarm.time) : '';
      const tb = isRecord(b.alarm) ? asText(b.alarm.time) : '';
      return ta.localeCompare(tb) || a.p - b.p;
    });
}

// The profile card always shows the working copy: a field the profile lacks
// shows empty, so a card drawn after an import or a restore never keeps (and
// later saves back) a value the saved profile no longer has.
function renderProfile(profile) {
  for (const field of profileFields) {
    const control = document.querySelector(`[data-pf="${field}"]`);
    if (control) control.value = asText(profile[field]);
  }
}

export function renderSettings() {
  const icons = byId('iconFloat');
  if (icons) icons.style.display = 'none';
  const d = workingCopy();
  renderProfile(d.profile);
  fill('setSchedule', asList(d.schedule).map(scheduleRowHtml).join(''));
  fill('scheduleProp', categorySummaryHtml(d.schedule));
  fill('setTasks', asList(d.tasks).map(taskEditRowHtml).join(''));
  fill('setAlarms', alarmsByTime(d.alarms).map(({ alarm, p }, k) => alarmRowHtml(alarm, p, k + 1)).join(''));
  fill('setMilestones', asList(d.shortTermMilestones).map(milestoneRowHtml).join(''));
  fill('setReadingPlans', asList(d.readingPlans).map(readingPlanRowHtml).join(''));
  redraw('version');
}

/**
 * Sets the reminders' switches from the working copy and touches nothing
 * else, so a reminder switched off outside the tab (a "once" reminder that
 * fired) shows so while every typed field keeps what is being typed.
 */
export function renderAlarmSwitches() {
  if (!hasDraft()) return;
  const alarms = ensureDraft().alarms;
  document.querySelectorAll('#setAlarms [data-afield="enabled"]').forEach((box) => {
    const record = recordAt(alarms, box.dataset.idx);
    if (record) box.checked = record.enabled !== false;
  });
}

/** The whole number a text begins with ("30页" 30, "2.5" 2, "-200" -200); 0 when none. */
export function leadingInt(text) {
  const match = /^\s*([+-]?\d+)/.exec(asText(text));
  if (!match) return 0;
  const n = parseInt(match[1], 10);
  return Number.isFinite(n) ? n : 0;
}

/** The value a reading-plan control gives its field. */
export function planFieldValue(field, control) {
  if (field === 'daily' || field === 'total') return leadingInt(control.value);
  return control.value;
}

// The record at a row's stored position, or null when the working copy has
// none there.
export function recordAt(list, idx) {
  const i = typeof idx === 'number' ? idx : parseInt(idx, 10);
  return Array.isArray(list) && Number.isInteger(i) && i >= 0 && isRecord(list[i]) ? list[i] : null;
}

export function harvestDraft() {
  const d = workingCopy();
  const rows = (id, selector) => {
    const box = byId(id);
    return box ? [...box.children].filter((el) => el.matches(selector)) : [];
  };
  for (const row of rows('setSchedule', '.set-row')) {
    const record = recordAt(d.schedule, row.dataset.idx);
    if (!record) continue;
    row.querySelectorAll('[data-sfield]').forEach((input) => { record[input.dataset.sfield] = input.value; });
  }
  for (const row of rows('setAlarms', '.set-row')) {
    const record = recordAt(d.alarms, row.dataset.idx);
    if (!record) continue;
    for (const field of ['time', 'content']) {
      const input = row.querySelector(`[data-afield="${field}"]`);
      if (input) record[field] = input.value;
    }
  }
  for (const row of rows('setReadingPlans', '.rp-row')) {
    const record = recordAt(d.readingPlans, row.dataset.idx);
    if (!record) continue;
    for (const field of ['name', 'mode', 'daily', 'total', 'startDate']) {
      const control = row.querySelector(`[data-rfield="${field}"]`);
      if (control) record[field] = planFieldValue(field, control);
    }
  }
}

// Each click starts its own timer; an earlier one is not cancelled.
function flashLabel(button, text, back) {
  if (!button) return;
  button.textContent = text;
  setTimeout(() => { button.textContent = back; }, 1500);
}

export function saveProfile() {
  const d = workingCopy();
  document.querySelectorAll('[data-pf]').forEach((control) => {
    d.profile[control.dataset.pf] = control.value;
  });
  const saved = commit({ profile: clone(d.profile) }, { redraw: ['header'] });
  if (saved.ok) flashLabel(byId('saveProfile'), '✅ 已保存', '💾 保存档案');
  else warnUnsaved();
  // The header reads the working copy, which holds the typed profile either way.
  redraw('header');
}

// The fields "💾 保存设置" stores, in the order they are written. The mobile
// reminder plan is made from the saved reminders once all are stored.
export const settingsFields = Object.freeze(['schedule', 'tasks', 'alarms', 'readingPlans', 'shortTermMilestones', 'profile']);

// A refused save changes nothing stored and nothing saved; the working copy
// keeps every typed value for the next try.
export function saveSettings() {
  harvestDraft();
  const d = workingCopy();
  const values = Object.fromEntries(settingsFields.map((field) => [field, clone(d[field])]));
  const saved = commit(values, { redraw: ['settings', 'today', 'header', 'themeButtons', 'dateBadge'] });
  if (saved.ok) {
    scheduleNativeAlarms();
    flashLabel(byId('saveSettings'), '✅ 已保存', '💾 保存设置');
    console.log('保存设置成功', values.schedule.length, values.tasks.length, values.alarms.length);
    redraw(...saved.redraw);
  } else {
    warnUnsaved();
  }
}

export const undoQuestion = '确定撤销本次未保存的修改吗？修改会恢复到上次保存的状态（打卡/阅读记录不受影响）。';

export function resetSettings() {
  if (!window.confirm(undoQuestion)) return;
  snapshotDraft();
  redraw('settings');
  flashLabel(byId('resetSettings'), '✅ 已撤销', '↩️ 撤销本次修改');
  console.log('撤销本次修改');
}

export function bindEditor() {
  byId('saveProfile')?.addEventListener('click', saveProfile);
  byId('saveSettings')?.addEventListener('click', saveSettings);
  byId('resetSettings')?.addEventListener('click', resetSettings);
  // Profile controls write into the working copy as they change, so
  // "💾 保存设置" saves what the card shows; "💾 保存档案" still saves the
  // profile alone.
  const onProfileInput = (event) => {
    const control = closestFrom(event.target, '[data-pf]');
    if (!control) return;
    workingCopy().profile[control.dataset.pf] = control.value;
  };
  document.addEventListener('input', onProfileInput);
  document.addEventListener('change', onProfileInput);
}
