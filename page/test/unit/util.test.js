process.env.TZ = 'Asia/Shanghai';
import { test, describe, mock } from 'node:test';
import assert from 'node:assert/strict';
import {
  pad2, dateStr, todayStr, weekdayName, weekRange, dayRuleAppliesToday, alarmActiveToday, escapeHtml, categoryColor,
  showToast, daysBetween,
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

describe('showToast', () => {
  // Just enough of a document to watch one toast: its attributes, how its text
  // was set, its opacity over time and whether it is still attached.
  function withFakePage(run) {
    const body = [];
    const frames = [];
    const saved = { document: globalThis.document, raf: globalThis.requestAnimationFrame };
    globalThis.document = {
      createElement(tag) {
        const el = {
          tag, attrs: {}, style: {}, textContent: '',
          set innerHTML(v) { throw new Error('toast text set as markup: ' + v); },
          setAttribute(k, v) { this.attrs[k] = v; },
          get isConnected() { return body.includes(this); },
          remove() { if (body.includes(this)) body.splice(body.indexOf(this), 1); else throw new Error('removed twice'); },
        };
        return el;
      },
      body: { appendChild: (el) => body.push(el) },
    };
    globalThis.requestAnimationFrame = (fn) => frames.push(fn);
    mock.timers.enable({ apis: ['setTimeout'] });
    try {
      run({ body, frames });
    } finally {
      mock.timers.reset();
      globalThis.document = saved.document;
      globalThis.requestAnimationFrame = saved.raf;
    }
  }

  test('plain text at the bottom centre, fading in, out and away after its duration', () => {
    const rows = [
      // duration passed, time it stays fully shown
      [undefined, 1600],
      [0, 1600],
      [3500, 3500],
    ];
    for (const [duration, shown] of rows) {
      withFakePage(({ body, frames }) => {
        showToast('<b>已保存</b>', duration);
        assert.equal(body.length, 1, `duration ${duration}`);
        const box = body[0];
        assert.equal(box.tag, 'div');
        assert.equal(box.textContent, '<b>已保存</b>');
        assert.equal(box.attrs.style,
          'position:fixed;left:50%;bottom:80px;transform:translateX(-50%);background:rgba(0,0,0,.8);' +
          'color:#fff;padding:10px 16px;border-radius:10px;font-size:14px;z-index:9999;opacity:0;' +
          'transition:opacity .2s;pointer-events:none;');
        assert.equal(box.style.opacity, undefined, 'starts transparent');
        frames.forEach((f) => f());
        assert.equal(box.style.opacity, '1');
        mock.timers.tick(shown - 1);
        assert.equal(box.style.opacity, '1', `still shown before ${shown} ms`);
        mock.timers.tick(1);
        assert.equal(box.style.opacity, '0');
        mock.timers.tick(249);
        assert.equal(body.length, 1, 'kept while fading out');
        mock.timers.tick(1);
        assert.equal(body.length, 0, `removed 250 ms after ${shown} ms`);
      });
    }
  });

  test('a toast already taken away is left alone; two toasts stack, the later on top', () => {
    withFakePage(({ body }) => {
      showToast('一');
      showToast('二');
      assert.deepEqual(body.map((b) => b.textContent), ['一', '二']);
      const [first, second] = body;
      first.remove();
      mock.timers.tick(1600);
      mock.timers.tick(250);
      assert.equal(first.isConnected, false);
      assert.equal(second.isConnected, false);
      assert.deepEqual(body, []);
    });
  });
});

test('daysBetween counts calendar days between two date texts', () => {
  const rows = [
    // from, to, days
    ['2026-08-01', '2026-08-01', 0],
    ['2026-08-01', '2026-08-10', 9],
    ['2026-08-10', '2026-08-01', -9],
    ['2026-02-28', '2026-03-01', 1],
    ['2028-02-28', '2028-03-01', 2],
    ['2025-12-31', '2026-01-01', 1],
    // a daylight-saving change where the page runs in such a zone
    ['2026-03-28', '2026-03-30', 2],
    ['2026-10-24', '2026-10-26', 2],
    ['2026-02-30', '2026-03-01', null],
    ['', '2026-03-01', null],
    ['2026-8-1', '2026-08-02', null],
    [undefined, null, null],
  ];
  for (const [from, to, days] of rows) assert.equal(daysBetween(from, to), days, `${from} to ${to}`);
});
