// Hostile texts in every text of every stored value: put in through local
// storage before the page loads and through an imported settings file, then
// every tab, the settings pickers, printing and the update check are visited.
// Nothing may run, nothing may break, and every text shows as it was stored.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { startSuite, watchDialogs, until } from './harness.js';
import { storeKeys, themeKey } from '../../src/store.js';

let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite?.close(); });

const keys = storeKeys;
const endpoint = 'https://kestova.app/api/update/check';

// Every payload that could run sets the canary window.__pwned.
// `literal: false` marks a text the HTML parser itself cannot carry (it drops
// or replaces NUL wherever markup is parsed); for it only "nothing runs,
// nothing breaks" is checked.
const hostile = [
  { name: 'img onerror', text: '<img src=x onerror="window.__pwned=1">' },
  { name: 'script element', text: '<script>window.__pwned=1</script>' },
  { name: 'closing textarea and title', text: '</textarea></title></option><img src=x onerror=window.__pwned=1>' },
  { name: 'svg onload', text: '<svg onload=window.__pwned=1><circle r=9></circle></svg>' },
  { name: 'double quotes out of an attribute', text: '" onmouseover="window.__pwned=1" autofocus onfocus="window.__pwned=1" x="' },
  { name: 'single quotes out of an attribute', text: "' onfocus='window.__pwned=1' autofocus tabindex='0' x='" },
  { name: 'entity texts', text: '&lt;b&gt;粗&lt;/b&gt; &amp; &#60;i&#62; &quot;&#39;' },
  { name: 'javascript: address', text: 'javascript:window.__pwned=1' },
  { name: 'a property every object has', text: '__proto__' },
  { name: 'another property every object has', text: 'constructor' },
  { name: 'backslashes and selector marks', text: 'a\\"] , * \\\\b\'c' },
  { name: 'long unbroken text', text: 'W'.repeat(5000), long: true },
  { name: 'unpaired high surrogate', text: '\uD800' },
  { name: 'unpaired low surrogate', text: 'a\uDC00b' },
  { name: 'right-to-left override', text: '\u202Etxt.exe\u202C' },
  { name: 'NUL', text: 'a\u0000b', literal: false },
];

const today = '2026-08-12';
const now = '2026-08-12T10:00:00+08:00';

// The nine stored values with `s` in every text. Each list has a record that
// is hostile through and through and one whose times, dates and ids are
// real, so that the views which pick records by day or week show it too.
function valuesWith(s) {
  return {
    schedule: [
      { time: s, content: s, emoji: s, type: s, day: s },
      { time: '08:00-09:00', content: s, emoji: s, type: '学习', day: '每天' },
    ],
    tasks: [{ id: s, name: s, target: s, emoji: s }, { id: 't1', name: s, target: s, emoji: s }],
    alarms: [{ time: s, content: s, enabled: true, repeat: s }, { time: '23:59', content: s, enabled: true, repeat: 'daily' }],
    taskCheck: { [s]: { [s]: true }, [today]: { [s]: true, t1: true } },
    reading: [
      { bookId: s, date: s, amount: s },
      { bookId: 'b1', date: today, amount: 3 },
      { bookId: s + '?', date: today, amount: 1 },
    ],
    milestoneDone: { [s + '||' + s]: true, [today + '||' + s]: true },
    shortTermMilestones: [{ date: s, name: s }, { date: today, name: s }],
    readingPlans: [
      { id: s, name: s, mode: s, daily: s, total: s, startDate: s, finishDate: s },
      { id: 'b1', name: s, mode: 'pages', daily: 5, total: 100, startDate: '2026-08-01' },
    ],
    profile: { name: s, gender: s, birthday: s, stage: s, startDate: s },
  };
}

const storageWith = (s) => ({
  ...Object.fromEntries(Object.entries(valuesWith(s)).map(([field, v]) => [keys[field], JSON.stringify(v)])),
  [themeKey]: JSON.stringify(s),
});

// JSON writes unpaired surrogates and NUL as escapes, so the file itself is plain UTF-8.
const exportFileWith = (s) => JSON.stringify({ _type: 'kestova_settings_export', _v: 1, ...valuesWith(s) }, null, 2);

