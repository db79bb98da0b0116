process.env.TZ = 'Asia/Shanghai';
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { rangeMinutes, categorySummary, categorySummaryHtml } from '../../src/settings/summary.js';
import { leadingInt, alarmsByTime } from '../../src/settings/editor.js';
import { pickerPosition, rangeFields, rangeValue } from '../../src/settings/pickers.js';
import { categoryShares } from '../../src/shell.js';
import { sampleData } from '../../src/store.js';
import { iconPalette } from '../../src/settings/tables.js';

const row = (time, type = '学习') => ({ time, content: '', emoji: '', type });
const summaryOf = (rows) => Object.fromEntries(categorySummary(rows).filter((s) => s.min > 0).map((s) => [s.cat, [s.min, s.pct]]));
const sharesOf = (rows) => Object.fromEntries(categoryShares(rows).map((s) => [s.cat, [s.min, s.pct]]));

describe('rangeMinutes', () => {
  test('table of routine times', () => {
    const cases = [
      ['08:00-09:00', 60], ['22:00-06:30', 510], ['8:00-9:00', 60], [' 08:00 - 09:00 ', 60],
      ['08:00-08:00', 0], ['21:00', 0], ['08:00-09:00-10:00', 0], ['8:5-9:00', 0], ['7:75-9:00', 45],
      ['-09:00', 0], ['', 0], [undefined, 0], [null, 0], [900, 0], ['０8:00-09:00', 0], ['123:00-124:00', 0],
    ];
    for (const [time, minutes] of cases) assert.equal(rangeMinutes(time), minutes, String(time));
  });
});

describe('the routine summary against the header badges', () => {
  test('the sample routine gives both the same shares', () => {
    assert.deepEqual(summaryOf(sampleData.schedule), { 学习: [210, 34], 运动: [60, 10], 娱乐: [160, 26], 休息: [180, 30] });
    assert.deepEqual(summaryOf(sampleData.schedule), sharesOf(sampleData.schedule));
  });

  // Each case is one where the two rules part: [rows, summary, header badges].
  const cases = [
    ['equal ends: nothing here, a whole day there', [row('08:00-08:00'), row('09:00-10:00', '运动')],
      { 运动: [60, 100] }, { 学习: [1440, 96], 运动: [60, 4] }],
    ['no category: skipped here, rest there', [row('08:00-09:00', ''), row('09:00-10:00')],
      { 学习: [60, 100] }, { 休息: [60, 50], 学习: [60, 50] }],
    ['unknown category: skipped here, its own share there', [row('08:00-09:00', '睡觉'), row('09:00-10:00')],
      { 学习: [60, 100] }, { 睡觉: [60, 50], 学习: [60, 50] }],
    ['one hour digit: counted here, skipped there', [row('8:00-9:00'), row('09:00-10:00', '运动')],
      { 学习: [60, 50], 运动: [60, 50] }, { 运动: [60, 100] }],
    ['two dashes: nothing here, the first range there', [row('08:00-09:00-10:00'), row('10:00-11:00', '运动')],
      { 运动: [60, 100] }, { 学习: [60, 50], 运动: [60, 50] }],
  ];
  for (const [name, rows, summary, badges] of cases) {
    test(name, () => {
      assert.deepEqual(summaryOf(rows), summary);
      assert.deepEqual(sharesOf(rows), badges);
    });
  }

  test('percentages round halves up and need not add up to 100', () => {
    const rows = [row('08:00-08:01'), row('08:00-08:01', '运动'), row('08:00-08:02', '娱乐')];
    assert.deepEqual(categorySummary(rows).map((s) => s.pct), [25, 25, 50, 0]);
    const thirds = [row('08:00-08:01'), row('08:00-08:01', '运动'), row('08:00-08:01', '娱乐')];
    assert.deepEqual(categorySummary(thirds).map((s) => s.pct), [33, 33, 33, 0]);
  });

  test('the markup: segments only above 0 %, a chip for every category', () => {
    const html = categorySummaryHtml([row('08:00-09:00'), row('09:00-10:00', '休息'), { time: '10:00-11:00', type: '<b>' }]);
    assert.equal((html.match(/class="cat-seg"/g) || []).length, 2);
    assert.match(html, /<div class="cat-seg" style="width:50%;background:#2563eb" title="学习 50%"><\/div>/);
    assert.deepEqual([...html.matchAll(/<\/span>([^<]*)<\/span>/g)].map((m) => m[1]), ['学习 50%', '运动 0%', '娱乐 0%', '休息 50%']);
    const empty = categorySummaryHtml([]);
    assert.match(empty, /<div class="cat-bar"><\/div>/);
    assert.equal((empty.match(/ 0%<\/span>/g) || []).length, 4);
    assert.doesNotThrow(() => categorySummaryHtml([null, 5, { time: 7 }]));
  });
});

