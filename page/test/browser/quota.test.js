// Local storage that refuses every write, as a full or locked-down store does.
// A view's own change still takes effect for this visit and the next one
// builds on it; a refused settings save leaves the saved records as they
// were and keeps what was typed on the settings tab; every save says that it
// failed and none claims success; nothing throws; and a reload finds the
// records stored before, untouched.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { startSuite, watchDialogs, until } from './harness.js';
import { storeKeys, themeKey } from '../../src/store.js';

let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite?.close(); });

const warning = '⚠️ 数据未能保存到本机存储，请尽快导出备份';
const notStored = '数据未能保存到本机存储，原有数据保持不变';

const keys = { ...storeKeys, theme: themeKey };

// A Monday; the milestone falls due today, the once-only reminder in five minutes.
const records = {
  schedule: [
    { time: '09:30-10:00', content: '练琴', emoji: '🎹', type: '学习' },
    { time: '21:00', content: '睡觉', emoji: '🛌', type: '休息' },
  ],
  tasks: [{ id: 'hw', name: '作业', target: '1页', emoji: '📝' }, { id: 'run', name: '跳绳', target: '200下', emoji: '🏃' }],
  alarms: [{ time: '09:20', content: '喝水', enabled: true, repeat: 'once' }],
  taskCheck: { '2026-08-09': { hw: true } },
  reading: [{ bookId: 'b1', date: '2026-08-09', amount: 10 }],
  milestoneDone: {},
  shortTermMilestones: [{ date: '2026-08-10', name: '背完古诗' }],
  readingPlans: [
    { id: 'b1', name: '小王子', mode: 'pages', daily: 10, total: 100, startDate: '2026-08-01' },
    { id: 'b2', name: '童话', mode: 'chapters', daily: 1, total: 3, startDate: '2026-08-01' },
  ],
  profile: { name: '禾禾', gender: '女', birthday: '2018-05-01', stage: '二年级', startDate: '2026-08-01' },
  theme: 'warm',
};
const stored = Object.fromEntries(Object.entries(records).map(([f, v]) => [keys[f], JSON.stringify(v)]));

// Installed after the harness has seeded the storage: from then on every
// write, removal and clearing throws, and each attempt is counted, until a
// test sets window.__refusing to false (the user made room).
function refuseWrites() {
  window.__refused = 0;
  window.__refusing = true;
  for (const name of ['setItem', 'removeItem', 'clear']) {
    const real = Storage.prototype[name];
    Storage.prototype[name] = function refuse(...args) {
      if (!window.__refusing) return real.apply(this, args);
      window.__refused += 1;
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    };
  }
}

// Everything the page could use to report an outcome: each message box at the
// bottom of the window (with its role) and each label the two save buttons take.
function watchReports() {
  window.__toasts = [];
  window.__labels = [];
  new MutationObserver((changes) => {
    for (const change of changes) {
      for (const node of change.addedNodes) {
        if (node.nodeType === 1 && node.parentNode === document.body && node.style.position === 'fixed' && node.style.zIndex === '9999') {
          window.__toasts.push([node.textContent, node.getAttribute('role')]);
        }
      }
      const el = change.target.nodeType === 1 ? change.target : change.target.parentElement;
      const button = el && el.closest('#saveProfile, #saveSettings');
      if (button) window.__labels.push(button.textContent);
    }
  }).observe(document, { childList: true, subtree: true, characterData: true });
}

const init = `(${refuseWrites})();(${watchReports})();`;

async function openRefusing({ storage, guide = false } = {}) {
  const time = '2026-08-10T09:15:00+08:00';
  const opened = await suite.open({ storage, time, init, guide, wait: false });
  await opened.page.clock.pauseAt(new Date(Date.parse(time) + 1000));
  opened.dialogs = watchDialogs(opened.page);
  opened.logs = [];
  opened.page.on('console', (m) => opened.logs.push(m.text()));
  await opened.page.goto(suite.url);
  await opened.page.waitForSelector('#clock');
  return opened;
}

const localEntries = (page) => page.evaluate(() => Object.fromEntries(Object.entries(localStorage)));
const reports = (page) => page.evaluate(() => ({ refused: window.__refused, toasts: window.__toasts.length }));
const toastsSince = (page, from) => page.evaluate((n) => window.__toasts.slice(n), from);

// ---- what the views show ------------------------------------------------------------

