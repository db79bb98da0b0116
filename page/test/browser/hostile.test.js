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

// The nine stored values with every text of `texts` in every text field, and
// `own` (one of them) in the profile, which holds one record only. For each
// text a list has a record that is hostile through and through and one whose
// times, dates and ids are real, so that the views which pick records by day
// or week show it too.
function valuesWith(texts, own = texts[0]) {
  const each = (make) => texts.flatMap(make);
  return {
    schedule: each((s) => [
      { time: s, content: s, emoji: s, type: s, day: s },
      { time: '08:00-09:00', content: s, emoji: s, type: '学习', day: '每天' },
    ]),
    tasks: each((s, i) => [{ id: s, name: s, target: s, emoji: s }, { id: 't' + i, name: s, target: s, emoji: s }]),
    // The profile's text first, so that its reminder is the next one today.
    alarms: [own, ...texts.filter((s) => s !== own)]
      .flatMap((s) => [{ time: s, content: s, enabled: true, repeat: s }, { time: '23:59', content: s, enabled: true, repeat: 'daily' }]),
    taskCheck: Object.fromEntries([
      ...texts.map((s) => [s, Object.fromEntries([[s, true]])]),
      [today, Object.fromEntries(each((s, i) => [[s, true], ['t' + i, true]]))],
    ]),
    reading: each((s, i) => [
      { bookId: s, date: s, amount: s },
      { bookId: 'b' + i, date: today, amount: 3 },
      { bookId: s + '?', date: today, amount: 1 },
    ]),
    milestoneDone: Object.fromEntries(each((s) => [[s + '||' + s, true], [today + '||' + s, true]])),
    shortTermMilestones: each((s) => [{ date: s, name: s }, { date: today, name: s }]),
    readingPlans: each((s, i) => [
      { id: s, name: s, mode: s, daily: s, total: s, startDate: s, finishDate: s },
      { id: 'b' + i, name: s, mode: 'pages', daily: 5, total: 100, startDate: '2026-08-01' },
    ]),
    profile: { name: own, gender: own, birthday: own, stage: own, startDate: own },
  };
}

const allTexts = hostile.map((h) => h.text);
const literalTexts = hostile.filter((h) => h.literal !== false).map((h) => h.text);
const nameOf = (s) => hostile.find((h) => h.text === s)?.name ?? s;

const storageWith = (values, theme) => ({
  ...Object.fromEntries(Object.entries(values).map(([field, v]) => [keys[field], JSON.stringify(v)])),
  [themeKey]: JSON.stringify(theme),
});

// JSON writes unpaired surrogates and NUL as escapes, so the file itself is plain UTF-8.
const exportFileWith = (values) => JSON.stringify({ _type: 'kestova_settings_export', _v: 1, ...values }, null, 2);

