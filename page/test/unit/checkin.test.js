process.env.TZ = 'Asia/Shanghai';
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { weekStats, streak, rateColor } from '../../src/week.js';
import { sortMilestones, isAchieved } from '../../src/milestones.js';

const six = ['hw', 'math', 'write', 'read', 'sport', 'screen'].map((id) => ({ id, name: id }));
const all = Object.fromEntries(six.map((t) => [t.id, true]));
const wed = new Date(2026, 7, 12, 20, 0); // Wednesday 12 August 2026

// One table of check-in maps; each row reads it at a moment of its own.
const checks = {
  '2026-07-30': { hw: true },          // a run across the month's end…
  '2026-07-31': { hw: true },
  '2026-08-01': { hw: false },         // false keeps the day a check-in day
  '2026-08-02': { gone: true },        // a deleted task still marks the day
  '2026-08-03': {},                    // an empty map breaks the run
  '2026-08-10': all,
  '2026-08-11': all,
  '2026-08-12': all,
  '2026-08-13': { hw: 'yes' },         // only true counts as done; a later day's map still counts
  '2026-08-16': ['hw'],                // not a map: no check-in
};

describe('week rate and streak on one table of check-ins', () => {
  test('week figures', () => {
    const rows = [
      // moment, tasks, [done, total, check-in days, rate], cell percents ('-' future)
      [wed, six, [18, 42, 4, 43], [100, 100, 100, '-', '-', '-', '-']],
      [new Date(2026, 7, 16, 9), six, [18, 42, 4, 43], [100, 100, 100, 0, 0, 0, 0]],
      [wed, [], [0, 0, 4, 0], [0, 0, 0, '-', '-', '-', '-']],
      [new Date(2026, 7, 2, 9), six, [2, 42, 4, 5], [0, 0, 0, 17, 17, 0, 0]],
      // halves go up: 1 of 8 tasks on a day is 12.5 %
      [new Date(2026, 7, 2, 9), [...six, { id: 'x' }, { id: 'y' }], [2, 56, 4, 4], [0, 0, 0, 13, 13, 0, 0]],
    ];
    for (const [now, tasks, sums, cells] of rows) {
      const s = weekStats(checks, tasks, now);
      assert.deepEqual([s.weekDone, s.weekTotal, s.checkInDays, s.rate], sums, String(now));
      assert.deepEqual(s.days.map((d) => (d.future ? '-' : d.pct)), cells, String(now));
    }
    const days = weekStats(checks, six, wed).days;
    assert.deepEqual(days.map((d) => d.date), ['2026-08-10', '2026-08-11', '2026-08-12', '2026-08-13', '2026-08-14', '2026-08-15', '2026-08-16']);
    assert.deepEqual(days.map((d) => [d.today, d.checkIn]).slice(1, 4), [[false, true], [true, true], [false, true]]);
    assert.equal(weekStats(checks, six, new Date(2026, 7, 16, 9)).days.filter((d) => d.future).length, 0);
    assert.equal(weekStats(checks, six, new Date(2026, 7, 10, 9)).days.filter((d) => d.future).length, 6);
  });

  test('streak', () => {
    const rows = [
      [wed, 3],                           // today included
      [new Date(2026, 7, 14, 9), 4],      // no check-in today: counted from yesterday
      [new Date(2026, 7, 15, 9), 0],      // neither today nor yesterday
      [new Date(2026, 7, 2, 22), 4],      // across the month's end
      [new Date(2026, 7, 3, 9), 4],       // today's map is empty: from yesterday
      [new Date(2026, 7, 17, 9), 0],      // yesterday's value is no map
    ];
    for (const [now, expected] of rows) assert.equal(streak(checks, now), expected, String(now));
    assert.equal(streak('garbage', wed), 0);
    assert.equal(streak({ '2025-12-31': { a: true }, '2026-01-01': { a: true } }, new Date(2026, 0, 1, 9)), 2);
  });

  test('a stored map of the wrong kind reads as no check-ins', () => {
    for (const bad of [null, [], 'x', 5]) {
      const s = weekStats(bad, six, wed);
      assert.deepEqual([s.weekDone, s.checkInDays, s.rate], [0, 0, 0]);
    }
  });

  test('bar colours by rate', () => {
    assert.deepEqual([100, 80, 79, 60, 59, 0].map(rateColor),
      ['#10b981', '#10b981', 'var(--accent)', 'var(--accent)', '#ef4444', '#ef4444']);
  });
});

test('milestones: not achieved first, then by date; ties keep their order; the date alone marks nothing', () => {
  const list = [
    { date: '2026-08-20', name: 'c' },
    { date: '2026-08-05', name: 'done early' },
    { date: '2026-08-15', name: 'a' },
    { date: '2026-08-15', name: 'b' },
    { date: '2026-08-01', name: 'old form' },
    'not a record',
  ];
  const done = { '2026-08-05||done early': true, '2026-08-01': true, '2026-08-20||c': false };
  assert.deepEqual(sortMilestones(list, done).map((m) => m.name), ['old form', 'a', 'b', 'c', 'done early']);
  assert.equal(isAchieved(done, list[4]), false);
  assert.deepEqual(sortMilestones(list, 'not a map').map((m) => m.name), ['old form', 'done early', 'a', 'b', 'c']);
});
