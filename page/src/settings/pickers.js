// The settings tab's floating pickers (icon, day rule, time range, reminder
// time, repeat rule) and the drag reordering of routine rows. Each picker is
// one element made at start-up and refilled at every opening; it serves one
// row at a time and changes only the working copy.
import { hasDraft, ensureDraft, asText, isRecord } from '../store.js';
import { escapeHtml } from '../util.js';
import { redraw } from '../views.js';
import { byId, closestFrom } from '../dom.js';
import { iconPalette, dayRules, repeatOptions } from './tables.js';

const esc = (v) => escapeHtml(asText(v));

// Per picker: the row it serves (null while closed), its pending close
// timer, and how to find its anchor again after a rebuild.
const pickers = {
  icon: { id: 'iconFloat', classes: 'icon-float', name: '选择图标', row: null, timer: null, anchor: null },
  day: { id: 'dayFloat', classes: 'icon-float day-float', name: '选择适用日', row: null, timer: null, anchor: null },
  time: { id: 'timePickFloat', classes: 'icon-float time-pick-float', name: '选择时间段', row: null, timer: null, anchor: null },
  alarmTime: { id: 'alarmTimeFloat', classes: 'icon-float time-pick-float', name: '选择提醒时间', row: null, timer: null, anchor: null },
  repeat: { id: 'alarmRepeatFloat', classes: 'icon-float alarm-repeat-float', name: '选择重复方式', row: null, timer: null, anchor: null },
};

const panelOf = (p) => byId(p.id);
const isOpen = (p) => { const el = panelOf(p); return !!el && el.style.display === 'block'; };

/**
 * Where a picker of size w × h goes for an anchor box, in window
 * coordinates: below the anchor, above it when there is no room below, and
 * always at least 8 px inside every edge of the window (the style sheet caps
 * a picker's size so that it fits).
 */
export function pickerPosition(anchor, w, h, innerWidth, innerHeight) {
  let top = anchor.bottom + 6;
  let left = anchor.left;
  if (left + w > innerWidth - 8) left = innerWidth - w - 8;
  if (left < 8) left = 8;
  if (top + h > innerHeight - 8) top = anchor.top - h - 6;
  if (top < 8) top = 8;
  return { top, left };
}

function place(panel, anchor) {
  const box = anchor.getBoundingClientRect();
  const size = panel.getBoundingClientRect();
  const { top, left } = pickerPosition(box, size.width, size.height, window.innerWidth, window.innerHeight);
  panel.style.top = top + 'px';
  panel.style.left = left + 'px';
}

function open(p, row, anchor, html, anchorSelector, { focus = false } = {}) {
  const panel = panelOf(p);
  if (!panel) return;
  if (p.anchor !== anchorSelector) markExpanded(p, false);
  p.row = row;
  p.anchor = anchorSelector;
  markExpanded(p, true);
  panel.innerHTML = html;
  panel.style.display = 'block';
  if (anchor) place(panel, anchor);
  const options = panel.querySelectorAll('[role="option"]');
  if (options.length > 0) rove(options, panel.querySelector('[role="option"].sel') || options[0], false);
  if (focus) panel.querySelector('[role="option"][tabindex="0"], input')?.focus();
}

// ---- moving through a grid of choices ------------------------------------------

/**
 * The choice a key moves to in a grid of `count` choices laid out `columns`
 * to a line: arrows by one place or one line, Home and End to the ends. A
 * move past an edge stays put. null for a key that is no move.
 */
function gridStep(at, count, columns, key) {
  const cols = Math.max(1, columns);
  const target = {
    ArrowLeft: at - 1,
    ArrowRight: at + 1,
    ArrowUp: at - cols,
    ArrowDown: at + cols,
    Home: 0,
    End: count - 1,
  }[key];
  if (target === undefined) return null;
  return target >= 0 && target < count ? target : at;
}

// How many choices the grid shows on its first line, as laid out now: the
// style sheet decides, and a narrow window may give fewer.
function columnsShown(options) {
  const top = Math.round(options[0].getBoundingClientRect().top);
  let n = 0;
  while (n < options.length && Math.round(options[n].getBoundingClientRect().top) === top) n += 1;
  return n;
}

// One tab stop into the grid: the current choice; the others are reached
// with the arrows.
function rove(options, current, focus = true) {
  for (const opt of options) opt.tabIndex = opt === current ? 0 : -1;
  if (focus) current.focus();
}

