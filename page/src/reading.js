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

const amountSum = (entries) => entries.reduce((sum, e) => sum + toNumber(e.amount), 0);

export function sumRead(plan, log = state.reading) {
  return amountSum(entriesOfPlan(plan, log));
}

// The log's entries grouped by `bookId` in one pass, each group in stored
// order, so a rendering with many plans reads a long log once.
function entriesByBook(log) {
  const groups = new Map();
  for (const entry of entriesOf(log)) {
    const group = groups.get(entry.bookId);
    if (group) group.push(entry);
    else groups.set(entry.bookId, [entry]);
  }
  return groups;
}

// A plan's group; ids are joined by ===, so NaN (which a Map key would
// match) joins nothing.
const groupOf = (groups, id) => (Number.isNaN(id) ? [] : groups.get(id) || []);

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
  return progressFrom(plan, entriesOfPlan(plan, log));
}

// The same from the plan's own entries, in stored order.
function progressFrom(plan, entries) {
  const read = amountSum(entries);
  const n = toNumber(plan.total);
  // the earliest and the latest date, compared as text
  let first = '';
  let last = '';
  for (const entry of entries) {
    const date = asText(entry.date);
    if (date === '') continue;
    if (first === '' || date < first) first = date;
    if (date > last) last = date;
  }
  const hasFinish = asText(plan.finishDate) !== '';
  const reached = (n > 0 && read >= n) || n < 0;
  const autoFinish = reached && !hasFinish && n > 0 ? { total: -n, finishDate: last } : null;
  const finishDate = autoFinish ? autoFinish.finishDate : asText(plan.finishDate);
  const startDate = asText(plan.startDate) || first;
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
  return settledProgress(plan, entriesOfPlan(plan, state.reading));
}

function settledProgress(plan, entries) {
  const progress = progressFrom(plan, entries);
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
    .map((entry, i) => ({ entry, date: asText(entry.date), i }))
    .sort((a, b) => {
      if (a.date !== b.date) return a.date < b.date ? 1 : -1;
      return a.i - b.i;
    })
    .map((x) => x.entry);
}

// The name and unit each plan id stands for in the log: the first saved
// plan of that id (finished ones too). A NaN id is never put in, as no entry
// is ever === to it.
function bookNames(plans) {
  const books = new Map();
  for (const plan of asList(plans)) {
    if (!isRecord(plan) || Number.isNaN(plan.id) || books.has(plan.id)) continue;
    books.set(plan.id, { name: asText(plan.name), unit: unitLabel(plan.mode) });
  }
  return books;
}

const bookOf = (entry, books) =>
  books.get(entry.bookId) || { name: '未知书(' + asText(entry.bookId) + ')', unit: '' };

const amountText = (entry) => (toNumber(entry.amount) === 0 ? '0' : asText(entry.amount) || '0');

