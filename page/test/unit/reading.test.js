process.env.TZ = 'Asia/Shanghai';
import { test, describe, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  unitLabel, toNumber, sumRead, progressOf, sortedLog, deleteShownEntry, csvCell, readingCsv, csvFileName,
  optionsMatch, markPlanFinished, unmarkPlan, planProgress,
} from '../../src/reading.js';
import { state, snapshotDraft, draft, storeKeys } from '../../src/store.js';
import { fakeStorage } from '../fake-storage.js';

const plan = (id, total, extra = {}) => ({ id, name: id, mode: 'pages', daily: 10, total, startDate: '2026-08-01', ...extra });
const entry = (bookId, date, amount) => ({ bookId, date, amount });

describe('plan figures', () => {
  test('unit labels and stored numbers of any kind', () => {
    assert.deepEqual(['pages', 'chapters', 'time', 'other', undefined, 'constructor'].map(unitLabel),
      ['页', '章回', '分钟', '页', '页', '页']);
    assert.deepEqual([5, '7', ' 8 ', '', 'x', null, undefined, true, NaN, Infinity, -3].map(toNumber),
      [5, 7, 8, 0, 0, 0, 0, 0, 0, 0, -3]);
    const log = [entry('a', '2026-08-02', 5), entry('b', '2026-08-02', 9), entry('a', '2026-08-03', '7'), entry('a', '', 'x'), null, 'a'];
    assert.equal(sumRead(plan('a', 0), log), 12);
    assert.equal(sumRead(plan('zz', 0), log), 0);
  });

  test('progress, automatic finish and duration', () => {
    const log = [entry('a', '2026-08-05', 30), entry('a', '2026-08-03', 20), entry('a', '', 5)];
    const rows = [
      // plan, [read, total, pct, done, start, finish, days], auto finish
      [plan('a', 200), [55, 200, 28, false, '2026-08-01', '', 0], null],
      [plan('a', 55), [55, 55, 100, true, '2026-08-01', '2026-08-05', 5], { total: -55, finishDate: '2026-08-05' }],
      [plan('a', 40), [55, 40, 100, true, '2026-08-01', '2026-08-05', 5], { total: -40, finishDate: '2026-08-05' }],
      [plan('a', -40, { finishDate: '2026-08-04' }), [55, 40, 100, true, '2026-08-01', '2026-08-04', 4], null],
      // negative total without a finish date: finished, no duration
      [plan('a', -400), [55, 400, 14, true, '2026-08-01', '', 0], null],
      [plan('a', 0), [55, 0, 0, false, '2026-08-01', '', 0], null],
      [plan('a', 'x'), [55, 0, 0, false, '2026-08-01', '', 0], null],
      // halves go up: 1 of 8 is 12.5 %
      [plan('a', 440), [55, 440, 13, false, '2026-08-01', '', 0], null],
      // finished by hand below the total; no start date: the earliest entry stands in
      [plan('a', 200, { startDate: '', finishDate: '2026-08-03' }), [55, 200, 28, true, '2026-08-03', '2026-08-03', 1], null],
      // a finish before the start is one day; a date that is no date gives none
      [plan('a', 200, { startDate: '2026-08-09', finishDate: '2026-08-03' }), [55, 200, 28, true, '2026-08-09', '2026-08-03', 1], null],
      [plan('a', 200, { startDate: '2026-13-45', finishDate: '2026-08-03' }), [55, 200, 28, true, '2026-13-45', '2026-08-03', 0], null],
      [plan('b', 0, { startDate: '', finishDate: '2026-08-10' }), [0, 0, 0, true, '', '2026-08-10', 0], null],
    ];
    for (const [p, figures, auto] of rows) {
      const r = progressOf(p, log);
      assert.deepEqual([r.read, r.total, r.pct, r.done, r.startDate, r.finishDate, r.days], figures, JSON.stringify(p));
      assert.deepEqual(r.autoFinish, auto, JSON.stringify(p));
    }
    // entries without dates: finished without a finish date
    assert.deepEqual(progressOf(plan('c', 5), [entry('c', '', 5)]).autoFinish, { total: -5, finishDate: '' });
    // a clock change between the dates is absorbed by the rounding
    assert.equal(progressOf(plan('d', 1, { startDate: '2026-03-01', finishDate: '2026-04-01' }), []).days, 32);
  });
});