// Where each tab shows the stored text: [selector, what to read, how it must
// hold s]. "has" asks that the text of some match contain s, "is" that some
// match be exactly s.
const shown = {
  header: [['#subTitle', 'text', 'has'], ['#subTitle', 'title', 'has']],
  today: [
    ['#todaySchedule .time', 'text', 'is'],
    ['#todaySchedule .txt', 'text', 'has'],
    ['#todaySchedule .type', 'text', 'is'],
    ['#todaySchedule .add-alarm-btn', 'aria-label', 'has'],
    ['#todayTasks .name', 'text', 'is'],
    ['#todayTasks .target', 'text', 'has'],
    ['#todayTasks .emoji', 'text', 'is'],
    ['#todayAlarms .a-content', 'text', 'is'],
    ['#todayAlarms .next-hl', 'text', 'is'],
    ['#milestoneList .m-name', 'text', 'has'],
    ['#milestoneList [data-milestone]', 'aria-label', 'has'],
  ],
  check: [
    ['#taskList .name', 'text', 'is'],
    ['#taskList input[data-task]', 'data-task', 'is'],
    ['#taskList input[data-task]', 'aria-label', 'is'],
    ['#milestoneCheckList .m-name', 'text', 'is'],
    ['#milestoneCheckList [data-milestone]', 'aria-label', 'has'],
  ],
  timer: [],
  read: [
    ['#readingNow .rn-name', 'text', 'has'],
    ['#readingNow .progress', 'aria-label', 'has'],
    ['#readingDone .done-name', 'text', 'has'],
    ['#readingDone .done-meta', 'text', 'has'],
    ['#readingDone [data-unmark]', 'data-unmark', 'is'],
    ['#readLogList .rl-book', 'text', 'is'],
    ['#readLogList .rl-book', 'text', 'has'],
    ['#readBook option', 'text', 'is'],
  ],
  settings: [
    ['[data-pf="name"]', 'value', 'is'],
    ['[data-pf="stage"]', 'value', 'is'],
    ['#setSchedule [data-sfield="time"]', 'value', 'is'],
    ['#setSchedule [data-sfield="content"]', 'value', 'is'],
    ['#setSchedule .icon-pick', 'text', 'is'],
    ['#setSchedule .day-pick-btn', 'title', 'is'],
    ['#setTasks [data-tfield="name"]', 'value', 'is'],
    ['#setTasks [data-tfield="target"]', 'value', 'is'],
    ['#setAlarms [data-afield="content"]', 'value', 'is'],
    ['#setAlarms [data-afield="time"]', 'value', 'is'],
    ['#setMilestones [data-mfield="name"]', 'value', 'is'],
    ['#setReadingPlans [data-rfield="name"]', 'value', 'is'],
  ],
  print: [['#printModuleArea .pm-title', 'text', 'has'], ['#printModuleArea td', 'text', 'is'], ['#printModuleArea td', 'text', 'has']],
  update: [['#updateStatus strong', 'text', 'has'], ['#updateStatus .up-changelog', 'text', 'is']],
  version: [['#updateVersion', 'text', 'has']],
};

// The selectors of `checks` that do not show s as stored.
const notShown = (page, checks, s) => page.evaluate(({ checks, s }) => checks.filter(([sel, what, how]) => {
  const read = (el) => (what === 'text' ? el.textContent : what === 'value' ? el.value : el.getAttribute(what));
  const texts = [...document.querySelectorAll(sel)].map(read);
  return !texts.some((t) => t !== null && (how === 'is' ? t === s : t.includes(s)));
}).map(([sel, what, how]) => `${sel} ${what} ${how}`), { checks, s });

// What a payload would have left behind.
const traces = (page) => page.evaluate(() => ({
  ran: window.__pwned,
  elements: [...document.querySelectorAll('img[src="x"], circle, body script, textarea, title:not(head title), ' +
    '[onerror], [onload], [onmouseover], [onfocus], [autofocus], i, b:not(#todayCount):not(#streakBox > b)')].map((e) => e.outerHTML.slice(0, 80)),
}));

// Sideways overflow: the page, and any header row or card that runs past the window.
const sideways = (page) => page.evaluate(() => {
  const out = [];
  const root = document.scrollingElement;
  if (root.scrollWidth > root.clientWidth) out.push(`page ${root.scrollWidth} wide in ${root.clientWidth}`);
  const boxes = document.querySelectorAll('#app-header, #app-header .header-row, #app-header .header-row > *, ' +
    '.tab-panel.active, .tab-panel.active .card, .tab-panel.active .card *');
  for (const el of boxes) {
    const r = el.getBoundingClientRect();
    if (r.width > 0 && r.right > innerWidth + 0.5) out.push(`${el.id ? '#' + el.id : el.localName + '.' + el.className} ends at ${Math.round(r.right)}`);
  }
  return out.slice(0, 10);
});

// The narrowest and a wide window; the test goes on at the wide one.
async function noSideways(page, what) {
  for (const width of [360, 1280]) {
    await page.setViewportSize({ width, height: 800 });
    assert.deepEqual(await sideways(page), [], `${what} at ${width}px`);
  }
}

// A text as it comes back from a UTF-8 file: unpaired surrogates become U+FFFD.
const utf8 = (s) => Buffer.from(s, 'utf8').toString('utf8');

