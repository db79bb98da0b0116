import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  readExport, exportText, exportFileName, exportFields, printHtml, defaultValues, formatError, importedMessage,
} from '../../src/data.js';
import { storeKeys, sampleData, normalizeAlarms } from '../../src/store.js';

const saved = Object.freeze({
  schedule: [{ time: '08:00-09:00', content: '读书', emoji: '📖', type: '学习' }],
  tasks: [{ id: 'hw', name: '作业', target: '1页', emoji: '📝' }],
  alarms: [{ time: '07:00', content: '起床', enabled: true, repeat: 'daily' }],
  taskCheck: { '2026-08-10': { hw: true } },
  reading: [{ bookId: 'b', date: '2026-08-10', amount: 3 }],
  milestoneDone: { '2026-08-15||一半': true },
  shortTermMilestones: [{ date: '2026-08-15', name: '一半' }],
  readingPlans: [{ id: 'b', name: '书', mode: 'pages', daily: 5, total: 50, startDate: '2026-08-01' }],
  profile: { name: '禾禾' },
});

const file = (members) => JSON.stringify({ _type: 'kestova_settings_export', _v: 1, ...members });

describe('readExport', () => {
  test('refused files name their fault', () => {
    const rows = [
      // file text, start of the reason
      ['{"schedule": [', '文件不是有效的 JSON，内容有误或不完整'],
      ['', '文件是空的'],
      ['5', formatError + '：内容不是'],
      ['null', formatError + '：内容不是'],
      ['"text"', formatError + '：内容不是'],
      ['true', formatError + '：内容不是'],
      ['[]', formatError + '：内容不是'],
      [JSON.stringify([{ _type: 'kestova_settings_export', _v: 1 }]), formatError + '：内容不是'],
      ['{}', formatError + '：这不是 Kestova'],
      [JSON.stringify({ _type: 'other', _v: 1 }), formatError + '：这不是 Kestova'],
      [JSON.stringify({ _v: 1, schedule: [] }), formatError + '：这不是 Kestova'],
      [JSON.stringify({ _type: 'kestova_settings_export' }), formatError + '：不支持的文件版本'],
      [JSON.stringify({ _type: 'kestova_settings_export', _v: 2 }), formatError + '：不支持的文件版本'],
      [JSON.stringify({ _type: 'kestova_settings_export', _v: '1' }), formatError + '：不支持的文件版本'],
      [file({ taskCheck: [1] }), formatError + '：打卡记录（taskCheck）'],
      [file({ taskCheck: 'x' }), formatError + '：打卡记录（taskCheck）'],
      [file({ taskCheck: true }), formatError + '：打卡记录（taskCheck）'],
      [file({ milestoneDone: [] }), formatError + '：里程碑完成记录（milestoneDone）'],
      [file({ milestoneDone: 7 }), formatError + '：里程碑完成记录（milestoneDone）'],
      [file({ profile: 5 }), formatError + '：个人档案（profile）'],
      [file({ profile: '禾禾' }), formatError + '：个人档案（profile）'],
      [file({ profile: [] }), formatError + '：个人档案（profile）'],
      // a list member of another kind would empty the list: refused, as a map of another kind is
      [file({ reading: { bookId: 'b' } }), formatError + '：阅读记录（reading）不是列表'],
      [file({ reading: 'x' }), formatError + '：阅读记录（reading）不是列表'],
      [file({ alarms: '07:00' }), formatError + '：闹钟（alarms）不是列表'],
      [file({ schedule: {} }), formatError + '：作息表（schedule）不是列表'],
      [file({ tasks: 'x' }), formatError + '：每日任务（tasks）不是列表'],
      [file({ shortTermMilestones: { a: 1 } }), formatError + '：短期里程碑（shortTermMilestones）不是列表'],
      [file({ readingPlans: 3 }), formatError + '：阅读计划（readingPlans）不是列表'],
    ];
    for (const [text, reason] of rows) {
      const read = readExport(text, saved);
      assert.equal(read.values, undefined, text);
      assert.ok(read.error.startsWith(reason), `${text}: ${read.error}`);
    }
  });

  test('members missing, of another kind or to be repaired', () => {
    const keep = (field) => saved[field];
    const rows = [
      // members of the file, expected changes against the saved values
      ['only _type and _v', {}, {}],
      ['routine null', { schedule: null }, { schedule: keep('schedule') }],
      ['milestones null', { shortTermMilestones: null, readingPlans: null }, {}],
      ['empty lists are taken', { schedule: [], tasks: [], shortTermMilestones: [], readingPlans: [] },
        { schedule: [], tasks: [], shortTermMilestones: [], readingPlans: [] }],
      ['reminders null', { alarms: null }, { alarms: [] }],
      ['reminders lacking fields', { alarms: [null, { time: '08:00', extra: 1 }, { enabled: false }] },
        { alarms: normalizeAlarms([null, { time: '08:00' }, { enabled: false }]) }],
      ['log entries without a book', { reading: [{ bookId: '' }, null, 3, { bookId: 'x', amount: 1 }] },
        { reading: [{ bookId: 'x', amount: 1 }] }],
      ['empty check-in and achievement values', { taskCheck: null, milestoneDone: 0 }, { taskCheck: {}, milestoneDone: {} }],
      ['empty text and false maps', { taskCheck: '', milestoneDone: false }, { taskCheck: {}, milestoneDone: {} }],
      ['profile null', { profile: null }, { profile: null }],
      ['milestones keep further members', { shortTermMilestones: [{ date: '2026-09-01', name: 'x', note: 'y' }] },
        { shortTermMilestones: [{ date: '2026-09-01', name: 'x', note: 'y' }] }],
      ['unknown members are ignored', { theme: 'hi', extra: [1] }, {}],
    ];
    for (const [name, members, changes] of rows) {
      const read = readExport(file(members), saved);
      assert.equal(read.error, undefined, name);
      assert.deepEqual(read.values, { ...saved, ...changes }, name);
      assert.deepEqual(Object.keys(read.values), Object.keys(storeKeys), name);
    }
  });

  test('list entries that are no records are left out and counted', () => {
    const task = { id: 'a', name: '甲' };
    const rows = [
      // members of the file, values stored (changes against the saved ones), entries left out
      [{ tasks: [task] }, { tasks: [task] }, 0],
      [{ tasks: [null, task, 5, 'x', [task]] }, { tasks: [task] }, 4],
      [{ schedule: [null], shortTermMilestones: [false, { date: '2026-09-01', name: 'm' }] },
        { schedule: [], shortTermMilestones: [{ date: '2026-09-01', name: 'm' }] }, 2],
      [{ readingPlans: [0, { id: 'p' }], reading: [{ bookId: 'p', amount: 1 }, { amount: 2 }, 'x'] },
        { readingPlans: [{ id: 'p' }], reading: [{ bookId: 'p', amount: 1 }] }, 3],
      // reminders are rebuilt one by one, so none is left out
      [{ alarms: [null, 5] }, { alarms: normalizeAlarms([null, 5]) }, 0],
    ];
    for (const [members, changes, dropped] of rows) {
      const read = readExport(file(members), saved);
      const what = JSON.stringify(members);
      assert.deepEqual(read.values, { ...saved, ...changes }, what);
      assert.equal(read.dropped, dropped, what);
    }
    assert.equal(importedMessage(0), '导入成功，设置与记录已更新 ✅');
    assert.equal(importedMessage(4), '导入成功，设置与记录已更新 ✅（已略过 4 条无法识别的条目）');
  });

  test('a text that is not JSON gets a Chinese reason, with the line where the parser stopped', () => {
    const rows = [
      // file text, reason
      ['', '文件是空的，不是有效的 JSON'],
      ['  \n ', '文件是空的，不是有效的 JSON'],
      ['{\n  "_type": "kestova_settings_export",\n  oops\n}', '文件不是有效的 JSON，内容有误或不完整（第 3 行）'],
      ['{\n"a": 1,\n"b": [', '文件不是有效的 JSON，内容有误或不完整'],
    ];
    for (const [text, reason] of rows) {
      const { error } = readExport(text, saved);
      assert.ok(error.startsWith(reason), `${JSON.stringify(text)}: ${error}`);
      assert.doesNotMatch(error.replace('JSON', ''), /[A-Za-z]/, `${JSON.stringify(text)}: no English`);
    }
  });

  test('a whole file is taken as it is, odd map keys included', () => {
    const members = {
      schedule: [{ time: '06:00', content: '<b>x</b>', emoji: '', type: '', day: '工作日' }],
      tasks: [],
      alarms: [{ time: '06:00', content: 'a', enabled: false, repeat: 'once' }],
      shortTermMilestones: [],
      readingPlans: [{ id: 'p', total: -20, finishDate: '2026-08-09' }],
      profile: { name: 'n', gender: '女', extra: 1 },
      taskCheck: JSON.parse('{"__proto__": {"hw": true}, "2026-08-01": {}}'),
      reading: [{ bookId: 'p', date: '2026-08-01', amount: 2 }],
      milestoneDone: { constructor: true },
    };
    const { values } = readExport(file(members), saved);
    assert.deepEqual(values, members);
    assert.ok(Object.prototype.hasOwnProperty.call(values.taskCheck, '__proto__'));
    assert.equal(Object.getPrototypeOf(values.taskCheck), Object.prototype);
  });
});

