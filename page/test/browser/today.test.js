// The today tab as a user sees it: routine rows with their reminder buttons,
// today's reminders and the countdown, tasks and this week's milestones.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { startSuite } from './harness.js';
import { storeKeys } from '../../src/store.js';

let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite?.close(); });

const keys = { schedule: storeKeys.schedule, alarms: storeKeys.alarms, tasks: storeKeys.tasks,
  milestones: storeKeys.shortTermMilestones, done: storeKeys.milestoneDone };
const alarm = (time, content, repeat = 'daily', enabled = true) => ({ time, content, enabled, repeat });

// The clock stands at `time` from before the page loads, however long loading
// takes on a busy machine: the view is drawn at that very second, and no
// reminder of the sample list fires while the test looks at it.
async function openAt(time, records = {}, init) {
  const storage = Object.fromEntries(Object.entries(records).map(([k, v]) => [keys[k], JSON.stringify(v)]));
  const opened = await suite.open({ time: new Date(Date.parse(time) - 1000), storage, init, wait: false });
  await opened.page.clock.pauseAt(new Date(time));
  await opened.page.goto(suite.url);
  await opened.page.waitForSelector('#clock');
  return opened;
}

const view = (page) => page.evaluate(() => {
  const texts = (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent);
  return {
    slots: [...document.querySelectorAll('#todaySchedule .slot')].map((s) => [
      s.querySelector('.time').textContent, s.querySelector('.txt').textContent,
      s.querySelector('.add-alarm-btn').textContent, s.querySelector('.add-alarm-btn').title]),
    progress: document.getElementById('todayProgressTag').textContent,
    alarms: [...document.querySelectorAll('#todayAlarms .alarm-item')].map((a) =>
      [a.className, a.querySelector('.a-time').textContent, a.querySelector('.a-content').textContent,
        a.querySelector('.a-state').textContent || (a.querySelector('.a-done-ic') ? '✓icon' : '')]),
    alarmEmpty: texts('#todayAlarms .alarm-empty'),
    next: texts('#todayAlarms .alarm-next'),
    alarmTag: document.getElementById('todayAlarmTag').textContent,
    tasks: texts('#todayTasks .task'),
    taskTag: document.getElementById('todayTaskTag').textContent,
    milestones: [...document.querySelectorAll('#milestoneList > div')].map((m) => m.textContent),
  };
});

const toasts = (page) => page.evaluate(() =>
  [...document.body.children].filter((e) => e.style.position === 'fixed' && e.style.zIndex === '9999').map((e) => e.textContent));

const stored = (page, key) => page.evaluate((k) => JSON.parse(localStorage.getItem(k)), key);

