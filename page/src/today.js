// The today tab: today's routine rows with their reminder buttons, today's
// reminders with the countdown, the task overview and the milestones due by
// this Sunday. Rebuilt whole from the state by renderToday; no timer redraws
// it, so its marks keep the minute of the last render.
import { state, saveChange, asList, asText, isRecord } from './store.js';
import { todayStr, dayRuleAppliesToday, alarmActiveToday, categoryColor, escapeHtml, ownValue } from './util.js';
import { hhmm, strictClockMinutes } from './clock.js';
import { scheduleNativeAlarms } from './reminders.js';
import { sortMilestones, isAchieved, milestonesDueThisWeek, isDue } from './milestones.js';
import { taskRowHtml, milestoneButtonHtml } from './templates.js';
import { redraw } from './views.js';
import { byId, closestFrom } from './dom.js';

// ---- pure pieces -------------------------------------------------------------

/** The start of a routine row's time: "08:00-08:30" gives "08:00", "21:00" itself. */
export function rowStartTime(row) {
  return asText(row.time).split('-')[0].trim();
}

const repeatForDay = { 每天: 'daily', 工作日: 'weekday', 节假日: 'weekend' };

// A day text such as "constructor" (only an import can bring one) must not
// pick up a property of every object.
export function rowRepeat(row) {
  return ownValue(repeatForDay, row.day, 'daily');
}

export function alarmMatchesRow(alarm, row) {
  if (!isRecord(alarm)) return false;
  return asText(alarm.time) === rowStartTime(row) || asText(alarm.content) === asText(row.content);
}

/**
 * The name of a row's reminder button: what a press does (add or remove) to
 * the reminder of which time and text. The visible mark is only a bell or a
 * tick, and the title says the state, not the action.
 */
export function rowAlarmButtonName(row, added) {
  const what = [rowStartTime(row), asText(row.content)].filter(Boolean).join(' ') || '这一行';
  return (added ? '移除今日提醒：' : '加入今日提醒：') + what;
}

/**
 * Today's active reminders sorted by time text (ties in stored order), each
 * with its mark against `now`, and the next one with its minutes to go. Only
 * a true HH:MM time can be the next one, so no countdown is ever negative.
 */
export function todayAlarmView(alarms, now = new Date()) {
  const nowText = hhmm(now);
  const nowMinutes = now.getHours() * 60 + now.getMinutes();
  const list = asList(alarms)
    .filter((a) => isRecord(a) && alarmActiveToday(a, now))
    .map((a) => ({ time: asText(a.time), content: asText(a.content) }))
    .sort((a, b) => (a.time < b.time ? -1 : a.time > b.time ? 1 : 0));
  const items = list.map((a) => ({ ...a, passed: a.time < nowText, now: a.time === nowText }));
  const next = list.find((a) => a.time > nowText && strictClockMinutes(a.time) !== null);
  return {
    items,
    next: next ? { content: next.content, minutes: strictClockMinutes(next.time) - nowMinutes } : null,
  };
}

// ---- rendering -----------------------------------------------------------------

function renderTodaySchedule(now) {
  const box = byId('todaySchedule');
  if (!box) return;
  const alarms = asList(state.alarms);
  let shown = 0;
  const rows = asList(state.schedule).map((row, idx) => {
    if (!isRecord(row) || !dayRuleAppliesToday(row.day, now)) return '';
    shown += 1;
    const color = escapeHtml(categoryColor(row.type));
    const added = alarms.some((a) => alarmMatchesRow(a, row));
    const label = escapeHtml(rowAlarmButtonName(row, added));
    const button = added
      ? `<button type="button" class="add-alarm-btn added" data-idx="${idx}" title="已加入今日提醒" aria-label="${label}">✓</button>`
      : `<button type="button" class="add-alarm-btn" data-idx="${idx}" title="加入今日提醒" aria-label="${label}">🔔</button>`;
    return `<div class="slot" style="border-left:4px solid ${color}">` +
      `<span class="time">${escapeHtml(asText(row.time))}</span>` +
      `<span class="txt">${escapeHtml(asText(row.emoji) || '📌')} ${escapeHtml(asText(row.content))}</span>` +
      `<span class="type" style="background:${color}22;color:${color}">${escapeHtml(asText(row.type))}</span>` +
      button + '</div>';
  });
  box.innerHTML = rows.join('');
  const tag = byId('todayProgressTag');
  if (tag) tag.textContent = shown + ' 项';
}

