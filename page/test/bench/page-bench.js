// Page figures for `make bench`, in headless Chromium over http://localhost:
// start-up from navigation to the page's "kestova-ready" mark with the
// sample data and with a long history, beside the same markup and style
// sheet with no script; one task tick and opening each tab with the long
// history beside the sample data; the reading tab's first opening, logging
// one entry and deleting one with 5,000 entries beside the sample data; and
// the record store's whole-value write of the check-in map. Prints its measurements and, when KESTOVA_BENCH_ROWS
// names a file, appends the table rows there (see bench/table.py).
//   node test/bench/page-bench.js [rounds]   (default 15, or KESTOVA_BENCH_RUNS)
import { appendFileSync, cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { distDir, launchBrowser, serveDist } from '../browser/harness.js';
import { storeKeys } from '../../src/store.js';
import { historyDays, historyOnly, largeHistory, listsOnly, sampleWithProfile } from './history.js';

const rounds = Number(process.argv[2] || process.env.KESTOVA_BENCH_RUNS || 11);
const repeats = 15;
const median = (list) => {
  const s = [...list].sort((a, b) => a - b);
  const mid = s.length >> 1;
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
};

// The served folder: the build, the same markup with every script taken
// out, and an empty page of the same origin to put the storage in place.
function servedFolder() {
  const root = mkdtempSync(join(tmpdir(), 'kestova-page-bench-'));
  cpSync(distDir, root, { recursive: true });
  const markup = readFileSync(join(distDir, 'index.html'), 'utf8');
  const bare = markup
    .replace(/<script\b[^>]*>[\s\S]*?<\/script>/gi, '')
    .replace(/<link\b[^>]*rel="modulepreload"[^>]*>/gi, '');
  writeFileSync(join(root, 'bare.html'), bare);
  writeFileSync(join(root, 'seed.html'), '<!DOCTYPE html><title>seed</title>');
  return root;
}

const browser = await launchBrowser();
const root = servedFolder();
const server = await serveDist(root);
const now = new Date();
const large = largeHistory(now);
const sample = sampleWithProfile(now);
const datedOnly = historyOnly(now);
const listsAlone = listsOnly(now);

// A fresh context with `storage` in place; returns it and its page, on the
// seed page (nothing of the planner has run yet).
async function seeded(storage) {
  const context = await browser.newContext({ locale: 'zh-CN', timezoneId: 'Asia/Shanghai', viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error('page error:', String(e)));
  await page.goto(server.url + 'seed.html');
  await page.evaluate((entries) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
  }, storage);
  return { context, page };
}

// Navigation start to the mark (the page), or to the point where the markup
// is parsed and its style sheet loaded (the script-free copy: the earliest
// moment a module script of the page could run).
async function startup(storage, file) {
  const { context, page } = await seeded(storage);
  let ms;
  if (file === 'index.html') {
    await page.goto(server.url + file);
    await page.waitForFunction(() => performance.getEntriesByName('kestova-ready').length > 0, null, { timeout: 30000 });
    ms = await page.evaluate(() => performance.getEntriesByName('kestova-ready')[0].startTime);
  } else {
    await page.goto(server.url + file, { waitUntil: 'load' });
    ms = await page.evaluate(() => {
      const nav = performance.getEntriesByType('navigation')[0];
      const css = performance.getEntriesByType('resource').filter((r) => r.name.endsWith('.css'));
      return Math.max(nav.domContentLoadedEventEnd, ...css.map((r) => r.responseEnd));
    });
  }
  await context.close();
  return ms;
}

const startupTimes = { sample: [], large: [], bare: [], dated: [], lists: [] };
for (let i = 0; i < rounds; i += 1) {
  startupTimes.sample.push(await startup(sample, 'index.html'));
  startupTimes.large.push(await startup(large, 'index.html'));
  startupTimes.bare.push(await startup({}, 'bare.html'));
  startupTimes.dated.push(await startup(datedOnly, 'index.html'));
  startupTimes.lists.push(await startup(listsAlone, 'index.html'));
}

// Times `action` (a click in the page) with the style and layout it causes,
// `repeats` times; `before` runs untimed first each time, and a frame
// passes between repetitions.
const timeClicks = (page, selector, beforeSelector) => page.evaluate(async ({ selector, beforeSelector, repeats }) => {
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const times = [];
  for (let i = 0; i < repeats; i += 1) {
    if (beforeSelector) document.querySelector(beforeSelector)?.click();
    await frame();
    const target = document.querySelector(selector);
    if (!target) return null;
    const t0 = performance.now();
    target.click();
    void document.body.offsetHeight;
    times.push(performance.now() - t0);
    await frame();
  }
  return times;
}, { selector, beforeSelector, repeats });

async function interactions(storage) {
  const { context, page } = await seeded(storage);
  await page.goto(server.url + 'index.html');
  await page.waitForFunction(() => performance.getEntriesByName('kestova-ready').length > 0);
  const tabs = await page.$$eval('.nav-btn[data-tab]', (list) => list.map((b) => b.dataset.tab));
  const result = { tabs: {} };
  for (const tab of tabs) {
    const away = tab === 'today' ? 'check' : 'today';
    result.tabs[tab] = await timeClicks(page, `.nav-btn[data-tab="${tab}"]`, `.nav-btn[data-tab="${away}"]`);
  }
  await page.click('.nav-btn[data-tab="check"]');
  result.tick = await timeClicks(page, '#tab-check [data-task]', null);
  result.read = await readingLogTimes(page);
  await context.close();
  return result;
}

// On the reading tab: logging one entry for the first plan in progress
// (amount 1, today's date), `repeats` times, then deleting the top row as
// often, each with the style and layout it causes. null without a plan in
// progress. `submit` is the part of each log before the page's own handler
// runs: the browser's form submission, which grows with the number of
// controls in the document.
const readingLogTimes = (page) => page.evaluate(async ({ repeats }) => {
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  document.querySelector('.nav-btn[data-tab="read"]').click();
  await frame();
  const select = document.getElementById('readBook');
  const book = [...select.options].find((o) => o.value !== '');
  if (!book) return null;
  select.value = book.value;
  const amount = document.getElementById('readAmount');
  const submit = document.querySelector('#readForm button[type="submit"]');
  const log = [];
  const before = [];
  const del = [];
  let submitted = 0;
  const seen = () => { submitted = performance.now(); };
  window.addEventListener('submit', seen, true);
  for (let i = 0; i < repeats; i += 1) {
    amount.value = '1';
    await frame();
    const t0 = performance.now();
    submit.click();
    void document.body.offsetHeight;
    log.push(performance.now() - t0);
    before.push(submitted - t0);
  }
  window.removeEventListener('submit', seen, true);
  for (let i = 0; i < repeats; i += 1) {
    await frame();
    const button = document.querySelector('#readLogList .del');
    const t0 = performance.now();
    button.click();
    void document.body.offsetHeight;
    del.push(performance.now() - t0);
  }
  return { log, submit: before, del };
}, { repeats });

// The reading tab's first opening on a freshly loaded page: the one time
// its log rows are built.
async function firstReadingOpening(storage) {
  const { context, page } = await seeded(storage);
  await page.goto(server.url + 'index.html');
  await page.waitForFunction(() => performance.getEntriesByName('kestova-ready').length > 0);
  const ms = await page.evaluate(async () => {
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const t0 = performance.now();
    document.querySelector('.nav-btn[data-tab="read"]').click();
    void document.body.offsetHeight;
    return performance.now() - t0;
  });
  await context.close();
  return ms;
}

const firstOpening = { sample: [], large: [] };
for (let i = 0; i < rounds; i += 1) {
  firstOpening.sample.push(await firstReadingOpening(sample));
  firstOpening.large.push(await firstReadingOpening(large));
}

const sampleRuns = await interactions(sample);
const largeRuns = await interactions(large);
const datedRuns = await interactions(datedOnly);
const listsRuns = await interactions(listsAlone);

// The record store's whole-value write of the check-in map, as writeStore
// does it (the text of the whole value under its key), beside making the
// text alone.
async function storeWrite() {
  const { context, page } = await seeded(large);
  const times = await page.evaluate(({ key, repeats }) => {
    const value = JSON.parse(localStorage.getItem(key));
    const write = [];
    const text = [];
    for (let i = 0; i < repeats; i += 1) {
      let t0 = performance.now();
      localStorage.setItem(key, JSON.stringify(value));
      write.push(performance.now() - t0);
      t0 = performance.now();
      JSON.stringify(value);
      text.push(performance.now() - t0);
    }
    return { write, text, size: localStorage.getItem(key).length };
  }, { key: storeKeys.taskCheck, repeats });
  await context.close();
  return times;
}
const write = await storeWrite();

await browser.close();
await server.close();
rmSync(root, { recursive: true, force: true });

const rows = [];
const group = 'page (headless Chromium)';
const row = (figure, value, reference, ref, unit = 'ms') =>
  rows.push({ group, figure, value, unit, reference, ref });
// The reading tab's goals, printed beside their ratios.
const targets = { open: ' (target ratio ≤ 5)', log: ' (target ratio ≤ 2)' };
const historyText = `${Math.round(historyDays / 365)} years x 20 tasks, 5,000 reading entries, 200 rows, 100 reminders, 100 milestones`;
console.log(`long history: ${historyText}; check-in map ${write.size} characters`);
console.log('start-up (ms) sample:', startupTimes.sample.map((v) => v.toFixed(1)).join(' '));
console.log('start-up (ms) large: ', startupTimes.large.map((v) => v.toFixed(1)).join(' '));
console.log('markup only (ms):    ', startupTimes.bare.map((v) => v.toFixed(1)).join(' '));
row('start-up to kestova-ready, sample data', median(startupTimes.sample), 'same markup + style sheet, no script', median(startupTimes.bare));
row('start-up to kestova-ready, long history', median(startupTimes.large), 'same markup + style sheet, no script', median(startupTimes.bare));
row('start-up, long history', median(startupTimes.large), 'start-up, sample data', median(startupTimes.sample));
const onlyHistory = 'history alone';
const sameLists = 'its 20 tasks + 10 plans, no history';
console.log('history alone: 3 years of check-ins, the reading log and achieved marks, with the 20 tasks and 10 plans they refer to; sample routine, reminders, milestones');
row(`start-up, ${onlyHistory}`, median(startupTimes.dated), sameLists, median(startupTimes.lists));
const med = (list) => (list && list.length ? median(list) : null);
const show = (label, list) => console.log(label, (list ?? []).map((v) => v.toFixed(2)).join(' '));
row('tick one task (check-in tab), long history', med(largeRuns.tick), 'the same, sample data', med(sampleRuns.tick));
row(`tick one task, ${onlyHistory}`, med(datedRuns.tick), sameLists, med(listsRuns.tick));
for (const tab of Object.keys(largeRuns.tabs)) {
  show(`tab ${tab} (ms) sample:`, sampleRuns.tabs[tab]);
  show(`tab ${tab} (ms) large: `, largeRuns.tabs[tab]);
  show(`tab ${tab} (ms) history alone:`, datedRuns.tabs[tab]);
  show(`tab ${tab} (ms) lists alone:`, listsRuns.tabs[tab]);
  const target = tab === 'read' ? targets.open : '';
  row(`open tab "${tab}", long history`, med(largeRuns.tabs[tab]), 'the same, sample data' + target, med(sampleRuns.tabs[tab]));
  row(`open tab "${tab}", ${onlyHistory}`, med(datedRuns.tabs[tab]), sameLists, med(listsRuns.tabs[tab]));
}
show('first opening of the reading tab (ms) sample:', firstOpening.sample);
show('first opening of the reading tab (ms) large: ', firstOpening.large);
row('reading tab, first opening (its rows built), 5,000 entries', median(firstOpening.large), 'the same, sample data', median(firstOpening.sample));
const readingRows = [
  ['log', 'log one entry', targets.log],
  ['submit', 'of which the browser\'s form submission', ''],
  ['del', 'delete one entry', ''],
];
for (const [action, label, target] of readingRows) {
  show(`reading: ${label} (ms) sample:`, sampleRuns.read?.[action]);
  show(`reading: ${label} (ms) large: `, largeRuns.read?.[action]);
  row(`reading: ${label}, 5,000 entries`, med(largeRuns.read?.[action]), 'the same, sample data' + target, med(sampleRuns.read?.[action]));
}
show('tick (ms) sample:', sampleRuns.tick);
show('tick (ms) large: ', largeRuns.tick);
show('tick (ms) history alone:', datedRuns.tick);
show('tick (ms) lists alone:', listsRuns.tick);
row(`store: whole-value write of the check-in map (${Math.round(write.size / 1024)} KiB)`, median(write.write),
  'making its JSON text alone', median(write.text));
for (const r of rows) {
  if (r.value === null) r.note = 'n/a (nothing to click)';
}
if (process.env.KESTOVA_BENCH_ROWS) {
  appendFileSync(process.env.KESTOVA_BENCH_ROWS, rows.map((r) => JSON.stringify(r) + '\n').join(''));
}
for (const r of rows) console.log(`${r.figure}: ${r.value?.toFixed(2)} ${r.unit} | ${r.reference}: ${r.ref?.toFixed(2)}`);
