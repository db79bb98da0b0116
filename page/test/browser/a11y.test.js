// The page used without seeing it: axe-core finds nothing beyond the
// palette's fixed contrast on any tab, picker, dialog or overlay; every
// control has a Chinese name that says what it does to what, toggles say
// their state, and a keyboard action that rebuilds a list leaves the focus on
// the same control.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { startSuite, axeFindings } from './harness.js';
import { storeKeys } from '../../src/store.js';

let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite?.close(); });

// Sunday: the sample's first milestone is due and achieved, two passed
// reminders, ticks on two days, so every kind of row and cell is drawn.
const sunday = '2026-08-16T09:15:00+08:00';
const storage = {
  [storeKeys.profile]: JSON.stringify({ name: '禾禾', stage: '二年级' }),
  [storeKeys.taskCheck]: JSON.stringify({ '2026-08-12': { hw: true }, '2026-08-16': { math: true } }),
  [storeKeys.milestoneDone]: JSON.stringify({ '2026-08-15||暑假作业完成50%': true }),
  [storeKeys.shortTermMilestones]: JSON.stringify([
    { date: '2026-08-15', name: '暑假作业完成50%' }, { date: '2026-08-16', name: '读完一本书' },
    { date: '2026-08-25', name: '暑假作业全部完成' },
  ]),
};

async function openAt(viewport = { width: 390, height: 844 }) {
  const opened = await suite.open({ storage, time: sunday, viewport });
  await opened.page.waitForSelector('#clock');
  return opened;
}

// Colours the visual design fixes: the muted text of the palette on white
// and pale fills, white on the amber accent (the active tab, the primary
// buttons), and the faded passed reminders and done tasks.
const palette = {
  '#app-nav': ['.nav-btn .n-label'],
  '#tab-today': ['.slot .type', '.alarm-item.passed .a-time', '.alarm-item.passed .a-content', '.alarm-next',
    '.task .target', '.milestone .btn:not(.soft)'],
  '#tab-check': ['.check-today-count', '#resetTodayBtn', '.task .target', '.task.done .name', '#weekStat', '#weekRate', '#streakBox',
    '.wd-cell > div', '#rateHint', '.milestone .btn:not(.soft)'],
  '#app-header': [],
  // the accent display, the muted mode line and tips, white on the accent
  '#tab-timer': ['#timerDisplay', '#timerMode', '.timer-btns button:not(.secondary)', '.pomodoro-tip li'],
  // muted lines, the fixed green of the finish mark, white on the accent
  '#tab-read': ['.rn-sub', '.rn-done-btn', '.btn', '.empty'],
};
const guidePalette = ['.guide-sub', '.guide-btn.primary', '.demo-card-desc', '.guide-skip a'];
const tourPalette = ['.tour-btn.primary', '.tour-btn.ghost'];
const installPalette = ['#installPromptText', '#installManual', '#installLaterBtn', '#installNowBtn'];

