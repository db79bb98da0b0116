process.env.TZ = 'Asia/Shanghai';
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  pad2, dateStr, todayStr, weekdayName, weekRange, dayRuleAppliesToday, alarmActiveToday, escapeHtml, categoryColor,
} from '../../src/util.js';

// The week of Monday 10 to Sunday 16 August 2026, local noon.
const week = [10, 11, 12, 13, 14, 15, 16].map((d) => new Date(2026, 7, d, 12));
const [mon, , , , fri, sat, sun] = week;

test('pad2, dateStr, todayStr, weekdayName', () => {
  assert.deepEqual([0, 7, 10, 12, 59].map(pad2), ['00', '07', '10', '12', '59']);
  assert.equal(dateStr(new Date(2026, 0, 5, 23, 59)), '2026-01-05');
  assert.equal(todayStr(new Date(2026, 7, 10, 0, 0)), '2026-08-10');
  assert.deepEqual(week.map((d) => weekdayName(d)), ['周一', '周二', '周三', '周四', '周五', '周六', '周日']);
});

describe('weekRange', () => {
  test('Monday to Sunday, a Sunday belonging to the week before it', () => {
    const rows = [
      [new Date(2026, 7, 16, 23, 59), '2026-08-10', '2026-08-16'],
      [new Date(2026, 7, 10, 0, 0), '2026-08-10', '2026-08-16'],
      [new Date(2026, 7, 13, 12), '2026-08-10', '2026-08-16'],
      [new Date(2026, 7, 17, 0, 0), '2026-08-17', '2026-08-23'],
      [new Date(2026, 8, 2, 9), '2026-08-31', '2026-09-06'], // across a month end
    ];
    for (const [now, mon, sun] of rows) assert.deepEqual(weekRange(now), { mon, sun }, String(now));
  });
  test('a week with a daylight-saving change keeps whole days', () => {
    process.env.TZ = 'Europe/Berlin';
    try {
      // Clocks go back on Sunday 25 October 2026.
      assert.deepEqual(weekRange(new Date(2026, 9, 25, 23, 30)), { mon: '2026-10-19', sun: '2026-10-25' });
      assert.deepEqual(weekRange(new Date(2026, 9, 26, 0, 30)), { mon: '2026-10-26', sun: '2026-11-01' });
    } finally {
      process.env.TZ = 'Asia/Shanghai';
    }
  });
});

test('dayRuleAppliesToday over a whole week', () => {
  const weekdays = [true, true, true, true, true, false, false];
  const rows = [
    ['', week.map(() => true)],
    [undefined, week.map(() => true)],
    ['每天', week.map(() => true)],
    ['工作日', weekdays],
    ['节假日', weekdays.map((w) => !w)],
    ['周末', week.map(() => true)],
  ];
  for (const [rule, expected] of rows) {
    assert.deepEqual(week.map((d) => dayRuleAppliesToday(rule, d)), expected, `rule ${rule}`);
  }
});

test('alarmActiveToday', () => {
  const rows = [
    // alarm, active on [mon, fri, sat, sun]
    [{ enabled: true, repeat: 'daily' }, [true, true, true, true]],
    [{ enabled: true, repeat: 'once' }, [true, true, true, true]],
    [{ enabled: true, repeat: 'weekday' }, [true, true, false, false]],
    [{ enabled: true, repeat: 'weekend' }, [false, false, true, true]],
    [{ enabled: false, repeat: 'daily' }, [false, false, false, false]],
    [{ enabled: false, repeat: 'once' }, [false, false, false, false]],
    [{}, [true, true, true, true]],
    [{ enabled: 0, repeat: 'monthly' }, [true, true, true, true]],
    [null, [true, true, true, true]],
  ];
  for (const [alarm, expected] of rows) {
    assert.deepEqual([mon, fri, sat, sun].map((d) => alarmActiveToday(alarm, d)), expected, JSON.stringify(alarm));
  }
});

test('escapeHtml', () => {
  const rows = [
    ['<img src=x onerror="alert(1)">', '&lt;img src=x onerror=&quot;alert(1)&quot;&gt;'],
    ["it's", 'it&#39;s'],
    ['&amp; &lt;', '&amp;amp; &amp;lt;'],
    ['a & b', 'a &amp; b'],
    [null, 'null'],
    [undefined, 'undefined'],
    [42, '42'],
    ['纯文本', '纯文本'],
  ];
  for (const [input, expected] of rows) assert.equal(escapeHtml(input), expected, String(input));
});

test('categoryColor', () => {
  const rows = [
    ['学习', '#2563eb'], ['运动', '#059669'], ['娱乐', '#06b6d4'], ['休息', '#7c3aed'],
    ['', '#94a3b8'], ['学习 ', '#94a3b8'], [undefined, '#94a3b8'], ['画画', '#94a3b8'],
  ];
  for (const [id, color] of rows) assert.equal(categoryColor(id), color, String(id));
});