// Where each tab shows the stored text: [selector, what to read, how it must
// hold s]. "has" asks that the text of some match contain s, "is" that some
// match be exactly s.
// The places that show one record only are checked for the text the profile
// holds: the profile's own, and today's next reminder.
const profileShown = [
  ['#subTitle', 'text', 'has'], ['#subTitle', 'title', 'has'],
  ['[data-pf="name"]', 'value', 'is'], ['[data-pf="stage"]', 'value', 'is'],
];
const nextReminder = [['#todayAlarms .next-hl', 'text', 'is']];
const printTitle = [['#printModuleArea .pm-title', 'text', 'has']];
const shown = {
  today: [
    ['#todaySchedule .time', 'text', 'is'],
    ['#todaySchedule .txt', 'text', 'has'],
    ['#todaySchedule .type', 'text', 'is'],
    ['#todaySchedule .add-alarm-btn', 'aria-label', 'has'],
    ['#todayTasks .name', 'text', 'is'],
    ['#todayTasks .target', 'text', 'has'],
    ['#todayTasks .emoji', 'text', 'is'],
    ['#todayAlarms .a-content', 'text', 'is'],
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
  print: [['#printModuleArea td', 'text', 'is'], ['#printModuleArea td', 'text', 'has']],
  update: [['#updateStatus strong', 'text', 'has'], ['#updateStatus .up-changelog', 'text', 'is']],
  version: [['#updateVersion', 'text', 'has']],
};

// The selectors of `checks` that do not show one of `texts` as stored, each
// as "<index of the text>: <selector> <what> <how>".
const notShown = (page, checks, texts) => page.evaluate(({ checks, texts }) => texts.flatMap((s, i) => checks.filter(([sel, what, how]) => {
  const read = (el) => (what === 'text' ? el.textContent : what === 'value' ? el.value : el.getAttribute(what));
  const found = [...document.querySelectorAll(sel)].map(read);
  return !found.some((t) => t !== null && (how === 'is' ? t === s : t.includes(s)));
}).map(([sel, what, how]) => `${i}: ${sel} ${what} ${how}`)), { checks, texts });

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
// holds every text (see `init`), so the check is offered.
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
// that the update check is offered; a test may set it to the texts under
// test (kept in session storage, which no page code reads).
const init = () => {
  window.print = () => {};
  window.__APP_VERSION__ = sessionStorage.getItem('__shellVersion') ?? '2.0.0';
};

async function checkStep(page, what, checks, texts) {
  assert.deepEqual(await traces(page), { ran: undefined, elements: [] }, what);
  if (texts.length > 0) assert.deepEqual(await notShown(page, checks, texts), [], `${what} (${texts.map(nameOf).join(', ')})`);
}

// The element among `selector` whose attribute `name` is exactly `value`.
async function byAttribute(page, selector, name, value) {
  const handle = await page.evaluateHandle(({ selector, name, value }) =>
    [...document.querySelectorAll(selector)].find((el) => el.getAttribute(name) === value) ?? null, { selector, name, value });
  const el = handle.asElement();
  assert.ok(el, `${selector} with ${name} of ${nameOf(value.split('||')[0]).slice(0, 40)}`);
  return el;
}

/**
 * One visit with every text at once: every tab, the controls named by a
 * text, both exports, the guide, the pickers of each hostile row and
 * printing, checking each on the way. `own` is the text the profile holds.
 */
async function visitAll(page, own) {
  const ownText = literalTexts.includes(own) ? [own] : [];
  await checkStep(page, 'header', profileShown.slice(0, 2), ownText);
  for (const tab of tabs) {
    await page.click(`.nav-btn[data-tab="${tab}"]`);
    await page.mouse.move(180, 300);
    await page.mouse.move(700, 500);
    await checkStep(page, `${tab} tab`, shown[tab], literalTexts);
    if (tab === 'today') await checkStep(page, 'next reminder', nextReminder, ownText);
    await noSideways(page, `${tab} tab`);
  }

  // Controls named by a stored text find their record again: each hostile
  // task's box, each hostile milestone's toggle, each hostile plan's undo.
  await page.click('.nav-btn[data-tab="check"]');
  for (const s of literalTexts) {
    await (await byAttribute(page, '#taskList input[data-task]', 'data-task', s)).click();
    await (await byAttribute(page, '#milestoneCheckList [data-milestone]', 'data-milestone', s + '||' + s)).click();
  }
  await page.click('.nav-btn[data-tab="read"]');
  for (const s of literalTexts) await (await byAttribute(page, '#readingDone [data-unmark]', 'data-unmark', s)).click();
  await page.selectOption('#readBook', 'b0');
  await page.fill('#readAmount', '2');
  await page.click('#readForm button[type="submit"]');
  const after = await storedValues(page);
  const planOf = (s) => after.readingPlans.find((p) => p.id === s);
  assert.deepEqual(literalTexts.map((s) => [after.taskCheck[today][s], after.milestoneDone[s + '||' + s], planOf(s).finishDate]),
    literalTexts.map(() => [false, false, '']), 'actions');
  assert.deepEqual(after.reading.at(-1), { bookId: 'b0', date: today, amount: 2 }, 'the new log entry');
  await checkStep(page, 'after the actions', [], []);

  // Both exports carry the texts out unchanged (as far as UTF-8 can hold them).
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#exportReadLog')]);
  const csv = await readFile(await download.path(), 'utf8');
  assert.deepEqual(literalTexts.filter((s) => !csv.includes(utf8(s).replace(/"/g, '""'))).map(nameOf), [], 'reading-log file');
  await page.click('.nav-btn[data-tab="settings"]');
  const [exported] = await Promise.all([page.waitForEvent('download'), page.click('#exportSettings')]);
  const file = JSON.parse(await readFile(await exported.path(), 'utf8'));
  assert.deepEqual(Object.fromEntries(Object.keys(keys).map((f) => [f, file[f]])), after, 'settings file');
  assert.match(exported.suggestedFilename(), /^Kestova设置_.*\.json$/su, 'settings file name');

  await guideAndProfile(page, ownText);

  // The pickers of each hostile routine row and reminder, one after another.
  for (let i = 0; i < allTexts.length; i += 1) {
    const row = `#setSchedule .set-row[data-idx="${2 * i}"]`;
    await page.hover(`${row} .icon-pick`);
    await page.hover(`${row} .day-pick-btn`);
    await page.click(`${row} .s-time`);
    const reminder = await byAttribute(page, '#setAlarms .set-row', 'data-idx', String(2 * i));
    await (await reminder.$('.alarm-time')).click();
    await (await reminder.$('.alarm-repeat-btn')).hover();
    await page.keyboard.press('Escape');
    // A structural edit rebuilds the tab from what the inputs hold.
    await page.click(`${row} .cat-pick-btn[data-cat="运动"]`);
  }
  await checkStep(page, 'settings after the rebuilds', shown.settings, literalTexts);

  await page.click('#printModuleBtn');
  await checkStep(page, 'print area', shown.print, literalTexts);
  await checkStep(page, 'print titles', printTitle, ownText);
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
}

// The places that show one text only, for the text `entry` the profile holds now.
async function ownRound(page, replies, entry, { version = false } = {}) {
  const own = entry.literal === false ? [] : [entry.text];
  await checkStep(page, `${entry.name}: header`, profileShown.slice(0, 2), own);
  await page.click('.nav-btn[data-tab="today"]');
  await checkStep(page, `${entry.name}: next reminder`, nextReminder, own);
  await page.click('.nav-btn[data-tab="settings"]');
  if (version) await checkStep(page, `${entry.name}: version label`, shown.version, own);
  await page.click('#printModuleBtn');
  await checkStep(page, `${entry.name}: print titles`, printTitle, own);
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  await updateRounds(page, replies, entry);
  await guideAndProfile(page, own, { close: false });
}

// The profile card and the guide show the profile's text; the guide and the
// tour are gone through and leave nothing behind. With `close` false the
// guide stays open for a reload to take away.
async function guideAndProfile(page, ownText, { close = true } = {}) {
  await page.click('.nav-btn[data-tab="settings"]');
  await checkStep(page, 'profile', profileShown, ownText);
  await page.click('#reGuideBtn');
  if (ownText.length > 0) {
    assert.deepEqual(await page.evaluate(() => ['guideName', 'guideStage'].map((id) => document.getElementById(id).value)),
      [ownText[0], ownText[0]], `${nameOf(ownText[0])}: guide fields`);
  }
  await checkStep(page, 'guide', [], []);
  if (!close) return;
  await page.click('[data-guide-skip]');
  await page.click('#tourSkip');
  if (await page.isVisible('#installPromptOverlay')) await page.click('#installLaterBtn');
  await checkStep(page, 'guide and tour', [], []);
}

// The update check with the text `s` in every member of the answer.
async function updateRounds(page, replies, { name, text: s, literal = true, long = false }) {
  const checked = literal ? [s] : [];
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
      await checkStep(page, `${name}: update answer`, shown.update, checked);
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
  // The lists hold every text at once for the one full visit. The profile,
  // the theme, the shell version and today's next reminder show one text
  // each, so each text then takes its turn there, on a reload (or an import)
  // of its own records.
  test('through local storage before the page loads: nothing runs, nothing breaks, the text shows as stored', async () => {
    const { page, context, errors } = await suite.open({ time: now, init, wait: false });
    const dialogs = watchDialogs(page);
    const replies = await serveUpdates(page);
    await page.goto(suite.url);
    const load = async (texts, own, version) => {
      await page.setViewportSize({ width: 1280, height: 800 });
      await page.evaluate(({ entries, version }) => {
        localStorage.clear();
        for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
        sessionStorage.setItem('__shellVersion', version);
      }, { entries: storageWith(valuesWith(texts, own), own), version });
      await page.reload();
      await page.waitForSelector('#clock');
    };
    try {
      await load(allTexts, allTexts[0], allTexts.join('\n'));
      await visitAll(page, allTexts[0]);
      await page.click('.nav-btn[data-tab="settings"]');
      await checkStep(page, 'version label', shown.version, literalTexts);
      await page.click('#saveSettings');
      // Inputs cannot carry NUL, so the records of that text are left out here.
      const want = savedPart(valuesWith(allTexts));
      const carried = (part) => Object.fromEntries(Object.entries(part).map(([k, rows]) =>
        [k, k === 'profile' ? rows : rows.filter((_, i) => !JSON.stringify(want[k][i]).includes('\\u0000'))]));
      assert.deepEqual(carried(savedPart(await storedValues(page))), carried(want), 'saved again');
      assert.deepEqual(errors, []);
      assert.deepEqual(dialogs, []);

      for (const entry of hostile) {
        await load([entry.text], entry.text, entry.text);
        await ownRound(page, replies, entry, { version: true });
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
    const importValues = async (values, what) => {
      await page.setViewportSize({ width: 1280, height: 800 });
      await page.click('.nav-btn[data-tab="settings"]');
      const count = dialogs.length;
      const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#importSettings')]);
      await chooser.setFiles({ name: 'backup.json', mimeType: 'application/json', buffer: Buffer.from(exportFileWith(values)) });
      await until(() => dialogs.length > count, 'the import alert');
      assert.deepEqual(dialogs.splice(count), [['alert', '导入成功，设置与记录已更新 ✅']], what);
      assert.deepEqual(await storedValues(page), values, `${what}: stored as imported`);
    };
    try {
      await importValues(valuesWith(allTexts), 'every text');
      await page.click('.nav-btn[data-tab="today"]');
      await visitAll(page, allTexts[0]);
      assert.deepEqual(errors, []);
      assert.deepEqual(dialogs, []);

      for (const entry of hostile) {
        // The last round left the guide open.
        await page.reload();
        await page.waitForSelector('#clock');
        await importValues(valuesWith([entry.text]), entry.name);
        await ownRound(page, replies, entry);
        assert.deepEqual(errors, [], entry.name);
        assert.deepEqual(dialogs, [], entry.name);
      }
    } finally {
      await context.close();
    }
  });
});