describe('the log', () => {
  test('display order: latest first, equal dates as logged; delete takes the shown record itself', () => {
    const a = entry('x', '2026-08-03', 5);
    const b = entry('x', '2026-08-07', 3);
    const c = entry('x', '2026-08-03', 5);
    const d = entry('y', '2026-08-10', 1);
    const log = [a, b, c, 'junk', d];
    assert.deepEqual(sortedLog(log), [d, b, a, c]);
    assert.equal(deleteShownEntry(log, 3), true);
    assert.deepEqual(log, [a, b, 'junk', d]);
    assert.equal(log[0], a, 'the first of the equal pair stays');
    for (const position of [9, -1, NaN]) assert.equal(deleteShownEntry(log, position), false);
    assert.equal(log.length, 4);
  });

  test('CSV cells: every cell quoted, quotes doubled, formula starts neutralised', () => {
    const rows = [
      ['plain', '"plain"'],
      ['a,b', '"a,b"'],
      ['say "hi"', '"say ""hi"""'],
      ['two\nlines', '"two\nlines"'],
      ['=1+2', '"\'=1+2"'],
      ['+86', '"\'+86"'],
      ['-x', '"\'-x"'],
      ['@sum', '"\'@sum"'],
      ['\tcmd', '"\'\tcmd"'],
      ['=A1,"q"', '"\'=A1,""q"""'],
      ['a=b', '"a=b"'],
      ['', '""'],
    ];
    for (const [value, cell] of rows) assert.equal(csvCell(value), cell, value);
  });

  test('CSV text and file name', () => {
    const plans = [plan('p', 0, { name: '书,名' }), plan('q', 0, { mode: 'time', name: '=cmd' })];
    const log = [entry('p', '2026-08-02', 4), entry('q', '2026-08-05', 0), entry('gone', undefined, '')];
    assert.equal(readingCsv(log, plans), '\uFEFF"日期","书名","计量","当日进度"\n' +
      '"2026-08-05","\'=cmd","分钟","0"\n"2026-08-02","书,名","页","4"\n"","未知书(gone)","","0"');
    // the local date, also in the hours where the UTC date is still the day before
    assert.equal(csvFileName(new Date('2026-08-11T00:30:00+08:00')), '阅读记录_20260811.csv');
    assert.equal(csvFileName(new Date('2026-08-10T23:59:00+08:00')), '阅读记录_20260810.csv');
  });

  test('the book list matches only the same ids and names in the same order', () => {
    const opts = (...pairs) => [{ value: '', text: '选择书名' }, ...pairs.map(([value, text]) => ({ value, text }))];
    const plans = [plan('a', 1, { name: '甲' }), plan('b', 1, { name: '乙' })];
    assert.equal(optionsMatch(opts(['a', '甲'], ['b', '乙']), plans), true);
    assert.equal(optionsMatch(opts(['a', '旧名'], ['b', '乙']), plans), false);
    assert.equal(optionsMatch(opts(['a', '甲'], ['c', '乙']), plans), false);
    assert.equal(optionsMatch(opts(['b', '乙'], ['a', '甲']), plans), false);
    assert.equal(optionsMatch(opts(['a', '甲']), plans), false);
    assert.equal(optionsMatch([], []), false);
    assert.equal(optionsMatch(opts(), []), true);
  });
});

describe('finish marks and the settings working copy', () => {
  let storage;
  beforeEach(() => {
    storage = fakeStorage();
    globalThis.localStorage = storage;
    state.reading = [entry('a', '2026-08-04', 6)];
    state.readingPlans = [plan('a', 10), plan('b', 20), plan('c', 30)];
  });

  test('mark, undo and the automatic finish change the same plan in the working copy', () => {
    snapshotDraft();
    draft.readingPlans[1].name = '未保存的新名';
    assert.equal(markPlanFinished('b', '2026-08-10'), true);
    assert.deepEqual(draft.readingPlans[1], { ...plan('b', 20, { finishDate: '2026-08-10' }), name: '未保存的新名' },
      'only the finish changes; the unsaved edit stays');
    assert.equal(unmarkPlan('b'), true);
    assert.equal(draft.readingPlans[1].finishDate, '');
    assert.equal(markPlanFinished('nope', '2026-08-10'), false);
    assert.equal(unmarkPlan('nope'), false);

    state.reading.push(entry('a', '2026-08-06', 4));
    planProgress(state.readingPlans[0]);
    const finished = plan('a', -10, { finishDate: '2026-08-06' });
    assert.deepEqual(state.readingPlans[0], finished);
    assert.deepEqual(draft.readingPlans[0], finished);
    assert.deepEqual(JSON.parse(storage.data.get(storeKeys.readingPlans))[0], finished);

    assert.equal(unmarkPlan('a'), true);
    assert.deepEqual([draft.readingPlans[0].total, draft.readingPlans[0].finishDate], [10, '']);
    planProgress(state.readingPlans[0]);
    assert.deepEqual(draft.readingPlans[0], finished, 'the log still reaches the total');
    assert.deepEqual(draft.readingPlans[2], plan('c', 30), 'other plans untouched');
  });

  test('an unsaved new target in the working copy is left for the user to save', () => {
    snapshotDraft();
    draft.readingPlans[0].total = 300;
    state.reading.push(entry('a', '2026-08-06', 4));
    planProgress(state.readingPlans[0]);
    assert.deepEqual(state.readingPlans[0], plan('a', -10, { finishDate: '2026-08-06' }));
    assert.deepEqual(draft.readingPlans[0], plan('a', 300));
  });

});
