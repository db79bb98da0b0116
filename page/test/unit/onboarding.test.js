import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  starterLists, starterListNames, listsAtRisk, riskQuestion, needsGuide, guideProfile, tourDotClasses, tourSteps,
} from '../../src/onboarding.js';
import { sampleData } from '../../src/store.js';
import { AppTexts } from '../../src/texts.js';

describe('starter sets', () => {
  test('blank is five empty lists; anything else is a fresh copy of the sample', () => {
    assert.deepEqual(starterLists('blank'), { schedule: [], tasks: [], alarms: [], shortTermMilestones: [], readingPlans: [] });
    for (const kind of ['sample', undefined, 'other']) {
      const lists = starterLists(kind);
      assert.deepEqual(Object.keys(lists), starterListNames);
      for (const name of starterListNames) assert.deepEqual(lists[name], JSON.parse(JSON.stringify(sampleData[name])), name);
      // a copy the caller may change: the frozen sample stays as it is
      lists.schedule[0].content = 'changed';
      lists.tasks.push({});
      assert.notEqual(sampleData.schedule[0].content, 'changed');
    }
  });

  test('the sample milestones are copied as date and name only', () => {
    for (const m of starterLists('sample').shortTermMilestones) assert.deepEqual(Object.keys(m), ['date', 'name']);
  });
});

describe('lists a starter set would overwrite', () => {
  const own = { schedule: [{ time: '06:00', content: '我的' }], tasks: [], alarms: starterLists('sample').alarms, shortTermMilestones: 'x', readingPlans: [{ id: 'b' }] };
  const cases = [
    ['nothing stored: the sample shown in place loses nothing', () => false, 'blank', []],
    ['stored and own, not empty, are at risk', () => true, 'blank', ['schedule', 'alarms', 'readingPlans']],
    ['a list equal to its replacement is not', () => true, 'sample', ['schedule', 'readingPlans']],
    ['only stored lists count', (name) => name === 'readingPlans', 'sample', ['readingPlans']],
  ];
  for (const [name, isStored, kind, expected] of cases) {
    test(name, () => assert.deepEqual(listsAtRisk(own, starterLists(kind), isStored), expected));
  }

  test('the question names the lists and the set', () => {
    assert.equal(riskQuestion(['schedule', 'readingPlans'], 'blank'),
      '「开始使用」将用空白数据覆盖你已保存的作息表、阅读计划，原有内容无法恢复。确定继续吗？');
    assert.match(riskQuestion(['tasks'], 'sample'), /示例数据覆盖你已保存的每日任务/);
  });
});

describe('profile', () => {
  test('the guide is due without a name', () => {
    const rows = [[null, true], [undefined, true], [5, true], [[], true], [{}, true], [{ name: '' }, true], [{ name: 7 }, false],
      [{ name: { a: 1 } }, true], [{ name: '禾禾' }, false], [{ name: ' ' }, false]];
    for (const [profile, due] of rows) assert.equal(needsGuide(profile), due, JSON.stringify(profile));
  });

  test('the guide takes its four fields in, names trimmed, and keeps the rest', () => {
    const base = { name: '旧', gender: '女', birthday: '2018-05-01', extra: 1 };
    assert.deepEqual(guideProfile(base, { name: '  禾禾 ', birthday: '', stage: ' 三年级 ', startDate: '2026-08-01' }),
      { name: '禾禾', gender: '女', birthday: '', extra: 1, stage: '三年级', startDate: '2026-08-01' });
    assert.deepEqual(guideProfile(null, { name: '', birthday: '', stage: '', startDate: '' }),
      { name: '', birthday: '', stage: '', startDate: '' });
    assert.equal(base.name, '旧', 'the base is not changed');
  });
});

describe('tour', () => {
  test('eight steps, one per settings card, with a text each', () => {
    assert.deepEqual(tourSteps.map((s) => s.sel.match(/"(.+)"/)[1]), ['档案', '作息', '任务', '闹钟', '里程碑', '阅读', '打印', '数据']);
    assert.equal(AppTexts.tour.length, tourSteps.length);
  });

  test('dots before the current step are done, the current one active', () => {
    assert.deepEqual(tourDotClasses(2), ['tdot done', 'tdot done', 'tdot active', 'tdot', 'tdot', 'tdot', 'tdot', 'tdot']);
    assert.deepEqual(tourDotClasses(0, 3), ['tdot active', 'tdot', 'tdot']);
    assert.deepEqual(tourDotClasses(7).slice(-2), ['tdot done', 'tdot active']);
  });
});
