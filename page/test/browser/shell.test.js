// What a user sees of the frame: header, themes, tabs, texts, and that the
// page always starts, whatever the storage holds or does.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { startSuite } from './harness.js';
import { storeKeys, themeKey } from '../../src/store.js';

const at0915 = '2026-08-10T09:15:00+08:00';
let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite?.close(); });

async function openPage(options = {}) {
  const opened = await suite.open({ time: at0915, ...options });
  await opened.page.waitForSelector('#clock');
  return opened;
}

const header = (page) => page.evaluate(() => ({
  badges: [...document.querySelectorAll('#catBadges .cat-badge')].map((b) => b.textContent),
  dateText: document.getElementById('dateBadge').firstChild.textContent,
  clock: document.getElementById('clock')?.textContent,
  subTitle: document.getElementById('subTitle').textContent,
  activeThemes: [...document.querySelectorAll('.theme-btn.active')].map((b) => b.dataset.theme),
  themeButtons: [...document.querySelectorAll('.theme-btn')].map((b) => [b.dataset.theme, b.title, b.style.background]),
  activePanels: [...document.querySelectorAll('.tab-panel.active')].map((p) => p.id),
  storedKeys: (() => { try { return Object.keys(localStorage); } catch { return 'unreadable'; } })(),
}));

const sampleBadges = ['学习34%', '运动10%', '娱乐26%', '休息30%'];
const sampleDate = '📅 2026-08-10 周一 · 已陪伴你 10 天 ';

