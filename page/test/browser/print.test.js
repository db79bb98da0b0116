// Printed sheets: the settings tab's print card prints the routine, the tasks
// and the milestones, and the browser's own PDF of them is read back page by
// page, as the sheets a user takes from the printer.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { getDocument } from 'pdfjs-dist/legacy/build/pdf.mjs';
import { startSuite } from './harness.js';
import { storeKeys } from '../../src/store.js';

let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite?.close(); });

const profile = JSON.stringify({ name: '禾禾' });
const categories = ['学习', '运动', '娱乐', '休息'];
const pad = (n) => String(n).padStart(2, '0');

// Lists of the given lengths whose every row carries its own number, so a
// row can be found on the sheet that holds it.
function lists(schedule, tasks, milestones) {
  return {
    [storeKeys.profile]: profile,
    [storeKeys.schedule]: JSON.stringify(Array.from({ length: schedule }, (_, i) => ({
      time: `${pad(6 + Math.floor(i / 6))}:${pad((i % 6) * 10)}-${pad(6 + Math.floor(i / 6))}:${pad((i % 6) * 10 + 9)}`,
      content: `作息第${i + 1}项`, emoji: '📖', type: categories[i % 4], day: '每天',
    }))),
    [storeKeys.tasks]: JSON.stringify(Array.from({ length: tasks }, (_, i) => ({
      id: `t${i}`, name: `任务第${i + 1}项`, target: '≥1页', emoji: '✅',
    }))),
    [storeKeys.shortTermMilestones]: JSON.stringify(Array.from({ length: milestones }, (_, i) => ({
      date: `2026-09-${pad((i % 30) + 1)}`, name: `里程碑第${i + 1}项`,
    }))),
  };
}

// What each printed table is made of, as its lines read back without blanks.
const tables = (counts) => [
  { title: '禾禾的作息表', head: '重复时间内容分类', rows: counts[0], row: (i) => `作息第${i}项` },
  { title: '禾禾的每日任务', head: '任务目标', rows: counts[1], row: (i) => `任务第${i}项` },
  { title: '禾禾的短期里程碑', head: '截止日期目标', rows: counts[2], row: (i) => `里程碑第${i}项` },
];

const papers = {
  A4: { width: 210, format: 'A4' },
  Letter: { width: 215.9, format: 'Letter' },
};
const margin = 10; // mm on every side, as a print dialogue sets by default
const margins = { top: `${margin}mm`, right: `${margin}mm`, bottom: `${margin}mm`, left: `${margin}mm` };
const mmToPx = (mm) => (mm * 96) / 25.4;
const mmToPt = (mm) => (mm * 72) / 25.4;

// Opens the settings tab with `storage` and presses the print card's button;
// the browser's print dialogue is replaced so the page stays in print state.
async function printArea(storage, viewport) {
  const opened = await suite.open({ storage, viewport, init: () => { window.print = () => {}; } });
  await opened.page.click('.nav-btn[data-tab="settings"]');
  await opened.page.click('#printModuleBtn');
  return opened;
}

// Each sheet as its lines of text (items sharing a baseline, blanks dropped)
// with the leftmost and rightmost ink of its text, in points.
async function sheets(pdf) {
  const doc = await getDocument({ data: new Uint8Array(pdf), useSystemFonts: false }).promise;
  const out = [];
  for (let n = 1; n <= doc.numPages; n++) {
    const sheet = await doc.getPage(n);
    const { items } = await sheet.getTextContent();
    const lines = new Map();
    let left = Infinity;
    let right = -Infinity;
    for (const item of items) {
      if (!item.str.trim()) continue;
      const [x, y] = [item.transform[4], item.transform[5]];
      left = Math.min(left, x);
      right = Math.max(right, x + item.width);
      const key = Math.round(y);
      if (!lines.has(key)) lines.set(key, []);
      lines.get(key).push({ x, text: item.str });
    }
    const text = [...lines.entries()].sort((a, b) => b[0] - a[0])
      .map(([, parts]) => parts.sort((a, b) => a.x - b.x).map((p) => p.text).join('').replace(/\s+/g, ''));
    out.push({ lines: text, left, right, width: sheet.view[2] });
  }
  await doc.destroy();
  return out;
}

// Where each part of a table was printed: sheet numbers (from 0) of its
// title, of every row in order, and of every sheet that shows its head.
function placesOf(table, pages) {
  const find = (text) => pages.flatMap((p, n) => p.lines.filter((l) => l.includes(text)).map(() => n));
  return {
    title: find(table.title),
    rows: Array.from({ length: table.rows }, (_, i) => find(table.row(i + 1))),
    heads: pages.map((p, n) => (p.lines.includes(table.head) ? n : -1)).filter((n) => n >= 0),
  };
}