function onGridKey(event) {
  const opt = closestFrom(event.target, '[role="option"]');
  const grid = opt ? opt.closest('[role="listbox"]') : null;
  if (!grid || event.altKey || event.ctrlKey || event.metaKey) return;
  const options = [...grid.querySelectorAll('[role="option"]')];
  const at = options.indexOf(opt);
  const next = gridStep(at, options.length, columnsShown(options), event.key);
  if (next === null) return;
  event.preventDefault();
  rove(options, options[next]);
}

// A button that opens a list of choices says whether its list is open.
function markExpanded(p, on) {
  const opener = p.anchor ? document.querySelector(p.anchor) : null;
  if (opener && opener.hasAttribute('aria-haspopup')) opener.setAttribute('aria-expanded', String(on));
}

function close(p) {
  clearTimeout(p.timer);
  p.timer = null;
  const panel = panelOf(p);
  if (panel) panel.style.display = 'none';
  markExpanded(p, false);
  p.row = null;
}

function cancelClose(p) {
  clearTimeout(p.timer);
  p.timer = null;
}

// A pending close closes its picker whatever row it serves by then.
function closeLater(p) {
  cancelClose(p);
  p.timer = setTimeout(() => { p.timer = null; close(p); }, 200);
}

/** Puts the focus back on the control a picker was opened from, when the picker held it. */
function returnFocus(p, hadFocus) {
  if (!hadFocus || !p.anchor) return;
  document.querySelector(p.anchor)?.focus();
}

const holdsFocus = (p) => { const panel = panelOf(p); return !!panel && panel.contains(document.activeElement); };

// The served record of the working copy, or null when there is none there.
function recordIn(field, row) {
  if (!hasDraft()) return null;
  const list = ensureDraft()[field];
  return Array.isArray(list) && Number.isInteger(row) && row >= 0 && isRecord(list[row]) ? list[row] : null;
}
const scheduleRecord = (row) => recordIn('schedule', row);
const alarmRecord = (row) => recordIn('alarms', row);

const rowSelector = (row, part) => `#setSchedule > .set-row[data-idx="${row}"] ${part}`;
const alarmSelector = (row, part) => `#setAlarms > .set-row[data-idx="${row}"] ${part}`;

// ---- icon --------------------------------------------------------------------

export function iconFloatServes(row) {
  return pickers.icon.row === row;
}

export function openIconFloat(row, anchor, options) {
  const html = '<div class="icon-float-title" id="iconFloatTitle">选择图标</div>' +
    '<div class="icon-grid" role="listbox" aria-labelledby="iconFloatTitle">' +
    iconPalette.map((o) => `<button type="button" class="icon-opt" role="option" aria-selected="false" data-emoji="${escapeHtml(o.e)}">` +
      `<span class="ie">${escapeHtml(o.e)}</span>${escapeHtml(o.l)}</button>`).join('') +
    '</div>';
  open(pickers.icon, row, anchor, html, rowSelector(row, '.icon-pick'), options);
}

export function closeIconFloat() {
  close(pickers.icon);
}

// ---- day rule and repeat -------------------------------------------------------

function choiceGrid(options, chosen, classes, attr, name) {
  return `<div class="icon-grid" role="listbox" aria-label="${escapeHtml(name)}">` + options.map((o) => {
    const sel = o.id === chosen;
    return `<button type="button" class="${classes}${sel ? ' sel' : ''}" role="option" data-${attr}="${escapeHtml(o.id)}"` +
      ` title="${escapeHtml(o.l)}" aria-label="${escapeHtml(o.l)}" aria-selected="${sel}">` +
      `<span class="ie">${escapeHtml(o.e)}</span></button>`;
  }).join('') + '</div>';
}

export function openDayFloat(row, anchor, options) {
  const record = scheduleRecord(row);
  const chosen = (record && asText(record.day)) || '每天';
  open(pickers.day, row, anchor, choiceGrid(dayRules, chosen, 'icon-opt day-opt', 'day', pickers.day.name),
    rowSelector(row, '.day-pick-btn'), options);
}

export function closeDayFloat() {
  close(pickers.day);
}

export function openRepeatFloat(row, anchor, options) {
  const record = alarmRecord(row);
  const chosen = (record && asText(record.repeat)) || 'daily';
  open(pickers.repeat, row, anchor, choiceGrid(repeatOptions, chosen, 'icon-opt alarm-repeat-opt', 'arepeat', pickers.repeat.name),
    alarmSelector(row, '.alarm-repeat-btn'), options);
}

export function closeRepeatFloat() {
  close(pickers.repeat);
}

// ---- time range ----------------------------------------------------------------

/** The two fields of the range picker for a routine time: [start, end], trimmed. */
export function rangeFields(time) {
  const parts = asText(time).split('-');
  return [asText(parts[0]).trim(), asText(parts[1]).trim()];
}