describe('export file', () => {
  test('two-space JSON in the fixed member order, no final line feed', () => {
    const tiny = { ...saved, schedule: [], tasks: [{ id: 'a' }], profile: null, milestoneDone: {} };
    const text = exportText(tiny);
    assert.ok(text.startsWith('{\n  "_type": "kestova_settings_export",\n  "_v": 1,\n  "schedule": [],\n  "tasks": [\n    {\n      "id": "a"\n    }\n  ],'));
    assert.ok(text.endsWith('\n  "milestoneDone": {}\n}'));
    assert.deepEqual(Object.keys(JSON.parse(text)), ['_type', '_v', ...exportFields]);
    assert.deepEqual(readExport(text, {}).values, { ...tiny });
  });

  test('file name carries the owner and the local date', () => {
    const day = new Date(2026, 0, 5, 0, 30);
    const rows = [
      [null, 'Kestova设置_我_20260105.json'],
      [{}, 'Kestova设置_我_20260105.json'],
      [{ name: '' }, 'Kestova设置_我_20260105.json'],
      [[1], 'Kestova设置_我_20260105.json'],
      [{ name: '禾禾' }, 'Kestova设置_禾禾_20260105.json'],
    ];
    for (const [profile, name] of rows) assert.equal(exportFileName(profile, day), name, JSON.stringify(profile));
  });
});

