process.env.TZ = 'Asia/Shanghai';
import { test, describe, mock } from 'node:test';
import assert from 'node:assert/strict';
import { alarmsToFire, switchOffFiredOnce, buildNotificationPlan, minuteText } from '../../src/reminders.js';
import { nextOccurrence, webNotifications } from '../../src/mobile-web.js';

const alarm = (time, content, repeat = 'daily', enabled = true) => ({ time, content, enabled, repeat });
const mon0800 = new Date(2026, 7, 10, 8, 0, 30); // Monday
const sat0800 = new Date(2026, 7, 15, 8, 0, 30);
const fresh = () => ({ firedMinutes: {}, firedDate: '' });

describe('which reminders a tick fires', () => {
  test('every active reminder of the minute, in stored order, and the minute is then spent', () => {
    const list = [alarm('08:00', 'a'), alarm('09:00', 'b'), alarm('08:00', 'c'), alarm('08:00', 'off', 'daily', false)];
    const first = alarmsToFire(list, mon0800, fresh());
    assert.deepEqual(first.due, [0, 2]);
    assert.deepEqual(first.memory, { firedDate: '2026-08-10', firedMinutes: { '08:00': true } });
    // one added later in the same minute waits for the next day
    const again = alarmsToFire([...list, alarm('08:00', 'late')], mon0800, first.memory);
    assert.deepEqual(again.due, []);
    // a minute with nothing due is not recorded, so a later save still fires in it
    const quiet = alarmsToFire(list, new Date(2026, 7, 10, 8, 1), first.memory);
    assert.deepEqual(quiet.memory.firedMinutes, { '08:00': true });
    assert.deepEqual(alarmsToFire([alarm('08:01', 'new')], new Date(2026, 7, 10, 8, 1, 40), quiet.memory).due, [0]);
  });

  test('a new day empties the fired minutes', () => {
    const spent = { firedDate: '2026-08-09', firedMinutes: { '08:00': true } };
    const next = alarmsToFire([alarm('08:00', 'a')], mon0800, spent);
    assert.deepEqual(next.due, [0]);
    assert.deepEqual(next.memory, { firedDate: '2026-08-10', firedMinutes: { '08:00': true } });
  });

  test('times are compared as text; day rules and the enabled flag decide the rest', () => {
    const rows = [
      [alarm('7:30', 'short'), new Date(2026, 7, 10, 7, 30), false],
      [alarm('', 'empty'), new Date(2026, 7, 10, 0, 0), false],
      [alarm('08:00', 'weekday', 'weekday'), mon0800, true],
      [alarm('08:00', 'weekday', 'weekday'), sat0800, false],
      [alarm('08:00', 'weekend', 'weekend'), mon0800, false],
      [alarm('08:00', 'weekend', 'weekend'), sat0800, true],
      [alarm('08:00', 'once', 'once'), sat0800, true],
      [alarm('08:00', 'off', 'daily', false), mon0800, false],
      [{ time: 800, content: 'number' }, mon0800, false],
    ];
    for (const [a, now, fires] of rows) {
      assert.equal(alarmsToFire([a], now, fresh()).due.length === 1, fires, `${a.content} ${minuteText(now)}`);
    }
    assert.deepEqual(alarmsToFire([null, 'x', alarm('08:00', 'ok')], mon0800, fresh()).due, [2]);
  });

  test('a fired "once" reminder is switched off, the others stay as they are', () => {
    const list = [alarm('08:00', 'once', 'once'), alarm('08:00', 'daily'), alarm('09:00', 'later once', 'once')];
    const switched = switchOffFiredOnce(list, [0, 1]);
    assert.deepEqual(switched.map((a) => a.enabled), [false, true, true]);
    assert.equal(list[0].enabled, true, 'the list it was given is left alone');
    assert.equal(switchOffFiredOnce(list, [1]), null);
  });
});