/**
 * The routine time the range picker writes for its two fields, or null when
 * the range is refused. An end earlier than the start is the next day
 * (21:30-06:40); an end equal to the start is no range.
 */
export function rangeValue(start, end) {
  if (start && end && start === end) return null;
  return start + (end ? '-' + end : '');
}

export function openTimePick(row, anchor) {
  const record = scheduleRecord(row);
  const [start, end] = rangeFields(record ? record.time : '');
  const html = '<div class="tp-row">' +
    `<label class="tp-field">开始<input type="time" class="tp-start" value="${esc(start)}"></label>` +
    `<label class="tp-field">结束<input type="time" class="tp-end" value="${esc(end)}"></label>` +
    '</div><button type="button" class="btn small tp-ok" aria-label="确定时间段">确定</button>';
  open(pickers.time, row, anchor, html, `#setSchedule .s-time[data-idx="${row}"]`);
  panelOf(pickers.time)?.querySelector('.tp-start')?.focus();
}

export function closeTimePick() {
  close(pickers.time);
}

function confirmTimeRange() {
  const p = pickers.time;
  const panel = panelOf(p);
  const start = panel.querySelector('.tp-start')?.value || '';
  const end = panel.querySelector('.tp-end')?.value || '';
  const value = rangeValue(start, end);
  if (value === null) {
    window.alert('结束时间不能早于或等于开始时间');
    return;
  }
  const hadFocus = holdsFocus(p);
  if (p.row !== null) {
    const input = document.querySelector(`#setSchedule .s-time[data-idx="${p.row}"]`);
    if (input) {
      input.value = value;
      input.dispatchEvent(new Event('change', { bubbles: true }));
    }
    const record = scheduleRecord(p.row);
    if (record) record.time = value;
  }
  closeTimePick();
  returnFocus(p, hadFocus);
}

// ---- reminder time -----------------------------------------------------------------

export function openAlarmTimePick(row, anchor) {
  const record = alarmRecord(row);
  const html = '<div class="tp-row">' +
    `<label class="tp-field">时间<input type="time" class="at-time" value="${esc(record ? record.time : '')}"></label>` +
    '</div><button type="button" class="btn small green at-ok" aria-label="确定提醒时间">确定</button>';
  open(pickers.alarmTime, row, anchor, html, alarmSelector(row, '.alarm-time'));
  panelOf(pickers.alarmTime)?.querySelector('.at-time')?.focus();
}

export function closeAlarmTimePick() {
  close(pickers.alarmTime);
}

function confirmAlarmTime() {
  const p = pickers.alarmTime;
  const time = panelOf(p).querySelector('.at-time')?.value || '';
  if (!time) {
    window.alert('请选择时间');
    return;
  }
  const hadFocus = holdsFocus(p);
  if (p.row !== null) {
    const input = document.querySelector(`#setAlarms .alarm-time[data-idx="${p.row}"]`);
    if (input) {
      input.value = time;
      input.dispatchEvent(new Event('change', { bubbles: true }));
    }
  }
  closeAlarmTimePick();
  returnFocus(p, hadFocus);
}

// ---- choosing ------------------------------------------------------------------------

function choose(p, write) {
  const hadFocus = holdsFocus(p);
  const row = p.row;
  if (row !== null) write(row);
  close(p);
  redraw('settings');
  returnFocus(p, hadFocus);
}

// ---- row drag --------------------------------------------------------------------------

const drag = { row: null, moved: false, x: 0, y: 0, order: null };

/** Puts the working copy's routine in the rows' on-screen order, with their typed times and contents. */
export function rebuildScheduleFromDOM() {
  const d = ensureDraft();
  const list = Array.isArray(d.schedule) ? d.schedule : [];
  const box = byId('setSchedule');
  const order = [];
  for (const el of box ? [...box.children].filter((c) => c.matches('.set-row')) : []) {
    const idx = parseInt(el.dataset.idx, 10);
    const record = Number.isInteger(idx) && idx >= 0 && isRecord(list[idx]) ? list[idx] : null;
    if (!record) continue;
    const time = el.querySelector('[data-sfield="time"]');
    const content = el.querySelector('[data-sfield="content"]');
    if (time) record.time = time.value;
    if (content) record.content = content.value;
    order.push(idx);
  }
  d.schedule = order.map((i) => list[i]);
  console.log('rebuildScheduleFromDOM =>', d.schedule.length, 'rows');
}

// The routine row of the list under a point, the held row included.
function routineRowAt(x, y) {
  const box = byId('setSchedule');
  const el = document.elementFromPoint(x, y);
  const row = el ? el.closest('.set-row') : null;
  return row && box && row.parentElement === box ? row : null;
}