describe('reading-plan amounts', () => {
  test('the whole number the text begins with', () => {
    const cases = [['30页', 30], ['2.5', 2], ['-200', -200], ['', 0], ['  12', 12], ['+7', 7], ['页30', 0], ['- 3', 0]];
    for (const [text, n] of cases) assert.equal(leadingInt(text), n, text);
  });
});

describe('reminders in the settings list', () => {
  test('by time, a missing time first, equal times in stored order', () => {
    const alarms = [{ time: '09:00', content: 'a' }, { content: 'b' }, { time: '07:30', content: 'c' }, { time: '09:00', content: 'd' }];
    assert.deepEqual(alarmsByTime(alarms).map(({ p }) => p), [1, 2, 0, 3]);
  });
});

describe('the time-range picker', () => {
  test('fields from a routine time', () => {
    const cases = [['08:00-09:00', ['08:00', '09:00']], ['21:00', ['21:00', '']], ['21:30-06:40', ['21:30', '06:40']],
      ['', ['', '']], [' 08:00 - 09:00 ', ['08:00', '09:00']], [undefined, ['', '']]];
    for (const [time, fields] of cases) assert.deepEqual(rangeFields(time), fields, String(time));
  });
  test('the value written, or null for a refused range', () => {
    const cases = [['08:00', '09:00', '08:00-09:00'], ['22:00', '06:30', '22:00-06:30'], ['08:00', '08:00', null],
      ['08:00', '', '08:00'], ['', '09:00', '-09:00'], ['', '', '']];
    for (const [s, e, v] of cases) assert.equal(rangeValue(s, e), v, `${s}|${e}`);
  });
});

describe('picker placement', () => {
  const box = (left, top, w = 40, h = 30) => ({ left, top, right: left + w, bottom: top + h });
  test('below the anchor, moved inside every edge of the window', () => {
    const cases = [
      ['room below', box(100, 100), 200, 200, { top: 136, left: 100 }],
      ['near the right edge', box(330, 100), 280, 200, { top: 136, left: 72 }],
      ['near the left edge', box(2, 100), 280, 200, { top: 136, left: 8 }],
      ['near the bottom: above the anchor', box(100, 700), 200, 200, { top: 494, left: 100 }],
      ['no room above either: 8 px from the top', box(100, 120), 200, 700, { top: 8, left: 100 }],
      ['anchor above the window', box(100, -60), 200, 724, { top: 8, left: 100 }],
    ];
    for (const [name, anchor, w, h, want] of cases) assert.deepEqual(pickerPosition(anchor, w, h, 360, 740), want, name);
  });
});

test('the icon palette stores each listed sequence exactly, joiners and variation selectors included', () => {
  const vs = '\uFE0F';
  const zwj = '\u200D';
  // Five to a line, as the picker shows them.
  const listed = [
    ['🌅', '起床'], ['🛌', '睡觉'], ['😴', '午休'], ['🚿', '洗漱'], ['\u{1F37D}' + vs, '吃饭'],
    ['🍳', '早餐'], ['🍱', '午餐'], ['🍲', '晚餐'], ['📖', '晨读'], ['📚', '阅读'],
    ['\u270F' + vs, '写作'], ['🔢', '口算'], ['🔤', '英语'], ['📝', '作业'], ['🧮', '数学'],
    ['🎨', '画画'], ['\u2702' + vs, '手工'], ['🎵', '音乐'], ['🎹', '弹琴'], ['💃', '跳舞'],
    ['💪', '锻炼'], ['🏃', '跑步'], ['🤸', '跳绳'], ['🚴', '骑车'], ['🏀', '球类'],
    ['🏊', '游泳'], ['\u26F0' + vs, '爬山'], ['🧸', '玩耍'], ['📺', '电视'], ['🎮', '游戏'],
    ['📱', '平板'], ['\u{1F468}' + zwj + '\u{1F469}' + zwj + '\u{1F467}', '亲子'], ['🎬', '动画'], ['🧹', '家务'], ['🔬', '科学'],
    ['\u265F' + vs, '围棋'], ['\u{1F58C}' + vs, '书法'], ['🚗', '出门'], ['💻', '电脑'], ['🎥', '视频'],
  ];
  const codes = (text) => [...text].map((c) => c.codePointAt(0).toString(16)).join(' ');
  assert.deepEqual(iconPalette.map((c) => [codes(c.e), c.l]), listed.map(([e, l]) => [codes(e), l]));
  // The family glyph is one grapheme, as the routine row shows it.
  const family = iconPalette.find((c) => c.l === '亲子').e;
  assert.equal([...new Intl.Segmenter('zh', { granularity: 'grapheme' }).segment(family)].length, 1);
  assert.equal(family, sampleData.schedule[10].emoji, 'the same glyph as the sample routine row');
});