describe('printed sheets', () => {
  // A block of up to 20 rows fits on a sheet: it is short.
  const cases = [
    { name: '80 routine rows, 40 tasks and 30 milestones', counts: [80, 40, 30], paper: 'A4' },
    { name: '80 routine rows, 40 tasks and 30 milestones', counts: [80, 40, 30], paper: 'Letter' },
    // the task block would start near the end of the first sheet
    { name: 'a short task list after a routine that fills most of a sheet', counts: [24, 12, 3], paper: 'A4' },
    { name: 'a short task list after a routine that fills most of a sheet', counts: [24, 12, 3], paper: 'Letter' },
  ];

  for (const { name, counts, paper } of cases) {
    test(`${name}, ${paper}: titles keep their tables, long tables break between rows under a repeated head`, async () => {
      const { page, context, errors } = await printArea(lists(...counts));
      try {
        const size = papers[paper];
        const pages = await sheets(await page.pdf({ format: size.format, margin: margins }));

        pages.forEach((p, n) => assert.ok(p.lines.length > 0, `sheet ${n + 1} is blank`));
        const [first] = tables(counts);
        assert.ok(pages[0].lines.includes(first.title), 'sheet 1 holds the first title');
        assert.ok(pages[0].lines.some((l) => l.includes(first.row(1))), 'sheet 1 holds the first rows');

        for (const table of tables(counts)) {
          const at = placesOf(table, pages);
          assert.equal(at.title.length, 1, `${table.title} printed once`);
          const [titleSheet] = at.title;
          at.rows.forEach((sheetsOfRow, i) => assert.equal(sheetsOfRow.length, 1, `${table.row(i + 1)} printed once`));
          const rowSheets = at.rows.map(([n]) => n);
          assert.deepEqual(rowSheets, [...rowSheets].sort((a, b) => a - b), `${table.title}: rows in order`);
          // the title with the head and the first three rows
          assert.ok(at.heads.includes(titleSheet), `${table.title}: head on the title's sheet`);
          assert.deepEqual(rowSheets.slice(0, 3), Array(Math.min(3, table.rows)).fill(titleSheet), `${table.title}: first rows with the title`);
          // every sheet the table reaches shows its head again
          assert.deepEqual(at.heads, [...new Set(rowSheets)], `${table.title}: head on every sheet of the table`);
          if (table.rows <= 20) assert.deepEqual(new Set(rowSheets), new Set([titleSheet]), `${table.title}: a short block on one sheet`);
        }

        // the text of the last column ends inside the margins (which the
        // browser rounds to whole pixels)
        const [low, high] = [mmToPt(margin) - 1, mmToPt(size.width - margin) + 1];
        pages.forEach((p, n) => assert.ok(p.left >= low && p.right <= high,
          `sheet ${n + 1}: text from ${p.left} to ${p.right}pt, printable ${low}-${high}pt`));
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }

  test('the sample data prints on one sheet of either paper', async () => {
    for (const size of Object.values(papers)) {
      // printing ends the page's print state (its after-print event), so each paper prints from a fresh page
      const { page, context } = await printArea({ [storeKeys.profile]: profile });
      try {
        const pages = await sheets(await page.pdf({ format: size.format, margin: margins }));
        assert.equal(pages.length, 1, `${size.format}: ${pages.length} sheets`);
        for (const { title } of tables([0, 0, 0])) assert.ok(pages[0].lines.includes(title), `${size.format}: ${title}`);
      } finally {
        await context.close();
      }
    }
  });

  // The desktop window is 1024px wide or more, and its web view lays out a
  // print at the window's width: the rules of the wide layout apply there.
  test('in print only the print area shows, also at a desktop window\'s width', async () => {
    const { page, context } = await printArea({ [storeKeys.profile]: profile }, { width: 1280, height: 800 });
    try {
      await page.emulateMedia({ media: 'print' });
      const shown = await page.$$eval('body > *', (all) => all.filter((el) => getComputedStyle(el).display !== 'none').map((el) => el.id || el.className));
      assert.deepEqual(shown, ['printModuleArea']);
    } finally {
      await context.close();
    }
  });

  // Laid out for print at the printable width of each paper, every table
  // with its outer border stays inside it, also when a cell holds a web
  // address or a word longer than its column.
  test('every table fits the printable width of A4 and Letter with its right border', async () => {
    const address = 'https://example.com/' + 'averylongpathsegment'.repeat(8) + '?q=1';
    const word = 'Donaudampfschifffahrtsgesellschaftskapitän'.repeat(2);
    const storage = {
      [storeKeys.profile]: profile,
      [storeKeys.schedule]: JSON.stringify([
        { time: '07:30-08:00', content: '起床、洗漱、早餐', emoji: '🌅', type: '休息', day: '每天' },
        { time: '08:00-09:00', content: word, emoji: '📖', type: '学习', day: '工作日' },
        { time: '10:00-11:00', content: address, type: '一个很长很长的自定义类别名称' },
      ]),
      [storeKeys.tasks]: JSON.stringify([{ id: 'u', name: address, target: word, emoji: '🔗' }]),
      [storeKeys.shortTermMilestones]: JSON.stringify([{ date: '2026-08-31', name: '开学准备（作息调整+整理书包）' }, { date: '2026-09-01', name: word }]),
    };
    for (const size of Object.values(papers)) {
      const width = Math.floor(mmToPx(size.width - 2 * margin));
      const { page, context } = await printArea(storage, { width, height: 1000 });
      try {
        await page.emulateMedia({ media: 'print' });
        const edges = await page.$$eval('#printModuleArea .pm-table', (all) => all.map((t) => {
          const r = t.getBoundingClientRect();
          return { left: r.left, right: r.right };
        }));
        assert.equal(edges.length, 3);
        for (const { left, right } of edges) assert.ok(left >= 0 && right <= width, `${size.format}: table from ${left} to ${right}px of ${width}px`);
        assert.ok(await page.evaluate(() => document.scrollingElement.scrollWidth <= innerWidth), `${size.format}: nothing wider than the sheet`);
      } finally {
        await context.close();
      }
    }
  });
});
