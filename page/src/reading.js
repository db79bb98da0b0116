// The reading tab: plans in progress with their bars, the day's progress
// form, the log with its delete buttons, CSV export and clearing, and the
// finished books. Plans are edited on the settings tab; this tab changes only
// a plan's `finishDate` and `total`, and whatever it changes in the saved
// plans it changes in the settings working copy too, so saving the settings
// later never brings an old plan back.
import { state, saveChange, asList, asText, isRecord } from './store.js';
import { todayStr, dateStr, escapeHtml, daysBetween } from './util.js';
import { copyTexts } from './texts.js';
import { redraw } from './views.js';
import { byId, closestFrom } from './dom.js';

const units = Object.freeze({ pages: '页', chapters: '章回', time: '分钟' });

export function unitLabel(mode) {
  return typeof mode === 'string' && Object.prototype.hasOwnProperty.call(units, mode) ? units[mode] : '页';
}

/** A stored number field: numbers and numeric texts as numbers, anything else 0. */
export function toNumber(value) {
  if (typeof value === 'number') return Number.isFinite(value) ? value : 0;
  if (typeof value === 'string' && value.trim() !== '') {
    const n = Number(value);
    return Number.isFinite(n) ? n : 0;
  }
  return 0;
}

// The log may hold anything an import put there; only records are entries.
const entriesOf = (log) => asList(log).filter(isRecord);

const entriesOfPlan = (plan, log) => entriesOf(log).filter((e) => e.bookId === plan.id);

export function sumRead(plan, log = state.reading) {
  return entriesOfPlan(plan, log).reduce((sum, e) => sum + toNumber(e.amount), 0);
}

// "-" for a planned amount that is empty or 0.
function shownAmount(value) {
  const text = asText(value);
  return text.trim() === '' || Number(text) === 0 ? '-' : text;
}

// Days read, the start and the finish day both counted; 0 without both dates.
function dayCount(startDate, finishDate) {
  const days = daysBetween(startDate, finishDate);
  return days === null ? 0 : Math.max(1, days + 1);
}

/**
 * The progress of one plan against the log, without changing anything.
 * `autoFinish` is the change the plan is due for when its log has just
 * reached its target ({total, finishDate}), else null.
 */
export function progressOf(plan, log) {
  const read = sumRead(plan, log);
  const n = toNumber(plan.total);
  const dates = entriesOfPlan(plan, log).map((e) => asText(e.date)).filter((d) => d !== '').sort();
  const hasFinish = asText(plan.finishDate) !== '';
  const reached = (n > 0 && read >= n) || n < 0;
  const autoFinish = reached && !hasFinish && n > 0
    ? { total: -n, finishDate: dates.length > 0 ? dates[dates.length - 1] : '' }
    : null;
  const finishDate = autoFinish ? autoFinish.finishDate : asText(plan.finishDate);
  const startDate = asText(plan.startDate) || dates[0] || '';
  const done = hasFinish || reached;
  const total = Math.abs(n);
  const pct = total > 0 ? Math.max(0, Math.min(100, Math.round((read / total) * 100))) : 0;
  const days = done && startDate !== '' && finishDate !== '' ? dayCount(startDate, finishDate) : 0;
  return { read, total, pct, done, startDate, finishDate, days, autoFinish };
}

// ---- changes to plans ------------------------------------------------------------
// Each change gives the saved plans as a new list; the store carries it into
// the settings working copy when one exists.

const findPlan = (plans, id) => asList(plans).find((p) => isRecord(p) && p.id === id) || null;

/** The saved plans with `change` made to the plan of that id; null when there is none. */
function plansWith(id, change) {
  const plan = findPlan(state.readingPlans, id);
  if (!plan) return null;
  return asList(state.readingPlans).map((p) => (p === plan ? { ...p, ...change(p) } : p));
}

const savePlans = (plans) => saveChange({ readingPlans: plans });

/** "✅ 标读完": false when no saved plan has that id. */
export function markPlanFinished(id, today = todayStr()) {
  const plans = plansWith(id, () => ({ finishDate: today }));
  if (!plans) return false;
  savePlans(plans);
  return true;
}

