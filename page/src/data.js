// Data management and printing on the settings tab: the settings export file,
// its import, restoring the sample data as defaults, and the printed tables
// of the routine, the tasks and the milestones. All of it works on the saved
// state, never on the settings working copy. The file's reading and checking
// (readExport) and the print markup (printHtml) are pure, so they are tested
// without a browser; the DOM code around them stays thin.
import {
  state, commit, repairValues, sampleData, clone, asList, asRecord, asText, isRecord,
} from './store.js';
import { escapeHtml, showToast, pad2, hasOwn } from './util.js';
import { scheduleNativeAlarms } from './reminders.js';
import { redraw } from './views.js';
import { byId } from './dom.js';


// ---- the export file -------------------------------------------------------------

export const exportType = 'kestova_settings_export';
export const exportVersion = 1;

// Members of the file after `_type` and `_v`, in the file's order, which is
// also the order an import writes them in.
export const exportFields = Object.freeze([
  'schedule', 'tasks', 'alarms', 'shortTermMilestones', 'readingPlans',
  'profile', 'taskCheck', 'reading', 'milestoneDone',
]);

/** The export file's text: the saved values as they are, two-space indented, no final line feed. */
export function exportText(saved = state) {
  const file = { _type: exportType, _v: exportVersion };
  for (const field of exportFields) file[field] = saved[field];
  return JSON.stringify(file, null, 2);
}

function ownerName(profile) {
  return asText(asRecord(profile).name);
}

/** "Kestova设置_<name or 我>_<local YYYYMMDD>.json". */
export function exportFileName(profile, now = new Date()) {
  const day = now.getFullYear() + pad2(now.getMonth() + 1) + pad2(now.getDate());
  return 'Kestova设置_' + (ownerName(profile) || '我') + '_' + day + '.json';
}

