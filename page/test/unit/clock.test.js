import { test } from 'node:test';
import assert from 'node:assert/strict';
import { hhmm, hhmmss, strictClockMinutes, parseClock, badgeClockMinutes, planClock } from '../../src/clock.js';

test('forming clock texts pads every part to two digits', () => {
  assert.equal(hhmm(new Date(2026, 0, 1, 7, 5, 9)), '07:05');
  assert.equal(hhmmss(new Date(2026, 0, 1, 23, 59, 3)), '23:59:03');
});

// One text, four readings: each place reads clock texts by its own rule, and
// these rows are where the rules part ways.
test('each reading keeps its own rule', () => {
  const nan = 'NaN';
  const rows = [
    // text        countdown  settings  badges  mobile plan
    ['08:30',      510,       510,      510,    { hour: 8, minute: 30 }],
    ['8:30',       null,      510,      510,    { hour: 8, minute: 30 }],
    [' 08:30 ',    null,      510,      510,    { hour: 8, minute: 30 }],
    ['7:75',       null,      495,      495,    null],
    ['24:00',      null,      1440,     1440,   null],
    ['',           null,      null,     nan,    { hour: 0, minute: 0 }],
    ['07',         null,      null,     nan,    null],
    ['8:5',        null,      null,     485,    { hour: 8, minute: 5 }],
    ['1x:00',      null,      null,     nan,    { hour: 1, minute: 0 }],
  ];
  for (const [text, countdown, settings, badges, plan] of rows) {
    const badge = badgeClockMinutes(text);
    assert.deepEqual(
      [strictClockMinutes(text), parseClock(text), Number.isNaN(badge) ? nan : badge, planClock(text)],
      [countdown, settings, badges, plan], JSON.stringify(text));
  }
});