const checkView = (page) => page.evaluate(() => ({
  ticked: [...document.querySelectorAll('#taskList input[data-task]')].filter((b) => b.checked).map((b) => b.dataset.task),
  done: [...document.querySelectorAll('#taskList .task.done input')].map((b) => b.dataset.task),
  count: document.getElementById('todayCount').textContent,
  milestone: document.querySelector('#milestoneCheckList [data-milestone]')?.getAttribute('aria-pressed'),
}));
const todayMilestone = (page) => page.$eval('#milestoneList [data-milestone]', (b) => b.getAttribute('aria-pressed'));
const rowReminder = (page) => page.evaluate(() => ({
  added: document.querySelector('#todaySchedule .add-alarm-btn[data-idx="0"]').classList.contains('added'),
  reminders: [...document.querySelectorAll('#todayAlarms .alarm-item')].map((a) => a.querySelector('.a-time').textContent + ' ' + a.querySelector('.a-content').textContent),
}));
const themeView = (page) => page.evaluate(() => ({
  pressed: [...document.querySelectorAll('.theme-btn[aria-pressed="true"]')].map((b) => b.dataset.theme),
  bg: document.documentElement.style.getPropertyValue('--bg'),
}));
const readView = (page) => page.evaluate(() => ({
  now: [...document.querySelectorAll('#readingNow .rn-item')].map((i) => i.querySelector('.rn-name').textContent + ' ' + i.querySelector('.rn-meta').textContent),
  done: [...document.querySelectorAll('#readingDone .done-name')].map((d) => d.firstChild.textContent.trim()),
  log: [...document.querySelectorAll('#readLogList .read-log-item')].map((i) => i.textContent.replace('✕', '')),
  books: [...document.querySelectorAll('#readBook option')].map((o) => o.text),
}));
const todayRows = (page) => page.$$eval('#todaySchedule .slot .txt', (ts) => ts.map((t) => t.textContent));
const checkTasks = (page) => page.$$eval('#taskList .task .name', (ns) => ns.map((n) => n.textContent));
const checkMilestones = (page) => page.$$eval('#milestoneCheckList .m-name', (ns) => ns.map((n) => n.textContent));
const typedIn = (page, selector) => page.$$eval(selector, (els) => els.map((e) => (e.type === 'checkbox' ? e.checked : e.value)));

// After a refused settings save: what the settings tab still holds, and what
// the tab `tab` shows of the saved records.
const keptAndSaved = (selector, tab, look) => async (p) => {
  const typed = await typedIn(p, selector);
  await p.click(`.nav-btn[data-tab="${tab}"]`);
  return { typed, saved: await look(p) };
};

async function logReading(page, book, amount) {
  await page.selectOption('#readBook', book);
  await page.fill('#readAmount', String(amount));
  await page.click('#readForm button[type="submit"], #readForm button:not([type])');
}

