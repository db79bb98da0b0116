// The page's only persistence: local storage keys, the sample records of a
// first start, the reader guards, storage I/O, the load-and-repair step, the
// in-memory state that mirrors the keys and the settings working copy. After
// start-up the state is the truth; every saved change goes through commit,
// which writes the changed values whole under their keys, all or none.
import { deepFreeze, showToast, hasOwn } from './util.js';

// State field -> storage key, in state order. The settings export uses the
// field names, storage the keys.
export const storeKeys = Object.freeze({
  schedule: 'kestova_schedule_v1',
  tasks: 'kestova_tasks_v1',
  alarms: 'kestova_alarms_v1',
  taskCheck: 'kestova_taskcheck_v1',
  reading: 'kestova_reading_v1',
  milestoneDone: 'kestova_milestone_v1',
  shortTermMilestones: 'kestova_shortterm_v1',
  readingPlans: 'kestova_readingplans_v1',
  profile: 'kestova_profile_v1',
});

// The chosen theme is no part of the state; export, import and restoring the
// defaults leave it alone.
export const themeKey = 'kestova_theme_v1';

export const defaultStartDate = '2026-08-01';

export const sampleData = deepFreeze({
  schedule: [
    { time: '07:30-08:00', content: '起床、洗漱、早餐', emoji: '🌅', type: '休息' },
    { time: '08:00-08:30', content: '晨读（古诗/课文20分钟）', emoji: '📖', type: '学习' },
    { time: '08:30-09:30', content: '暑假作业/口算/练字', emoji: '\u270F\uFE0F', type: '学习' },
    { time: '09:30-10:00', content: '休息、吃水果', emoji: '🍎', type: '休息' },
    { time: '10:00-11:00', content: '户外运动（跳绳/骑车/球类）', emoji: '💪', type: '运动' },
    { time: '11:00-12:00', content: '自由兴趣（画画/积木）', emoji: '🎨', type: '娱乐' },
    { time: '12:00-14:00', content: '午餐+午睡', emoji: '😴', type: '休息' },
    { time: '14:30-15:30', content: '阅读30分钟+英语启蒙', emoji: '📚', type: '学习' },
    { time: '15:30-16:10', content: '动画片（限40分钟内）', emoji: '📺', type: '娱乐' },
    { time: '16:30-17:30', content: '自由玩耍/家务小帮手', emoji: '🧸', type: '娱乐' },
    { time: '19:30-20:30', content: '亲子阅读/讲故事', emoji: '\u{1F468}\u200D\u{1F469}\u200D\u{1F467}', type: '学习' },
    { time: '21:00', content: '睡觉', emoji: '🛌', type: '休息' },
  ],
  tasks: [
    { id: 'hw', name: '暑假作业', target: '≥5页', emoji: '📝' },
    { id: 'math', name: '口算', target: '1页', emoji: '🔢' },
    { id: 'write', name: '练字', target: '1页', emoji: '\u{1F58A}\uFE0F' },
    { id: 'read', name: '阅读', target: '≥30分钟', emoji: '📖' },
    { id: 'sport', name: '户外运动', target: '30分钟以上', emoji: '💪' },
    { id: 'screen', name: '电子产品', target: '≤40分钟', emoji: '📺' },
  ],
  alarms: [
    { time: '07:30', content: '起床晨读', enabled: true, repeat: 'daily' },
    { time: '09:00', content: '上午学习开始', enabled: true, repeat: 'daily' },
    { time: '10:30', content: '户外运动', enabled: true, repeat: 'daily' },
    { time: '15:00', content: '下午学习开始', enabled: true, repeat: 'daily' },
    { time: '19:30', content: '亲子阅读', enabled: true, repeat: 'daily' },
    { time: '21:00', content: '睡觉', enabled: true, repeat: 'daily' },
  ],
  shortTermMilestones: [
    { date: '2026-08-15', name: '暑假作业完成50%' },
    { date: '2026-08-25', name: '暑假作业全部完成' },
    { date: '2026-08-31', name: '开学准备（作息调整+整理书包）' },
  ],
  readingPlans: [
    { id: 'book1', name: '父与子', mode: 'pages', daily: 15, total: 200, startDate: defaultStartDate },
    { id: 'book2', name: '西游记少儿版', mode: 'chapters', daily: 2, total: 40, startDate: defaultStartDate },
  ],
});

// Stored values are plain JSON data, so a structural copy is a full copy.
export const clone = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));