/** "↩ 撤标": false when no saved plan has that id. */
export function unmarkPlan(id) {
  const plans = plansWith(id, (plan) => {
    const n = toNumber(plan.total);
    return n < 0 ? { finishDate: '', total: -n } : { finishDate: '' };
  });
  if (!plans) return false;
  savePlans(plans);
  return true;
}

/**
 * The progress of a saved plan; finishes it (and stores the plans) when its
 * log reached the target. The working copy's plan follows only while it
 * still has the target the log reached and no finish of its own: an unsaved
 * new target there is the user's newer word.
 */
export function planProgress(plan) {
  const progress = progressOf(plan, state.reading);
  const change = progress.autoFinish;
  if (change) {
    savePlans(asList(state.readingPlans).map((p) => (p === plan ? { ...p, total: change.total, finishDate: change.finishDate } : p)));
  }
  const { autoFinish, ...shown } = progress;
  return shown;
}

// ---- the log -----------------------------------------------------------------------

/** The log as shown: latest date first, equal dates in stored order. */
export function sortedLog(log) {
  return entriesOf(log)
    .map((entry, i) => ({ entry, i }))
    .sort((a, b) => {
      const da = asText(a.entry.date);
      const db = asText(b.entry.date);
      if (da !== db) return da < db ? 1 : -1;
      return a.i - b.i;
    })
    .map((x) => x.entry);
}

function bookOf(entry, plans) {
  const plan = findPlan(plans, entry.bookId);
  return plan
    ? { name: asText(plan.name), unit: unitLabel(plan.mode) }
    : { name: '未知书(' + asText(entry.bookId) + ')', unit: '' };
}

const amountText = (entry) => (toNumber(entry.amount) === 0 ? '0' : asText(entry.amount) || '0');

/** Removes the entry at `position` of the shown order; the same record, never an equal one. */
export function deleteShownEntry(log, position) {
  const entry = sortedLog(log)[position];
  const at = entry ? log.indexOf(entry) : -1;
  if (at >= 0) log.splice(at, 1);
  return at >= 0;
}

// ---- CSV -----------------------------------------------------------------------------

// A cell that a spreadsheet would read as a formula gets a leading
// apostrophe, so a book name like "=HYPERLINK(…)" stays text.
const formulaStart = /^[=+\-@\t\r]/;

