// A new user's first start: the guide and what it stores, the tour over the
// settings cards, and the install card that follows the tour.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { startSuite, axeFindings, refuseOneWrite, watchDialogs } from './harness.js';
import { storeKeys, themeKey } from '../../src/store.js';

let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite?.close(); });

const keys = { ...storeKeys, theme: themeKey };
const starterNames = ['schedule', 'tasks', 'alarms', 'shortTermMilestones', 'readingPlans'];
const headings = [
  ['档案', '👤 个人档案'], ['作息', '🕐 作息表'], ['任务', '✅ 每日任务'], ['闹钟', '⏰ 闹钟时间表'],
  ['里程碑', '🎯 短期里程碑'], ['阅读', '📚 阅读计划'], ['打印', '🖨️ 打印'], ['数据', '🗂️ 数据管理'],
];

// Where the settings tab of this build has no card headings or profile-card
// buttons yet, minimal stand-ins go at the end of the tab, after any real ones.
function settingsFixture(headingList) {
  document.addEventListener('DOMContentLoaded', () => {
    const tab = document.getElementById('tab-settings');
    if (!tab) return;
    const box = document.createElement('div');
    box.id = 'tourFixture';
    if (!document.getElementById('reGuideBtn')) box.insertAdjacentHTML('beforeend', '<button type="button" id="reGuideBtn">初次见面</button>');
    if (!document.getElementById('tourBtn')) box.insertAdjacentHTML('beforeend', '<button type="button" id="tourBtn">功能引导</button>');
    if (!document.querySelector('h3[data-tour-title]')) {
      for (const [key, text] of headingList) {
        box.insertAdjacentHTML('beforeend', `<div class="card" style="height:500px"><h3 data-tour-title="${key}">${text}</h3></div>`);
      }
    }
    tab.appendChild(box);
  });
}

// Palette colours the visual design fixes (muted text, white on the accent).
const guidePalette = ['.guide-sub', '.guide-btn.primary', '.demo-card-desc', '.guide-skip a'];
const tourPalette = ['.tour-btn.primary', '.tour-btn.ghost'];
const installPalette = ['#installPromptText', '#installManual', '#installLaterBtn', '#installNowBtn'];

const encoded = (records) => Object.fromEntries(Object.entries(records).map(([k, v]) => [keys[k], JSON.stringify(v)]));

async function openPage({ records = {}, init = '', viewport } = {}) {
  const fixture = `(${settingsFixture})(${JSON.stringify(headings)});`;
  const opened = await suite.open({ storage: encoded(records), init: fixture + init, guide: true, viewport });
  await opened.page.waitForSelector('#clock');
  return opened;
}

const stored = (page) => page.evaluate((keys) => {
  const out = {};
  for (const [name, key] of Object.entries(keys)) {
    const text = localStorage.getItem(key);
    if (text !== null) out[name] = JSON.parse(text);
  }
  return out;
}, keys);

const guideView = (page) => page.evaluate(() => ({
  open: document.getElementById('guideOverlay').classList.contains('show'),
  step: document.querySelector('.guide-step.active')?.dataset.step,
  dots: [...document.querySelectorAll('.guide-dots .dot')].map((d) => d.className),
  focus: document.activeElement?.id || document.activeElement?.textContent.trim(),
  inert: [...document.querySelectorAll('body > [inert]')].map((e) => e.id || e.localName),
}));

const tourView = (page) => page.evaluate(() => ({
  sheet: document.getElementById('tourOverlay').classList.contains('show'),
  mask: document.getElementById('tourMask').classList.contains('show'),
  emoji: document.getElementById('tourEmoji').textContent,
  title: document.getElementById('tourTitle').textContent,
  text: document.getElementById('tourText').textContent,
  next: document.getElementById('tourNext').textContent,
  dots: [...document.querySelectorAll('#tourDots span')].map((d) => d.className),
  raised: [...document.querySelectorAll('.tour-focus')].map((h) => [h.dataset.tourTitle, h.style.position, h.style.zIndex]),
  lowered: [...document.querySelectorAll('h3[data-tour-title]:not(.tour-focus)')].every((h) => h.style.position === '' && h.style.zIndex === ''),
  tab: document.querySelector('.tab-panel.active')?.id,
  focus: document.activeElement?.id,
}));