// ---- reader guards ---------------------------------------------------------
// Values kept "as stored" by the load step may be of any kind (an imported
// file or another program can put anything there). Views read through these
// so a wrong kind shows as empty instead of stopping the page.

export function isRecord(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

/** A record (plain object) or {} in its place. */
export function asRecord(v) {
  return isRecord(v) ? v : {};
}

/** A map (id/date -> value) or {} in its place; same test as a record. */
export const asMap = asRecord;

/** A list or [] in its place. */
export function asList(v) {
  return Array.isArray(v) ? v : [];
}

/** A text field: texts as they are, finite numbers as their digits, anything else "". */
export function asText(v) {
  if (typeof v === 'string') return v;
  if (typeof v === 'number' && Number.isFinite(v)) return String(v);
  return '';
}

// ---- storage ---------------------------------------------------------------
// Every function takes the storage as an optional last argument (tests pass a
// fake); by default it is the page's local storage, looked up inside the try
// because merely touching localStorage throws where storage is switched off.

function pageStorage() {
  return globalThis.localStorage;
}

export function readStore(key, fallback, storage) {
  try {
    const text = (storage ?? pageStorage()).getItem(key);
    if (text === null || text === '') return fallback;
    return JSON.parse(text);
  } catch {
    return fallback;
  }
}

export function hasStored(key, storage) {
  try {
    return (storage ?? pageStorage()).getItem(key) !== null;
  } catch {
    return false;
  }
}

/**
 * Stores the JSON text of `value` under `key`. Never throws; returns whether
 * the value really reached the storage (full, switched off, or a value with
 * no JSON form give false). Views do not call it: they save through commit
 * or saveChange below, which put every written key back on a refusal; the
 * theme keeps this small write of its own.
 */
export function writeStore(key, value, storage) {
  try {
    const text = JSON.stringify(value);
    if (typeof text !== 'string') return false;
    (storage ?? pageStorage()).setItem(key, text);
    return true;
  } catch {
    return false;
  }
}

/** Stores the chosen theme's id; the theme is no part of the state, so it is no commit. */
export function writeTheme(id, storage) {
  return writeStore(themeKey, id, storage);
}

export const unsavedWarning = '⚠️ 数据未能保存到本机存储，请尽快导出备份';

// A failed save is news a listener must hear too, not only see, so the
// message box is announced as an alert.
export function warnUnsaved() {
  showToast(unsavedWarning, 3500).setAttribute('role', 'alert');
}

// ---- records ---------------------------------------------------------------

export function normalizeAlarms(value) {
  if (!Array.isArray(value)) return [];
  return value.map((item) => {
    const a = isRecord(item) ? item : {};
    return {
      time: a.time || '',
      content: a.content || '',
      enabled: a.enabled !== false,
      repeat: a.repeat || 'daily',
    };
  });
}

/**
 * The one repair of a set of the nine values, shared by the load step and the
 * settings import so the two can never drift apart. `raw` holds the values
 * found, one own member per field that has one; `fallback(field)` gives the
 * value of a field without one, and of a routine, task or plan list of
 * another kind. Returns a new AppState; `raw` is left as it was.
 */
export function repairValues(raw, fallback) {
  const has = (field) => hasOwn(raw, field);
  const listOr = (field) => (has(field) && Array.isArray(raw[field]) ? raw[field] : fallback(field));
  const asFound = (field) => (has(field) ? raw[field] : fallback(field));
  const readingLog = () => (Array.isArray(raw.reading) ? raw.reading.filter((e) => e && e.bookId) : []);
  return {
    schedule: listOr('schedule'),
    tasks: listOr('tasks'),
    alarms: has('alarms') ? normalizeAlarms(raw.alarms) : fallback('alarms'),
    taskCheck: asFound('taskCheck'),
    reading: has('reading') ? readingLog() : fallback('reading'),
    milestoneDone: asFound('milestoneDone'),
    shortTermMilestones: asFound('shortTermMilestones'),
    readingPlans: listOr('readingPlans'),
    profile: asFound('profile'),
  };
}

// What a first start holds for each value; every call gives fresh copies.
const loadFallbacks = {
  schedule: () => clone(sampleData.schedule),
  tasks: () => clone(sampleData.tasks),
  alarms: () => clone(sampleData.alarms),
  taskCheck: () => ({}),
  reading: () => [],
  milestoneDone: () => ({}),
  shortTermMilestones: () => clone(sampleData.shortTermMilestones),
  readingPlans: () => clone(sampleData.readingPlans),
  profile: () => null,
};

/**
 * Reads the nine values from `storage` and repairs them into a fresh AppState.
 * Writes nothing: sample data reaches storage only when the user saves it.
 */
export function loadState(storage) {
  // An absent key, an empty text and a text that is not JSON all count as no value.
  const none = Symbol('none');
  const raw = {};
  for (const [field, key] of Object.entries(storeKeys)) {
    const value = readStore(key, none, storage);
    if (value !== none) raw[field] = value;
  }
  return repairValues(raw, (field) => loadFallbacks[field]());
}

// The one state object of the page; modules import it and change its fields.
export const state = {
  schedule: [],
  tasks: [],
  alarms: [],
  taskCheck: {},
  reading: [],
  milestoneDone: {},
  shortTermMilestones: [],
  readingPlans: [],
  profile: null,
};

/** Fills `state` in place (importers keep their reference). */
export function loadIntoState(storage) {
  Object.assign(state, loadState(storage));
  return state;
}

// ---- settings working copy ---------------------------------------------------

/** The settings tab's working copy; null until first needed. */
export let draft = null;

export function hasDraft() {
  return draft !== null;
}

// The working copy's lists, in its order.
const draftLists = Object.freeze(['schedule', 'tasks', 'alarms', 'shortTermMilestones', 'readingPlans']);

// Which saved record each row of the working copy's lists stands for: its
// position in the saved list. Kept beside the rows, in memory only, so that
// a row the user has edited is still known as the saved record it came from.
// The settings editor moves and deletes rows as whole objects, so a position
// goes with its row wherever the row goes; a row the user added stands for
// none. Only records and lists can be rows the user edits; other values
// stand for nothing.
const savedPosition = new WeakMap();

const isObject = (v) => v !== null && typeof v === 'object';

/** Marks every row of `list` as standing for the saved record at its own position. */
function standInPlace(list) {
  list.forEach((row, i) => { if (isObject(row)) savedPosition.set(row, i); });
}

// The working copy is what the settings editor edits, so its lists are always
// lists and its profile always a record, whatever kind the state holds.
export function snapshotDraft() {
  draft = {
    schedule: clone(asList(state.schedule)),
    tasks: clone(asList(state.tasks)),
    alarms: clone(asList(state.alarms)),
    shortTermMilestones: clone(asList(state.shortTermMilestones)),
    readingPlans: clone(asList(state.readingPlans)),
    profile: clone(asRecord(state.profile)),
  };
  for (const field of draftLists) standInPlace(draft[field]);
}

/** The working copy, made from the state when there is none yet. */
export function ensureDraft() {
  if (draft === null) snapshotDraft();
  return draft;
}

// ---- committing a set of values ---------------------------------------------------
// Every change a view saves goes through commit: the values are written all
// or none, the state takes them, and the working copy follows by one rule.

// The fields the working copy holds, in its order.
export const draftFields = Object.freeze([...draftLists, 'profile']);

function storedText(key, storage) {
  try {
    return (storage ?? pageStorage()).getItem(key);
  } catch {
    return null;
  }
}

// Puts the earlier texts of the keys a refused save wrote back, the last
// written first. Each step then brings storage to a state it already held
// on the way forward, so every text fits however full storage is, and no
// key that held a text is ever absent on the way (another tab reading it
// meanwhile never sees it gone). A key that was absent is removed again.
function putBack(written, storage) {
  for (const [key, text] of [...written].reverse()) {
    try {
      const s = storage ?? pageStorage();
      if (text === null) s.removeItem(key);
      else s.setItem(key, text);
    } catch {
      // nothing more can be done for this key
    }
  }
}

/**
 * Throws when `values` and `order` do not describe one storable set: every
 * field must be a state field with a storage key, and `order` must name each
 * of them once and nothing else. A field left out of the order would reach
 * the state and never storage while the save reports success; that is a
 * fault of the calling code, told before anything is written.
 */
function checkWritable(values, order) {
  const fields = Object.keys(values);
  const unknown = fields.filter((field) => !hasOwn(storeKeys, field));
  if (unknown.length > 0) throw new TypeError(`commit: no storage key for ${unknown.join(', ')}`);
  const named = new Set(Array.isArray(order) ? order : []);
  if (!Array.isArray(order) || named.size !== order.length || named.size !== fields.length ||
    !fields.every((field) => named.has(field))) {
    throw new TypeError(`commit: the order ${JSON.stringify(order)} must name each of [${fields.join(', ')}] once`);
  }
}

/**
 * Writes every field of `values` under its key, in `order` (default: the
 * order of `values`). All or nothing: when a write is refused, every key
 * already written gets back its earlier text (a key that was absent is
 * removed again), however little room storage has. Returns whether all of
 * them were stored; throws, having written nothing, when the set cannot be
 * stored (checkWritable).
 */
export function writeAll(values, order = Object.keys(values), storage) {
  checkWritable(values, order);
  // A refused write leaves its own key as it was, so only the keys written
  // before it need their earlier text, and the last key never does: a save
  // of one value (a tick, a log entry) reads nothing back.
  const written = [];
  for (const [i, field] of order.entries()) {
    const key = storeKeys[field];
    const earlier = i < order.length - 1 ? storedText(key, storage) : null;
    if (writeStore(key, values[field], storage)) {
      written.push([key, earlier]);
      continue;
    }
    putBack(written, storage);
    return false;
  }
  return true;
}

// Key order does not make two records different.
function canonical(v) {
  if (Array.isArray(v)) return '[' + v.map(canonical).join(',') + ']';
  if (isRecord(v)) {
    return '{' + Object.keys(v).sort().map((k) => JSON.stringify(k) + ':' + canonical(v[k])).join(',') + '}';
  }
  return v === undefined ? 'undefined' : JSON.stringify(v);
}

export const sameValue = (a, b) => canonical(a) === canonical(b);

/**
 * Carries the change `before` -> `after` of one record into `copy`, the
 * working copy's record that stands for it. A field the user has changed in
 * the working copy is the user's newer word: when any field the change
 * touches was edited there, the record is left alone.
 */
function carryRecord(copy, before, after) {
  const fields = [...new Set([...Object.keys(before), ...Object.keys(after)])].filter((k) => !sameValue(before[k], after[k]));
  if (fields.some((k) => !sameValue(copy[k], before[k]))) return;
  for (const k of fields) {
    if (after[k] === undefined) delete copy[k];
    else copy[k] = clone(after[k]);
  }
}

/**
 * Where the change `before` -> `after` of a saved list lies: { head, tail },
 * the counts of records both lists share at their start and end. A removal
 * among equal neighbours could lie at several places that all give the same
 * list; it takes the one whose rows in `copy` the user edited least (`rowFor`
 * finds the row of a saved position), so an edited row is the last to be
 * taken for the removed record. A place the caller knows (`removedAt`) is
 * one of those places, since equal records give one saved list whichever of
 * them went; it only decides between places edited alike.
 */
function changedStretch(copy, before, after, removedAt, rowFor) {
  let head = 0;
  while (head < before.length && head < after.length && sameValue(before[head], after[head])) head += 1;
  let tail = 0;
  while (tail < before.length - head && tail < after.length - head &&
    sameValue(before[before.length - 1 - tail], after[after.length - 1 - tail])) tail += 1;
  const count = before.length - after.length;
  if (count <= 0 || head + tail !== after.length) return { head, tail };
  // The removed stretch can start at any place up to `head` from which the
  // records after it still match the longest shared end (`end`); the records
  // before it match by the shared start.
  let end = 0;
  while (end < after.length && sameValue(before[before.length - 1 - end], after[after.length - 1 - end])) end += 1;
  const edited = (start) => {
    let n = 0;
    for (let p = start; p < start + count; p += 1) {
      const i = rowFor(p);
      if (i >= 0 && !sameValue(copy[i], before[p])) n += 1;
    }
    return n;
  };
  // A place the caller tells is tried first, when it is one of these.
  const first = after.length - end;
  let best = count === 1 && Number.isInteger(removedAt) && removedAt >= first && removedAt <= head ? removedAt : head;
  let fewest = edited(best);
  for (let start = head; start >= first && fewest > 0; start -= 1) {
    const n = edited(start);
    if (n < fewest) [best, fewest] = [start, n];
  }
  return { head: best, tail: before.length - count - best };
}

/**
 * Carries the change of a saved list into the working copy's list `copy`.
 * The changed stretch is what lies between the records both lists share at
 * their start and end (changedStretch). A saved record stands in the
 * working copy as the row that stands for its position, however the user
 * has edited or moved it. Records changed in place change there as
 * carryRecord allows; a removed record's row leaves unless the user edited
 * it, when it stays as a row of the user's own; new records are added at the
 * end. The rows keep standing for their records at the records' new
 * positions.
 */
function carryList(copy, before, after, removedAt) {
  const rowFor = (position) => copy.findIndex((row) => isObject(row) && savedPosition.get(row) === position);
  const { head, tail } = changedStretch(copy, before, after, removedAt, rowFor);
  const gone = before.slice(head, before.length - tail);
  const came = after.slice(head, after.length - tail);
  if (gone.length === came.length) {
    gone.forEach((record, k) => {
      if (sameValue(record, came[k])) return;
      const i = rowFor(head + k);
      if (i < 0) return;
      if (isRecord(record) && isRecord(came[k]) && isRecord(copy[i])) {
        carryRecord(copy[i], record, came[k]);
      } else if (sameValue(copy[i], record)) {
        copy[i] = clone(came[k]);
        if (isObject(copy[i])) savedPosition.set(copy[i], head + k);
      }
    });
    return;
  }
  const leaving = [];
  gone.forEach((record, k) => {
    const i = rowFor(head + k);
    if (i < 0) return;
    if (sameValue(copy[i], record)) leaving.push(i);
    else savedPosition.delete(copy[i]);
  });
  const moved = after.length - before.length;
  for (const row of copy) {
    const position = isObject(row) ? savedPosition.get(row) : undefined;
    if (position !== undefined && position >= before.length - tail) savedPosition.set(row, position + moved);
  }
  for (const i of leaving.sort((a, b) => b - a)) copy.splice(i, 1);
  came.forEach((record, k) => {
    const row = clone(record);
    if (isObject(row)) savedPosition.set(row, head + k);
    copy.push(row);
  });
}

// The working copy's form of a saved value: lists stay lists, the profile a record.
const draftForm = (field, value) => clone(field === 'profile' ? asRecord(value) : asList(value));

/**
 * The one rule that keeps the working copy in step with a saved change of
 * `field` from `before` to `after`. A working copy without unsaved edits in
 * that field takes the new value; one that already shows it keeps what it
 * has; otherwise only the change itself is carried over, so nothing the user
 * typed there is lost.
 */
function carryIntoDraft(field, before, after, removedAt) {
  const copy = draft[field];
  const list = field !== 'profile';
  if (sameValue(copy, draftForm(field, after))) {
    if (list) standInPlace(copy);
    return;
  }
  if (sameValue(copy, draftForm(field, before))) {
    draft[field] = draftForm(field, after);
    if (list) standInPlace(draft[field]);
  } else if (!list) {
    if (isRecord(copy)) carryRecord(copy, asRecord(before), asRecord(after));
  } else if (Array.isArray(copy)) {
    carryList(copy, asList(before), asList(after), removedAt);
  }
}

/**
 * Stores a set of state fields and, when they are stored, puts them into
 * the state; returns { ok, redraw }, the outcome and the views the caller
 * redraws.
 *
 * - `order`: the order of the writes (default: the order of `values`).
 * - `redraw`: the views that show these fields.
 * - `freshDraft`: the values replace the records whole (an import, a
 *   restore, a starter set), so an existing working copy is made afresh.
 *   Otherwise the working copy follows by carryIntoDraft.
 * - `removed`: field -> the position of the one record a change took out
 *   of that saved list, when the caller knows it. Among equal records the
 *   row the user did not edit leaves the working copy, whichever of them
 *   the caller names; the position decides only between rows edited alike.
 * - `standsIfRefused`: a single change made on a view stays for this visit
 *   even when storage refuses it (the caller warns); storage is left as it
 *   was all the same. Without it a refused commit leaves the state and the
 *   working copy as they were and nothing needs a redraw.
 */
export function commit(values, { order, redraw = [], freshDraft = false, removed = {}, standsIfRefused = false, storage } = {}) {
  const ok = writeAll(values, order ?? Object.keys(values), storage);
  if (!ok && !standsIfRefused) return { ok, redraw: [] };
  const before = { ...state };
  Object.assign(state, values);
  if (hasDraft()) {
    if (freshDraft) snapshotDraft();
    else {
      for (const field of draftFields) {
        if (hasOwn(values, field)) carryIntoDraft(field, before[field], values[field], asRecord(removed)[field]);
      }
    }
  }
  return { ok, redraw: [...redraw] };
}

/**
 * A view's own change of one or more fields: committed so that it stands for
 * the visit, with the not-saved warning on a refused write and otherwise
 * `onSaved` (a text shown as a toast, or a function called). Returns the
 * outcome of commit.
 */
export function saveChange(values, { onSaved, ...options } = {}) {
  const outcome = commit(values, { ...options, standsIfRefused: true });
  if (!outcome.ok) warnUnsaved();
  else if (typeof onSaved === 'string') showToast(onSaved);
  else if (typeof onSaved === 'function') onSaved();
  return outcome;
}