export function csvCell(value) {
  const text = String(value);
  const safe = formulaStart.test(text) ? "'" + text : text;
  return '"' + safe.replace(/"/g, '""') + '"';
}

/** The export's text, byte-order mark first. */
export function readingCsv(log, plans) {
  const rows = [['日期', '书名', '计量', '当日进度']];
  for (const entry of sortedLog(log)) {
    const book = bookOf(entry, plans);
    rows.push([asText(entry.date), book.name, book.unit, amountText(entry)]);
  }
  return '\uFEFF' + rows.map((row) => row.map(csvCell).join(',')).join('\n');
}

/** The export's file name, with the local date of `now`. */
export function csvFileName(now = new Date()) {
  return '阅读记录_' + dateStr(now).replace(/-/g, '') + '.csv';
}

// ---- the book list --------------------------------------------------------------------

/** Whether the list's options are exactly "选择书名" and then one per plan in progress. */
export function optionsMatch(options, inProgress) {
  if (options.length !== inProgress.length + 1) return false;
  if (options[0].value !== '' || options[0].text !== '选择书名') return false;
  return inProgress.every((p, i) => options[i + 1].value === asText(p.id) && options[i + 1].text === asText(p.name));
}

function renderBookList(inProgress) {
  const select = byId('readBook');
  if (!select) return;
  const options = [...select.options].map((o) => ({ value: o.value, text: o.text }));
  if (select.getAttribute('data-built') === '1' && optionsMatch(options, inProgress)) return;
  const remembered = select.value;
  select.innerHTML = '<option value="">选择书名</option>' + inProgress
    .map((p) => `<option value="${escapeHtml(asText(p.id))}">${escapeHtml(asText(p.name))}</option>`).join('');
  select.value = inProgress.some((p) => asText(p.id) === remembered) ? remembered : '';
  select.setAttribute('data-built', '1');
}

// ---- rendering --------------------------------------------------------------------------

function nowCardHtml(plan, progress) {
  const u = unitLabel(plan.mode);
  const name = asText(plan.name);
  return `<div class="rn-item"><div class="rn-head"><span class="rn-name">📖 ${escapeHtml(name)}</span>` +
    `<span class="rn-meta">${progress.read} / ${progress.total} ${escapeHtml(u)}（${progress.pct}%）</span></div>` +
    `<div class="progress" role="progressbar" aria-label="${escapeHtml(name || '未命名的书')} 的阅读进度"` +
    ` aria-valuemin="0" aria-valuemax="100" aria-valuenow="${progress.pct}">` +
    `<div class="progress-fill" style="width:${progress.pct}%"></div></div>` +
    `<div class="rn-sub">每日目标 ${escapeHtml(shownAmount(plan.daily))}${escapeHtml(u)} · 总目标 ${escapeHtml(shownAmount(plan.total))}${escapeHtml(u)} ` +
    `<button type="button" class="rn-done-btn" data-markdone="${escapeHtml(asText(plan.id))}"` +
    ` aria-label="标读完：${escapeHtml(name)}">✅ 标读完</button></div></div>`;
}

function doneCardHtml(plan, progress) {
  const name = asText(plan.name);
  return `<div class="done-card"><div class="done-name">🎉 ${escapeHtml(name)} ` +
    `<button type="button" class="done-undo" data-unmark="${escapeHtml(asText(plan.id))}"` +
    ` aria-label="撤标：${escapeHtml(name)} 放回当前在读">↩ 撤标</button></div>` +
    `<div class="done-meta">起：${escapeHtml(progress.startDate || '-')}<br>止：${escapeHtml(progress.finishDate || '-')}` +
    `<br>耗时：${progress.days} 天</div></div>`;
}

function logRowHtml(entry, position, plans) {
  const book = bookOf(entry, plans);
  const day = asText(entry.date).slice(5);
  const amount = '+' + amountText(entry) + book.unit;
  return `<div class="read-log-item"><span class="rl-date">${escapeHtml(day)}</span>` +
    `<span class="rl-book">${escapeHtml(book.name)}</span><span class="rl-amt">${escapeHtml(amount)}</span>` +
    `<button type="button" class="del" data-logidx="${position}"` +
    ` aria-label="删除记录：${escapeHtml(asText(entry.date))} ${escapeHtml(book.name)} ${escapeHtml(amount)}">✕</button></div>`;
}

export function renderReading() {
  const plans = asList(state.readingPlans).filter(isRecord);
  const inProgress = [];
  const finished = [];
  for (const plan of plans) {
    const progress = planProgress(plan);
    (progress.done ? finished : inProgress).push({ plan, progress });
  }

  renderBookList(inProgress.map((x) => x.plan));

  const now = byId('readingNow');
  if (now) {
    now.innerHTML = inProgress.length > 0
      ? inProgress.map((x) => nowCardHtml(x.plan, x.progress)).join('')
      : '<div class="empty">还没有在读书，去设置页添加阅读计划吧～ 📚</div>';
  }
  const done = byId('readingDone');
  if (done) {
    done.innerHTML = finished.length > 0
      ? finished.map((x) => doneCardHtml(x.plan, x.progress)).join('')
      : `<div class="empty">${escapeHtml(copyTexts().readEmpty)}</div>`;
  }
  const tag = byId('doneCountTag');
  if (tag) tag.textContent = finished.length + ' 本';

  const list = byId('readLogList');
  if (list) {
    const shown = sortedLog(state.reading);
    list.innerHTML = shown.length > 0
      ? shown.map((entry, i) => logRowHtml(entry, i, state.readingPlans)).join('')
      : '<div class="empty">还没有记录</div>';
  }
}

/** Start-up: the form's date field shows today. */
export function resetReadDate() {
  const field = byId('readDate');
  if (field) field.value = todayStr();
}

// ---- actions ---------------------------------------------------------------------------------

function ownLog() {
  if (!Array.isArray(state.reading)) state.reading = [];
  return state.reading;
}

// Whole numbers as typed ("1e3" is 1000, as the field itself reads it);
// anything else is read from its leading digits, 0 when there are none.
function amountOf(text) {
  const n = Number(text);
  if (text.trim() !== '' && Number.isInteger(n)) return n;
  return Number.parseInt(text, 10) || 0;
}

export function logEntry(event) {
  event.preventDefault();
  const select = byId('readBook');
  const amountField = byId('readAmount');
  const dateField = byId('readDate');
  const book = select ? select.value : '';
  const amount = amountField ? amountOf(amountField.value) : 0;
  if (!book) {
    alert('请先在设置页添加阅读计划，并选择书名');
    return;
  }
  if (amount <= 0) {
    alert('请填写今天的进度');
    return;
  }
  const today = todayStr();
  ownLog().push({ bookId: book, date: (dateField && dateField.value) || today, amount });
  saveChange({ reading: state.reading });
  if (amountField) amountField.value = '';
  if (dateField) dateField.value = today;
  redraw('read');
}

export function showHint() {
  const select = byId('readBook');
  const hint = byId('readHint');
  if (!select || !hint) return;
  const plan = select.value ? findPlan(state.readingPlans, select.value) : null;
  if (!plan) {
    hint.textContent = '';
    return;
  }
  const u = unitLabel(plan.mode);
  hint.textContent = `计量单位：${u} · 每日目标 ${shownAmount(plan.daily)}${u} · 总目标 ${shownAmount(plan.total)}${u}`;
}

// After a rebuild that removed the clicked control, the focus goes to the
// control that now stands for the same thing, so a keyboard user is not
// thrown back to the top of the page.
function refocus(clicked, ...candidates) {
  if (clicked.isConnected || (document.activeElement && document.activeElement !== document.body)) return;
  for (const selector of candidates) {
    const el = selector && document.querySelector(selector);
    if (el) {
      el.focus({ preventScroll: true });
      return;
    }
  }
}

const attrSelector = (name, value) => `[${name}="${CSS.escape(value)}"]`;

export function deleteEntry(event) {
  const target = event.target;
  const btn = closestFrom(target, '#readLogList button.del');
  if (!btn) return;
  const position = Number.parseInt(btn.getAttribute('data-logidx'), 10);
  deleteShownEntry(ownLog(), position);
  saveChange({ reading: state.reading });
  redraw('read');
  const left = sortedLog(state.reading).length;
  refocus(btn, left > 0 ? `#readLogList ${attrSelector('data-logidx', String(Math.min(position, left - 1)))}` : '', '#exportReadLog');
}

export function exportLog() {
  if (entriesOf(state.reading).length === 0) {
    alert('没有记录可导出');
    return;
  }
  const blob = new Blob([readingCsv(state.reading, state.readingPlans)], { type: 'text/csv;charset=utf-8' });
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = csvFileName(new Date());
  link.click();
}

export function clearLog() {
  if (asList(state.reading).length === 0) {
    alert('没有记录可清空');
    return;
  }
  if (!confirm('确定清空全部阅读进度记录？\n（阅读计划不变，仅清空每日记录）')) return;
  state.reading = [];
  saveChange({ reading: state.reading });
  redraw('read');
}

// A finish mark or its undo moves the plan's card to the other list; the focus
// follows it to the button there, or stays on the list it left.
function planMarkClicked(event, attr, change, [toList, toAttr], [fromList, fromAttr]) {
  const target = event.target;
  const btn = closestFrom(target, `[${attr}]`);
  if (!btn) return;
  const id = btn.getAttribute(attr);
  if (!change(id)) return;
  redraw('read');
  refocus(btn, toList + ' ' + attrSelector(toAttr, id), fromList + ' ' + attrSelector(fromAttr, id));
}

export const markClicked = (event) => planMarkClicked(event, 'data-markdone', markPlanFinished,
  ['#readingDone', 'data-unmark'], ['#readingNow', 'data-markdone']);

export const unmarkClicked = (event) => planMarkClicked(event, 'data-unmark', unmarkPlan,
  ['#readingNow', 'data-markdone'], ['#readingDone', 'data-unmark']);

export function bindReading() {
  const on = (id, type, handler) => {
    const el = byId(id);
    if (el) el.addEventListener(type, handler);
  };
  on('readForm', 'submit', logEntry);
  on('readBook', 'change', showHint);
  on('readLogList', 'click', deleteEntry);
  on('exportReadLog', 'click', exportLog);
  on('clearReadLog', 'click', clearLog);
  on('readingNow', 'click', markClicked);
  on('readingDone', 'click', unmarkClicked);
}