function onDragMove(event) {
  const held = drag.row;
  if (!held) return;
  if (!drag.moved && Math.abs(event.clientX - drag.x) < 5 && Math.abs(event.clientY - drag.y) < 5) return;
  drag.moved = true;
  held.classList.add('dragging');
  held.style.visibility = 'hidden';
  const target = routineRowAt(event.clientX, event.clientY);
  held.style.visibility = '';
  if (!target || target === held) return;
  const box = target.getBoundingClientRect();
  if (event.clientY - box.top > box.height / 2) target.after(held);
  else target.before(held);
}

function endDrag(event) {
  window.removeEventListener('pointermove', onDragMove);
  window.removeEventListener('pointerup', endDrag);
  window.removeEventListener('pointercancel', endDrag);
  const held = drag.row;
  const { moved, order } = drag;
  drag.row = null;
  drag.moved = false;
  drag.order = null;
  if (!held) return;
  held.classList.remove('dragging');
  if (!moved) return;
  // A row let go anywhere but on a routine row (or a touch taken over by the
  // browser) goes back to where it was.
  const dropped = event.type === 'pointerup' && routineRowAt(event.clientX, event.clientY);
  if (!dropped) {
    const box = byId('setSchedule');
    if (box) order.forEach((el) => box.appendChild(el));
    return;
  }
  rebuildScheduleFromDOM();
  redraw('settings');
}

function startDrag(event, handle) {
  const row = handle.closest('.set-row');
  const box = byId('setSchedule');
  if (!row || !box || row.parentElement !== box) return;
  event.preventDefault();
  drag.row = row;
  drag.moved = false;
  drag.x = event.clientX;
  drag.y = event.clientY;
  drag.order = [...box.children];
  window.addEventListener('pointermove', onDragMove);
  window.addEventListener('pointerup', endDrag);
  window.addEventListener('pointercancel', endDrag);
}

// From the keyboard the handle moves its row one place up or down; the list is
// put in order as after a drag, and the focus stays on the moved row's handle.
function moveRowByKey(event, handle) {
  const step = { ArrowUp: -1, ArrowDown: 1 }[event.key];
  if (!step) return;
  event.preventDefault();
  const row = handle.closest('.set-row');
  const box = byId('setSchedule');
  if (!row || !box || row.parentElement !== box) return;
  const rows = [...box.children].filter((c) => c.matches('.set-row'));
  const at = rows.indexOf(row) + step;
  if (at < 0 || at >= rows.length) return;
  if (step < 0) rows[at].before(row);
  else rows[at].after(row);
  rebuildScheduleFromDOM();
  redraw('settings');
  document.querySelector(`#setSchedule > .set-row[data-idx="${at}"] .drag`)?.focus();
}

// ---- start-up ---------------------------------------------------------------------------

function makePanel(p, always) {
  let panel = always ? null : byId(p.id);
  if (!panel) {
    panel = document.createElement('div');
    panel.id = p.id;
    document.body.appendChild(panel);
  }
  panel.className = p.classes;
  panel.setAttribute('role', 'dialog');
  panel.setAttribute('aria-label', p.name);
  panel.style.display = 'none';
  return panel;
}

const within = (event, selector) => closestFrom(event.target, selector);
const rowIdx = (el) => parseInt(el.closest('.set-row')?.dataset.idx, 10);
const isActivation = (event) => event.key === 'Enter' || event.key === ' ';