describe('first render', () => {
  test('sample data on a Monday morning', async () => {
    const { page, context, errors } = await openAt('2026-08-10T09:15:00+08:00');
    const v = await view(page);
    assert.equal(v.slots.length, 12);
    assert.equal(v.progress, '12 项');
    assert.deepEqual(v.slots[0], ['07:30-08:00', '🌅 起床、洗漱、早餐', '✓', '已加入今日提醒']);
    assert.deepEqual(v.slots[1], ['08:00-08:30', '📖 晨读（古诗/课文20分钟）', '🔔', '加入今日提醒']);
    assert.deepEqual(v.alarms.slice(0, 3), [
      ['alarm-item passed', '07:30', '起床晨读', '✓icon'],
      ['alarm-item passed', '09:00', '上午学习开始', '✓icon'],
      ['alarm-item', '10:30', '户外运动', ''],
    ]);
    assert.deepEqual(v.next, ['🔔 距离下一次提醒：户外运动 还有 75 分钟']);
    assert.equal(v.alarmTag, '6 项');
    assert.equal(v.tasks.length, 6);
    assert.equal(v.tasks[0], '📝暑假作业目标：≥5页');
    assert.equal(v.taskTag, '6 项');
    assert.deepEqual(v.milestones, ['08-15🔜 暑假作业完成50%未到期']);
    const slotStyle = await page.getAttribute('#todaySchedule .slot', 'style');
    assert.match(slotStyle.replace(/\s/g, ''), /border-left:4pxsolid(#7c3aed|rgb\(124,58,237\))/);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('day rules, the current minute, weekend reminders and wrong times', async () => {
    const schedule = [
      { time: '08:00', content: 'work', day: '工作日' }, { time: '09:00', content: 'rest', day: '节假日' },
      { time: '', content: 'free' },
    ];
    const alarms = [alarm('10:30', 'later'), alarm('10:29', 'this minute'), alarm('08:00', 'weekend', 'weekend'),
      alarm('7:30', 'odd'), alarm('12:00', 'off', 'daily', false)];
    const { page, context, errors } = await openAt('2026-08-10T10:29:59+08:00', { schedule, alarms });
    const v = await view(page);
    assert.deepEqual(v.slots.map((s) => s[1]), ['📌 work', '📌 free']);
    assert.equal(v.progress, '2 项');
    assert.deepEqual(v.alarms, [
      ['alarm-item now', '10:29', 'this minute', '现在'],
      ['alarm-item', '10:30', 'later', ''],
      ['alarm-item', '7:30', 'odd', ''],
    ]);
    assert.deepEqual(v.next, ['🔔 距离下一次提醒：later 还有 1 分钟']);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('empty lists and a countdown that never goes negative', async () => {
    let { page, context, errors } = await openAt('2026-08-10T10:00:00+08:00',
      { schedule: [], tasks: [], milestones: [], alarms: [alarm('7:30', 'odd'), alarm('08:00', 'weekend', 'weekend')] });
    let v = await view(page);
    assert.deepEqual([v.progress, v.taskTag, v.alarmTag, v.next, v.milestones], ['0 项', '0 项', '1 项', [], ['本周暂无里程碑']]);
    await context.close();
    assert.deepEqual(errors, []);
    ({ page, context, errors } = await openAt('2026-08-10T10:00:00+08:00', { alarms: [] }));
    v = await view(page);
    assert.deepEqual([v.alarmEmpty, v.alarmTag], [['今天没有启用的提醒'], '0 项']);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('the row reminder button', () => {
  const schedule = [
    { time: '08:00-08:30', content: '晨读', day: '工作日' },
    { time: '21:00', content: '睡觉' },
    { time: '14:00-15:00', content: '午后', day: '节假日' },
    { time: '', content: '随时' },
  ];

  test('adds with the start time and the repeat of the day rule, and removes again', async () => {
    const { page, context, errors } = await openAt('2026-08-10T09:15:00+08:00', { schedule, alarms: [] });
    await page.click('.add-alarm-btn[data-idx="0"]');
    await page.click('.add-alarm-btn[data-idx="1"]');
    assert.deepEqual(await stored(page, keys.alarms), [alarm('08:00', '晨读', 'weekday'), alarm('21:00', '睡觉', 'daily')]);
    assert.deepEqual((await view(page)).slots.map((s) => s[2]), ['✓', '✓', '🔔']);
    assert.deepEqual((await view(page)).alarms.map((a) => a[1]), ['08:00', '21:00']);
    assert.deepEqual(await toasts(page), ['已加入今日提醒', '已加入今日提醒']);
    await page.click('.add-alarm-btn[data-idx="0"] ');
    assert.deepEqual(await stored(page, keys.alarms), [alarm('21:00', '睡觉', 'daily')]);
    assert.ok((await toasts(page)).includes('已移除该提醒'));
    // a row without a time does nothing
    await page.click('.add-alarm-btn[data-idx="3"]');
    assert.deepEqual(await stored(page, keys.alarms), [alarm('21:00', '睡觉', 'daily')]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a disabled reminder matched by content shows ✓; a click removes only the first match', async () => {
    const alarms = [alarm('19:00', '晨读', 'daily', false), alarm('08:00', 'other')];
    const { page, context, errors } = await openAt('2026-08-10T09:15:00+08:00', { schedule, alarms });
    let v = await view(page);
    assert.deepEqual(v.slots[0].slice(2), ['✓', '已加入今日提醒']);
    assert.deepEqual(v.alarms.map((a) => a[2]), ['other']);
    await page.click('.add-alarm-btn[data-idx="0"]');
    assert.deepEqual(await stored(page, keys.alarms), [alarm('08:00', 'other')]);
    v = await view(page);
    assert.equal(v.slots[0][2], '✓', 'still matched by its time');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a failed write warns instead of announcing success; the change stands on screen', async () => {
    const init = `(() => {
      const set = Storage.prototype.setItem;
      Storage.prototype.setItem = function (k, v) { if (k === ${JSON.stringify(storeKeys.alarms)}) throw new Error('QuotaExceededError'); return set.call(this, k, v); };
    })();`;
    const { page, context, errors } = await openAt('2026-08-10T09:15:00+08:00', { schedule, alarms: [] }, init);
    await page.click('.add-alarm-btn[data-idx="1"]');
    assert.deepEqual(await toasts(page), ['⚠️ 数据未能保存到本机存储，请尽快导出备份']);
    assert.deepEqual((await view(page)).alarms.map((a) => a[2]), ['睡觉']);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('milestones', () => {
  const milestones = [
    { date: '2026-08-14', name: '后来' },
    { date: '2026-08-03', name: '上周' },
    { date: '2026-08-12', name: '已成' },
    { date: '2026-08-20', name: '下周' },
  ];

  test('sorted, marked by due and achieved, and toggled into the check-in tab', async () => {
    const { page, context, errors } = await openAt('2026-08-12T09:00:00+08:00',
      { milestones, done: { '2026-08-12||已成': true, '2026-08-14||后来': true } });
    assert.deepEqual((await view(page)).milestones, ['08-03⏳ 上周标记达成', '08-12✅ 已成已达成', '08-14✅ 后来未到期']);
    await page.click('#milestoneList button[data-milestone="2026-08-03||上周"]');
    assert.deepEqual(await stored(page, keys.done), { '2026-08-12||已成': true, '2026-08-14||后来': true, '2026-08-03||上周': true });
    assert.deepEqual((await view(page)).milestones, ['08-03✅ 上周已达成', '08-12✅ 已成已达成', '08-14✅ 后来未到期']);
    await page.click('.nav-btn[data-tab="check"]');
    assert.deepEqual(await page.$$eval('#milestoneCheckList .milestone', (els) => els.map((e) => e.textContent)),
      ['08-20下周标记达成', '08-03上周✅ 已达成', '08-12已成✅ 已达成', '08-14后来✅ 已达成']);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

test('stored names holding markup show as text and never run', async () => {
  const evil = '<img src=x onerror="window.__ran=1">';
  const attr = '"><img src=x onerror="window.__ran=2">';
  const { page, context, errors } = await openAt('2026-08-12T09:00:00+08:00', {
    schedule: [{ time: '09:00' + evil, content: evil, emoji: evil, type: attr }],
    alarms: [alarm('08:00', evil)],
    tasks: [{ id: attr, name: evil, target: evil, emoji: evil }],
    milestones: [{ date: '2026-08-01' + attr, name: evil }],
  });
  await page.click('.nav-btn[data-tab="check"]');
  await page.click('.nav-btn[data-tab="today"]');
  assert.equal(await page.evaluate(() => document.querySelectorAll('#tab-today img, #tab-check img').length), 0);
  assert.equal(await page.evaluate(() => window.__ran), undefined);
  const v = await view(page);
  assert.equal(v.slots[0][1], evil + ' ' + evil);
  assert.equal(v.alarms[0][2], evil);
  assert.equal(await page.getAttribute('#milestoneList button', 'data-milestone'), '2026-08-01' + attr + '||' + evil);
  assert.equal(await page.getAttribute('#taskList input', 'data-task'), attr);
  assert.deepEqual(errors, []);
  await context.close();
});
