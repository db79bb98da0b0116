process.env.TZ = 'Asia/Shanghai';
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { categoryShares, ageFromBirthday, dayCount, profileParts, themes, themeVariables } from '../../src/shell.js';
import { parseDateText } from '../../src/util.js';
import { sampleData } from '../../src/store.js';
import { AppTexts, copyTexts } from '../../src/texts.js';

const row = (time, type = '学习') => ({ time, content: '', emoji: '', type });
const sharesOf = (rows) => Object.fromEntries(categoryShares(rows).map((s) => [s.cat, [s.min, s.pct]]));

describe('categoryShares', () => {
  test('sample routine: 610 counted minutes, the single time left out', () => {
    assert.deepEqual(categoryShares(sampleData.schedule), [
      { cat: '休息', min: 180, pct: 30 },
      { cat: '学习', min: 210, pct: 34 },
      { cat: '运动', min: 60, pct: 10 },
      { cat: '娱乐', min: 160, pct: 26 },
    ]);
  });
  test('table of ranges', () => {
    const rows = [
      ['past midnight', [row('21:00-07:00')], { 学习: [600, 100] }],
      ['equal ends are a whole day', [row('08:00-08:00')], { 学习: [1440, 100] }],
      ['single time counts nothing', [row('21:00')], {}],
      ['end only counts nothing', [row('-07:00'), row('08:00-09:00', '运动')], { 运动: [60, 100] }],
      ['spaces around the parts', [row(' 08:00 - 08:30 ')], { 学习: [30, 100] }],
      ['one-digit hours only are skipped', [row('8:00-9:00')], {}],
      ['more parts: first two count', [row('08:00-09:00-10:00')], { 学习: [60, 100] }],
      ['not a time', [row('abc-def'), row('')], {}],
      ['empty type counts as rest', [row('08:00-09:00', '')], { 休息: [60, 100] }],
      ['unknown type gets its own bucket',
        [row('08:00-09:00'), row('09:00-10:00', '画画')], { 学习: [60, 50], 画画: [60, 50] }],
      ['halves round up', [row('00:00-00:01'), row('00:01-00:02', '运动')], { 学习: [1, 50], 运动: [1, 50] }],
      ['rows that are not records', [null, 5, 'x', { time: 7 }, row('10:00-10:30')], { 学习: [30, 100] }],
    ];
    for (const [name, rows_, expected] of rows) assert.deepEqual(sharesOf(rows_), expected, name);
  });
  test('a list that is not a list gives no shares', () => {
    assert.deepEqual(categoryShares({}), []);
    assert.deepEqual(categoryShares(null), []);
  });
});