export function createPickers() {
  const icon = makePanel(pickers.icon, true);
  const day = makePanel(pickers.day, false);
  const time = makePanel(pickers.time, false);
  const alarmTime = makePanel(pickers.alarmTime, false);
  const repeat = makePanel(pickers.repeat, false);

  // A choice re-renders the rows under a pointer that has not moved, and the
  // browser then reports it over whatever button lies there now. That is no
  // hover: until the pointer leaves the spot of the choice, it opens nothing.
  let choiceAt = null;
  const resting = (event) => choiceAt !== null && event.clientX === choiceAt[0] && event.clientY === choiceAt[1];
  for (const panel of [icon, day, repeat]) {
    panel.addEventListener('click', (event) => { if (event.detail > 0) choiceAt = [event.clientX, event.clientY]; });
  }

  const schedule = byId('setSchedule');
  schedule?.addEventListener('mouseover', (event) => {
    // A row dragged across the buttons must not pop pickers over the list.
    if (drag.row || resting(event)) return;
    const iconBtn = within(event, '.icon-pick');
    if (iconBtn) {
      cancelClose(pickers.icon);
      const idx = rowIdx(iconBtn);
      if (!iconFloatServes(idx)) openIconFloat(idx, iconBtn);
    }
    const dayBtn = within(event, '.day-pick-btn');
    if (dayBtn) openDayFloat(rowIdx(dayBtn), dayBtn);
  });
  schedule?.addEventListener('mouseout', (event) => {
    if (within(event, '.icon-pick')) closeLater(pickers.icon);
  });
  schedule?.addEventListener('click', (event) => {
    const input = within(event, '.s-time');
    if (input) openTimePick(rowIdx(input), input);
  });
  schedule?.addEventListener('pointerdown', (event) => {
    const handle = within(event, '.drag');
    if (handle) startDrag(event, handle);
  });
  schedule?.addEventListener('keydown', (event) => {
    const handle = within(event, '.drag');
    if (handle && !drag.row) moveRowByKey(event, handle);
  });

  const alarms = byId('setAlarms');
  alarms?.addEventListener('click', (event) => {
    const input = within(event, '.alarm-time');
    if (input) openAlarmTimePick(parseInt(input.dataset.idx, 10), input);
  });
  alarms?.addEventListener('mouseover', (event) => {
    if (resting(event)) return;
    const btn = within(event, '.alarm-repeat-btn');
    if (btn) openRepeatFloat(parseInt(btn.dataset.idx, 10), btn);
  });
  // The reminder's time and repeat pickers open on pointer actions; from the
  // keyboard, Enter or Space on the control opens them with the focus inside.
  alarms?.addEventListener('keydown', (event) => {
    if (!isActivation(event)) return;
    const input = within(event, '.alarm-time');
    const btn = within(event, '.alarm-repeat-btn');
    if (input) {
      event.preventDefault();
      openAlarmTimePick(parseInt(input.dataset.idx, 10), input);
    } else if (btn) {
      event.preventDefault();
      openRepeatFloat(parseInt(btn.dataset.idx, 10), btn, { focus: true });
    }
  });

  const hoverClose = (panel, p) => {
    panel.addEventListener('mouseover', () => cancelClose(p));
    panel.addEventListener('mouseout', () => closeLater(p));
  };
  hoverClose(icon, pickers.icon);
  hoverClose(day, pickers.day);
  hoverClose(repeat, pickers.repeat);
  for (const panel of [icon, day, repeat]) panel.addEventListener('keydown', onGridKey);

  icon.addEventListener('click', (event) => {
    const opt = within(event, '.icon-opt');
    if (opt) choose(pickers.icon, (row) => { const r = scheduleRecord(row); if (r) r.emoji = opt.dataset.emoji; });
  });
  day.addEventListener('click', (event) => {
    const opt = within(event, '.day-opt');
    if (opt) choose(pickers.day, (row) => { const r = scheduleRecord(row); if (r) r.day = opt.dataset.day; });
  });
  repeat.addEventListener('click', (event) => {
    const opt = within(event, '.alarm-repeat-opt');
    if (opt) choose(pickers.repeat, (row) => { const r = alarmRecord(row); if (r) r.repeat = opt.dataset.arepeat; });
  });
  time.addEventListener('click', (event) => { if (within(event, '.tp-ok')) confirmTimeRange(); });
  alarmTime.addEventListener('click', (event) => { if (within(event, '.at-ok')) confirmAlarmTime(); });

  // Outside clicks: each of these four pickers has its own rule; the icon
  // picker is closed only by its own.
  document.addEventListener('click', (event) => {
    if (isOpen(pickers.day) && !within(event, '.day-pick-btn') && !within(event, '.day-float')) closeDayFloat();
  });
  document.addEventListener('click', (event) => {
    if (isOpen(pickers.alarmTime) && !within(event, '#alarmTimeFloat') && !within(event, '.alarm-time')) closeAlarmTimePick();
  });
  document.addEventListener('click', (event) => {
    if (isOpen(pickers.time) && !within(event, '.s-time') && !within(event, '.time-pick-float')) closeTimePick();
  });
  document.addEventListener('click', (event) => {
    if (isOpen(pickers.repeat) && !within(event, '.alarm-repeat-btn') && !within(event, '.alarm-repeat-float')) closeRepeatFloat();
  });
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || event.defaultPrevented) return;
    let closed = false;
    for (const p of Object.values(pickers)) {
      if (!isOpen(p)) continue;
      const hadFocus = holdsFocus(p);
      close(p);
      returnFocus(p, hadFocus);
      closed = true;
    }
    // the key is spent: an overlay under the picker stays open
    if (closed) event.preventDefault();
  });
}
