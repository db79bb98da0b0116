import { test } from 'node:test';
import assert from 'node:assert/strict';
import { formatMMSS, secondsLeft, studySeconds, breakSeconds } from '../../src/timer.js';

test('display text of whole seconds', () => {
  const rows = [[1500, '25:00'], [300, '05:00'], [59, '00:59'], [61, '01:01'], [1, '00:01'], [0, '00:00'], [6000, '100:00']];
  for (const [seconds, text] of rows) assert.equal(formatMMSS(seconds), text, String(seconds));
  assert.deepEqual([studySeconds, breakSeconds], [1500, 300]);
});

test('seconds left to a deadline: a started second still counts, a passed deadline is 0', () => {
  const deadline = 1_000_000;
  const rows = [[deadline - 1500_000, 1500], [deadline - 1000, 1], [deadline - 999, 1], [deadline - 1, 1],
    [deadline - 1001, 2], [deadline, 0], [deadline + 5000, 0]];
  for (const [now, left] of rows) assert.equal(secondsLeft(deadline, now), left, String(deadline - now));
});