describe('dates of the header', () => {
  test('parseDateText accepts only real calendar dates', () => {
    assert.deepEqual(parseDateText('2026-08-01'), { y: 2026, m: 8, d: 1 });
    for (const bad of ['', 'abc', '2026-8-1', '2026-02-30', '2026-13-01', '2026-08-01T00:00', 20260801, null]) {
      assert.equal(parseDateText(bad), null, String(bad));
    }
  });

  test('ageFromBirthday around the birthday', () => {
    const rows = [
      ['2018-05-01', new Date(2026, 3, 30, 23, 59), 7],
      ['2018-05-01', new Date(2026, 4, 1, 0, 0), 8],
      ['2018-05-01', new Date(2026, 7, 10), 8],
      ['2018-12-31', new Date(2026, 11, 30), 7],
      ['2027-01-01', new Date(2026, 7, 10), -1],
      ['', new Date(2026, 7, 10), ''],
      [undefined, new Date(2026, 7, 10), ''],
      ['not a date', new Date(2026, 7, 10), ''],
    ];
    for (const [birthday, now, age] of rows) assert.equal(ageFromBirthday(birthday, now), age, `${birthday} at ${now}`);
  });

  test('dayCount counts local calendar days, the start day being day 1', () => {
    const rows = [
      ['2026-08-01', new Date(2026, 7, 1, 0, 0), 1],
      ['2026-08-01', new Date(2026, 7, 1, 23, 59), 1],
      ['2026-08-01', new Date(2026, 7, 10, 0, 0), 10],
      ['2026-08-01', new Date(2026, 7, 10, 7, 0), 10],
      ['2026-08-01', new Date(2026, 7, 10, 9, 15), 10],
      ['2026-08-10', new Date(2026, 7, 10, 0, 1), 1],
      ['2026-08-11', new Date(2026, 7, 10, 12), 0],
      ['2026-08-20', new Date(2026, 7, 10, 12), -9],
      ['2025-12-31', new Date(2026, 0, 1, 0, 0), 2],
      // a start that is not a date counts from the default start
      ['abc', new Date(2026, 7, 10, 7, 0), 10],
      ['2026-02-30', new Date(2026, 7, 10, 7, 0), 10],
      [42, new Date(2026, 7, 10, 7, 0), 10],
    ];
    for (const [start, now, n] of rows) assert.equal(dayCount(start, now), n, `${start} at ${now}`);
  });

  test('dayCount stays whole across a daylight-saving change', () => {
    process.env.TZ = 'Europe/Berlin';
    try {
      assert.equal(dayCount('2026-10-20', new Date(2026, 9, 26, 0, 30)), 7);
      assert.equal(dayCount('2026-03-28', new Date(2026, 2, 30, 0, 30)), 3);
    } finally {
      process.env.TZ = 'Asia/Shanghai';
    }
  });
});

test('profileParts', () => {
  const now = new Date(2026, 7, 10, 9);
  const full = { name: '禾禾', gender: '女', birthday: '2018-05-01', startDate: '2026-08-01', stage: '二年级升三年级' };
  const rows = [
    [full, ['禾禾', '女', '8岁', '始于2026.08.01', '二年级升三年级']],
    [{ name: '禾禾' }, ['禾禾']],
    [{ ...full, name: '' }, []],
    [{ ...full, name: undefined }, []],
    [null, []],
    [5, []],
    [[full], []],
    [{ name: '禾禾', gender: '', birthday: 'soon', stage: {} }, ['禾禾']],
  ];
  for (const [profile, parts] of rows) assert.deepEqual(profileParts(profile, now), parts, JSON.stringify(profile));
});

test('every theme sets all thirteen variables', () => {
  assert.deepEqual(themes.map((t) => t.id), ['warm', 'cool', 'hi']);
  for (const t of themes) {
    for (const [field] of themeVariables) assert.equal(typeof t[field], 'string', `${t.id}.${field}`);
  }
  assert.equal(themeVariables.length, 13);
  assert.deepEqual(themes.map((t) => t.highContrast === true), [false, false, true]);
});

describe('product texts', () => {
  test('copyTexts hands out an independent deep copy', () => {
    const a = copyTexts();
    a.brand.name = 'x';
    a.tour[0].title = 'x';
    a.pomodoro.push('x');
    const b = copyTexts();
    assert.equal(b.brand.name, 'Kestovakestova');
    assert.equal(b.tour[0].title, '个人档案');
    assert.equal(b.pomodoro.length, 4);
    assert.deepEqual(b, JSON.parse(JSON.stringify(AppTexts)));
  });
  test('credits block: feedback link opening a new context, picture, seven empty lines', () => {
    const html = AppTexts.footerHtml;
    assert.match(html, /<a href="https:\/\/kestova\.app\/feedback" target="_blank" rel="noopener">用户反馈<\/a><\/div>/);
    assert.match(html, /<img src="data:image\/svg\+xml,[^"]+" alt="" style="margin: 2px 0px;">/);
    assert.ok(html.endsWith('<div><br></div>'.repeat(7)));
    assert.ok(!html.endsWith('<div><br></div>'.repeat(8)));
    assert.equal(AppTexts.tour.length, 8);
  });
});