function renderTodayTasks() {
  const box = byId('todayTasks');
  if (!box) return;
  const tasks = asList(state.tasks).filter(isRecord);
  box.innerHTML = tasks.map((t) => taskRowHtml(t)).join('');
  const tag = byId('todayTaskTag');
  if (tag) tag.textContent = tasks.length + ' 项';
}

const passedIcon =
  '<svg class="a-done-ic" width="14" height="14" viewBox="0 0 24 24" aria-label="已过">' +
  '<path d="M5 13l4 4L19 7" fill="none" stroke="currentColor" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"/></svg>';

export function renderTodayAlarms() {
  const box = byId('todayAlarms');
  const tag = byId('todayAlarmTag');
  const { items, next } = todayAlarmView(state.alarms, new Date());
  if (tag) tag.textContent = items.length + ' 项';
  if (!box) return;
  if (items.length === 0) {
    box.innerHTML = '<div class="alarm-empty">今天没有启用的提醒</div>';
    return;
  }
  let html = items.map((a) => {
    const cls = 'alarm-item' + (a.passed ? ' passed' : '') + (a.now ? ' now' : '');
    const mark = a.passed ? passedIcon : a.now ? '现在' : '';
    return `<div class="${cls}"><span class="a-time">${escapeHtml(a.time)}</span>` +
      `<span class="a-content">${escapeHtml(a.content)}</span><span class="a-state">${mark}</span></div>`;
  }).join('');
  if (next) {
    html += `<div class="alarm-next">🔔 距离下一次提醒：<span class="next-hl">${escapeHtml(next.content)}</span>` +
      ` 还有 ${next.minutes} 分钟</div>`;
  }
  box.innerHTML = html;
}

export function renderWeekMilestones() {
  const box = byId('milestoneList');
  if (!box) return;
  const now = new Date();
  const today = todayStr(now);
  const list = sortMilestones(milestonesDueThisWeek(state.shortTermMilestones, now), state.milestoneDone);
  if (list.length === 0) {
    box.innerHTML = '<div style="font-size:13px;color:#c4b391;padding:6px 0">本周暂无里程碑</div>';
    return;
  }
  box.innerHTML = list.map((m) => {
    const date = asText(m.date);
    const achieved = isAchieved(state.milestoneDone, m);
    const due = isDue(m, today);
    const mark = achieved ? '✅ ' : due ? '⏳ ' : '🔜 ';
    const action = due
      ? milestoneButtonHtml(m, achieved, achieved ? '已达成' : '标记达成')
      : '<span style="font-size:11px;color:#c4b391">未到期</span>';
    return `<div class="milestone"><span class="m-date">${escapeHtml(date.slice(5))}</span>` +
      `<span class="m-name">${mark}${escapeHtml(asText(m.name))}</span>${action}</div>`;
  }).join('');
}

export function renderToday() {
  const now = new Date();
  renderTodaySchedule(now);
  renderTodayTasks();
  renderWeekMilestones();
  renderTodayAlarms();
}

// ---- row reminder button -----------------------------------------------------------

/** Document click listener: adds a reminder for a routine row or removes the matching one. */
export function toggleRowAlarm(event) {
  const target = event.target;
  const btn = closestFrom(target, '.add-alarm-btn');
  if (!btn) return;
  const row = asList(state.schedule)[parseInt(btn.dataset.idx, 10)];
  if (!isRecord(row) || asText(row.time) === '') return;
  const alarms = asList(state.alarms);
  const found = alarms.findIndex((a) => alarmMatchesRow(a, row));
  const next = found >= 0
    ? alarms.filter((_, i) => i !== found)
    : [...alarms, { time: rowStartTime(row), content: asText(row.content), enabled: true, repeat: rowRepeat(row) }];
  // The change stands in memory and on screen even when it could not be
  // saved; the not-saved warning is shown then instead of the success text.
  // The working copy learns where the reminder went; among equal ones it
  // takes out the one the user did not edit.
  const saved = saveChange({ alarms: next }, {
    onSaved: found >= 0 ? '已移除该提醒' : '已加入今日提醒',
    redraw: ['today'],
    removed: found >= 0 ? { alarms: found } : {},
  });
  scheduleNativeAlarms();
  redraw(...saved.redraw);
}

export function bindToday() {
  document.addEventListener('click', toggleRowAlarm);
}