/** Removes the entry at `position` of the shown order; the same record, never an equal one. */
export function deleteShownEntry(log, position) {
  const entry = shownOrder(entriesOf(log))[position];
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
  const books = bookNames(plans);
  for (const entry of sortedLog(log)) {
    const book = bookOf(entry, books);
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

// ---- the log list ------------------------------------------------------------------------
// Years of entries make a list of thousands of rows. The rows are held in one
// block per month (the first seven characters of the date), which the style
// sheet lays out only when it comes into view, so opening the tab does not
// style and lay out every row. A rendering changes only the rows that differ
// from the ones shown: logging an entry inserts its row, a delete removes
// one, and the rows below get their new positions. The result is always the
// markup a full rebuild gives.

/** One row of the list: the entry and every value its markup is made of. */
function logRow(entry, books) {
  const date = entry.date;
  const text = asText(date);
  return { entry, date, text, month: text.slice(0, 7), amount: entry.amount, bookId: entry.bookId, book: bookOf(entry, books) };
}

const sameRow = (a, b) => a.entry === b.entry && Object.is(a.date, b.date) && Object.is(a.amount, b.amount) &&
  Object.is(a.bookId, b.bookId) && a.book.name === b.book.name && a.book.unit === b.book.unit;

function logRowHtml(row, position) {
  const { book } = row;
  const day = asText(row.date).slice(5);
  const amount = '+' + amountText(row) + book.unit;
  return `<div class="read-log-item"><span class="rl-date">${escapeHtml(day)}</span>` +
    `<span class="rl-book">${escapeHtml(book.name)}</span><span class="rl-amt">${escapeHtml(amount)}</span>` +
    `<button type="button" class="del" data-logidx="${position}"` +
    ` aria-label="删除记录：${escapeHtml(asText(row.date))} ${escapeHtml(book.name)} ${escapeHtml(amount)}">✕</button></div>`;
}

// A month block out of view takes the height of its rows at one line each
// (the row's own placeholder height in the style sheet) until it is laid out.
const rowHeight = 45;
const monthStyle = (count) => `contain-intrinsic-size:auto ${count * rowHeight}px`;

function logHtml(rows) {
  let html = '';
  for (let start = 0; start < rows.length;) {
    let end = start + 1;
    while (end < rows.length && rows[end].month === rows[start].month) end += 1;
    html += `<div class="rl-month" style="${monthStyle(end - start)}">`;
    for (let i = start; i < end; i += 1) html += logRowHtml(rows[i], i);
    html += '</div>';
    start = end;
  }
  return html;
}

// The log's records as last drawn (in stored order), the rows the list was
// given and their elements, in shown order.
const drawnLog = { list: null, stored: [], rows: [], nodes: [] };

/**
 * The shown order of `entries`, the log's records in stored order. When they
 * differ from the ones last drawn by one entry added at the end or one taken
 * out, and no drawn entry has another date now, the drawn order gives the
 * new one without sorting thousands of entries again: an added entry goes
 * after every entry of its date or a later one, where the stable sort puts
 * the last-stored of them.
 */
function shownOrder(entries) {
  const { stored, rows } = drawnLog;
  const count = stored.length;
  const same = (from, shift) => {
    for (let i = from; i < count - shift; i += 1) if (entries[i] !== stored[i + shift]) return false;
    return true;
  };
  if (count === 0 || rows.length !== count || !rows.every((row) => Object.is(row.entry.date, row.date))) {
    return sortedLog(entries);
  }
  const order = rows.map((row) => row.entry);
  if (entries.length === count) return same(0, 0) ? order : sortedLog(entries);
  if (entries.length === count + 1 && same(0, 0)) {
    const added = entries[count];
    const text = asText(added.date);
    let low = 0;
    let high = count;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (rows[mid].text >= text) low = mid + 1;
      else high = mid;
    }
    order.splice(low, 0, added);
    return order;
  }
  if (entries.length === count - 1) {
    let gone = 0;
    while (gone < entries.length && entries[gone] === stored[gone]) gone += 1;
    const entry = stored[gone];
    if (same(gone, 1) && !entries.includes(entry)) return order.filter((e) => e !== entry);
  }
  return sortedLog(entries);
}

// The rows shown, when the list still holds exactly the elements drawn last.
function rowsShown(list) {
  const { nodes } = drawnLog;
  if (drawnLog.list !== list || nodes.length === 0) return null;
  if (list.firstElementChild !== nodes[0].parentElement || list.lastElementChild !== nodes[nodes.length - 1].parentElement) return null;
  let count = 0;
  for (const month of list.children) count += month.children.length;
  return count === nodes.length ? drawnLog.rows : null;
}

function drawWholeLog(list, rows) {
  list.innerHTML = logHtml(rows);
  drawnLog.list = list;
  drawnLog.rows = rows;
  drawnLog.nodes = [...list.querySelectorAll('.read-log-item')];
}

// New rows from their markup, in order.
function rowElements(rows, first) {
  const template = document.createElement('template');
  template.innerHTML = rows.map((row, i) => logRowHtml(row, first + i)).join('');
  return [...template.content.children];
}

function renderLog(list) {
  const entries = entriesOf(state.reading);
  const shown = shownOrder(entries);
  drawnLog.stored = entries;
  if (shown.length === 0) {
    list.innerHTML = '<div class="empty">还没有记录</div>';
    Object.assign(drawnLog, { list, rows: [], nodes: [] });
    return;
  }
  const books = bookNames(state.readingPlans);
  const rows = shown.map((entry) => logRow(entry, books));
  const before = rowsShown(list);
  if (!before) {
    drawWholeLog(list, rows);
    return;
  }
  // The rows before the first difference and after the last one stay.
  const was = before.length;
  const now = rows.length;
  let head = 0;
  while (head < was && head < now && sameRow(before[head], rows[head])) head += 1;
  let tail = 0;
  while (tail < was - head && tail < now - head && sameRow(before[was - 1 - tail], rows[now - 1 - tail])) tail += 1;
  if (head === was && head === now) return;
  if (head === 0 && tail === 0) {
    drawWholeLog(list, rows);
    return;
  }
  const nodes = drawnLog.nodes;
  const changed = new Set();
  for (let i = head; i < was - tail; i += 1) {
    const month = nodes[i].parentElement;
    nodes[i].remove();
    if (month.childElementCount === 0) month.remove();
    else changed.add(month);
  }
  // Each new row joins the row before it when that one is of its month,
  // else the row after it, else a month block of its own between theirs.
  const added = rows.slice(head, now - tail);
  const fresh = added.length > 0 ? rowElements(added, head) : [];
  const next = nodes[was - tail];
  let prev = head > 0 ? nodes[head - 1] : null;
  let prevMonth = head > 0 ? rows[head - 1].month : null;
  fresh.forEach((node, i) => {
    const { month } = added[i];
    if (prev && prevMonth === month) prev.after(node);
    else if (next && rows[now - tail].month === month) next.before(node);
    else {
      const block = document.createElement('div');
      block.className = 'rl-month';
      if (prev) prev.parentElement.after(block);
      else next.parentElement.before(block);
      block.append(node);
    }
    changed.add(node.parentElement);
    prev = node;
    prevMonth = month;
  });
  for (const month of changed) {
    if (month.isConnected) month.setAttribute('style', monthStyle(month.childElementCount));
  }
  drawnLog.nodes = nodes.slice(0, head).concat(fresh, nodes.slice(was - tail));
  drawnLog.rows = rows;
  // the rows below a change moved up or down
  if (now !== was) {
    for (let i = now - tail; i < now; i += 1) drawnLog.nodes[i].lastElementChild.setAttribute('data-logidx', String(i));
  }
}

export function renderReading() {
  const plans = asList(state.readingPlans).filter(isRecord);
  const groups = entriesByBook(state.reading);
  const inProgress = [];
  const finished = [];
  for (const plan of plans) {
    const progress = settledProgress(plan, groupOf(groups, plan.id));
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
  if (list) renderLog(list);
}

// The form's date field shows today until the user picks a date in it; the
// page's own date follows the day change, the user's stays until the next
// entry is logged.
let datePicked = false;

function fillReadDate(today = todayStr()) {
  const field = byId('readDate');
  if (field) field.value = today;
  datePicked = false;
}

/** Start-up: the form's date field shows today. */
export function resetReadDate() {
  fillReadDate();
}

/** At a day change: today's date in the form, unless the user picked the one there. */
export function followDayChange() {
  if (!datePicked) fillReadDate();
}

// ---- actions ---------------------------------------------------------------------------------

function ownLog() {
  if (!Array.isArray(state.reading)) state.reading = [];
  return state.reading;
}

/**
 * The amount field's text as a decimal integer: digits with an optional sign
 * and blanks around them. Anything else ("1e3", "0x10", "12.5", digits
 * beyond exact integers) is 0, which the form refuses.
 */
export function parseAmount(text) {
  const match = /^\s*([+-]?\d+)\s*$/.exec(String(text));
  const n = match ? Number(match[1]) : 0;
  return Number.isSafeInteger(n) ? n : 0;
}

export function logEntry(event) {
  event.preventDefault();
  const select = byId('readBook');
  const amountField = byId('readAmount');
  const dateField = byId('readDate');
  const book = select ? select.value : '';
  const amount = amountField ? parseAmount(amountField.value) : 0;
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
  fillReadDate(today);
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
  const btn = closestFrom(event.target, '#readLogList button.del');
  if (!btn) return;
  const position = Number.parseInt(btn.getAttribute('data-logidx'), 10);
  deleteShownEntry(ownLog(), position);
  saveChange({ reading: state.reading });
  redraw('read');
  const left = entriesOf(state.reading).length;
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
  const btn = closestFrom(event.target, `[${attr}]`);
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
  // some date pickers tell a choice only by a change event
  const picked = () => { datePicked = true; };
  on('readDate', 'input', picked);
  on('readDate', 'change', picked);
  on('readBook', 'change', showHint);
  on('readLogList', 'click', deleteEntry);
  on('exportReadLog', 'click', exportLog);
  on('clearReadLog', 'click', clearLog);
  on('readingNow', 'click', markClicked);
  on('readingDone', 'click', unmarkClicked);
}