// ---- the actions, in the order a user might take them on one visit ----------------------
// [what, tab to open first, action, reading of the view, what it shows afterwards]
const actions = [
  ['ticking a task', 'check', (p) => p.click('#taskList input[data-task="hw"]'), checkView,
    { ticked: ['hw'], done: ['hw'], count: '1', milestone: 'false' }],
  ['ticking a second one', 'check', (p) => p.click('#taskList input[data-task="run"]'), checkView,
    { ticked: ['hw', 'run'], done: ['hw', 'run'], count: '2', milestone: 'false' }],
  ['unticking the first', 'check', (p) => p.click('#taskList input[data-task="hw"]'), checkView,
    { ticked: ['run'], done: ['run'], count: '1', milestone: 'false' }],
  ['marking a milestone achieved', 'check', (p) => p.click('#milestoneCheckList [data-milestone]'), checkView,
    { ticked: ['run'], done: ['run'], count: '1', milestone: 'true' }],
  ['resetting today', 'check', (p) => p.click('#resetTodayBtn'), checkView,
    { ticked: [], done: [], count: '0', milestone: 'true' }],
  ['taking the milestone back on the today tab', 'today', (p) => p.click('#milestoneList [data-milestone]'), todayMilestone, 'false'],
  ['adding a reminder from a routine row', 'today', (p) => p.click('#todaySchedule .add-alarm-btn[data-idx="0"]'), rowReminder,
    { added: true, reminders: ['09:20 喝水', '09:30 练琴'] }],
  ['removing it again', 'today', (p) => p.click('#todaySchedule .add-alarm-btn[data-idx="0"]'), rowReminder,
    { added: false, reminders: ['09:20 喝水'] }],
  ['a once-only reminder firing, which switches it off', 'today', (p) => p.clock.runFor(5 * 60 * 1000), rowReminder,
    { added: false, reminders: [] }],
  ['choosing a theme', null, (p) => p.click('.theme-btn[data-theme="cool"]'), themeView, { pressed: ['cool'], bg: '#f0f9ff' }],
  ['logging reading', 'read', (p) => logReading(p, 'b1', 5), readView, {
    now: ['📖 小王子 15 / 100 页（15%）', '📖 童话 0 / 3 章回（0%）'], done: [],
    log: ['08-10小王子+5页', '08-09小王子+10页'], books: ['选择书名', '小王子', '童话'],
  }],
  ['deleting that entry', 'read', (p) => p.click('#readLogList [data-logidx="0"]'), readView, {
    now: ['📖 小王子 10 / 100 页（10%）', '📖 童话 0 / 3 章回（0%）'], done: [],
    log: ['08-09小王子+10页'], books: ['选择书名', '小王子', '童话'],
  }],
  ['marking a book finished', 'read', (p) => p.click('[data-markdone="b1"]'), readView, {
    now: ['📖 童话 0 / 3 章回（0%）'], done: ['🎉 小王子'], log: ['08-09小王子+10页'], books: ['选择书名', '童话'],
  }],
  ['putting it back', 'read', (p) => p.click('[data-unmark="b1"]'), readView, {
    now: ['📖 小王子 10 / 100 页（10%）', '📖 童话 0 / 3 章回（0%）'], done: [],
    log: ['08-09小王子+10页'], books: ['选择书名', '小王子', '童话'],
  }],
  ['reading a book to its end, which finishes it', 'read', (p) => logReading(p, 'b2', 3), readView, {
    now: ['📖 小王子 10 / 100 页（10%）'], done: ['🎉 童话'],
    log: ['08-10童话+3章回', '08-09小王子+10页'], books: ['选择书名', '小王子'],
  }],
  ['clearing the log', 'read', (p) => p.click('#clearReadLog'), readView, {
    now: ['📖 小王子 0 / 100 页（0%）'], done: ['🎉 童话'], log: [], books: ['选择书名', '小王子'],
  }],
  ['saving the profile', 'settings', async (p) => { await p.fill('[data-pf="name"]', '小禾'); await p.click('#saveProfile'); },
    (p) => p.textContent('#subTitle').then((t) => t.includes('小禾')), true],
  ['saving a new routine row', 'settings', async (p) => {
    await p.click('#addScheduleRow');
    await p.fill('#setSchedule .set-row:last-child [data-sfield="time"]', '10:00-10:30');
    await p.fill('#setSchedule .set-row:last-child [data-sfield="content"]', '跳舞');
    await p.click('#saveSettings');
  }, keptAndSaved('#setSchedule [data-sfield="content"]', 'today', todayRows),
  { typed: ['练琴', '睡觉', '跳舞'], saved: ['🎹 练琴', '🛌 睡觉'] }],
  ['saving a new task', 'settings', async (p) => {
    await p.click('#addTaskRow');
    await p.fill('#setTasks .set-row:last-child [data-tfield="name"]', '背单词');
    await p.click('#saveSettings');
  }, keptAndSaved('#setTasks [data-tfield="name"]', 'check', checkTasks),
  { typed: ['作业', '跳绳', '背单词'], saved: ['作业', '跳绳'] }],
  ['saving a reminder switched back on', 'settings', async (p) => {
    await p.check('#setAlarms [data-afield="enabled"]');
    await p.click('#saveSettings');
  }, keptAndSaved('#setAlarms [data-afield="enabled"]', 'today', async (p) => (await rowReminder(p)).reminders),
  { typed: [true], saved: [] }],
  ['saving a new milestone', 'settings', async (p) => {
    await p.click('#addMilestoneRow');
    await p.fill('#setMilestones .set-row:last-child [data-mfield="name"]', '学会游泳');
    await p.click('#saveSettings');
  }, keptAndSaved('#setMilestones [data-mfield="name"]', 'check', checkMilestones),
  { typed: ['背完古诗', '学会游泳'], saved: ['背完古诗'] }],
  ['saving a new reading plan', 'settings', async (p) => {
    await p.click('#addReadingPlanRow');
    await p.fill('#setReadingPlans .rp-row:last-child [data-rfield="name"]', '新书');
    await p.fill('#setReadingPlans .rp-row:last-child [data-rfield="total"]', '50');
    await p.click('#saveSettings');
  }, keptAndSaved('#setReadingPlans [data-rfield="name"]', 'read', async (p) => (await readView(p)).books),
  { typed: ['小王子', '童话', '新书'], saved: ['选择书名', '小王子'] }],
];

