// What reaches the user when a reminder's minute comes: notifications, the
// tone, the permission request, and the plan handed to a mobile shell.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { startSuite } from './harness.js';
import { storeKeys } from '../../src/store.js';

let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite?.close(); });

const alarmsKey = storeKeys.alarms;
const alarm = (time, content, repeat = 'daily', enabled = true) => ({ time, content, enabled, repeat });

// Replaces the notification interface with a recorder whose permission the
// test sets, and counts the tones (oscillators) and vibrations.
function recorder(permission) {
  return `(() => {
    window.__shown = []; window.__asked = 0; window.__tones = 0; window.__vibrations = [];
    window.__permission = ${JSON.stringify(permission)};
    class RecordingNotification {
      constructor(title, options) { window.__shown.push({ title, body: options && options.body }); }
      static get permission() { return window.__permission; }
      static requestPermission() { window.__asked += 1; return Promise.resolve(window.__permission); }
    }
    Object.defineProperty(window, 'Notification', { value: RecordingNotification, configurable: true, writable: true });
    const Ctx = window.AudioContext;
    if (Ctx) {
      const create = Ctx.prototype.createOscillator;
      Ctx.prototype.createOscillator = function () { window.__tones += 1; return create.call(this); };
    }
    navigator.vibrate = (pattern) => { window.__vibrations.push(pattern); return true; };
  })();`;
}

const seen = (page) => page.evaluate(() => ({
  shown: window.__shown, asked: window.__asked, tones: window.__tones, vibrations: window.__vibrations,
}));

async function openAt(time, alarms, { permission = 'granted', storage = {}, init = '' } = {}) {
  const opened = await suite.open({
    time,
    storage: { [alarmsKey]: JSON.stringify(alarms), ...storage },
    init: recorder(permission) + init,
    wait: false,
  });
  // The page loads one second after `time` with the clock standing, however
  // long loading takes on a busy machine; from here on time moves only when
  // the test moves it.
  await opened.page.clock.pauseAt(new Date(Date.parse(time) + 1000));
  await opened.page.goto(suite.url);
  await opened.page.waitForSelector('#clock');
  return opened;
}

