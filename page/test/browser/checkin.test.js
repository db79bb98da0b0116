// The check-in tab: ticking boxes, the week's figures, streak, day cells,
// "重置今日" and the milestone list, with stored maps of every kind.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { startSuite } from './harness.js';
import { storeKeys } from '../../src/store.js';

let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite?.close(); });

const checkKey = storeKeys.taskCheck;
const doneKey = storeKeys.milestoneDone;
const wed = '2026-08-12T20:00:00+08:00';

async function openCheck(storage = {}, time = wed) {
  const opened = await suite.open({ time, storage });
  await opened.page.waitForSelector('#clock');
  await opened.page.click('.nav-btn[data-tab="check"]');
  return opened;
}

const tab = (page) => page.evaluate(() => ({
  date: document.getElementById('checkDateTag').textContent,
  count: document.getElementById('todayCount').textContent + '/' + document.getElementById('todayTotal').textContent,
  done: [...document.querySelectorAll('#taskList .task')].map((t) => (t.classList.contains('done') ? 1 : 0)),
  stat: document.getElementById('weekStat').textContent,
  rate: document.getElementById('weekRate').textContent,
  bar: document.getElementById('weekBar').style.width,
  streak: document.getElementById('streakBox').textContent,
  cells: [...document.querySelectorAll('#weekDays .wd-cell')].map((c) => [
    c.className.replace('wd-cell', '').trim(), c.textContent]),
  rateHint: document.getElementById('rateHint').textContent,
}));

const stored = (page, key) => page.evaluate((k) => JSON.parse(localStorage.getItem(k)), key);