describe('first start', () => {
  test('empty storage shows the sample routine in the header and writes nothing', async () => {
    const { page, context, errors } = await openPage();
    const h = await header(page);
    assert.deepEqual(h.badges, sampleBadges);
    assert.equal(h.subTitle, '');
    assert.deepEqual(h.activeThemes, []);
    assert.deepEqual(h.themeButtons.map(([id, title]) => [id, title]), [['warm', '温暖'], ['cool', '凉爽'], ['hi', '高亮']]);
    assert.deepEqual(h.activePanels, ['tab-today']);
    assert.deepEqual(h.storedKeys, []);
    const badgeStyle = await page.getAttribute('#catBadges .cat-badge', 'style');
    assert.match(badgeStyle.replace(/\s/g, ''), /background:(#2563eb33|rgba\(37,99,235,0\.2\));color:(#fff|rgb\(255,255,255\));border:1pxsolid(#2563eb80|rgba\(37,99,235,0\.5\d*\))/);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the date badge counts local days: day 10 both before and after 08:00', async () => {
    for (const [time, clock] of [['2026-08-10T07:00:00+08:00', /^07:00:0\d$/], [at0915, /^09:15:0\d$/]]) {
      const { page, context, errors } = await openPage({ time });
      const h = await header(page);
      assert.equal(h.dateText, sampleDate, time);
      assert.match(h.clock, clock, time);
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  test('the clock runs every second', async () => {
    const { page, context } = await openPage();
    await page.clock.pauseAt(new Date('2026-08-10T09:20:00+08:00'));
    await page.clock.runFor(3000);
    assert.equal(await page.textContent('#clock'), '09:20:03');
    await context.close();
  });

  test('a stored start date sets the day count; a start that is no date counts from the default', async () => {
    const rows = [['2026-08-05', '已陪伴你 6 天 '], ['2026-08-10', '已陪伴你 1 天 '], ['2026-08-12', '已陪伴你 -1 天 '], ['soon', '已陪伴你 10 天 ']];
    for (const [startDate, expected] of rows) {
      const { page, context, errors } = await openPage({
        storage: { [storeKeys.profile]: JSON.stringify({ name: '禾禾', startDate }) },
      });
      assert.ok((await header(page)).dateText.endsWith(expected), startDate);
      assert.deepEqual(errors, []);
      await context.close();
    }
  });
});

describe('storage that fails', () => {
  const storageOff = () => {
    Object.defineProperty(window, 'localStorage', {
      configurable: true,
      get() { throw new DOMException('The operation is insecure.', 'SecurityError'); },
    });
  };

  test('switched-off storage still starts with the sample data and every control works', async () => {
    const { page, context, errors } = await openPage({ init: storageOff });
    const h = await header(page);
    assert.deepEqual(h.badges, sampleBadges);
    assert.equal(h.dateText, sampleDate);
    assert.equal(h.storedKeys, 'unreadable');
    await page.click('.nav-btn[data-tab="check"]');
    await page.click('.theme-btn[data-theme="cool"]');
    assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--bg')), '#f0f9ff');
    assert.deepEqual((await header(page)).activePanels, ['tab-check']);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('values of the wrong kind never stop the page', async () => {
    const storage = {
      [storeKeys.profile]: '5',
      [storeKeys.shortTermMilestones]: '{}',
      [storeKeys.taskCheck]: 'null',
      [storeKeys.milestoneDone]: '[1]',
      [storeKeys.schedule]: '"x"',
      [storeKeys.reading]: '{}',
      [storeKeys.alarms]: '7',
      [themeKey]: '{"id":"warm"}',
    };
    for (const profile of ['5', '[{"name":"x"}]', '{"name":{"a":1},"startDate":7,"birthday":[]}']) {
      const { page, context, errors } = await openPage({ storage: { ...storage, [storeKeys.profile]: profile } });
      const h = await header(page);
      assert.deepEqual(h.badges, sampleBadges, profile);
      assert.equal(h.dateText, sampleDate, profile);
      assert.equal(h.subTitle, '', profile);
      await page.click('.nav-btn[data-tab="settings"]');
      assert.deepEqual(errors, [], profile);
      await context.close();
    }
  });
});

describe('themes', () => {
  const look = (page) => page.evaluate(() => {
    const root = document.documentElement.style;
    const card = document.querySelector('.card');
    return {
      vars: ['--bg', '--card-bg', '--text', '--accent', '--grad', '--grad2', '--accent2', '--accent-bg',
        '--accent-deep', '--border', '--muted', '--hover', '--cat-play'].map((v) => root.getPropertyValue(v)),
      header: document.getElementById('app-header').style.background,
      outline: card ? [card.style.outline, card.style.outlineOffset] : null,
      active: [...document.querySelectorAll('.theme-btn.active')].map((b) => b.dataset.theme),
    };
  });
  const addCard = (page) => page.evaluate(() => {
    const card = document.createElement('div');
    card.className = 'card';
    document.getElementById('tab-today').appendChild(card);
  });

  test('a theme applies its variables, is stored and survives a reload', async () => {
    const { page, context, errors } = await openPage();
    await page.click('.theme-btn[data-theme="cool"]');
    const cool = await look(page);
    assert.deepEqual(cool.vars, ['#f0f9ff', '#e0f2fe', '#0c4a6e', '#0ea5e9', '#38bdf8,#6366f1', 'rgba(14,165,233,.35)',
      '#38bdf8', '#dbeafe', '#075985', '#bae6fd', '#64748b', '#e8f6ff', '#06b6d4']);
    assert.match(cool.header, /linear-gradient\(135deg, (#38bdf8|rgb\(56, 189, 248\)), (#6366f1|rgb\(99, 102, 241\))\)/);
    assert.deepEqual(cool.active, ['cool']);
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), themeKey), '"cool"');
    await page.reload();
    await page.waitForSelector('#clock');
    const again = await look(page);
    assert.deepEqual(again.vars, cool.vars);
    assert.deepEqual(again.active, ['cool']);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('high contrast outlines the cards, warm takes the outlines away', async () => {
    const { page, context } = await openPage();
    await addCard(page);
    await page.click('.theme-btn[data-theme="hi"]');
    assert.deepEqual((await look(page)).outline, ['2px solid var(--accent)', '1px']);
    await page.click('.theme-btn[data-theme="warm"]');
    const warm = await look(page);
    assert.deepEqual(warm.outline, ['', '']);
    assert.equal(warm.vars[0], '#fff7ed');
    assert.deepEqual(warm.active, ['warm']);
    await context.close();
  });

  test('a stored id of no theme changes and marks nothing', async () => {
    const { page, context, errors } = await openPage({ storage: { [themeKey]: '"neon"' } });
    const l = await look(page);
    assert.deepEqual(l.active, []);
    assert.equal(l.vars[0], '');
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), themeKey), '"neon"');
    assert.deepEqual(errors, []);
    await context.close();
  });
});

test('tabs: a click on a nav button or inside it shows only that panel', async () => {
  const { page, context, errors } = await openPage();
  for (const [tab, target] of [['check', '.n-label'], ['timer', '.n-icon'], ['read', ''], ['settings', '.n-label'], ['today', '']]) {
    await page.click(`.nav-btn[data-tab="${tab}"] ${target}`.trim());
    const state = await page.evaluate(() => ({
      panels: [...document.querySelectorAll('.tab-panel.active')].map((p) => p.id),
      navs: [...document.querySelectorAll('.nav-btn.active')].map((b) => b.dataset.tab),
    }));
    assert.deepEqual(state, { panels: ['tab-' + tab], navs: [tab] }, tab);
  }
  assert.deepEqual(errors, []);
  await context.close();
});

describe('profile line', () => {
  test('a stored profile shows its parts', async () => {
    const profile = { name: '禾禾', gender: '女', birthday: '2018-05-01', startDate: '2026-08-01', stage: '二年级升三年级' };
    const { page, context, errors } = await openPage({ storage: { [storeKeys.profile]: JSON.stringify(profile) } });
    assert.equal(await page.innerHTML('#subTitle'), '<span class="sub-ic">👤</span>禾禾 · 女 · 8岁 · 始于2026.08.01 · 二年级升三年级');
    assert.deepEqual((await header(page)).badges, sampleBadges);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('stored markup shows literally and never runs', async () => {
    const evil = '<img src=x onerror="window.__ran=1">';
    const profile = { name: evil, gender: '"><b>x</b>', startDate: "2026-08-01'<i>", stage: '&amp;' };
    const { page, context, errors } = await openPage({ storage: { [storeKeys.profile]: JSON.stringify(profile) } });
    // Every image has loaded or failed by then, so an injected handler would have run.
    await page.waitForFunction(() => document.getElementById('subTitle').textContent !== '' && [...document.images].every((i) => i.complete));
    const seen = await page.evaluate(() => ({
      text: document.getElementById('subTitle').textContent,
      elements: [...document.querySelectorAll('#subTitle *, #dateBadge *')].map((e) => e.tagName),
      ran: window.__ran,
    }));
    assert.equal(seen.text, `👤${evil} · "><b>x</b> · 始于2026.08.01'<i> · &amp;`);
    assert.deepEqual(seen.elements, ['SPAN', 'SPAN']);
    assert.equal(seen.ran, undefined);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

test('product texts, title and meta tags', async () => {
  const { page, context, errors } = await openPage();
  const seen = await page.evaluate(() => {
    const meta = (attr, key) => [...document.head.querySelectorAll(`meta[${attr}="${key}"]`)].map((m) => m.content);
    return {
      title: document.title,
      brand: document.querySelector('.header-title').textContent,
      logo: document.querySelector('.header-logo').getAttribute('src'),
      footer: document.querySelector('footer').textContent,
      link: (() => { const a = document.querySelector('#footerHtml a'); return a && [a.textContent, a.href, a.target, a.rel]; })(),
      picture: document.querySelector('#footerHtml img')?.getAttribute('style'),
      description: meta('name', 'description'),
      keywords: meta('name', 'keywords'),
      ogTitle: meta('property', 'og:title'),
      ogDescription: meta('property', 'og:description'),
      ogImage: meta('property', 'og:image'),
      ogType: meta('property', 'og:type'),
      card: meta('name', 'twitter:card'),
      lang: document.documentElement.lang,
    };
  });
  assert.deepEqual(seen, {
    title: 'Kestova kestova - 本地优先的个人效率助手',
    brand: 'Kestovakestova',
    logo: './assets/icons/logo.png',
    footer: seen.footer,
    link: ['用户反馈', 'https://kestova.app/feedback', '_blank', 'noopener'],
    picture: 'margin: 2px 0px;',
    description: ['Kestova是一款本地优先的个人效率管理工具，统一管理作息、任务、打卡、阅读与里程碑，数据只存在你自己的设备上，不注册、不上云。'],
    keywords: ['Kestova,个人效率,作息管理,任务打卡,阅读计划,里程碑,本地优先,隐私保护,时间管理'],
    ogTitle: ['Kestova kestova'],
    ogDescription: ['本地优先的个人效率助手：作息、任务、打卡、阅读一处搞定，数据只属于你。'],
    ogImage: ['./assets/icons/icon-512.png'],
    ogType: ['website'],
    card: ['summary_large_image'],
    lang: 'zh-CN',
  });
  assert.match(seen.footer, /2026.*Kestova/);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the global error hook writes one prefixed console line', async () => {
  const { page, context, errors } = await openPage();
  // A script that throws is reported through the window's error event.
  await page.evaluate(() => {
    const script = document.createElement('script');
    script.textContent = 'throw new Error("boom")';
    document.body.appendChild(script);
  });
  const lines = errors.filter((e) => e.startsWith('GLOBAL_ERR_STACK: '));
  assert.equal(lines.length, 1, errors.join('\n'));
  assert.match(lines[0], /Error: boom/);
  await context.close();
});

// A page left open overnight: at the first clock tick of the new local date
// the date badge, the today tab (day rules, reminders, countdown, this week's
// milestones) and the shown check-in tab are drawn for the new day, once.
describe('the day change', () => {
  const alarm = (time, content, repeat) => ({ time, content, enabled: true, repeat });
  const records = {
    [storeKeys.profile]: { name: '禾禾' },
    [storeKeys.schedule]: [{ time: '08:00-09:00', content: '上学', day: '工作日' },
      { time: '10:00-11:00', content: '郊游', day: '节假日' }, { time: '21:00', content: '睡觉' }],
    [storeKeys.alarms]: [alarm('07:00', '起床上学', 'weekday'), alarm('09:00', '周末懒觉', 'weekend'), alarm('21:00', '睡觉', 'daily')],
    [storeKeys.shortTermMilestones]: [{ date: '2026-08-16', name: '本周' }, { date: '2026-08-20', name: '下周' }],
    [storeKeys.taskCheck]: { '2026-08-16': { hw: true } },
  };

  const day = (page) => page.evaluate(() => {
    const texts = (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent);
    return {
      badge: document.getElementById('dateBadge').firstChild.textContent,
      slots: texts('#todaySchedule .slot .txt'),
      alarms: [...document.querySelectorAll('#todayAlarms .alarm-item')].map((a) => a.className + ' ' + a.querySelector('.a-time').textContent),
      next: texts('#todayAlarms .alarm-next'),
      milestones: texts('#milestoneList .milestone'),
      checkDate: document.getElementById('checkDateTag').textContent,
      ticked: [...document.querySelectorAll('#taskList input')].filter((b) => b.checked).map((b) => b.dataset.task),
      cells: [...document.querySelectorAll('#weekDays .wd-cell')].map((c) => c.className.replace('wd-cell', '').trim()),
      streak: document.getElementById('streakBox').textContent,
    };
  });

  // Marks the drawn rows; a redraw replaces them, so the marks tell whether
  // (and how often) the views were drawn again.
  const mark = (page, n) => page.evaluate((value) => {
    for (const id of ['todaySchedule', 'todayAlarms', 'milestoneList', 'taskList', 'weekDays']) {
      document.getElementById(id).firstElementChild.__mark = value;
    }
  }, n);
  const marks = (page) => page.evaluate(() => ['todaySchedule', 'todayAlarms', 'milestoneList', 'taskList', 'weekDays']
    .map((id) => document.getElementById(id).firstElementChild.__mark ?? null));

  for (const [timezoneId, offset] of [['Asia/Shanghai', '+08:00'], ['America/Bogota', '-05:00']]) {
    test(`${timezoneId}: from Sunday 23:59:50 to Monday 00:00:10`, async () => {
      const storage = Object.fromEntries(Object.entries(records).map(([k, v]) => [k, JSON.stringify(v)]));
      const { page, context, errors } = await suite.open({
        storage, timezoneId, time: `2026-08-16T23:59:49${offset}`, wait: false,
      });
      try {
        // The clock stands from before the page loads, however long loading takes.
        await page.clock.pauseAt(new Date(`2026-08-16T23:59:50${offset}`));
        await page.goto(suite.url);
        await page.waitForSelector('#clock');
        await page.click('.nav-btn[data-tab="check"]');
        const sunday = {
          badge: '📅 2026-08-16 周日 · 已陪伴你 16 天 ',
          slots: ['📌 郊游', '📌 睡觉'],
          alarms: ['alarm-item passed 09:00', 'alarm-item passed 21:00'],
          next: [],
          milestones: ['08-16⏳ 本周标记达成'],
          checkDate: '2026-08-16 周日',
          ticked: ['hw'],
          cells: ['', '', '', '', '', '', 'done-day today'],
          streak: '🔥 连续打卡 1 天',
        };
        assert.deepEqual(await day(page), sunday);
        await mark(page, 1);
        await page.clock.runFor(9000);
        assert.equal(await page.textContent('#clock'), '23:59:59');
        assert.deepEqual(await marks(page), [1, 1, 1, 1, 1], 'nothing is drawn again before midnight');
        assert.deepEqual(await day(page), sunday);

        await page.clock.runFor(2000);
        assert.equal(await page.textContent('#clock'), '00:00:01');
        assert.deepEqual(await marks(page), [null, null, null, null, null]);
        assert.deepEqual(await day(page), {
          badge: '📅 2026-08-17 周一 · 已陪伴你 17 天 ',
          slots: ['📌 上学', '📌 睡觉'],
          alarms: ['alarm-item 07:00', 'alarm-item 21:00'],
          next: ['🔔 距离下一次提醒：起床上学 还有 420 分钟'],
          milestones: ['08-16⏳ 本周标记达成', '08-20🔜 下周未到期'],
          checkDate: '2026-08-17 周一',
          ticked: [],
          cells: ['today', 'future', 'future', 'future', 'future', 'future', 'future'],
          streak: '🔥 连续打卡 1 天',
        });
        await mark(page, 2);
        await page.clock.runFor(9000);
        assert.deepEqual(await marks(page), [2, 2, 2, 2, 2], 'drawn once, at the first tick of the day');

        // A tick after midnight is stored under the new day and shown there.
        await page.click('#taskList input[data-task="hw"]');
        assert.deepEqual(await page.evaluate((key) => JSON.parse(localStorage.getItem(key)), storeKeys.taskCheck),
          { '2026-08-16': { hw: true }, '2026-08-17': { hw: true } });
        const after = await day(page);
        assert.deepEqual([after.ticked, after.cells[0], after.streak], [['hw'], 'done-day today', '🔥 连续打卡 2 天']);
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }

  test('a check-in tab not shown is drawn for the new day when it is opened', async () => {
    const storage = Object.fromEntries(Object.entries(records).map(([k, v]) => [k, JSON.stringify(v)]));
    const { page, context, errors } = await suite.open({ storage, time: '2026-08-16T23:59:49+08:00', wait: false });
    await page.clock.pauseAt(new Date('2026-08-16T23:59:50+08:00'));
    await page.goto(suite.url);
    await page.waitForSelector('#clock');
    await page.clock.runFor(12000);
    assert.equal(await page.textContent('#checkDateTag'), '', 'not drawn while hidden');
    await page.click('.nav-btn[data-tab="check"]');
    assert.equal(await page.textContent('#checkDateTag'), '2026-08-17 周一');
    assert.deepEqual(errors, []);
    await context.close();
  });
});