describe('axe-core', () => {
  for (const viewport of [{ width: 390, height: 844 }, { width: 1024, height: 720 }, { width: 1920, height: 1080 }]) {
    test(`${viewport.width}x${viewport.height}: header, navigation, today and check-in tabs`, async () => {
      const { page, context, errors } = await openAt(viewport);
      try {
        for (const region of ['#app-header', '#app-nav', '#tab-today']) {
          assert.deepEqual(await axeFindings(page, { include: region, contrastAllowed: palette[region] }), [], region);
        }
        await page.click('.nav-btn[data-tab="check"]');
        assert.deepEqual(await axeFindings(page, { include: '#tab-check', contrastAllowed: palette['#tab-check'] }), []);
        assert.deepEqual(await axeFindings(page, { include: '#app-nav', contrastAllowed: palette['#app-nav'] }), []);
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }
});

// Colours are read once nothing moves: no entry animation or fade is running.
const settled = (page) => page.waitForFunction(
  () => document.getAnimations().every((a) => a.playState !== 'running'), null, { timeout: 10000 });

// Every view the page can show, each reached the way a user reaches it from
// the one before: [name, how to get there, the region axe reads, the palette's
// own low-contrast colours there]. The muted labels, white on the accent and
// the faded done rows are the visual design's; anything else must pass.
const muted = ['.btn', '.pf-label', '.cat-chip', '.cat-pick-btn', '#alarmHint', '.rp-date-label', 'p:has(> #updateVersion)', '#updateVersion'];
const escape = (page) => page.keyboard.press('Escape');
const byKey = async (page, selector) => { await page.focus(selector); await page.keyboard.press('Enter'); };
const views = [
  ['today tab', async () => {}, '#tab-today', palette['#tab-today']],
  ['header', async () => {}, '#app-header', palette['#app-header']],
  ['check-in tab', (page) => page.click('.nav-btn[data-tab="check"]'), '#tab-check', palette['#tab-check']],
  ['navigation', async () => {}, '#app-nav', palette['#app-nav']],
  ['focus timer tab', (page) => page.click('.nav-btn[data-tab="timer"]'), '#tab-timer', palette['#tab-timer']],
  ['reading tab', (page) => page.click('.nav-btn[data-tab="read"]'), '#tab-read', palette['#tab-read']],
  ['settings tab', (page) => page.click('.nav-btn[data-tab="settings"]'), '#tab-settings', muted],
  ['icon picker', (page) => byKey(page, '#setSchedule .set-row[data-idx="0"] .icon-pick'), '#iconFloat', ['.icon-opt', '.icon-float-title']],
  ['day-rule picker', async (page) => { await escape(page); await byKey(page, '#setSchedule .set-row[data-idx="1"] .day-pick-btn'); }, '#dayFloat', []],
  ['time-range picker', async (page) => { await escape(page); await page.click('#setSchedule .s-time[data-idx="0"]'); }, '#timePickFloat', ['.tp-field', '.btn']],
  ['reminder-time picker', (page) => page.click('#setAlarms .alarm-time[data-idx="0"]'), '#alarmTimeFloat', ['.tp-field', '.btn']],
  ['repeat picker', async (page) => { await escape(page); await byKey(page, '#setAlarms .alarm-repeat-btn[data-idx="0"]'); }, '#alarmRepeatFloat', []],
  ['data card after a refused import', async (page) => {
    await escape(page);
    page.once('dialog', (d) => d.accept());
    await page.setInputFiles('#importFile', { name: 'x.json', mimeType: 'application/json', buffer: Buffer.from('not json') });
  }, '#tab-settings', muted],
  ['first-run guide, welcome', (page) => page.click('#reGuideBtn'), '#guideOverlay', guidePalette],
  ['first-run guide, profile', (page) => page.click('.guide-step.active [data-guide-next]'), '#guideOverlay', guidePalette],
  ['first-run guide, starter data', async (page) => {
    await page.click('.guide-step.active [data-guide-next]');
    await page.click('.demo-card[data-demo="blank"]');
  }, '#guideOverlay', guidePalette],
  ['first-run guide, done', async (page) => {
    page.once('dialog', (d) => d.accept()); // the stored milestones are overwritten
    await page.click('.guide-step.active [data-guide-finish-demo]');
  }, '#guideOverlay', guidePalette],
  ['feature tour', async (page) => { await page.click('.guide-step.active [data-guide-finish]'); await page.click('#tourNext'); }, '#tourOverlay', tourPalette],
  ['install card', (page) => escape(page), '#installPromptOverlay', installPalette],
];

describe('axe-core on every view', () => {
  for (const viewport of [{ width: 360, height: 740 }, { width: 1280, height: 800 }]) {
    test(`${viewport.width}px: every tab, picker, dialog and overlay, with only the palette's contrast excepted`, async () => {
      const { page, context, errors } = await openAt(viewport);
      try {
        const found = {};
        for (const [name, reach, region, contrastAllowed] of views) {
          await reach(page);
          await page.waitForSelector(region, { state: 'visible' });
          await settled(page);
          const findings = await axeFindings(page, { include: region, contrastAllowed });
          if (findings.length > 0) found[name] = findings;
        }
        assert.deepEqual(found, {});
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }
});

const named = (page, role, name, extra = {}) => page.getByRole(role, { name, exact: true, ...extra }).count();

describe('names and states', () => {
  test('header and navigation: theme buttons name their theme and say which is chosen; the current tab is marked', async () => {
    const { page, context, errors } = await openAt();
    for (const label of ['使用温暖主题', '使用凉爽主题', '使用高亮主题']) {
      assert.equal(await named(page, 'button', label, { pressed: false }), 1, label);
    }
    await page.getByRole('button', { name: '使用凉爽主题' }).click();
    assert.equal(await named(page, 'button', '使用凉爽主题', { pressed: true }), 1);
    assert.equal(await named(page, 'button', '使用温暖主题', { pressed: false }), 1);
    const current = () => page.$$eval('.nav-btn', (bs) => bs.map((b) => [b.getAttribute('aria-label'), b.getAttribute('aria-current')]));
    assert.deepEqual(await current(), [['今日', 'page'], ['打卡', null], ['番茄钟', null], ['阅读', null], ['设置', null]]);
    await page.getByRole('button', { name: '打卡', exact: true }).click();
    assert.deepEqual((await current()).map(([, c]) => c), [null, 'page', null, null, null]);
    assert.equal(await named(page, 'navigation', '主导航'), 1);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('today tab: each bell says whether it adds or removes the reminder of its row; milestone toggles name their milestone', async () => {
    const { page, context, errors } = await openAt();
    assert.equal(await named(page, 'button', '移除今日提醒：07:30 起床、洗漱、早餐'), 1);
    assert.equal(await named(page, 'button', '加入今日提醒：08:00 晨读（古诗/课文20分钟）'), 1);
    assert.equal(await named(page, 'button', '移除今日提醒：21:00 睡觉'), 1);
    await page.getByRole('button', { name: '加入今日提醒：08:00 晨读（古诗/课文20分钟）' }).click();
    assert.equal(await named(page, 'button', '移除今日提醒：08:00 晨读（古诗/课文20分钟）'), 1);
    assert.equal(await named(page, 'button', '已达成：暑假作业完成50%', { pressed: true }), 1);
    assert.equal(await named(page, 'button', '标记达成：读完一本书', { pressed: false }), 1);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('check-in tab: each box is named by its task; every milestone toggle names its milestone', async () => {
    const { page, context, errors } = await openAt();
    await page.click('.nav-btn[data-tab="check"]');
    for (const task of ['暑假作业', '练字', '阅读', '户外运动', '电子产品']) {
      assert.equal(await named(page, 'checkbox', task, { checked: false }), 1, task);
    }
    assert.equal(await named(page, 'checkbox', '口算', { checked: true }), 1);
    assert.equal(await named(page, 'button', '✅ 已达成：暑假作业完成50%', { pressed: true }), 1);
    assert.equal(await named(page, 'button', '标记达成：暑假作业全部完成', { pressed: false }), 1);
    assert.equal(await named(page, 'button', '重置今日'), 1);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a task or milestone stored without a name still gives its control a name', async () => {
    const { page, context, errors } = await suite.open({
      time: sunday,
      storage: { ...storage, [storeKeys.tasks]: JSON.stringify([{ id: 'x', name: '' }]),
        [storeKeys.shortTermMilestones]: JSON.stringify([{ date: '2026-08-16', name: '' }]) },
    });
    await page.click('.nav-btn[data-tab="check"]');
    assert.equal(await named(page, 'checkbox', '未命名任务'), 1);
    assert.equal(await named(page, 'button', '标记达成：2026-08-16'), 1);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

const focused = (page) => page.evaluate(() => {
  const el = document.activeElement;
  return el ? [el.getAttribute('aria-label'), el.getAttribute('aria-pressed'), el.closest('[id]')?.id] : null;
});

describe('the keyboard', () => {
  test('a bell pressed with Enter keeps the focus in the rebuilt list; Tab then goes to the next row', async () => {
    const { page, context, errors } = await openAt();
    await page.focus('.add-alarm-btn[data-idx="1"]');
    await page.keyboard.press('Enter');
    assert.deepEqual(await focused(page), ['移除今日提醒：08:00 晨读（古诗/课文20分钟）', null, 'todaySchedule']);
    await page.keyboard.press('Enter');
    assert.deepEqual(await focused(page), ['加入今日提醒：08:00 晨读（古诗/课文20分钟）', null, 'todaySchedule']);
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.idx), '2');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a milestone toggle keeps the focus, also where the list re-sorts it', async () => {
    const { page, context, errors } = await openAt();
    await page.focus('#milestoneList button[data-milestone="2026-08-16||读完一本书"]');
    await page.keyboard.press('Enter');
    assert.deepEqual(await focused(page), ['已达成：读完一本书', 'true', 'milestoneList']);
    await page.click('.nav-btn[data-tab="check"]');
    const order = () => page.$$eval('#milestoneCheckList button', (bs) => bs.map((b) => b.dataset.milestone));
    assert.deepEqual(await order(), ['2026-08-25||暑假作业全部完成', '2026-08-15||暑假作业完成50%', '2026-08-16||读完一本书']);
    await page.focus('#milestoneCheckList button[data-milestone="2026-08-15||暑假作业完成50%"]');
    await page.keyboard.press(' ');
    assert.deepEqual(await order(), ['2026-08-15||暑假作业完成50%', '2026-08-25||暑假作业全部完成', '2026-08-16||读完一本书']);
    assert.deepEqual(await focused(page), ['标记达成：暑假作业完成50%', 'false', 'milestoneCheckList']);
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.milestone), '2026-08-25||暑假作业全部完成');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a box ticked with Space keeps the focus while the figures are rebuilt; Tab goes to the next task', async () => {
    const { page, context, errors } = await openAt();
    await page.click('.nav-btn[data-tab="check"]');
    await page.focus('#taskList input[data-task="hw"]');
    await page.keyboard.press(' ');
    assert.deepEqual(await page.evaluate((key) => JSON.parse(localStorage.getItem(key))['2026-08-16'], storeKeys.taskCheck),
      { math: true, hw: true });
    assert.equal(await page.textContent('#todayCount'), '2');
    assert.deepEqual(await focused(page), ['暑假作业', null, 'taskList']);
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.task), 'math');
    assert.deepEqual(errors, []);
    await context.close();
  });
});