describe('the mobile notification plan', () => {
  const now = new Date(2026, 7, 10, 9, 15, 0); // Monday 09:15 in Shanghai (01:15 UTC)

  test('ids follow the position among today\'s active reminders; texts are raw', () => {
    const list = [
      alarm('08:00', 'weekend only', 'weekend'),
      alarm('07:05', '<b>早</b>'),
      alarm('12:00', 'off', 'daily', false),
      alarm('13:00', 'workday', 'weekday'),
      alarm('', 'midnight'),
    ];
    assert.deepEqual(buildNotificationPlan(list, now), [
      { id: 1000, title: '⏰ <b>早</b>', body: '提醒时间 07:05', schedule: { on: { hour: 7, minute: 5 } } },
      { id: 1001, title: '⏰ workday', body: '提醒时间 13:00', schedule: { on: { hour: 13, minute: 0, weekday: [2, 3, 4, 5, 6] } } },
      { id: 1002, title: '⏰ midnight', body: '提醒时间 ', schedule: { on: { hour: 0, minute: 0 } } },
    ]);
    const saturday = buildNotificationPlan(list, new Date(2026, 7, 15, 9));
    assert.deepEqual(saturday.map((p) => [p.id, p.schedule.on.weekday]), [[1000, [1, 7]], [1001, undefined], [1002, undefined]]);
  });

  test('a "once" reminder is planned for its next occurrence only', () => {
    const rows = [
      ['09:16', '2026-08-10T01:16:00.000Z'], // still ahead today
      ['09:15', '2026-08-11T01:15:00.000Z'], // now counts as past
      ['07:00', '2026-08-10T23:00:00.000Z'], // tomorrow
      ['', '2026-08-10T16:00:00.000Z'],      // empty time: next midnight
    ];
    for (const [time, at] of rows) {
      assert.deepEqual(buildNotificationPlan([alarm(time, 'x', 'once')], now)[0].schedule, { at }, time);
    }
  });

  test('a time that names no clock time is left out and keeps the others\' ids', () => {
    const plan = buildNotificationPlan([alarm('soon', 'bad', 'once'), alarm('25:00', 'bad'), alarm('10:00', 'ok')], now);
    assert.deepEqual(plan.map((p) => [p.id, p.title]), [[1002, '⏰ ok']]);
  });

  test('a repeat text that names a property of every object plans as every day', () => {
    const plan = buildNotificationPlan([alarm('08:00', 'a', 'constructor'), alarm('09:00', 'b', '__proto__')], now);
    assert.deepEqual(plan.map((p) => p.schedule), [{ on: { hour: 8, minute: 0 } }, { on: { hour: 9, minute: 0 } }]);
  });

  test('no active reminder gives an empty plan', () => {
    assert.deepEqual(buildNotificationPlan([alarm('08:00', 'off', 'daily', false)], now), []);
    assert.deepEqual(buildNotificationPlan('not a list', now), []);
  });
});

test('the in-browser fallback finds the next moment of a planned entry', () => {
  const now = new Date(2026, 7, 14, 9, 15); // Friday
  const rows = [
    [{ on: { hour: 9, minute: 30 } }, new Date(2026, 7, 14, 9, 30)],
    [{ on: { hour: 9, minute: 15 } }, new Date(2026, 7, 15, 9, 15)],
    [{ on: { hour: 8, minute: 0, weekday: [2, 3, 4, 5, 6] } }, new Date(2026, 7, 17, 8, 0)],
    [{ on: { hour: 8, minute: 0, weekday: [1, 7] } }, new Date(2026, 7, 15, 8, 0)],
    [{ at: '2026-08-14T01:16:00.000Z' }, new Date(2026, 7, 14, 9, 16)],
    [{ at: '2026-08-14T01:00:00.000Z' }, null],
    [{ at: 'never' }, null],
  ];
  for (const [schedule, expected] of rows) assert.deepEqual(nextOccurrence(schedule, now), expected, JSON.stringify(schedule));
});

test('the in-browser fallback shows a repeating entry once even when its timer wakes early', async (t) => {
  const start = new Date(2026, 7, 14, 9, 15).getTime();
  const due = new Date(2026, 7, 14, 9, 30).getTime();
  mock.timers.enable({ apis: ['setTimeout', 'Date'], now: start });
  const shown = [];
  // The wall clock reads 5 ms before the planned moment when the timer runs.
  globalThis.Notification = class {
    static permission = 'granted';
    constructor(title) { shown.push(title); if (shown.length === 1) mock.timers.setTime(due - 5); }
  };
  t.after(() => { mock.timers.reset(); delete globalThis.Notification; });
  await webNotifications.schedule({ notifications: [{ id: 1000, title: 'x', body: '', schedule: { on: { hour: 9, minute: 30 } } }] });
  mock.timers.tick(due - start);
  mock.timers.tick(1000);
  assert.equal(shown.length, 1);
  mock.timers.tick(24 * 3600 * 1000);
  assert.equal(shown.length, 2, 'the next day it shows again');
  await webNotifications.cancelAll();
});