export function exportSettings() {
  const name = exportFileName(state.profile, new Date());
  const url = URL.createObjectURL(new Blob([exportText(state)], { type: 'application/json' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
  showToast('已导出 ' + name + '，已保存到浏览器下载目录', 3500);
}

// ---- reading an import -------------------------------------------------------------

export const formatError = '文件格式不正确';

// A check-in or achievement map of another kind cannot be mended without
// guessing, and taking it would leave the views nothing to count; such a
// file is refused whole, as is a profile that is no record.
const mapMembers = Object.freeze([
  ['taskCheck', '打卡记录'],
  ['milestoneDone', '里程碑完成记录'],
]);

// The list members of the file. One of another kind (a map, a text, a
// number) is refused with the file: taking it would empty the list. A JSON
// null counts as a member the file leaves out.
const listMembers = Object.freeze([
  ['schedule', '作息表'],
  ['tasks', '每日任务'],
  ['alarms', '闹钟'],
  ['shortTermMilestones', '短期里程碑'],
  ['readingPlans', '阅读计划'],
  ['reading', '阅读记录'],
]);

// Lists whose entries must be records; reminders are rebuilt one by one by
// normalizeAlarms instead.
const recordLists = Object.freeze(['schedule', 'tasks', 'shortTermMilestones', 'readingPlans', 'reading']);

/** Where the parser stopped, as "（第 N 行）", or "" when it does not say. */
function parseErrorLine(error, text) {
  const message = error && typeof error.message === 'string' ? error.message : '';
  const line = /\bline (\d+)/.exec(message);
  if (line) return '（第 ' + line[1] + ' 行）';
  const position = /\bposition (\d+)/.exec(message);
  if (position) return '（第 ' + (text.slice(0, Number(position[1])).split('\n').length) + ' 行）';
  return '';
}

/** The reason a text that is not JSON is refused, in the page's own words. */
export function notJsonReason(text, error) {
  if (text.trim() === '') return '文件是空的，不是有效的 JSON';
  return '文件不是有效的 JSON，内容有误或不完整' + parseErrorLine(error, text);
}

/**
 * Reads an export file's text against the saved values. Gives { values,
 * dropped }: the nine values the import stores (repaired the way the load
 * step repairs stored ones; a member the file lacks keeps its saved value)
 * and the number of list entries left out because they are no records (or
 * log entries without a book); or { error }, the reason the file is
 * refused, to follow "导入失败：".
 */
export function readExport(text, saved) {
  let file;
  try {
    file = JSON.parse(text);
  } catch (error) {
    return { error: notJsonReason(text, error) };
  }
  if (!isRecord(file)) return { error: formatError + '：内容不是设置导出文件' };
  if (file._type !== exportType) return { error: formatError + '：这不是 Kestova 导出的设置文件' };
  if (file._v !== exportVersion) return { error: formatError + '：不支持的文件版本' };

  const raw = {};
  for (const field of exportFields) {
    if (hasOwn(file, field)) raw[field] = file[field];
  }
  for (const [field, label] of mapMembers) {
    if (!hasOwn(raw, field)) continue;
    if (!raw[field]) raw[field] = {};
    else if (!isRecord(raw[field])) return { error: formatError + '：' + label + '（' + field + '）不是记录表' };
  }
  for (const [field, label] of listMembers) {
    if (hasOwn(raw, field) && raw[field] !== null && !Array.isArray(raw[field])) {
      return { error: formatError + '：' + label + '（' + field + '）不是列表' };
    }
  }
  if (hasOwn(raw, 'profile') && raw.profile !== null && !isRecord(raw.profile)) {
    return { error: formatError + '：个人档案（profile）不是档案记录' };
  }
  let dropped = 0;
  for (const field of recordLists) {
    if (!Array.isArray(raw[field])) continue;
    const kept = raw[field].filter((entry) => isRecord(entry) && (field !== 'reading' || Boolean(entry.bookId)));
    dropped += raw[field].length - kept.length;
    raw[field] = kept;
  }
  // Milestones left out leave the saved ones in place.
  if (hasOwn(raw, 'shortTermMilestones') && !Array.isArray(raw.shortTermMilestones)) delete raw.shortTermMilestones;
  return { values: repairValues(raw, (field) => saved[field]), dropped };
}

// ---- storing a whole set ------------------------------------------------------------

// The views that show imported or restored values, in the order they are rebuilt.
// The reading tab rebuilds itself when it is next opened.
const changedViews = ['settings', 'today', 'check', 'header', 'themeButtons', 'dateBadge'];

// Imported and restored values replace the records whole, and every key is
// written or none: the working copy is made afresh from the new values.
function storeNewValues(values, order) {
  const outcome = commit(values, { order, redraw: changedViews, freshDraft: true });
  if (!outcome.ok) return false;
  // The reminder plan is read from the state, which holds the new list now.
  scheduleNativeAlarms();
  redraw(...outcome.redraw);
  return true;
}

const notStored = '数据未能保存到本机存储，原有数据保持不变';

/** The success line of an import, telling how many list entries were left out. */
export function importedMessage(dropped) {
  const done = '导入成功，设置与记录已更新 ✅';
  return dropped > 0 ? done + '（已略过 ' + dropped + ' 条无法识别的条目）' : done;
}

/** Imports an export file's text; answers with a blocking alert either way. */
export function importText(text) {
  const read = readExport(text, state);
  if (read.error) {
    alert('导入失败：' + read.error);
    return false;
  }
  if (!storeNewValues(read.values, exportFields)) {
    alert('导入失败：' + notStored);
    return false;
  }
  alert(importedMessage(read.dropped));
  return true;
}

async function importChosenFile(event) {
  const input = event.target;
  const file = input.files && input.files[0];
  if (!file) return;
  try {
    let text;
    try {
      text = await file.text();
    } catch (error) {
      alert('导入失败：无法读取文件（' + (error && error.message ? error.message : String(error)) + '）');
      return;
    }
    importText(text);
  } finally {
    // Choosing the same file again must start a new import.
    input.value = '';
  }
}

// ---- restoring the defaults -----------------------------------------------------------

export const restoreQuestion =
  '恢复默认设置会把作息表、每日任务、闹钟、里程碑、档案重置为出厂值。\n' +
  '打卡记录与连续打卡天数将清空，阅读记录保留。确定继续吗？';

/** The values a restore stores; the reading log is not among them. */
export function defaultValues() {
  return {
    schedule: clone(sampleData.schedule),
    tasks: clone(sampleData.tasks),
    alarms: clone(sampleData.alarms),
    shortTermMilestones: sampleData.shortTermMilestones.map((m) => ({ date: m.date, name: m.name })),
    readingPlans: clone(sampleData.readingPlans),
    profile: null,
    milestoneDone: {},
    taskCheck: {},
  };
}

const restoreOrder = Object.freeze([
  'schedule', 'tasks', 'alarms', 'shortTermMilestones', 'readingPlans', 'profile', 'milestoneDone', 'taskCheck',
]);

export function restoreDefaults() {
  if (!confirm(restoreQuestion)) return;
  if (!storeNewValues(defaultValues(), restoreOrder)) {
    alert('恢复默认失败：' + notStored);
    return;
  }
  alert('已恢复默认设置 ✅（打卡记录与连续打卡已清空，阅读记录保留）');
}

export function bindData() {
  const exportBtn = byId('exportSettings');
  if (exportBtn) exportBtn.addEventListener('click', exportSettings);
  const importBtn = byId('importSettings');
  if (importBtn) importBtn.addEventListener('click', () => byId('importFile')?.click());
  const input = byId('importFile');
  if (input) input.addEventListener('change', importChosenFile);
  const restore = byId('restoreDefaults');
  if (restore) restore.addEventListener('click', restoreDefaults);
}

// ---- printing -------------------------------------------------------------------------

const cell = (record, field) => asText(asRecord(record)[field]);

// In the fixed print order: check box, title after the owner's name, columns, cells of one record.
export const printModulesTable = Object.freeze([
  {
    box: 'printSchedule', field: 'schedule', title: ' 的作息表', columns: ['重复', '时间', '内容', '分类'],
    cells: (r) => [cell(r, 'day') || '每天', cell(r, 'time'), cell(r, 'emoji') + ' ' + cell(r, 'content'), cell(r, 'type')],
  },
  {
    box: 'printTasks', field: 'tasks', title: ' 的每日任务', columns: ['任务', '目标'],
    cells: (r) => [cell(r, 'name'), cell(r, 'target')],
  },
  {
    box: 'printMilestones', field: 'shortTermMilestones', title: ' 的短期里程碑', columns: ['截止日期', '目标'],
    cells: (r) => [cell(r, 'date'), cell(r, 'name')],
  },
]);

const row = (tag, texts) => '<tr>' + texts.map((t) => `<${tag}>${escapeHtml(t)}</${tag}>`).join('') + '</tr>';

function moduleBlock(module, owner, saved) {
  const body = asList(saved[module.field]).map((r) => row('td', module.cells(r))).join('');
  return (
    '<div class="pm-block">' +
    `<h2 class="pm-title">${escapeHtml(owner + module.title)}</h2>` +
    `<table class="pm-table"><thead>${row('th', module.columns)}</thead><tbody>${body}</tbody></table>` +
    '</div>'
  );
}

/**
 * The print area's markup for the chosen check boxes (ids of the print
 * table), or null when none is chosen. `footer` is the footer's plain text.
 */
export function printHtml(chosen, saved = state, footer = '') {
  const modules = printModulesTable.filter((m) => chosen.includes(m.box));
  if (modules.length === 0) return null;
  const owner = ownerName(saved.profile) || '我';
  return (
    '<div class="pm-header"><img class="pm-logo" src="./assets/icons/icon-192.png" alt="">' +
    '<span class="pm-brand">Kestova</span></div>' +
    modules.map((m) => moduleBlock(m, owner, saved)).join('') +
    `<div class="pm-footer">${escapeHtml(footer.trim())}</div>`
  );
}

export function printModules() {
  const chosen = printModulesTable.map((m) => m.box).filter((id) => byId(id)?.checked === true);
  const footer = document.querySelector('footer');
  const html = printHtml(chosen, state, footer ? footer.textContent : '');
  if (html === null) {
    alert('请至少勾选一个要打印的模块');
    return;
  }
  const area = byId('printModuleArea');
  if (area) area.innerHTML = html;
  document.body.classList.add('printing-module');
  window.addEventListener('afterprint', () => document.body.classList.remove('printing-module'), { once: true });
  window.print();
}

export function bindPrint() {
  const btn = byId('printModuleBtn');
  if (btn) btn.addEventListener('click', () => printModules());
}