describe('the ticker', () => {
  test('two reminders of one minute both reach the user, once, with one tone', async () => {
    const list = [alarm('08:00', '起床'), alarm('09:00', '别的'), alarm('08:00', '<b>喝水</b>')];
    const { page, context, errors } = await openAt('2026-08-10T07:59:57+08:00', list);
    await page.clock.runFor(5000);
    let s = await seen(page);
    assert.deepEqual(s.shown, [
      { title: '⏰ 起床', body: '提醒时间 08:00' },
      { title: '⏰ <b>喝水</b>', body: '提醒时间 08:00' },
    ]);
    assert.equal(s.tones, 1);
    assert.deepEqual(s.vibrations, [[400, 200, 400]]);
    await page.clock.runFor(70000);
    s = await seen(page);
    assert.equal(s.shown.length, 2, 'the minute is spent');
    assert.equal(s.tones, 1);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a "once" reminder fires once and is then switched off, stored and shown so', async () => {
    const list = [alarm('08:00', '一次', 'once'), alarm('12:00', '午饭')];
    const { page, context, errors } = await openAt('2026-08-10T07:59:57+08:00', list);
    assert.deepEqual(await page.$$eval('#todayAlarms .a-content', (els) => els.map((e) => e.textContent)), ['一次', '午饭']);
    await page.clock.runFor(5000);
    assert.deepEqual((await seen(page)).shown.map((n) => n.title), ['⏰ 一次']);
    const stored = JSON.parse(await page.evaluate((k) => localStorage.getItem(k), alarmsKey));
    assert.deepEqual(stored, [alarm('08:00', '一次', 'once', false), alarm('12:00', '午饭')]);
    assert.deepEqual(await page.$$eval('#todayAlarms .a-content', (els) => els.map((e) => e.textContent)), ['午饭']);
    assert.equal(await page.textContent('#todayAlarmTag'), '1 项');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a reminder saved for the current minute fires within a second', async () => {
    const storage = { [storeKeys.schedule]: JSON.stringify([{ time: '09:15-09:45', content: '练琴', type: '学习' }]) };
    const { page, context, errors } = await openAt('2026-08-10T09:15:09+08:00', [], { storage });
    await page.clock.runFor(2000);
    assert.deepEqual((await seen(page)).shown, []);
    await page.click('.add-alarm-btn');
    await page.clock.runFor(1000);
    assert.deepEqual((await seen(page)).shown, [{ title: '⏰ 练琴', body: '提醒时间 09:15' }]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('day rules, the enabled flag and the exact time text decide what fires', async () => {
    const list = [
      alarm('7:30', 'short time'), alarm('07:30', 'workday', 'weekday'), alarm('07:30', 'weekend', 'weekend'),
      alarm('07:30', 'off', 'daily', false), alarm('', 'no time'),
    ];
    const rows = [['2026-08-14T07:29:58+08:00', ['⏰ workday']], ['2026-08-15T07:29:58+08:00', ['⏰ weekend']]];
    for (const [time, titles] of rows) {
      const { page, context, errors } = await openAt(time, list);
      await page.clock.runFor(3000);
      assert.deepEqual((await seen(page)).shown.map((n) => n.title), titles, time);
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  test('without permission only the tone and the vibration happen', async () => {
    for (const permission of ['denied', 'default']) {
      const { page, context, errors } = await openAt('2026-08-10T07:59:57+08:00', [alarm('08:00', 'x')], { permission });
      await page.clock.runFor(4000);
      const s = await seen(page);
      assert.deepEqual([s.shown.length, s.tones, s.vibrations.length], [0, 1, 1], permission);
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  test('the tone never throws, even with no audio at all', async () => {
    const init = 'delete window.AudioContext; delete window.webkitAudioContext;';
    const { page, context, errors } = await openAt('2026-08-10T07:59:57+08:00', [alarm('08:00', 'x')], { init });
    await page.clock.runFor(4000);
    assert.deepEqual((await seen(page)).shown.length, 1);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

// A background tab or a hidden window wakes the ticker only now and then:
// the clock jumps over the gap and the one-second timer runs once at its end.
describe('ticks far apart', () => {
  const stored = async (page) => JSON.parse(await page.evaluate((k) => localStorage.getItem(k), alarmsKey));
  const rows = [
    {
      name: '75 s across 09:00 and 09:01',
      open: '2026-08-10T08:59:48+08:00', run: 1000, gap: 75000,
      list: [alarm('09:00', '九点'), alarm('09:01', '一次', 'once'), alarm('09:00', '喝水'), alarm('12:00', '午饭')],
      titles: ['⏰ 九点', '⏰ 喝水', '⏰ 一次'], tones: 1, enabled: [true, false, true, true],
    },
    {
      name: '6 minutes across 09:00',
      open: '2026-08-10T08:57:48+08:00', run: 1000, gap: 360000,
      list: [alarm('09:00', '九点'), alarm('09:01', '一次', 'once')],
      titles: [], tones: 0, enabled: [true, true],
    },
    {
      name: '75 s after 09:00 fired on time',
      open: '2026-08-10T08:59:58+08:00', run: 3000, gap: 75000,
      list: [alarm('09:00', '九点'), alarm('09:01', '零一')],
      titles: ['⏰ 九点', '⏰ 零一'], tones: 2, enabled: [true, true],
    },
    {
      name: '75 s from Sunday night into Monday',
      open: '2026-08-16T23:58:48+08:00', run: 1000, gap: 75000,
      list: [
        alarm('23:59', '周日晚', 'weekend'), alarm('23:59', '工作日晚', 'weekday'),
        alarm('00:00', '周一零点', 'weekday'), alarm('00:00', '周末零点', 'weekend'),
      ],
      titles: ['⏰ 周日晚', '⏰ 周一零点'], tones: 1, enabled: [true, true, true, true],
    },
  ];
  for (const row of rows) {
    test(row.name, async () => {
      const { page, context, errors } = await openAt(row.open, row.list);
      await page.clock.runFor(row.run);
      await page.clock.fastForward(row.gap);
      const s = await seen(page);
      assert.deepEqual(s.shown.map((n) => n.title), row.titles);
      assert.equal(s.tones, row.tones);
      assert.equal(s.vibrations.length, row.tones);
      assert.deepEqual((await stored(page)).map((a) => a.enabled), row.enabled);
      // the next late tick fires none of them again
      await page.clock.fastForward(75000);
      assert.equal((await seen(page)).shown.length, row.titles.length);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});

test('permission is asked on the first click only, and only while undecided', async () => {
  for (const [permission, asked] of [['default', 1], ['granted', 0], ['denied', 0]]) {
    const { page, context } = await openAt('2026-08-10T09:00:30+08:00', [], { permission });
    await page.click('h2');
    await page.click('.nav-btn[data-tab="check"]');
    await page.click('.nav-btn[data-tab="today"]');
    assert.equal((await seen(page)).asked, asked, permission);
    await context.close();
  }
});

describe('inside the mobile shell', () => {
  // A shell whose notification service records every call.
  const shell = (display, withService = true) => `(() => {
    window.__calls = [];
    const service = {
      checkPermissions: async () => { window.__calls.push(['check']); return { display: ${JSON.stringify(display)} }; },
      requestPermissions: async () => { window.__calls.push(['request']); return { display: 'granted' }; },
      cancelAll: async () => { window.__calls.push(['cancelAll']); },
      schedule: async (plan) => { window.__calls.push(['schedule', plan]); },
    };
    window.KestovaMobileShell = { isNativePlatform: () => true, ${withService ? 'notifications: service' : ''} };
  })();`;
  // The page's timers are frozen, so the test polls from outside.
  async function calls(page, count = 1) {
    for (let i = 0; i < 300; i += 1) {
      const list = await page.evaluate(() => window.__calls);
      if (list.length >= count && list.at(-1)[0] !== 'request' && list.at(-1)[0] !== 'check') return list;
      await new Promise((r) => setTimeout(r, 30));
    }
    return page.evaluate(() => window.__calls);
  }

  test('start-up plans today\'s active reminders and no ticker fires in the page', async () => {
    const list = [alarm('09:00', 'weekend', 'weekend'), alarm('09:16', '练字'), alarm('10:00', '一次', 'once')];
    const { page, context, errors } = await openAt('2026-08-10T09:15:58+08:00', list, { init: shell('prompt') });
    assert.deepEqual(await calls(page), [
      ['check'], ['request'], ['cancelAll'],
      ['schedule', { notifications: [
        { id: 1000, title: '⏰ 练字', body: '提醒时间 09:16', schedule: { on: { hour: 9, minute: 16 } } },
        { id: 1001, title: '⏰ 一次', body: '提醒时间 10:00', schedule: { at: '2026-08-10T02:00:00.000Z' } },
      ] }],
    ]);
    await page.clock.runFor(5000);
    assert.deepEqual(await seen(page), { shown: [], asked: 0, tones: 0, vibrations: [] });
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the row button plans again; with nothing active every plan is only cancelled', async () => {
    const storage = { [storeKeys.schedule]: JSON.stringify([{ time: '21:00', content: '睡觉' }]) };
    const { page, context, errors } = await openAt('2026-08-10T09:15:00+08:00', [alarm('21:00', '睡觉')], { init: shell('granted'), storage });
    assert.equal((await calls(page)).at(-1)[0], 'schedule');
    await page.evaluate(() => { window.__calls = []; });
    await page.click('.add-alarm-btn');
    assert.deepEqual(await calls(page, 2), [['check'], ['cancelAll']]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a "once" reminder is switched off once the shell has shown it, and never planned again', async () => {
    const storage = { kestova_schedule_v1: JSON.stringify([{ time: '21:00', content: '睡觉' }]) };
    const list = [alarm('09:16', '一次', 'once'), alarm('09:00', '明早', 'once')];
    const { page, context, errors } = await openAt('2026-08-10T09:15:57+08:00', list, { init: shell('granted'), storage });
    const planned = (calls) => calls.at(-1)[1].notifications.map((n) => [n.title, n.schedule]);
    const rows = () => page.$$eval('#todayAlarms .a-content', (els) => els.map((e) => e.textContent));
    const enabled = async () => JSON.parse(await page.evaluate((k) => localStorage.getItem(k), alarmsKey)).map((a) => a.enabled);
    assert.deepEqual(planned(await calls(page)), [
      ['⏰ 一次', { at: '2026-08-10T01:16:00.000Z' }],
      ['⏰ 明早', { at: '2026-08-11T01:00:00.000Z' }],
    ]);
    await page.clock.runFor(5000);
    assert.deepEqual(await enabled(), [false, true]);
    assert.deepEqual(await rows(), ['明早']);
    // planning again: the shown one stays off, the other keeps its moment
    await page.evaluate(() => { window.__calls = []; });
    await page.click('.add-alarm-btn');
    assert.deepEqual(planned(await calls(page, 3)), [
      ['⏰ 明早', { at: '2026-08-11T01:00:00.000Z' }],
      ['⏰ 睡觉', { on: { hour: 21, minute: 0 } }],
    ]);
    assert.deepEqual(await enabled(), [false, true, true]);
    // the next morning the page sleeps through the moment and wakes after it
    await page.clock.fastForward(Date.parse('2026-08-11T09:00:30+08:00') - (await page.evaluate(() => Date.now())));
    assert.deepEqual(await enabled(), [false, false, true]);
    assert.deepEqual(await rows(), ['睡觉']);
    assert.deepEqual(await seen(page), { shown: [], asked: 0, tones: 0, vibrations: [] });
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a shell without a notification service gets the in-browser fallback as its own file', async () => {
    const { page, context, errors } = await suite.open({
      time: '2026-08-10T09:15:50+08:00',
      storage: { [alarmsKey]: JSON.stringify([alarm('09:16', '喝水')]) },
      init: recorder('granted') + shell('granted', false),
      wait: false,
    });
    const chunk = page.waitForRequest((r) => /^\/assets\/web-[\w-]+\.js$/.test(new URL(r.url()).pathname));
    // The clock stands from before loading, however long loading takes.
    await page.clock.pauseAt(new Date('2026-08-10T09:15:52+08:00'));
    await page.goto(suite.url);
    await chunk;
    await page.waitForSelector('#clock');
    await page.clock.runFor(15000);
    const s = await seen(page);
    assert.deepEqual(s.shown, [{ title: '⏰ 喝水', body: '提醒时间 09:16' }]);
    assert.equal(s.tones, 0, 'the page\'s own ticker does not run in the shell');
    assert.deepEqual(errors, []);
    await context.close();
  });
});