describe('printHtml', () => {
  const data = {
    profile: { name: '<i>禾</i>' },
    schedule: [{ time: '08:00', content: '读' }, { day: '工作日', emoji: '📖', type: '学习' }, 'odd'],
    tasks: [{ name: '作业', target: '1页' }],
    shortTermMilestones: [{ date: '2026-08-15', name: 'a&b' }],
  };
  const parse = (html) => ({
    titles: [...html.matchAll(/<h2 class="pm-title">(.*?)<\/h2>/g)].map((m) => m[1]),
    rows: [...html.matchAll(/<tr>(.*?)<\/tr>/g)].map((m) => [...m[1].matchAll(/<t[hd]>(.*?)<\/t[hd]>/g)].map((c) => c[1])),
  });

  test('nothing chosen gives no markup', () => {
    assert.equal(printHtml([], data), null);
  });

  test('the routine in stored order, missing fields empty, markup escaped', () => {
    const html = printHtml(['printSchedule'], data, '  页脚 <footer>  ');
    assert.ok(html.startsWith('<div class="pm-header"><img class="pm-logo" src="./assets/icons/icon-192.png" alt=""><span class="pm-brand">Kestova</span></div>'));
    assert.ok(html.endsWith('<div class="pm-footer">页脚 &lt;footer&gt;</div>'));
    assert.deepEqual(parse(html), {
      titles: ['&lt;i&gt;禾&lt;/i&gt; 的作息表'],
      rows: [['重复', '时间', '内容', '分类'], ['每天', '08:00', ' 读', ''], ['工作日', '', '📖 ', '学习'], ['每天', '', ' ', '']],
    });
  });

  test('modules keep the fixed order; no name prints as 我; an empty list prints its head', () => {
    const html = printHtml(['printMilestones', 'printTasks'], { ...data, profile: null, tasks: 'x' });
    assert.deepEqual(parse(html), {
      titles: ['我 的每日任务', '我 的短期里程碑'],
      rows: [['任务', '目标'], ['截止日期', '目标'], ['2026-08-15', 'a&amp;b']],
    });
    assert.equal((html.match(/class="pm-block"/g) || []).length, 2);
  });
});

test('defaults are fresh, changeable copies; milestones hold only date and name', () => {
  const values = defaultValues();
  assert.deepEqual(Object.keys(values).sort(), Object.keys(storeKeys).filter((f) => f !== 'reading').sort());
  assert.deepEqual(values.schedule, sampleData.schedule);
  assert.notEqual(values.schedule[0], sampleData.schedule[0]);
  values.schedule[0].content = 'x';
  assert.deepEqual(values.shortTermMilestones, sampleData.shortTermMilestones.map(({ date, name }) => ({ date, name })));
  assert.deepEqual([values.profile, values.taskCheck, values.milestoneDone], [null, {}, {}]);
});