describe('ticking', () => {
  test('a tick is stored under today and updates the counter, streak, figures and day cells', async () => {
    const { page, context, errors } = await openCheck({ [checkKey]: JSON.stringify({ '2026-08-11': { hw: true } }) });
    let t = await tab(page);
    assert.equal(t.date, '2026-08-12 周三');
    assert.deepEqual([t.count, t.stat, t.rate, t.streak], ['0/6', '本周完成 1/42 项 · 1 天有打卡', '2%', '🔥 连续打卡 1 天']);
    assert.equal(t.rateHint, '完成率 ≥80% 优秀 · 60%-80% 良好 · <60% 需要调整节奏');
    // the task list and the today tab stay the very same elements
    await page.evaluate(() => {
      document.querySelector('#taskList .task').__kept = 1;
      document.querySelector('#todayTasks .task').__kept = 1;
    });
    await page.click('#taskList input[data-task="math"]');
    assert.deepEqual(await stored(page, checkKey), { '2026-08-11': { hw: true }, '2026-08-12': { math: true } });
    assert.deepEqual(await page.evaluate(() => [document.querySelector('#taskList .task').__kept,
      document.querySelector('#todayTasks .task').__kept]), [1, 1]);
    t = await tab(page);
    assert.deepEqual([t.count, t.done, t.stat, t.rate, t.streak],
      ['1/6', [0, 1, 0, 0, 0, 0], '本周完成 2/42 项 · 2 天有打卡', '5%', '🔥 连续打卡 2 天']);
    assert.deepEqual(t.cells, [
      ['', '一8.10未打卡'], ['done-day', '二8.1117%'], ['done-day today', '三8.1217%'],
      ['future', '四8.13—'], ['future', '五8.14—'], ['future', '六8.15—'], ['future', '日8.16—'],
    ]);
    // unticking keeps the key: still a day with a check-in, no longer done
    await page.click('#taskList input[data-task="math"]');
    assert.deepEqual((await stored(page, checkKey))['2026-08-12'], { math: false });
    t = await tab(page);
    assert.deepEqual([t.count, t.done[1], t.streak, t.cells[2]], ['0/6', 0, '🔥 连续打卡 2 天', ['done-day today', '三8.120%']]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a check-in map of the wrong kind reads as empty and is replaced whole at the first tick', async () => {
    for (const bad of ['[1,2]', '"text"', '5', 'null', JSON.stringify({ '2026-08-12': 'x' })]) {
      const { page, context, errors } = await openCheck({ [checkKey]: bad });
      assert.equal((await tab(page)).streak, '🔥 连续打卡 0 天（今天还没打卡哦）', bad);
      await page.click('#taskList input[data-task="hw"]');
      assert.deepEqual(await stored(page, checkKey), { '2026-08-12': { hw: true } }, bad);
      assert.equal((await tab(page)).count, '1/6', bad);
      assert.deepEqual(errors, [], bad);
      await context.close();
    }
  });

  test('"重置今日" removes today\'s map only, and writes also when there is none', async () => {
    const checks = { '2026-08-11': { hw: true }, '2026-08-12': { hw: true, read: true } };
    const { page, context, errors } = await openCheck({ [checkKey]: JSON.stringify(checks) });
    assert.deepEqual((await tab(page)).done, [1, 0, 0, 1, 0, 0]);
    await page.click('#resetTodayBtn');
    assert.deepEqual(await stored(page, checkKey), { '2026-08-11': { hw: true } });
    const t = await tab(page);
    assert.deepEqual([t.count, t.done, t.streak, t.cells[2], t.stat],
      ['0/6', [0, 0, 0, 0, 0, 0], '🔥 连续打卡 1 天', ['today', '三8.12未打卡'], '本周完成 1/42 项 · 1 天有打卡']);
    await page.evaluate((k) => localStorage.setItem(k, 'overwritten'), checkKey);
    await page.click('#resetTodayBtn');
    assert.deepEqual(await stored(page, checkKey), { '2026-08-11': { hw: true } });
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('milestone list', () => {
  const milestones = [{ date: '2026-08-25', name: '远' }, { date: '2026-08-15', name: '近' }];

  test('every milestone has its button; the date alone marks nothing and goes at the first toggle', async () => {
    const { page, context, errors } = await openCheck({
      [storeKeys.shortTermMilestones]: JSON.stringify(milestones),
      [doneKey]: JSON.stringify({ '2026-08-15': true, '2026-08-25||远': true }),
    });
    const list = () => page.$$eval('#milestoneCheckList .milestone', (els) => els.map((e) => e.textContent));
    assert.deepEqual(await list(), ['08-15近标记达成', '08-25远✅ 已达成']);
    await page.click('#milestoneCheckList button[data-milestone="2026-08-15||近"]');
    assert.deepEqual(await stored(page, doneKey), { '2026-08-25||远': true, '2026-08-15||近': true });
    await page.click('#milestoneCheckList button[data-milestone="2026-08-25||远"]');
    assert.deepEqual(await stored(page, doneKey), { '2026-08-25||远': false, '2026-08-15||近': true });
    assert.deepEqual(await list(), ['08-25远标记达成', '08-15近✅ 已达成']);
    await page.click('.nav-btn[data-tab="today"]');
    assert.deepEqual(await page.$$eval('#milestoneList .milestone', (els) => els.map((e) => e.textContent)), ['08-15✅ 近未到期']);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a milestone map of the wrong kind is replaced at the first toggle', async () => {
    const { page, context, errors } = await openCheck({
      [storeKeys.shortTermMilestones]: JSON.stringify(milestones), [doneKey]: '["2026-08-15||近"]',
    });
    await page.click('#milestoneCheckList button[data-milestone="2026-08-15||近"]');
    assert.deepEqual(await stored(page, doneKey), { '2026-08-15||近': true });
    assert.deepEqual(errors, []);
    await context.close();
  });
});

test('the week follows local dates: Sunday has no future cell, the streak runs across a month', async () => {
  const checks = { '2026-07-31': { hw: true }, '2026-08-01': { hw: true }, '2026-08-02': { hw: true } };
  const { page, context, errors } = await openCheck({ [checkKey]: JSON.stringify(checks) }, '2026-08-02T23:30:00+08:00');
  const t = await tab(page);
  assert.equal(t.cells.filter(([cls]) => cls.includes('future')).length, 0);
  assert.deepEqual(t.cells.map(([, text]) => text.slice(0, 1)), ['一', '二', '三', '四', '五', '六', '日']);
  assert.equal(t.streak, '🔥 连续打卡 3 天');
  assert.deepEqual(errors, []);
  await context.close();
});

test('west of UTC a late-evening tick counts for the local day, which is the first cell', async () => {
  const { page, context, errors } = await suite.open({ time: '2026-08-10T23:30:00-05:00', timezoneId: 'America/Bogota' });
  await page.waitForSelector('#clock');
  await page.click('.nav-btn[data-tab="check"]');
  await page.click('#taskList input[data-task="hw"]');
  assert.deepEqual(await stored(page, checkKey), { '2026-08-10': { hw: true } });
  const t = await tab(page);
  assert.equal(t.date, '2026-08-10 周一');
  assert.deepEqual(t.cells[0], ['done-day today', '一8.1017%']);
  assert.equal(t.cells.filter(([cls]) => cls.includes('future')).length, 6);
  assert.deepEqual(errors, []);
  await context.close();
});
