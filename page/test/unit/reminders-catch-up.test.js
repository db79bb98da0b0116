// Catching up: ticks that come late answer for the minutes they missed, and
// the mobile plan learns which "once" reminders the shell has shown.
process.env.TZ = 'Europe/Berlin';
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { alarmsToFire, plannedOnce, spentOnce, buildNotificationPlan } from '../../src/reminders.js';
import { minuteStarts, hhmm } from '../../src/clock.js';

const alarm = (time, content, repeat = 'daily', enabled = true) => ({ time, content, enabled, repeat });
const at = (h, m, s = 0, ms = 0) => new Date(2026, 7, 10, h, m, s, ms); // Monday
const fresh = () => ({ firedMinutes: {}, firedDate: '' });

describe('a tick after a gap', () => {
  test('fires a reminder whose minute fell in the gap only when the gap is at most five minutes', () => {
    const rows = [
      // [reminder time, previous tick, this tick, fires]
      ['09:00', at(8, 59, 50), at(9, 1, 5), true], // 75 s apart across 09:00
      ['09:00', at(8, 56, 0), at(9, 2, 0), false], // 6 minutes apart: nothing is caught up
      ['08:56', at(8, 55, 30), at(9, 0, 30), true], // exactly five minutes
      ['08:56', at(8, 55, 29, 999), at(9, 0, 30), false],
      ['09:00', at(9, 0, 59, 500), at(9, 1, 0, 500), true], // given its time late in its own minute
      ['09:00', at(9, 1, 0), at(9, 2, 10), false], // the minute had ended when the previous tick ran
      ['08:58', at(8, 59, 50), at(9, 1, 5), false], // before the previous tick
      ['09:00', at(9, 1, 5), at(8, 59, 50), false], // the clock was set back
      ['09:00', null, at(9, 1, 5), false], // the first tick
    ];
    for (const [time, since, now, fires] of rows) {
      const { due } = alarmsToFire([alarm(time, 'x')], now, fresh(), since);
      assert.equal(due.length === 1, fires, `${time} between ${since && hhmm(since)} and ${hhmm(now)}`);
    }
  });

  test('fires every reminder of the gap once, oldest minute first, and skips spent minutes', () => {
    const list = [alarm('09:01', 'c'), alarm('08:59', 'a'), alarm('09:00', 'b'), alarm('09:00', 'b2'), alarm('09:02', 'later')];
    const since = at(8, 59, 10);
    const now = at(9, 1, 20);
    const all = alarmsToFire(list, now, fresh(), since);
    assert.deepEqual(all.due, [1, 2, 3, 0]);
    assert.deepEqual(all.memory, { firedDate: '2026-08-10', firedMinutes: { '08:59': true, '09:00': true, '09:01': true } });
    // the previous tick fired 08:59 already
    const after = alarmsToFire(list, now, { firedDate: '2026-08-10', firedMinutes: { '08:59': true } }, since);
    assert.deepEqual(after.due, [2, 3, 0]);
    // and the next late tick does not fire any of them again
    assert.deepEqual(alarmsToFire(list, at(9, 2, 35), all.memory, now).due, [4]);
  });

  test('a gap across midnight takes each minute on its own day', () => {
    const list = [
      alarm('23:59', 'sunday night', 'weekend'), alarm('23:59', 'weekday night', 'weekday'),
      alarm('00:00', 'monday', 'weekday'), alarm('00:00', 'weekend midnight', 'weekend'),
    ];
    const since = new Date(2026, 7, 16, 23, 59, 30); // Sunday
    const now = new Date(2026, 7, 17, 0, 0, 45); // Monday
    const rows = [
      // Sunday's 00:00 was spent, which does not hold Monday's
      [{ '00:00': true }, [0, 2]],
      [{ '23:59': true }, [2]],
    ];
    for (const [firedMinutes, due] of rows) {
      const result = alarmsToFire(list, now, { firedDate: '2026-08-16', firedMinutes }, since);
      assert.deepEqual(result.due, due, JSON.stringify(firedMinutes));
      assert.deepEqual(result.memory, { firedDate: '2026-08-17', firedMinutes: { '00:00': true } });
    }
  });

  test('the minutes of a gap neither repeat nor vanish when the clock changes for daylight saving', () => {
    const rows = [
      [new Date('2026-03-29T00:59:30Z'), new Date('2026-03-29T01:00:30Z'), ['01:59', '03:00']],
      [new Date('2026-10-25T00:59:30Z'), new Date('2026-10-25T01:01:30Z'), ['02:59', '02:00', '02:01']],
      [at(9, 0, 0), at(9, 0, 0), []],
    ];
    for (const [since, now, minutes] of rows) {
      assert.deepEqual(minuteStarts(since, now).map(hhmm), minutes, since.toISOString());
    }
  });
});

describe('"once" reminders in the mobile plan', () => {
  const list = [
    alarm('09:16', 'ahead', 'once'), alarm('09:00', 'past', 'once'), alarm('09:16', 'daily'),
    alarm('09:16', 'off', 'once', false), alarm('soon', 'no clock time', 'once'),
  ];
  const planning = at(9, 15);

  test('each is remembered at the moment the plan shows it', () => {
    assert.deepEqual([...plannedOnce(list, planning)], [
      [JSON.stringify(['09:16', 'ahead']), at(9, 16).getTime()],
      [JSON.stringify(['09:00', 'past']), new Date(2026, 7, 11, 9, 0).getTime()],
    ]);
  });

  test('one whose planned moment has passed is spent, and is not planned again', () => {
    const planned = plannedOnce(list, planning);
    const rows = [
      [at(9, 15, 59, 999), []],
      [at(9, 16), [0]],
      [new Date(2026, 7, 11, 9, 0), [0, 1]],
    ];
    for (const [now, spent] of rows) assert.deepEqual(spentOnce(list, now, planned), spent, now.toString());
    // a reminder that was not in that plan (given its content since) is not spent
    const edited = [alarm('09:16', 'edited', 'once'), ...list.slice(1)];
    assert.deepEqual(spentOnce(edited, at(9, 17), planned), []);
    // what the page plans once the spent one is switched off
    const switched = list.map((a, i) => (i === 0 ? { ...a, enabled: false } : a));
    assert.deepEqual(buildNotificationPlan(switched, at(9, 17)).map((p) => [p.title, p.schedule]), [
      ['⏰ past', { at: '2026-08-11T07:00:00.000Z' }],
      ['⏰ daily', { on: { hour: 9, minute: 16 } }],
    ]);
  });
});