const installView = (page) => page.evaluate(() => {
  const overlay = document.getElementById('installPromptOverlay');
  const visible = (id) => getComputedStyle(document.getElementById(id)).display !== 'none';
  return {
    shown: overlay.classList.contains('show'),
    native: overlay.classList.contains('has-native'),
    nowButton: overlay.classList.contains('show') && visible('installNowBtn'),
    manual: overlay.classList.contains('show') && visible('installManual'),
    focus: document.activeElement?.id,
  };
});

// Colours are read once nothing moves: no entry animation or fade is running.
const settled = (page) => page.waitForFunction(
  () => document.getAnimations().every((a) => a.playState !== 'running'), null, { timeout: 10000 });

async function passTour(page) {
  await page.click('#tourSkip');
}

describe('opening the guide', () => {
  const cases = [
    ['no stored profile', {}, true],
    ['a profile without a name', { profile: { stage: '三年级' } }, true],
    ['an empty name', { profile: { name: '' } }, true],
    ['a profile of the wrong kind', { profile: [{ name: 'x' }] }, true],
    ['a named profile', { profile: { name: '禾禾' } }, false],
  ];
  for (const [name, records, open] of cases) {
    test(name, async () => {
      const { page, context, errors } = await openPage({ records });
      const g = await guideView(page);
      assert.equal(g.open, open);
      if (open) {
        assert.equal(g.step, '1');
        assert.deepEqual(g.dots, ['dot active', 'dot', 'dot', 'dot']);
        assert.equal(g.focus, '开始设置', 'the focus starts inside the guide');
        assert.ok(g.inert.includes('app-main') && !g.inert.includes('guideOverlay'), 'the page behind is inert');
      } else {
        assert.deepEqual(g.inert, []);
      }
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('with reduced motion the guide stands still from the start; without, its card slides in and its icon bobs', async () => {
    const { page, context, errors } = await openPage();
    const animated = () => page.evaluate(() => document.getAnimations()
      .filter((a) => document.getElementById('guideOverlay').contains(a.effect?.target))
      .map((a) => a.animationName ?? a.transitionProperty));
    assert.deepEqual(await animated(), []);
    await page.emulateMedia({ reducedMotion: 'no-preference' });
    const names = await animated();
    assert.ok(names.includes('k-card-in') && names.includes('k-bob'), names.join());
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the guide passes axe, and its fields have Chinese names', async () => {
    const { page, context } = await openPage();
    const guideFindings = async () => {
      await settled(page);
      return axeFindings(page, { include: '#guideOverlay', contrastAllowed: guidePalette });
    };
    assert.deepEqual(await guideFindings(), []);
    await page.click('[data-guide-next]:visible');
    assert.equal((await guideView(page)).focus, 'guideName');
    for (const name of ['称呼', '生日', '年级/阶段', '开始日期']) assert.equal(await page.locator('#guideOverlay').getByLabel(name).count(), 1, name);
    assert.deepEqual(await guideFindings(), []);
    await page.click('[data-guide-next]:visible');
    assert.deepEqual(await guideFindings(), []);
    assert.equal(await page.getByRole('button', { name: '全新空白数据' }).getAttribute('aria-pressed'), 'false');
    await context.close();
  });
});

async function fillProfile(page, { name = '', birthday = '', stage = '', start = '' }) {
  await page.fill('#guideName', name);
  await page.fill('#guideBirthday', birthday);
  await page.fill('#guideStage', stage);
  await page.fill('#guideStart', start);
}

describe('"开始使用"', () => {
  const others = { taskCheck: { '2026-08-09': { hw: true } }, reading: [{ bookId: 'book1', date: '2026-08-09', amount: 3 }], milestoneDone: { 'a||b': true } };

  test('with no card chosen it stores the sample set and the profile, and leaves the rest', async () => {
    const { page, context, errors } = await openPage({ records: { ...others, theme: 'cool' } });
    const todayBefore = await page.innerHTML('#tab-today');
    await page.click('text=开始设置');
    await fillProfile(page, { name: '  禾禾  ', birthday: '2018-05-01', stage: ' 二年级 ', start: '2026-08-01' });
    await page.click('[data-guide-next]:visible');
    assert.equal((await guideView(page)).step, '3');
    await page.click('text=开始使用');
    const g = await guideView(page);
    assert.equal(g.step, '4');
    assert.deepEqual(g.dots, ['dot done', 'dot done', 'dot done', 'dot active']);
    assert.equal(g.focus, '进入应用');
    const s = await stored(page);
    assert.deepEqual(Object.keys(s).sort(), [...starterNames, 'profile', 'taskCheck', 'reading', 'milestoneDone', 'theme'].sort());
    assert.equal(s.schedule.length, 12);
    assert.equal(s.schedule[0].content, '起床、洗漱、早餐');
    assert.deepEqual(s.tasks.map((t) => t.id), ['hw', 'math', 'write', 'read', 'sport', 'screen']);
    assert.equal(s.alarms.length, 6);
    assert.deepEqual(s.shortTermMilestones[0], { date: '2026-08-15', name: '暑假作业完成50%' });
    assert.deepEqual(s.readingPlans.map((p) => p.id), ['book1', 'book2']);
    assert.deepEqual(s.profile, { name: '禾禾', birthday: '2018-05-01', stage: '二年级', startDate: '2026-08-01' });
    assert.deepEqual([s.taskCheck, s.reading, s.milestoneDone, s.theme], [others.taskCheck, others.reading, others.milestoneDone, 'cool']);
    assert.match(await page.textContent('#subTitle'), /^👤禾禾 · 8岁 · 始于2026\.08\.01 · 二年级$/);
    assert.equal(await page.innerHTML('#tab-today'), todayBefore, 'the today tab waits for its next render');
    await page.click('text=进入应用');
    const t = await tourView(page);
    assert.equal((await guideView(page)).open, false);
    assert.deepEqual([t.sheet, t.tab, t.focus], [true, 'tab-settings', 'tourNext']);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('"全新空白数据" stores five empty lists; an empty name is kept with the gender, and the guide comes back', async () => {
    const { page, context, errors } = await openPage({ records: { ...others, profile: { gender: '女' } } });
    await page.click('text=开始设置');
    await page.click('[data-guide-next]:visible');
    const blank = page.getByRole('button', { name: '全新空白数据' });
    await blank.focus();
    await page.keyboard.press('Space');
    assert.equal(await blank.getAttribute('aria-pressed'), 'true');
    assert.equal(await page.getByRole('button', { name: '载入示例数据' }).getAttribute('aria-pressed'), 'false');
    await page.click('.demo-card[data-demo="sample"]');
    await page.click('.demo-card[data-demo="blank"] .demo-card-title');
    assert.deepEqual(await page.$$eval('.demo-card.selected', (els) => els.map((e) => e.dataset.demo)), ['blank']);
    await page.click('text=开始使用');
    const s = await stored(page);
    for (const name of starterNames) assert.deepEqual(s[name], [], name);
    assert.deepEqual(s.profile, { gender: '女', name: '', birthday: '', stage: '', startDate: '' });
    assert.deepEqual([s.taskCheck, s.reading, s.milestoneDone], [others.taskCheck, others.reading, others.milestoneDone]);
    await page.reload();
    await page.waitForSelector('#clock');
    assert.equal((await guideView(page)).open, true);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('reopened with "初次见面" over saved data: fields from the profile, and a question before overwriting', async () => {
    const mine = [{ time: '06:00-07:00', content: '我的晨跑', emoji: '🏃', type: '运动' }];
    const profile = { name: '禾禾', gender: '男', birthday: '2018-05-01', stage: '三年级', startDate: '2026-07-01' };
    const { page, context, errors } = await openPage({ records: { profile, schedule: mine, tasks: [] } });
    await page.click('.nav-btn[data-tab="settings"]');
    await page.click('#reGuideBtn');
    let g = await guideView(page);
    assert.deepEqual([g.open, g.step, g.focus], [true, '1', '开始设置']);
    await page.click('text=开始设置');
    assert.deepEqual(await page.$$eval('.gf-input', (els) => els.map((e) => e.value)), ['禾禾', '2018-05-01', '三年级', '2026-07-01']);
    await page.fill('#guideStage', '四年级');
    await page.click('[data-guide-next]:visible');
    await page.click('.demo-card[data-demo="blank"]');
    const questions = [];
    page.once('dialog', (d) => { questions.push([d.type(), d.message()]); d.dismiss(); });
    await page.click('text=开始使用');
    assert.deepEqual(questions, [['confirm', '「开始使用」将用空白数据覆盖你已保存的作息表，原有内容无法恢复。确定继续吗？']]);
    assert.equal((await guideView(page)).step, '3', 'declined: the guide stays');
    let s = await stored(page);
    assert.deepEqual([s.schedule, s.profile], [mine, profile], 'declined: nothing written');
    page.once('dialog', (d) => d.accept());
    await page.click('text=开始使用');
    s = await stored(page);
    assert.deepEqual(s.schedule, []);
    assert.deepEqual(s.profile, { ...profile, stage: '四年级' });
    g = await guideView(page);
    assert.equal(g.step, '4');
    // the second run in the same page life shows what the first left there
    await page.click('text=进入应用');
    await passTour(page);
    await page.click('#installLaterBtn');
    await page.click('#reGuideBtn');
    await page.click('text=开始设置');
    assert.equal(await page.inputValue('#guideStage'), '四年级');
    await page.click('[data-guide-next]:visible');
    assert.deepEqual(await page.$$eval('.demo-card.selected', (els) => els.map((e) => e.dataset.demo)), ['blank']);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('with any one of its six writes refused: storage byte for byte as before, and the guide opens at the next start', async () => {
    const mine = [{ time: '06:00-07:00', content: '我的晨跑', emoji: '🏃', type: '运动' }];
    const { page, context, errors } = await openPage({ records: { schedule: mine, profile: { gender: '女' } }, init: `(${refuseOneWrite})();` });
    const dialogs = watchDialogs(page);
    const entries = () => page.evaluate(() => Object.fromEntries(Object.entries(localStorage)));
    const before = await entries();
    for (let n = 1; n <= 6; n += 1) {
      assert.equal((await guideView(page)).open, true, `write ${n}: the guide is open`);
      await page.evaluate((at) => { window.__attempts = 0; window.__alerts = []; window.__refuseAt = at; }, n);
      await page.click('text=开始设置');
      await page.fill('#guideName', '小米');
      await page.click('[data-guide-next]:visible');
      await page.click('.demo-card[data-demo="blank"]');
      await page.click('text=开始使用');
      assert.equal((await guideView(page)).step, '4', `write ${n}`);
      assert.deepEqual(await page.evaluate(() => [window.__attempts, window.__alerts]),
        [n, ['⚠️ 数据未能保存到本机存储，请尽快导出备份']], `write ${n}: refused once, warned once`);
      assert.equal(await page.textContent('#guideDoneSub'), '⚠️ 数据未能保存到本机存储，请尽快导出备份', `write ${n}`);
      assert.deepEqual(await entries(), before, `write ${n}: storage as before`);
      await page.reload();
      await page.waitForSelector('#clock');
      assert.match(await page.textContent('#todaySchedule'), /我的晨跑/, `write ${n}: the next start shows the saved routine`);
    }
    assert.equal((await guideView(page)).open, true);
    assert.equal(dialogs.length, 6, 'each run asks before overwriting the saved routine');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a first start with nothing stored asks nothing', async () => {
    const { page, context, errors } = await openPage();
    let asked = 0;
    page.on('dialog', (d) => { asked += 1; d.dismiss(); });
    await page.click('text=开始设置');
    await page.click('[data-guide-next]:visible');
    await page.click('.demo-card[data-demo="blank"]');
    await page.click('text=开始使用');
    assert.equal(asked, 0);
    assert.equal((await guideView(page)).step, '4');
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('the skip link', () => {
  test('without a profile it stores an empty one, starts the tour, and the guide comes back next time', async () => {
    const { page, context, errors } = await openPage();
    await page.click('text=暂不设置，直接进入');
    assert.equal(page.url().endsWith('#'), false, 'the link goes nowhere');
    assert.deepEqual(await stored(page), { profile: {} });
    const t = await tourView(page);
    assert.deepEqual([t.sheet, t.tab, t.title], [true, 'tab-settings', '个人档案']);
    assert.equal((await guideView(page)).open, false);
    await page.reload();
    await page.waitForSelector('#clock');
    assert.equal((await guideView(page)).open, true);
    assert.deepEqual(errors, []);
    await context.close();
  });

  const keep = [
    ['a named profile (a run from "初次见面")', { name: '禾禾', stage: '三年级' }],
    ['a nameless profile that holds other fields', { stage: '三年级', birthday: '2018-05-01' }],
  ];
  for (const [name, profile] of keep) {
    test(name + ' is left as stored', async () => {
      const { page, context, errors } = await openPage({ records: { profile } });
      if (!(await guideView(page)).open) {
        await page.click('.nav-btn[data-tab="settings"]');
        await page.click('#reGuideBtn');
      }
      await page.click('text=暂不设置，直接进入');
      assert.deepEqual(await stored(page), { profile });
      assert.equal((await tourView(page)).sheet, true);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});

describe('the tour', () => {
  test('walks the eight cards, raising one heading at a time, then offers the install card', async () => {
    const { page, context, errors } = await openPage({ records: { profile: { name: '禾禾' } }, viewport: { width: 390, height: 700 } });
    await page.click('.nav-btn[data-tab="settings"]');
    await page.focus('#tourBtn');
    await page.keyboard.press('Enter');
    const texts = [
      '个人档案', '作息表', '每日任务', '闹钟时间表', '短期里程碑', '阅读计划', '打印', '数据管理',
    ];
    const emoji = ['🙋', '🗓️', '📝', '⏰', '🏁', '📖', '🖨️', '💾'];
    for (let i = 0; i < 8; i += 1) {
      const t = await tourView(page);
      assert.equal(t.sheet && t.mask, true, 'step ' + i);
      assert.equal(t.title, texts[i]);
      assert.equal(t.emoji, emoji[i]);
      assert.ok(t.text.length > 10);
      assert.deepEqual(t.raised, [[headings[i][0], 'relative', '10000']], 'step ' + i);
      assert.equal(t.lowered, true, 'step ' + i);
      assert.equal(t.next, i === 7 ? '完成' : '下一步');
      assert.deepEqual(t.dots, Array.from({ length: 8 }, (_, k) => (k < i ? 'tdot done' : k === i ? 'tdot active' : 'tdot')));
      assert.equal(t.focus, 'tourNext');
      if (i === 2) assert.deepEqual(await axeFindings(page, { include: '#tourOverlay', contrastAllowed: tourPalette }), []);
      // the raised heading paints above the mask (inert parts of the page
      // take no part in hit tests, so they join in for this one look)
      const top = await page.evaluate((key) => {
        const h = document.querySelector(`h3[data-tour-title="${key}"]`);
        h.scrollIntoView({ block: 'center' });
        const r = h.getBoundingClientRect();
        const inert = [...document.querySelectorAll('[inert]')];
        inert.forEach((e) => { e.inert = false; });
        const hit = document.elementFromPoint(r.left + 4, r.top + r.height / 2);
        inert.forEach((e) => { e.inert = true; });
        return h.contains(hit);
      }, headings[i][0]);
      assert.equal(top, true, 'heading ' + i + ' is above the mask');
      await page.keyboard.press('Enter');
    }
    const t = await tourView(page);
    assert.deepEqual([t.sheet, t.mask, t.raised], [false, false, []]);
    assert.equal(t.lowered, true);
    const card = await installView(page);
    assert.deepEqual(card, { shown: true, native: false, nowButton: false, manual: true, focus: 'installLaterBtn' });
    assert.deepEqual(await axeFindings(page, { include: '#installPromptOverlay', contrastAllowed: installPalette }), []);
    await page.keyboard.press('Enter');
    assert.equal((await installView(page)).shown, false);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'tourBtn', 'the focus goes back to the opener');
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('body > [inert]')].length), 0);
    assert.deepEqual(await stored(page), { profile: { name: '禾禾' } }, 'the tour writes nothing');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('"跳过" ends it at any step; a missing heading raises nothing', async () => {
    const { page, context, errors } = await openPage({ records: { profile: { name: '禾禾' } } });
    await page.click('.nav-btn[data-tab="settings"]');
    await page.evaluate(() => document.querySelectorAll('h3[data-tour-title="作息"]').forEach((h) => h.remove()));
    await page.click('#tourBtn');
    await page.click('#tourNext');
    const t = await tourView(page);
    assert.deepEqual([t.title, t.raised, t.lowered, t.sheet], ['作息表', [], true, true]);
    await page.click('#tourNext');
    await page.click('#tourSkip');
    assert.deepEqual((await tourView(page)).sheet, false);
    assert.equal((await installView(page)).shown, true);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

const fakeInstallEvent = `
  window.__prompts = 0;
  window.__offer = () => {
    const event = new Event('beforeinstallprompt', { cancelable: true });
    event.prompt = () => { window.__prompts += 1; return window.__prompts > 1 ? Promise.reject(new Error('used')) : Promise.resolve({ outcome: 'accepted' }); };
    window.dispatchEvent(event);
    return event.defaultPrevented;
  };
`;

// The two app shells, as their scripts announce themselves to the page.
const shells = [
  ['the desktop host', 'window.__HOST__ = { app: { getVersion: () => Promise.resolve("1.0.0") } };'],
  ['the mobile shell', 'window.KestovaMobileShell = { isNativePlatform: () => true, notifications: { checkPermissions: async () => ({ display: "granted" }), requestPermissions: async () => ({}), cancelAll: async () => ({}), schedule: async () => ({}) } };'],
];

describe('the install card', () => {
  test('an install event offered by the browser is held, prompted once, then dropped', async () => {
    const { page, context, errors } = await openPage({ records: { profile: { name: '禾禾' } }, init: fakeInstallEvent });
    assert.equal(await page.evaluate(() => window.__offer()), true, 'the browser\'s own offer is held back');
    await page.click('.nav-btn[data-tab="settings"]');
    await page.click('#tourBtn');
    await passTour(page);
    assert.deepEqual(await installView(page), { shown: true, native: true, nowButton: true, manual: false, focus: 'installNowBtn' });
    assert.deepEqual(await axeFindings(page, { include: '#installPromptOverlay', contrastAllowed: installPalette }), []);
    await page.getByRole('button', { name: '立即安装' }).click();
    assert.equal(await page.evaluate(() => window.__prompts), 1);
    assert.equal((await installView(page)).shown, false);
    await page.click('#tourBtn');
    await passTour(page);
    assert.deepEqual(await installView(page), { shown: true, native: false, nowButton: false, manual: true, focus: 'installLaterBtn' });
    await page.click('#installLaterBtn');
    assert.equal(await page.evaluate(() => window.__prompts), 1);
    assert.deepEqual(errors, []);
    await context.close();
  });

  for (const [name, init] of shells) {
    test('inside ' + name + ' no install event is held and no card is shown', async () => {
      const { page, context, errors } = await openPage({ records: { profile: { name: '禾禾' } }, init: fakeInstallEvent + init });
      assert.equal(await page.evaluate(() => window.__offer()), false);
      await page.click('.nav-btn[data-tab="settings"]');
      await page.click('#tourBtn');
      await passTour(page);
      assert.equal((await installView(page)).shown, false);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'tourBtn');
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});

describe('Escape', () => {
  const named = { profile: { name: '禾禾' } };
  const overlays = (page) => page.evaluate(() => ['guideOverlay', 'tourOverlay', 'installPromptOverlay']
    .filter((id) => document.getElementById(id).classList.contains('show')));
  // [name, stored records, extra init, the button that opens the overlays
  // (none: the guide opens by itself), what is shown after each Escape, where
  // the focus ends, what is stored then]
  const cases = [
    ['leaves the first-run guide as its skip link does, then the tour and the install card', {}, '', null,
      [['tourOverlay'], ['installPromptOverlay'], []], '.nav-btn.active[data-tab="settings"]', { profile: {} }],
    ['leaves a guide opened with "初次见面" without storing anything', named, '', '#reGuideBtn',
      [['tourOverlay'], ['installPromptOverlay'], []], '#reGuideBtn', named],
    ['leaves the tour as "跳过" does', named, '', '#tourBtn', [['installPromptOverlay'], []], '#tourBtn', named],
    ['leaves the tour on the desktop host, where no install card follows', named, shells[0][1], '#tourBtn', [[]], '#tourBtn', named],
  ];
  for (const [name, records, init, opener, after, focus, kept] of cases) {
    test(name + '; the focus goes back where it was', async () => {
      const { page, context, errors } = await openPage({ records, init });
      if (opener) {
        await page.click('.nav-btn[data-tab="settings"]');
        await page.click(opener);
      } else {
        await page.click('text=开始设置');
      }
      assert.equal((await overlays(page)).length, 1);
      for (const [i, shown] of after.entries()) {
        await page.keyboard.press('Escape');
        assert.deepEqual(await overlays(page), shown, 'after Escape ' + (i + 1));
      }
      assert.equal(await page.evaluate((s) => document.activeElement.matches(s), focus), true, focus);
      assert.deepEqual(await page.evaluate(() => document.querySelectorAll('body > [inert]').length), 0);
      assert.deepEqual(await stored(page), kept);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('an Escape that ends a composition in a guide field leaves the guide open', async () => {
    const { page, context, errors } = await openPage();
    await page.click('text=开始设置');
    await page.focus('#guideName');
    const handled = await page.evaluate(() => !document.activeElement.dispatchEvent(new KeyboardEvent('keydown',
      { key: 'Escape', keyCode: 229, isComposing: true, bubbles: true, cancelable: true })));
    assert.equal(handled, false);
    assert.deepEqual(await overlays(page), ['guideOverlay']);
    assert.deepEqual(await stored(page), {});
    assert.deepEqual(errors, []);
    await context.close();
  });
});
