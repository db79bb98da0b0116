process.env.TZ = 'Asia/Shanghai';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { todayAlarmView, rowStartTime, rowRepeat, alarmMatchesRow } from '../../src/today.js';

const alarm = (time, content, repeat = 'daily', enabled = true) => ({ time, content, enabled, repeat });

test('today\'s reminders: sorted by time, marked against the minute, the countdown to the next', () => {
  const list = [alarm('10:30', 'b'), alarm('09:00', 'a'), alarm('10:29', 'now'), alarm('', 'no time'),
    alarm('08:00', 'weekend', 'weekend'), alarm('11:00', 'off', 'daily', false), alarm('10:30', 'b2')];
  const view = todayAlarmView(list, new Date(2026, 7, 10, 10, 29, 59)); // Monday
  assert.deepEqual(view.items.map((a) => [a.time, a.content, a.passed, a.now]), [
    ['', 'no time', true, false],
    ['09:00', 'a', true, false],
    ['10:29', 'now', false, true],
    ['10:30', 'b', false, false],
    ['10:30', 'b2', false, false],
  ]);
  assert.deepEqual(view.next, { content: 'b', minutes: 1 });
  assert.equal(todayAlarmView(list, new Date(2026, 7, 10, 22)).next, null);
});

test('a time that is not HH:MM never gives the countdown', () => {
  const rows = [
    [[alarm('7:30', 'short')], null],                      // "7:30" sorts after "10:00" as text
    [[alarm('7:30', 'short'), alarm('12:00', 'ok')], { content: 'ok', minutes: 120 }],
    [[alarm('1x:00', 'junk'), alarm('25:00', 'late')], null],
    [[{ time: 1100, content: 'number', enabled: true }], null],
  ];
  for (const [list, next] of rows) {
    assert.deepEqual(todayAlarmView(list, new Date(2026, 7, 10, 10, 0)).next, next, JSON.stringify(list));
  }
});

test('routine rows: start time, repeat from the day rule, matching by time or content', () => {
  assert.deepEqual(['08:00-08:30', '21:00', ' 07:30 - 08:00', '', undefined].map((time) => rowStartTime({ time })),
    ['08:00', '21:00', '07:30', '', '']);
  assert.deepEqual(['每天', '工作日', '节假日', undefined, '周末', 'constructor', '__proto__'].map((day) => rowRepeat({ day })),
    ['daily', 'weekday', 'weekend', 'daily', 'daily', 'daily', 'daily']);
  const row = { time: '08:00-08:30', content: '晨读' };
  assert.equal(alarmMatchesRow(alarm('08:00', 'x'), row), true);
  assert.equal(alarmMatchesRow(alarm('19:00', '晨读', 'daily', false), row), true);
  assert.equal(alarmMatchesRow(alarm('08:01', '晨读!'), row), false);
  assert.equal(alarmMatchesRow(null, row), false);
});