describe('storage that refuses every write', () => {
  test('every action works for the visit, every save reports its failure, a reload finds the old records', async () => {
    const { page, context, errors, dialogs, logs } = await openRefusing({ storage: stored });
    assert.deepEqual(await localEntries(page), stored);

    for (const [what, tab, act, look, shows] of actions) {
      if (tab) await page.click(`.nav-btn[data-tab="${tab}"]`);
      const before = await reports(page);
      await act(page);
      assert.deepEqual(await look(page), shows, what);
      const after = await reports(page);
      assert.ok(after.refused > before.refused, `${what}: the action tried to save`);
      const told = await toastsSince(page, before.toasts);
      assert.ok(told.length > 0, `${what}: the user is told`);
      assert.deepEqual(told.filter(([text, role]) => text !== warning || role !== 'alert'), [], `${what}: only the warning`);
    }

    // Each settings save redraws the theme buttons; they still mark the theme this visit shows.
    assert.deepEqual(await themeView(page), { pressed: ['cool'], bg: '#f0f9ff' });

    // Import and restore store all their values or none, so a refused write
    // leaves this visit's records as they are and says so.
    await page.click('.nav-btn[data-tab="settings"]');
    const file = JSON.stringify({ _type: 'kestova_settings_export', _v: 1, tasks: [], profile: { name: '别人' } });
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#importSettings')]);
    await chooser.setFiles({ name: 'backup.json', mimeType: 'application/json', buffer: Buffer.from(file) });
    await page.waitForFunction(() => document.getElementById('importFile').value === '');
    await page.click('#restoreDefaults');
    await until(() => dialogs.length >= 4, 'the four dialogs');
    assert.deepEqual(dialogs, [
      ['confirm', '确定清空全部阅读进度记录？\n（阅读计划不变，仅清空每日记录）'],
      ['alert', '导入失败：' + notStored],
      ['confirm', '恢复默认设置会把作息表、每日任务、闹钟、里程碑、档案重置为出厂值。\n打卡记录与连续打卡天数将清空，阅读记录保留。确定继续吗？'],
      ['alert', '恢复默认失败：' + notStored],
    ]);
    assert.match(await page.textContent('#subTitle'), /小禾/);
    await page.click('.nav-btn[data-tab="check"]');
    assert.deepEqual(await checkTasks(page), ['作业', '跳绳']);
    await page.click('.nav-btn[data-tab="today"]');
    assert.deepEqual(await todayRows(page), ['🎹 练琴', '🛌 睡觉']);

    assert.deepEqual(await page.evaluate(() => window.__labels.filter((l) => l.includes('已保存'))), [], 'no save button says 已保存');
    assert.deepEqual(logs.filter((l) => l.includes('成功')), []);
    assert.deepEqual(errors, []);
    assert.deepEqual(await localEntries(page), stored);

    // A new visit starts from the records stored before this one.
    await page.reload();
    await page.waitForSelector('#clock');
    assert.deepEqual(await localEntries(page), stored);
    assert.deepEqual(await themeView(page), { pressed: ['warm'], bg: '#fff7ed' });
    assert.match(await page.textContent('#subTitle'), /禾禾/);
    assert.deepEqual(await todayRows(page), ['🎹 练琴', '🛌 睡觉']);
    await page.click('.nav-btn[data-tab="check"]');
    assert.deepEqual(await checkView(page), { ticked: [], done: [], count: '0', milestone: 'false' });
    assert.deepEqual(await checkTasks(page), ['作业', '跳绳']);
    await page.click('.nav-btn[data-tab="read"]');
    assert.deepEqual((await readView(page)).log, ['08-09小王子+10页']);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('the first-run guide on storage that refuses every write', () => {
  // [what, the steps through the guide, the name the header shows afterwards]
  const ways = [
    ['skipping it', async (p) => p.click('[data-guide-skip]'), ''],
    ['finishing it with a name and blank data', async (p) => {
      await p.click('[data-guide-next]:visible');
      await p.fill('#guideName', '小米');
      await p.click('[data-guide-next]:visible');
      await p.click('.demo-card[data-demo="blank"]');
      await p.click('[data-guide-finish-demo]');
    }, '小米'],
  ];
  const finishBlank = ways[1][1];
  for (const [what, through, header] of ways) {
    test(`${what}: the session goes on, the failure is told, the next start opens the guide again`, async () => {
      const { page, context, errors, dialogs } = await openRefusing({ guide: true });
      assert.equal(await page.isVisible('#guideOverlay'), true);
      await through(page);
      const told = await page.evaluate(() => window.__toasts);
      assert.deepEqual(told, [[warning, 'alert']]);
      assert.ok(await page.evaluate(() => window.__refused) > 0);
      assert.match(await page.textContent('#subTitle'), new RegExp(header || '^$'));
      if (await page.isVisible('.guide-step[data-step="4"]')) {
        // The closing step must not read as a finished set-up when nothing was kept.
        assert.equal(await page.textContent('#guideDoneSub'), warning);
        await page.click('[data-guide-finish]');
      }
      await page.click('#tourSkip');
      await page.click('#installLaterBtn');
      await page.click('.nav-btn[data-tab="check"]');
      assert.equal(await page.locator('#taskList .task').count(), header ? 0 : 6, 'blank lists or the sample tasks');
      assert.deepEqual(dialogs, []);
      assert.deepEqual(errors, []);
      assert.deepEqual(await localEntries(page), {});

      await page.reload();
      await page.waitForSelector('#clock');
      assert.equal(await page.isVisible('#guideOverlay'), true);
      assert.equal(await page.textContent('#guideDoneSub'), '准备好啦，开启功能引导。');
      await context.close();
    });
  }

  test('once writes succeed again, the guide closes with its usual line and keeps what it set up', async () => {
    const { page, context, errors } = await openRefusing({ guide: true });
    await finishBlank(page);
    assert.equal(await page.textContent('#guideDoneSub'), warning);
    await page.click('[data-guide-finish]');
    await page.click('#tourSkip');
    await page.click('#installLaterBtn');

    await page.evaluate(() => { window.__refusing = false; });
    await page.click('.nav-btn[data-tab="settings"]');
    await page.click('#reGuideBtn');
    await page.click('[data-guide-next]:visible');
    await page.fill('#guideName', '小麦');
    await page.click('[data-guide-next]:visible');
    await page.click('[data-guide-finish-demo]');
    assert.equal(await page.textContent('#guideDoneSub'), '准备好啦，开启功能引导。');
    assert.deepEqual(await page.evaluate(() => window.__toasts), [[warning, 'alert']], 'no second warning');
    assert.equal(JSON.parse(await page.evaluate((key) => localStorage.getItem(key), storeKeys.profile)).name, '小麦');
    assert.deepEqual(errors, []);
    await context.close();
  });
});

// ---- storage filled to its last character --------------------------------------------
// A full storage takes a write that makes a text shorter and refuses one that
// makes it longer. A refused save of several values must still leave every
// key as it was, also where an earlier text only fits once the texts this
// save wrote are gone again.

// Fills the storage with filler keys until not one more character fits.
function fillStorage() {
  let size = 1 << 22;
  let n = 0;
  while (size >= 1) {
    try {
      localStorage.setItem('filler' + n, 'x'.repeat(size));
      n += 1;
    } catch {
      size = Math.floor(size / 2);
    }
  }
  const last = 'filler' + (n - 1);
  for (;;) {
    try {
      localStorage.setItem(last, localStorage.getItem(last) + 'x');
    } catch {
      return n;
    }
  }
}

describe('storage filled to its last character', () => {
  const routine = Array.from({ length: 10 }, (_, i) => ({
    time: `${String(8 + i).padStart(2, '0')}:00-${String(8 + i).padStart(2, '0')}:30`,
    content: `第${i + 1}件事：认真完成今天的安排`, emoji: '📌', type: '学习',
  }));
  const routineTexts = routine.map((r) => '📌 ' + r.content);
  const full = { ...records, schedule: routine };
  const fullStored = Object.fromEntries(Object.entries(full).map(([f, v]) => [keys[f], JSON.stringify(v)]));

  async function openFull({ storage = fullStored, guide = false } = {}) {
    const opened = await suite.open({ storage, time: '2026-08-10T09:15:00+08:00', init: `(${watchReports})();`, guide });
    opened.dialogs = watchDialogs(opened.page);
    await opened.page.waitForSelector('#clock');
    return opened;
  }

  // Fills the storage, then checks that `act` warns in `warned` and leaves
  // every key as it was, in this visit and the next.
  // The stored entries, each filler by its length, so that a failure names the keys that changed.
  const entries = async (page) => Object.fromEntries(Object.entries(await localEntries(page))
    .map(([key, text]) => [key, key.startsWith('filler') ? text.length : text]));

  async function refusedWhenFull({ page, context, errors }, act, warned) {
    assert.ok(await page.evaluate(fillStorage) > 0);
    const before = await entries(page);
    await act(page);
    await warned(page);
    assert.deepEqual(await entries(page), before, 'every key as it was');
    await page.reload();
    await page.waitForSelector('#clock');
    assert.deepEqual(await entries(page), before, 'every key as it was after a reload');
    assert.deepEqual(errors, []);
    return context;
  }

  const toldUnsaved = async (page) => {
    await page.waitForFunction(() => window.__toasts.length > 0);
    assert.deepEqual(await page.evaluate(() => window.__toasts), [[warning, 'alert']]);
  };

  test('"💾 保存设置": nine routine rows deleted, a task added, a reminder lengthened', async () => {
    const opened = await openFull();
    const { page } = opened;
    await page.click('.nav-btn[data-tab="settings"]');
    for (let i = 0; i < 9; i += 1) await page.click('#setSchedule [data-del="sched"][data-idx="1"]');
    await page.click('#addTaskRow');
    await page.fill('#setTasks .set-row:last-child [data-tfield="name"]', '背单词');
    await page.fill('#setAlarms [data-afield="content"][data-idx="0"]', '喝水，'.repeat(1000));
    const context = await refusedWhenFull(opened, (p) => p.click('#saveSettings'), async (p) => {
      await toldUnsaved(p);
      assert.equal(await p.textContent('#saveSettings'), '💾 保存设置');
    });
    assert.deepEqual(await todayRows(page), routineTexts, 'the ten rows are still there');
    await context.close();
  });

  test('an import of a file with one routine row and longer lists', async () => {
    const opened = await openFull();
    const { page, dialogs } = opened;
    await page.click('.nav-btn[data-tab="settings"]');
    const file = JSON.stringify({
      _type: 'kestova_settings_export', _v: 1,
      schedule: [routine[0]],
      tasks: [...records.tasks, { id: 't1', name: '背单词', target: '20个', emoji: '🔤' }],
      alarms: Array.from({ length: 200 }, (_, i) => ({ time: '10:00', content: `提醒${i}`, enabled: true, repeat: 'daily' })),
    });
    const context = await refusedWhenFull(opened, async (p) => {
      const [chooser] = await Promise.all([p.waitForEvent('filechooser'), p.click('#importSettings')]);
      await chooser.setFiles({ name: 'backup.json', mimeType: 'application/json', buffer: Buffer.from(file) });
      await until(() => dialogs.length > 0, 'the import alert');
    }, async () => assert.deepEqual(dialogs, [['alert', '导入失败：' + notStored]]));
    assert.deepEqual(await todayRows(page), routineTexts, 'the ten rows are still there');
    await context.close();
  });

  test('the guide\'s blank start over a routine of the user\'s own', async () => {
    const mine = [{ time: '06:00-07:00', content: '我的晨跑', emoji: '🏃', type: '运动' }];
    const storage = Object.fromEntries(Object.entries({ schedule: mine, profile: { gender: '女' } })
      .map(([f, v]) => [keys[f], JSON.stringify(v)]));
    const opened = await openFull({ storage, guide: true });
    const { page, dialogs } = opened;
    const context = await refusedWhenFull(opened, async (p) => {
      await p.click('text=开始设置');
      await p.fill('#guideName', '小米'.repeat(500));
      await p.click('[data-guide-next]:visible');
      await p.click('.demo-card[data-demo="blank"]');
      await p.click('text=开始使用');
    }, async (p) => {
      await toldUnsaved(p);
      assert.equal(await p.textContent('#guideDoneSub'), warning);
      assert.equal(dialogs.length, 1, 'it asked before replacing the saved routine');
    });
    assert.equal(await page.isVisible('#guideOverlay'), true, 'the next start opens the guide again');
    assert.deepEqual(await todayRows(page), ['🏃 我的晨跑']);
    await context.close();
  });
});