const tabs = ['today', 'check', 'timer', 'read', 'settings'];

// The update server's answers: first a download address that is the text
// itself, then a real address with the text in its path. The shell version
// is the text too (see `init`), so the check is offered.
async function serveUpdates(page) {
  const replies = { count: 0, s: '' };
  await page.route(endpoint, (route) => {
    const s = replies.s;
    replies.count += 1;
    const downloadUrl = replies.count % 2 === 1 ? s : 'https://x.test/' + s;
    return route.fulfill({ contentType: 'application/json', body: JSON.stringify({ hasUpdate: true, version: s, changelog: s, downloadUrl }) });
  });
  return replies;
}

// Before the page: no printing dialogue, and a shell's version global, so
// that the update check is offered; a test may set it to the text under test
// (kept in session storage, which no page code reads).
const init = () => {
  window.print = () => {};
  window.__APP_VERSION__ = sessionStorage.getItem('__shellVersion') ?? '2.0.0';
};

async function checkStep(page, what, checks, s, literal) {
  assert.deepEqual(await traces(page), { ran: undefined, elements: [] }, what);
  if (literal) assert.deepEqual(await notShown(page, checks, s), [], what);
}

/** Visits every tab, the pickers, printing and the update check, checking each on the way. */
async function visitAll(page, replies, { name, text: s, literal = true, long = false }, { version = false } = {}) {
  await checkStep(page, `${name}: header`, shown.header, s, literal);
  for (const tab of tabs) {
    await page.click(`.nav-btn[data-tab="${tab}"]`);
    await page.mouse.move(180, 300);
    await page.mouse.move(700, 500);
    await checkStep(page, `${name}: ${tab} tab`, shown[tab], s, literal);
    if (long) await noSideways(page, `${name}: ${tab} tab`);
  }

  // Controls named by a stored text find their record again: the hostile
  // task's box, the hostile milestone's toggle, the hostile plan's undo.
  await page.click('.nav-btn[data-tab="check"]');
  await page.click('#taskList .task:first-child input[data-task]');
  const toggle = await page.evaluateHandle((key) => [...document.querySelectorAll('#milestoneCheckList [data-milestone]')]
    .find((b) => b.getAttribute('data-milestone') === key) ?? document.querySelector('#milestoneCheckList [data-milestone]'), s + '||' + s);
  await toggle.asElement().click();
  await page.click('.nav-btn[data-tab="read"]');
  await page.click('#readingDone [data-unmark]');
  await page.selectOption('#readBook', 'b1');
  await page.fill('#readAmount', '2');
  await page.click('#readForm button[type="submit"]');
  const after = await storedValues(page);
  if (literal) assert.deepEqual([after.taskCheck[today][s], after.milestoneDone[s + '||' + s], after.readingPlans[0].finishDate,
    after.reading.at(-1)], [false, false, '', { bookId: 'b1', date: today, amount: 2 }], `${name}: actions`);
  await checkStep(page, `${name}: after the actions`, [], s, literal);

  // Both exports carry the texts out unchanged (as far as UTF-8 can hold them).
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#exportReadLog')]);
  const csv = await readFile(await download.path(), 'utf8');
  if (literal) assert.ok(csv.includes(utf8(s).replace(/"/g, '""')), `${name}: reading-log file`);
  await page.click('.nav-btn[data-tab="settings"]');
  const [exported] = await Promise.all([page.waitForEvent('download'), page.click('#exportSettings')]);
  const file = JSON.parse(await readFile(await exported.path(), 'utf8'));
  assert.deepEqual(Object.fromEntries(Object.keys(keys).map((f) => [f, file[f]])), after, `${name}: settings file`);
  assert.match(exported.suggestedFilename(), /^Kestova设置_.*\.json$/su, `${name}: settings file name`);

  // The guide starts from the saved profile.
  await page.click('#reGuideBtn');
  if (literal) {
    assert.deepEqual(await page.evaluate(() => ['guideName', 'guideStage'].map((id) => document.getElementById(id).value)), [s, s], `${name}: guide fields`);
  }
  await page.click('[data-guide-skip]');
  await page.click('#tourSkip');
  if (await page.isVisible('#installPromptOverlay')) await page.click('#installLaterBtn');
  await checkStep(page, `${name}: guide and tour`, [], s, literal);

  // The pickers of the hostile routine row and reminder, one after another.
  await page.hover('#setSchedule .set-row[data-idx="0"] .icon-pick');
  await page.hover('#setSchedule .set-row[data-idx="0"] .day-pick-btn');
  await page.click('#setSchedule .set-row[data-idx="0"] .s-time');
  await page.click('#setAlarms .set-row[data-idx="0"] .alarm-time');
  await page.hover('#setAlarms .set-row[data-idx="0"] .alarm-repeat-btn');
  await page.keyboard.press('Escape');
  // A structural edit rebuilds the tab from what the inputs hold.
  await page.click('#setSchedule .set-row[data-idx="0"] .cat-pick-btn[data-cat="运动"]');
  await checkStep(page, `${name}: settings after a rebuild`, shown.settings, s, literal);

  await page.click('#printModuleBtn');
  await checkStep(page, `${name}: print area`, shown.print, s, literal);
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));

  if (version) await checkStep(page, `${name}: version label`, shown.version, s, literal);
  replies.s = s;
  for (const round of [1, 2]) {
    const before = replies.count;
    await page.click('#checkUpdateBtn');
    await until(async () => replies.count > before &&
      !(await page.$eval('#updateStatus', (el) => el.classList.contains('loading'))), 'the update answer');
    const link = await page.$eval('#updateStatus', (el) => el.querySelector('a')?.getAttribute('href') ?? null);
    if (round === 1) assert.equal(link, null, `${name}: the text itself is no download address`);
    else {
      assert.ok(link.startsWith('https://x.test/'), `${name}: download link ${link.slice(0, 40)}`);
      await checkStep(page, `${name}: update answer`, shown.update, s, literal);
    }
  }
  if (long) await noSideways(page, `${name}: update card`);
}

// The texts "💾 保存设置" takes from the text inputs and the working copy;
// date inputs and selects hold no free text and are left out.
const savedPart = (v) => ({
  schedule: v.schedule.map((r) => [r.time, r.content, r.emoji, r.day]),
  tasks: v.tasks.map((t) => [t.id, t.name, t.target, t.emoji]),
  alarms: v.alarms.map((a) => [a.time, a.content, a.repeat]),
  milestones: v.shortTermMilestones.map((m) => [m.date, m.name]),
  plans: v.readingPlans.map((p) => [p.id, p.name]),
  profile: [v.profile.name, v.profile.stage, v.profile.gender],
});

// Parsed here, not in the page: a "__proto__" member must stay a member on the way.
const storedValues = async (page) => Object.fromEntries(Object.entries(await page.evaluate((keys) => Object.fromEntries(
  Object.entries(keys).map(([field, key]) => [field, localStorage.getItem(key)])), keys)).map(([f, text]) => [f, JSON.parse(text)]));

describe('hostile texts in every stored value', () => {
  test('through local storage before the page loads: nothing runs, nothing breaks, the text shows as stored', async () => {
    const { page, context, errors } = await suite.open({ time: now, init, wait: false });
    const dialogs = watchDialogs(page);
    const replies = await serveUpdates(page);
    await page.goto(suite.url);
    try {
      for (const entry of hostile) {
        await page.setViewportSize({ width: 1280, height: 800 });
        await page.evaluate(({ entries, version }) => {
          localStorage.clear();
          for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
          sessionStorage.setItem('__shellVersion', version);
        }, { entries: storageWith(entry.text), version: entry.text });
        await page.reload();
        await page.waitForSelector('#clock');
        await visitAll(page, replies, entry, { version: true });
        if (entry.literal !== false) {
          await page.click('#saveSettings');
          assert.deepEqual(savedPart(await storedValues(page)), savedPart(valuesWith(entry.text)), `${entry.name}: saved again`);
        }
        assert.deepEqual(errors, [], entry.name);
        assert.deepEqual(dialogs, [], entry.name);
      }
    } finally {
      await context.close();
    }
  });

  test('through an imported settings file: nothing runs, nothing breaks, the text shows as stored', async () => {
    const { page, context, errors } = await suite.open({ time: now, init, wait: false });
    const dialogs = watchDialogs(page);
    const replies = await serveUpdates(page);
    await page.goto(suite.url);
    try {
      for (const entry of hostile) {
        await page.setViewportSize({ width: 1280, height: 800 });
        await page.click('.nav-btn[data-tab="settings"]');
        const count = dialogs.length;
        const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#importSettings')]);
        await chooser.setFiles({ name: 'backup.json', mimeType: 'application/json', buffer: Buffer.from(exportFileWith(entry.text)) });
        await until(() => dialogs.length > count, 'the import alert');
        assert.deepEqual(dialogs.splice(count), [['alert', '导入成功，设置与记录已更新 ✅']], entry.name);
        assert.deepEqual(await storedValues(page), valuesWith(entry.text), `${entry.name}: stored as imported`);
        await page.click('.nav-btn[data-tab="today"]');
        await visitAll(page, replies, entry);
        assert.deepEqual(errors, [], entry.name);
        assert.deepEqual(dialogs, [], entry.name);
      }
    } finally {
      await context.close();
    }
  });
});
