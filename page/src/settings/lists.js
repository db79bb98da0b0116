// Editing the settings lists. A structural edit (adding or deleting a row,
// choosing a category) takes the inputs into the working copy first, then
// changes it and rebuilds the tab; a change of one input writes only its own
// field and rebuilds nothing. Nothing here touches the saved state.
import { ensureDraft, asList } from '../store.js';
import { todayStr } from '../util.js';
import { redraw } from '../views.js';
import { byId, closestFrom } from '../dom.js';
import { harvestDraft, recordAt, planFieldValue } from './editor.js';
import { openIconFloat, closeIconFloat, iconFloatServes, openDayFloat } from './pickers.js';


/** Position of `child` among the element children of `container`; -1 when it is not one. */
export function childIndex(container, child) {
  if (!container || !child || child.parentElement !== container) return -1;
  return [...container.children].indexOf(child);
}

// The element at or above the event's target that matches, and lies in `box`.
function hit(event, selector, box = null) {
  const target = closestFrom(event.target, selector);
  return target && (!box || box.contains(target)) ? target : null;
}

/** The working copy's list `field`, made a list when it is none. */
function listOf(field) {
  const d = ensureDraft();
  if (!Array.isArray(d[field])) d[field] = asList(d[field]);
  return d[field];
}

function structural(change) {
  harvestDraft();
  change();
  redraw('settings');
}

const newRecords = {
  schedule: () => ({ time: '', content: '', emoji: '📌', type: '', day: '每天' }),
  tasks: () => ({ id: 't' + Date.now(), name: '', target: '', emoji: '✅' }),
  shortTermMilestones: () => ({ date: todayStr(), name: '新里程碑' }),
  readingPlans: () => ({ id: 'book' + Date.now(), name: '', mode: 'pages', startDate: todayStr() }),
};

export function addRow(field) {
  structural(() => listOf(field).push(newRecords[field]()));
}

export function deleteRow(field, position) {
  structural(() => {
    const list = listOf(field);
    if (Number.isInteger(position) && position >= 0 && position < list.length) list.splice(position, 1);
  });
}

const idxOf = (el) => (el ? parseInt(el.dataset.idx, 10) : NaN);

function onScheduleClick(event) {
  const box = byId('setSchedule');
  const cat = hit(event, '.cat-pick-btn', box);
  if (cat) {
    structural(() => {
      const record = recordAt(ensureDraft().schedule, idxOf(cat.closest('.set-row')));
      if (record) record.type = cat.dataset.cat;
    });
    return;
  }
  const icon = hit(event, '.icon-pick', box);
  if (icon) {
    harvestDraft();
    const idx = idxOf(icon.closest('.set-row'));
    // A click without a pointer position came from the keyboard: the choices
    // then take the focus.
    if (iconFloatServes(idx)) closeIconFloat();
    else openIconFloat(idx, icon, { focus: event.detail === 0 });
    return;
  }
  const day = hit(event, '.day-pick-btn', box);
  if (day) {
    harvestDraft();
    openDayFloat(idxOf(day.closest('.set-row')), day, { focus: event.detail === 0 });
    return;
  }
  const del = hit(event, '[data-del="sched"]', box);
  if (del) deleteRow('schedule', childIndex(box, del.closest('.set-row')));
}

function onDocumentClick(event) {
  const milestoneDel = hit(event, '[data-del="milestone"]');
  if (milestoneDel) return deleteRow('shortTermMilestones', idxOf(milestoneDel));
  if (hit(event, '#addMilestoneRow')) return addRow('shortTermMilestones');
  const planDel = hit(event, '[data-del="readingplan"]');
  if (planDel) return deleteRow('readingPlans', idxOf(planDel));
  if (hit(event, '#addReadingPlanRow')) return addRow('readingPlans');
  return undefined;
}

function onScheduleChange(event) {
  const box = byId('setSchedule');
  const input = hit(event, '[data-sfield]', box);
  if (!input) return;
  const record = recordAt(ensureDraft().schedule, childIndex(box, input.closest('.set-row')));
  if (record) record[input.dataset.sfield] = input.value;
  redraw('categoryBadges');
}

function onTaskChange(event) {
  const box = byId('setTasks');
  const input = hit(event, '[data-tfield]', box);
  if (!input) return;
  const record = recordAt(ensureDraft().tasks, childIndex(box, input.closest('.set-row')));
  if (record) record[input.dataset.tfield] = input.value;
}

function onAlarmChange(event) {
  const input = hit(event, '[data-afield]', byId('setAlarms'));
  if (!input) return;
  const record = recordAt(ensureDraft().alarms, idxOf(input.closest('.set-row')));
  if (!record) return;
  const field = input.dataset.afield;
  record[field] = field === 'enabled' ? input.checked : input.value;
}

function onMilestoneChange(event) {
  const input = hit(event, '[data-mfield]');
  if (!input) return;
  harvestDraft();
  const record = recordAt(ensureDraft().shortTermMilestones, idxOf(input));
  if (record) record[input.dataset.mfield] = input.value;
}

// Reading-plan fields reach the working copy as they change, like every
// other list, so a rebuild without a harvest (a picker choice, a drag,
// opening the tab again) cannot drop them.
function onPlanInput(event) {
  const control = hit(event, '[data-rfield]', byId('setReadingPlans'));
  if (!control) return;
  const record = recordAt(ensureDraft().readingPlans, idxOf(control.closest('.rp-row')));
  if (record) record[control.dataset.rfield] = planFieldValue(control.dataset.rfield, control);
}

export function bindLists() {
  byId('addScheduleRow')?.addEventListener('click', () => addRow('schedule'));
  byId('addTaskRow')?.addEventListener('click', () => addRow('tasks'));
  byId('setSchedule')?.addEventListener('click', onScheduleClick);
  byId('setTasks')?.addEventListener('click', (event) => {
    const box = byId('setTasks');
    const del = hit(event, '[data-del="task"]', box);
    if (del) deleteRow('tasks', childIndex(box, del.closest('.set-row')));
  });
  byId('setAlarms')?.addEventListener('click', (event) => {
    const del = hit(event, '[data-del="alarm"]', byId('setAlarms'));
    if (del) deleteRow('alarms', idxOf(del.closest('.set-row')));
  });
  document.addEventListener('click', onDocumentClick);
  byId('setSchedule')?.addEventListener('change', onScheduleChange);
  byId('setTasks')?.addEventListener('change', onTaskChange);
  byId('setAlarms')?.addEventListener('change', onAlarmChange);
  document.addEventListener('change', onMilestoneChange);
  byId('setReadingPlans')?.addEventListener('input', onPlanInput);
  byId('setReadingPlans')?.addEventListener('change', onPlanInput);
}
