// The responsive frame: where the navigation sits, the size tokens, how many
// columns each tab gets, the timer display, and that the header never lies
// over the cards or the navigation column.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { startSuite } from './harness.js';
import { storeKeys, themeKey } from '../../src/store.js';

let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite?.close(); });

// A named profile keeps the first-run guide closed.
const storage = { [storeKeys.profile]: JSON.stringify({ name: '禾禾', stage: '二年级升三年级' }) };

// Panels whose view is not in the markup yet get cards shaped as the views
// build them, so the grids have something to place.
function fillEmptyPanels() {
  const card = (h2, extra = '', attrs = '') =>
    `<div class="card"${attrs}><h2>${h2}<span class="tag">3 项</span></h2>${extra}</div>`;
  const fills = {
    'tab-today': card('📅 今日作息') + card('⏰ 今日提醒') + card('✅ 每日任务') + card('🎯 本周里程碑'),
    'tab-check': card('✅ 每日任务打卡', '', ' id="printCheckCard"') + card('📊 本周完成率') + card('🎯 短期里程碑'),
    'tab-timer': '<div class="card timer-card"><div class="timer" id="timerDisplay">25:00</div>'
      + '<div class="timer-mode">📚 学习时间（25分钟）</div><div class="timer-btns"><button>▶️ 开始</button>'
      + '<button class="secondary" disabled>⏸️ 暂停</button><button class="secondary">↩️ 重置</button></div></div>'
      + card('💡 番茄钟小贴士'),
    'tab-read': card('📖 阅读计划与记录') + card('✅ 已读完'),
    'tab-settings': '<div class="notice" id="settingsHint">⚙️ 设置说明</div>'
      + Array.from({ length: 9 }, (_, i) => `<div class="card"><div class="set-group"><h3>设置 ${i + 1}</h3></div></div>`).join('')
      + '<div class="card"><div class="set-actions"><button class="btn" id="saveSettings">💾 保存设置</button>'
      + '<button class="btn" id="resetSettings">↩️ 撤销本次修改</button></div></div>',
  };
  // The settings panel may already hold some of its cards (print and data)
  // before the editor's own are in; the fill then goes in front of them.
  const editorMark = { 'tab-settings': '#saveSettings' };
  for (const [id, html] of Object.entries(fills)) {
    const panel = document.getElementById(id);
    if (!panel) continue;
    if (panel.children.length === 0) panel.innerHTML = html;
    else if (editorMark[id] && !panel.querySelector(editorMark[id])) panel.insertAdjacentHTML('afterbegin', html);
  }
}

async function openAt(width, height) {
  const opened = await suite.open({ storage, viewport: { width, height }, time: '2026-08-10T09:15:00+08:00' });
  await opened.page.evaluate(fillEmptyPanels);
  return opened;
}

// Shows one panel the way the tab switch does, without rendering any view.
const showPanel = (page, tab) => page.evaluate((name) => {
  document.querySelectorAll('.tab-panel').forEach((p) => p.classList.toggle('active', p.id === `tab-${name}`));
}, tab);

const measure = (page) => page.evaluate(() => {
  const box = (el) => {
    if (!el) return null;
    const r = el.getBoundingClientRect();
    return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, width: r.width, height: r.height };
  };
  const root = getComputedStyle(document.documentElement);
  const tokens = {};
  for (const name of ['--r0', '--pad', '--gap', '--header-h', '--nav-w', '--nav-h']) {
    tokens[name] = root.getPropertyValue(name).trim();
  }
  const panel = document.querySelector('.tab-panel.active');
  const columns = (() => {
    const style = getComputedStyle(panel);
    return style.display === 'grid' ? style.gridTemplateColumns.split(' ').length : 1;
  })();
  return {
    tokens,
    columns,
    header: box(document.getElementById('app-header')),
    nav: box(document.getElementById('app-nav')),
    main: box(document.getElementById('app-main')),
    firstHeading: box(panel.querySelector('.card h2, .card h3, .notice')),
    firstCard: box(panel.querySelector('.card, .notice')),
    labelShown: getComputedStyle(document.querySelector('.n-label')).display !== 'none',
    viewport: { width: innerWidth, height: innerHeight },
  };
});

// Everything in the shown panel that leaves its card or its row, whose
// content is wider than its box, or that scrolls sideways inside a card
// (what lies past its edge is reached only by scrolling it; a text cut with
// an ellipsis is not scrolled); and whether the page is wider than the window. A field's own text is left to
// `narrowFields`.
const overflow = (page) => page.evaluate(() => {
  const out = [];
  const name = (el) => el.id ? '#' + el.id : el.className ? el.localName + '.' + String(el.className).split(' ')[0] : el.localName;
  const outside = (inner, outer) => inner.left < outer.left - 0.5 || inner.right > outer.right + 0.5;
  const field = (el) => el.matches('input, select, textarea');
  for (const card of document.querySelectorAll('.tab-panel.active > .card')) {
    const box = card.getBoundingClientRect();
    if (box.right > innerWidth + 0.5) out.push(`${name(card)} ends at ${box.right}`);
    for (const el of card.querySelectorAll('*')) {
      const r = el.getBoundingClientRect();
      if (r.width === 0) continue;
      // inside a list that scrolls sideways, the list is the edge to keep to
      let edge = card;
      for (let up = el.parentElement; up && up !== card; up = up.parentElement) {
        if (getComputedStyle(up).overflowX !== 'visible') { edge = up; break; }
      }
      if (edge !== card && outside(edge.getBoundingClientRect(), box)) out.push(`${name(edge)} leaves its card`);
      else if (edge === card && outside(r, box)) out.push(`${name(el)} leaves its card`);
      const row = el.parentElement.closest('.slot, .alarm-item, .task, .milestone, .wd-cell, .set-row, .rp-row');
      if (row && outside(r, row.getBoundingClientRect())) out.push(`${name(el)} leaves its row`);
      const style = getComputedStyle(el);
      if (el.clientWidth > 0 && style.overflowX === 'visible' && el.scrollWidth > el.clientWidth + 1) {
        out.push(`${name(el)} content ${el.scrollWidth} wider than ${el.clientWidth}`);
      }
      if (!field(el) && ['auto', 'scroll'].includes(style.overflowX) && el.scrollWidth > el.clientWidth + 1) {
        out.push(`${name(el)} scrolls sideways (${el.scrollWidth} in ${el.clientWidth})`);
      }
    }
  }
  if (document.scrollingElement.scrollWidth > innerWidth) out.push(`page ${document.scrollingElement.scrollWidth} wide`);
  return out;
});

// Fields of the settings tab that cannot show their whole value: a text
// field whose text is wider than its box, or a date field or list box
// narrower than it would be left to its own width. Named by their
// accessible names, which count the rows.
const narrowFields = (page) => page.evaluate(() => {
  const out = [];
  const fields = document.querySelectorAll('#tab-settings :is(input, select):not([type=checkbox], [type=file], [type=hidden])');
  for (const el of fields) {
    if (el.getClientRects().length === 0) continue;
    const label = el.getAttribute('aria-label') || el.dataset.pf || el.id || el.className;
    if (el.localName === 'input' && ['text', 'search', 'tel', 'url', 'email', 'number'].includes(el.type)) {
      if (el.scrollWidth > el.clientWidth) out.push(`${label} "${el.value}" needs ${el.scrollWidth}px, has ${el.clientWidth}px`);
      continue;
    }
    const shown = el.getBoundingClientRect().width;
    const saved = el.style.cssText;
    el.style.cssText += ';flex:none!important;width:auto!important;min-width:0!important;max-width:none!important';
    const own = el.getBoundingClientRect().width;
    el.style.cssText = saved;
    if (own > shown + 0.5) out.push(`${label} "${el.value}" needs ${own}px, has ${shown}px`);
  }
  return out;
});

// How many lines each row of a list takes: children whose boxes overlap
// vertically share a line.
const rowLines = (page, list) => page.$$eval(`${list} > *`, (rows) => rows.map((row) => {
  const boxes = [...row.children].map((c) => c.getBoundingClientRect()).filter((r) => r.height > 0)
    .sort((a, b) => a.top - b.top);
  let lines = 0;
  let bottom = -Infinity;
  for (const b of boxes) {
    if (b.top >= bottom - 1) { lines += 1; bottom = b.bottom; } else bottom = Math.max(bottom, b.bottom);
  }
  return lines;
}));

const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

// One line per window: the tokens, where the navigation sits, the columns of
// the grid tabs and the timer display size.
const windows = [
  { w: 390, h: 844, nav: 'bottom', r0: 18, pad: 16, gap: 12, headerH: 130, navW: 72, navH: 64, cols: { today: 1, check: 1, read: 1, settings: 1 }, timer: 80 },
  { w: 767, h: 900, nav: 'bottom', r0: 18, pad: 16, gap: 12, headerH: 130, navW: 72, navH: 64, cols: { today: 1, check: 1, read: 1, settings: 1 }, timer: 80 },
  { w: 768, h: 1024, nav: 'bottom', r0: 22, pad: 20, gap: 14, headerH: 130, navW: 72, navH: 64, cols: { today: 2, check: 2, read: 2, settings: 1 }, timer: 96 },
  { w: 1023, h: 800, nav: 'bottom', r0: 22, pad: 20, gap: 14, headerH: 130, navW: 72, navH: 64, cols: { today: 2, check: 2, read: 2, settings: 1 }, timer: 96 },
  { w: 1024, h: 768, nav: 'left', r0: 22, pad: 24, gap: 16, headerH: 120, navW: 72, navH: 64, cols: { today: 3, check: 3, read: 2, settings: 3 }, timer: 120 },
  { w: 1024, h: 600, nav: 'left', r0: 22, pad: 24, gap: 16, headerH: 120, navW: 72, navH: 64, cols: { today: 3, check: 3, read: 2, settings: 3 }, timer: 120 },
  { w: 1280, h: 800, nav: 'left', r0: 22, pad: 32, gap: 20, headerH: 120, navW: 80, navH: 64, cols: { today: 3, check: 3, read: 3, settings: 4 }, timer: 140 },
  { w: 1920, h: 1080, nav: 'left', r0: 22, pad: 32, gap: 20, headerH: 120, navW: 80, navH: 64, cols: { today: 3, check: 3, read: 3, settings: 4 }, timer: 140 },
  // short landscape screens: a phone on its side and a wide, low desktop window
  { w: 740, h: 360, nav: 'bottom', r0: 18, pad: 16, gap: 12, headerH: 60, navW: 72, navH: 54, cols: { today: 1, check: 1, read: 1, settings: 1 }, timer: 56, short: true },
  { w: 1100, h: 480, nav: 'left', r0: 22, pad: 24, gap: 16, headerH: 60, navW: 72, navH: 54, cols: { today: 3, check: 3, read: 2, settings: 3 }, timer: 56, short: true },
  // so low that the column is taller than the window below the header
  { w: 1100, h: 300, nav: 'left', r0: 22, pad: 24, gap: 16, headerH: 60, navW: 72, navH: 54, cols: { today: 3, check: 3, read: 2, settings: 3 }, timer: 56, short: true },
  { w: 1440, h: 500, nav: 'left', r0: 22, pad: 32, gap: 20, headerH: 60, navW: 80, navH: 54, cols: { today: 3, check: 3, read: 3, settings: 4 }, timer: 56, short: true },
];

describe('layout by window size', () => {
  for (const win of windows) {
    test(`${win.w}x${win.h}: tokens, navigation, columns, timer and an uncovered first card`, async () => {
      const { page, context, errors } = await openAt(win.w, win.h);
      try {
        const first = await measure(page);
        assert.deepEqual(first.tokens, {
          '--r0': `${win.r0}px`, '--pad': `${win.pad}px`, '--gap': `${win.gap}px`,
          '--header-h': `${win.headerH}px`, '--nav-w': `${win.navW}px`, '--nav-h': `${win.navH}px`,
        });

        const { nav, header, viewport } = first;
        if (win.nav === 'bottom') {
          assert.equal(nav.left, 0);
          assert.equal(nav.width, viewport.width);
          assert.equal(Math.round(nav.bottom), viewport.height);
        } else {
          assert.equal(nav.left, 0);
          assert.equal(nav.width, win.navW);
          assert.ok(nav.height < viewport.height, 'the column is not the whole window high');
          assert.ok(nav.top >= header.bottom - 0.5, `navigation top ${nav.top} under header bottom ${header.bottom}`);
          assert.ok(first.main.left >= nav.right - 0.5, 'cards start right of the column');
        }
        assert.equal(first.labelShown, !win.short);

        for (const [tab, cols] of Object.entries(win.cols)) {
          await showPanel(page, tab);
          const m = await measure(page);
          assert.equal(m.columns, cols, `${tab} columns`);
          assert.ok(!overlaps(m.header, m.firstHeading), `${tab}: header ${JSON.stringify(m.header)} covers the first heading ${JSON.stringify(m.firstHeading)}`);
          // The bottom bar floats over content that scrolls under it; the
          // left column must clear the cards entirely.
          const beside = win.nav === 'left' ? m.firstCard : m.firstHeading;
          assert.ok(!overlaps(m.nav, beside), `${tab}: navigation covers the first card`);
          if (win.nav === 'left') assert.ok(!overlaps(m.header, m.nav), `${tab}: header covers the navigation column`);
        }

        await showPanel(page, 'timer');
        const timerSize = await page.evaluate(() => getComputedStyle(document.querySelector('.timer')).fontSize);
        assert.equal(timerSize, `${win.timer}px`);
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }

  test('wide windows: the main area stops at 1400px, centred, never under the column', async () => {
    for (const [width, left, mainWidth] of [[1366, 80, 1286], [1920, 260, 1400]]) {
      const { page, context } = await openAt(width, 900);
      const { main } = await measure(page);
      assert.deepEqual([main.left, main.width], [left, mainWidth], `at ${width}px`);
      await context.close();
    }
  });

  test('a short wide window scrolls its header away while the column stays in view', async () => {
    const { page, context } = await openAt(1100, 480);
    await page.evaluate(() => {
      // enough content to scroll
      const panel = document.querySelector('.tab-panel.active');
      panel.insertAdjacentHTML('beforeend', '<div class="card" style="height:1500px"></div>');
      scrollTo(0, 600);
    });
    const m = await measure(page);
    assert.ok(m.header.bottom <= 0, 'header scrolled out of view');
    assert.equal(m.nav.top, 0);
    assert.ok(m.nav.bottom <= m.viewport.height);
    await context.close();
  });

  test('a long profile line is cut inside the fixed header, which keeps its height', async () => {
    const long = { name: '禾禾禾禾禾禾禾禾禾禾禾禾', gender: '女', birthday: '2018-05-01', startDate: '2026-08-01',
      stage: '二年级升三年级'.repeat(12) };
    for (const width of [1024, 1440]) {
      const { page, context } = await suite.open({
        storage: { [storeKeys.profile]: JSON.stringify(long) }, viewport: { width, height: 800 }, time: '2026-08-10T09:15:00+08:00',
      });
      const m = await measure(page);
      const sub = await page.evaluate(() => {
        const el = document.getElementById('subTitle');
        return { cut: el.scrollWidth > el.clientWidth, ellipsis: getComputedStyle(el).textOverflow };
      });
      assert.equal(m.header.height, 120, `header height at ${width}px`);
      assert.deepEqual(sub, { cut: true, ellipsis: 'ellipsis' });
      assert.ok(!overlaps(m.header, m.firstHeading) && !overlaps(m.header, m.nav), `header covers content at ${width}px`);
      await context.close();
    }
  });
});

describe('panels and themes', () => {
  test('only the active panel is shown, whichever tab is chosen', async () => {
    const { page, context } = await openAt(1280, 800);
    for (const tab of ['today', 'check', 'timer', 'read', 'settings']) {
      await page.click(`.nav-btn[data-tab="${tab}"]`);
      const shown = await page.evaluate(() => [...document.querySelectorAll('.tab-panel')]
        .filter((p) => getComputedStyle(p).display !== 'none').map((p) => p.id));
      assert.deepEqual(shown, [`tab-${tab}`]);
    }
    await context.close();
  });

  test('the high-contrast theme outlines every card, and another theme takes the outlines away', async () => {
    const { page, context } = await openAt(1280, 800);
    const outlines = () => page.evaluate(() => [...document.querySelectorAll('#tab-today .card')].map((c) => {
      const s = getComputedStyle(c);
      return `${s.outlineStyle} ${s.outlineWidth} ${s.outlineColor} ${s.outlineOffset}`;
    }));
    await page.click('.theme-btn[data-theme="hi"]');
    const hi = await outlines();
    assert.ok(hi.length > 0);
    for (const o of hi) assert.equal(o, 'solid 2px rgb(250, 204, 21) 1px');
    // the theme's colours reach the sheet's rules at once (the counter chip has no transition)
    const chip = await page.evaluate(() => {
      const s = getComputedStyle(document.querySelector('#tab-today .card h2 .tag'));
      return [s.backgroundColor, s.color];
    });
    assert.deepEqual(chip, ['rgb(254, 249, 195)', 'rgb(146, 64, 14)']);
    await page.click('.theme-btn[data-theme="warm"]');
    for (const o of await outlines()) assert.match(o, /^none /);
    await context.close();
  });

  test('the high-contrast theme writes black on its yellow accent and the deep accent for accent-coloured text', async () => {
    const { page, context } = await openAt(1280, 800);
    await showPanel(page, 'check');
    const colours = () => page.evaluate(() => {
      const colour = (sel) => getComputedStyle(document.querySelector(sel)).color;
      return {
        button: colour('#resetTodayBtn'), title: colour('.header-title'), date: colour('.date-badge'),
        badge: colour('.cat-badge'), streak: colour('.streak-box b'), timer: colour('.timer'),
      };
    });
    await page.click('.theme-btn[data-theme="hi"]');
    assert.deepEqual(await colours(), {
      button: 'rgb(0, 0, 0)', title: 'rgb(0, 0, 0)', date: 'rgb(0, 0, 0)',
      badge: 'rgb(0, 0, 0)', streak: 'rgb(146, 64, 14)', timer: 'rgb(146, 64, 14)',
    });
    await page.click('.theme-btn[data-theme="warm"]');
    assert.deepEqual(await colours(), {
      button: 'rgb(255, 255, 255)', title: 'rgb(255, 255, 255)', date: 'rgba(255, 255, 255, 0.9)',
      badge: 'rgb(255, 255, 255)', streak: 'rgb(245, 158, 11)', timer: 'rgb(245, 158, 11)',
    });
    await context.close();
  });
});

describe('settings save bar on narrow screens', () => {
  for (const [width, height, floats] of [[390, 844, true], [768, 1024, true], [769, 1024, false]]) {
    test(`${width}px: the save row ${floats ? 'floats above' : 'stays in its card, clear of'} the bottom bar`, async () => {
      const { page, context } = await openAt(width, height);
      await showPanel(page, 'settings');
      const m = await page.evaluate(() => {
        const row = document.getElementById('saveSettings').closest('.set-actions');
        const r = row.getBoundingClientRect();
        const nav = document.getElementById('app-nav').getBoundingClientRect();
        return { position: getComputedStyle(row).position, bottom: r.bottom, navTop: nav.top };
      });
      assert.equal(m.position, floats ? 'fixed' : 'static');
      if (floats) assert.ok(m.bottom <= m.navTop, `save row bottom ${m.bottom} above the bar at ${m.navTop}`);
      await context.close();
    });
  }
});

// Stored texts without a place to break (a web address as a task name, long
// words in routine rows, reminders and milestones) wrap inside their rows;
// no tab runs wider than the window. Between 1024 and 1279px the check-in
// tab's week and milestones keep their figures and names readable.
describe('long texts and narrow columns', () => {
  const address = 'https://example.com/' + 'averylongpathsegment'.repeat(8) + '?q=1';
  const word = 'Donaudampfschifffahrtsgesellschaftskapitän'.repeat(2);
  const longStorage = {
    ...storage,
    [storeKeys.tasks]: JSON.stringify([{ id: 'url', name: address, target: word, emoji: '🔗' },
      { id: 'hw', name: '暑假作业', target: '≥5页', emoji: '📝' }]),
    [storeKeys.schedule]: JSON.stringify([{ time: '08:00-09:00', content: word, emoji: '📖', type: '学习' },
      { time: '10:00-11:00', content: address, type: '一个很长很长的自定义类别名称' }]),
    [storeKeys.alarms]: JSON.stringify([{ time: '08:00', content: word, enabled: true, repeat: 'daily' },
      { time: '22:00', content: address, enabled: true, repeat: 'daily' }]),
    [storeKeys.shortTermMilestones]: JSON.stringify([{ date: '2026-08-12', name: word },
      { date: '2026-08-14', name: '一个相当长的中文里程碑名字用来看看会不会被挤成几个字一行' }, { date: '2026-08-30', name: address }]),
    [storeKeys.taskCheck]: JSON.stringify({ '2026-08-10': { hw: true }, '2026-08-11': { hw: true, url: true } }),
  };

  // Words (runs between blanks) of `el` whose characters sit on more than one line.
  const brokenWords = (page, selector) => page.evaluate((sel) => {
    const broken = [];
    for (const el of document.querySelectorAll(sel)) {
      const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      let word = '';
      let tops = new Set();
      const end = () => { if (tops.size > 1) broken.push(word); word = ''; tops = new Set(); };
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        for (let i = 0; i < node.length; i++) {
          if (/\s/.test(node.data[i])) { end(); continue; }
          const range = document.createRange();
          range.setStart(node, i);
          range.setEnd(node, i + 1);
          const rect = range.getBoundingClientRect();
          if (rect.width > 0) tops.add(Math.round(rect.top / 4));
          word += node.data[i];
        }
      }
      end();
    }
    return broken;
  }, selector);

  const lines = (page, selector) => page.$$eval(selector, (els) => els.map((el) => {
    const range = document.createRange();
    range.selectNodeContents(el);
    return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
  }));

  const milestoneColumns = (page) => page.$$eval('#milestoneCheckList .milestone', (rows) => rows.map((row) => {
    const date = row.querySelector('.m-date');
    const range = document.createRange();
    range.selectNodeContents(date);
    return {
      date: date.getBoundingClientRect().width - range.getBoundingClientRect().width,
      name: row.querySelector('.m-name').getBoundingClientRect().width,
    };
  }));

  test('no text leaves its card and no tab is wider than the window, from 360px up', async () => {
    const { page, context, errors } = await suite.open({
      storage: longStorage, viewport: { width: 360, height: 800 }, time: '2026-08-12T09:15:00+08:00',
    });
    try {
      await page.waitForSelector('#clock');
      for (const width of [360, 390, 600, 767, 768, 1023, 1024, 1100, 1279, 1280, 1440, 1920]) {
        await page.setViewportSize({ width, height: 800 });
        for (const tab of ['read', 'settings', 'today', 'check']) {
          await page.click(`.nav-btn[data-tab="${tab}"]`);
          assert.deepEqual(await overflow(page), [], `${tab} at ${width}px`);
        }
        // the day cells keep "未打卡", the date and the percentage on one line
        assert.deepEqual(await lines(page, '#weekDays .wd-cell > div'), Array(28).fill(1), `day cells at ${width}px`);
        assert.deepEqual(await brokenWords(page, '#weekStat, #weekRate, #streakBox'), [], `week figures at ${width}px`);
      }
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('1024-1279px: the week and the milestones share the two right-hand columns; dates take their text width', async () => {
    const { page, context, errors } = await suite.open({
      storage: longStorage, viewport: { width: 1024, height: 720 }, time: '2026-08-12T09:15:00+08:00',
    });
    try {
      await page.waitForSelector('#clock');
      await page.click('.nav-btn[data-tab="check"]');
      for (const width of [1024, 1100, 1279]) {
        await page.setViewportSize({ width, height: 720 });
        const cards = await page.$$eval('#tab-check > .card', (els) => els.map((el) => Math.round(el.getBoundingClientRect().width)));
        const columns = await page.$eval('#tab-check', (el) => getComputedStyle(el).gridTemplateColumns.split(' ').map(parseFloat));
        assert.equal(cards[0], 360, `check-in card at ${width}px`);
        assert.equal(cards[1], Math.round(columns[1] + columns[2] + 16), `week card spans two columns at ${width}px`);
        assert.equal(cards[2], cards[1], `milestone card at ${width}px`);
        for (const { date, name } of await milestoneColumns(page)) {
          assert.ok(Math.abs(date) < 1, `date column ${date}px wider than its text at ${width}px`);
          assert.ok(name >= 14 * 14, `milestone name squeezed to ${name}px at ${width}px`);
        }
      }
      // from 1280px the design's three columns hold the cards again
      await page.setViewportSize({ width: 1280, height: 720 });
      const cards = await page.$$eval('#tab-check > .card', (els) => els.map((el) => Math.round(el.getBoundingClientRect().width)));
      assert.equal(cards[0], 420);
      assert.equal(cards[2], 320);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

// The settings editor at the desktop window's own width and wider, where a
// settings card is a quarter to a third of the main area: the sample data
// (whose milestone and routine texts are longer than the old fixed widths)
// and a row more in every list with long values typed in, as a user would.
describe('settings lists at every width', () => {
  const typed = [
    { add: '#addScheduleRow', list: '#setSchedule', values: { '.s-time': '06:30-07:00', '.s-content': '周末和爸爸一起去图书馆借绘本' } },
    { add: '#addTaskRow', list: '#setTasks', values: { '[data-tfield="name"]': '每天读一篇英语小故事并复述', '[data-tfield="target"]': '至少二十分钟并做笔记' } },
    { add: '#addMilestoneRow', list: '#setMilestones', values: { '[data-mfield="name"]': '暑假读完十本书并写读后感' } },
    { list: '#setAlarms', values: { '.alarm-content': '下午三点喝水吃水果休息' } },
    { add: '#addReadingPlanRow', list: '#setReadingPlans', values: { '.rp-name': '哈利·波特与魔法石（插图版）', '[data-rfield="daily"]': '120', '[data-rfield="total"]': '-1200' } },
  ];
  // oneLine: whether every routine row keeps to one line (left out: either).
  const widths = [
    { w: 360 }, { w: 390, oneLine: false }, { w: 600 }, { w: 767 }, { w: 768 }, { w: 1023, oneLine: true },
    { w: 1024, oneLine: false }, { w: 1100 }, { w: 1279 }, { w: 1280, oneLine: false }, { w: 1440 }, { w: 1920, oneLine: false },
  ];

  test('every field shows its whole value and no card scrolls sideways, from 360 to 1920px', async () => {
    const { page, context, errors } = await suite.open({ storage, viewport: { width: 1024, height: 720 }, time: '2026-08-10T09:15:00+08:00' });
    try {
      await page.click('.nav-btn[data-tab="settings"]');
      for (const { add, list, values } of typed) {
        if (add) await page.click(add);
        for (const [field, value] of Object.entries(values)) {
          await page.locator(`${list} > :last-child ${field}`).first().fill(value);
        }
      }
      // the reminder list is sorted by time: the row filled is the first one shown
      await page.locator('#setAlarms > :first-child .alarm-content').fill(typed[3].values['.alarm-content']);

      for (const { w, oneLine } of widths) {
        await page.setViewportSize({ width: w, height: 720 });
        assert.deepEqual(await narrowFields(page), [], `fields cut at ${w}px`);
        assert.deepEqual(await overflow(page), [], `settings at ${w}px`);
        if (oneLine !== undefined) {
          const lines = await rowLines(page, '#setSchedule');
          assert.equal(lines.length, 13);
          assert.deepEqual(lines.map((n) => n === 1), Array(13).fill(oneLine), `routine rows on one line at ${w}px: ${lines}`);
        }
      }
      // what was typed is still there: nothing was re-rendered away
      assert.equal(await page.inputValue('#setReadingPlans > :last-child [data-rfield="total"]'), '-1200');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

// Reaching a control from the keyboard shows a ring around it that can be
// found: at least 2px wide and at 3:1 or more against whatever lies behind
// it (a gradient counts with each of its colours), in every theme.
describe('keyboard focus', () => {
  // [tab, control]: a field, list box and button of every kind the views
  // build, in the places whose backgrounds differ (header, navigation, cards,
  // rows, the icon picker).
  const controls = [
    ['today', '.theme-btn[data-theme="cool"]'],
    ['today', '.nav-btn[data-tab="check"]'],
    ['today', '.add-alarm-btn'],
    ['check', '#taskList input[type=checkbox]'],
    ['timer', '.timer-btns button'],
    ['read', '#readDate'],
    ['read', '#readBook'],
    ['read', '#readForm button'],
    ['settings', '.pf-input[data-pf="name"]'],
    ['settings', '.pf-select'],
    ['settings', '#saveProfile'],
    ['settings', '.icon-pick'],
    ['settings', '.day-pick-btn'],
    ['settings', '.s-content'],
    ['settings', '.cat-pick-btn'],
    ['settings', '#setSchedule .del'],
    ['settings', '.alarm-content'],
    ['settings', '.alarm-repeat-btn'],
    ['settings', '#setMilestones input[type=date]'],
    ['settings', '.rp-mode'],
    ['settings', '#saveSettings'],
    ['settings', '#restoreDefaults'],
    // in the picker, from the option before it with the arrow that moves
    // through its grid: stepping out of the picker could scroll the page away
    // from under the pointer and close it
    ['settings', '#iconFloat .icon-opt:nth-child(2)', '#iconFloat .icon-opt:nth-child(1)', 'ArrowRight'],
  ];

  // The ring's width and style, whether the control matches :focus-visible,
  // and the lowest contrast of the ring's colour against what is behind it:
  // the control's own fill for a ring drawn inside it, else its parent's.
  const ring = (page, selector) => page.$eval(selector, async (el) => {
    // Some controls ease every property in, the ring among them: read it once
    // it is all there.
    await Promise.all(el.getAnimations().filter((a) => a instanceof CSSTransition).map((a) => a.finished.catch(() => {})));
    const parse = (text) => [...text.matchAll(/rgba?\(([^)]*)\)/g)].map((m) => {
      const [r, g, b, a = 1] = m[1].split(/[ ,/]+/).filter(Boolean).map(Number);
      return { r, g, b, a };
    });
    const over = (top, below) => ({
      r: top.r * top.a + below.r * (1 - top.a), g: top.g * top.a + below.g * (1 - top.a), b: top.b * top.a + below.b * (1 - top.a), a: 1,
    });
    // Fills from the start element outwards, down to the first opaque one.
    const behind = (start) => {
      const layers = [];
      for (let node = start; node; node = node.parentElement) {
        const s = getComputedStyle(node);
        const image = s.backgroundImage.includes('gradient') ? parse(s.backgroundImage) : [];
        if (image.length > 0) { layers.push(image); if (image.every((c) => c.a === 1)) break; }
        const [colour] = parse(s.backgroundColor);
        if (!colour) throw new Error(`unread background ${s.backgroundColor}`);
        if (colour.a > 0) { layers.push([colour]); if (colour.a === 1) break; }
      }
      let candidates = [{ r: 255, g: 255, b: 255, a: 1 }];
      for (const layer of layers.reverse()) candidates = layer.flatMap((c) => candidates.map((below) => over(c, below)));
      return candidates;
    };
    const luminance = ({ r, g, b }) => {
      const lin = (v) => { const c = v / 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; };
      return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
    };
    const contrast = (x, y) => {
      const [hi, lo] = [luminance(x), luminance(y)].sort((p, q) => q - p);
      return (hi + 0.05) / (lo + 0.05);
    };
    const s = getComputedStyle(el);
    const width = parseFloat(s.outlineWidth);
    const backs = behind(parseFloat(s.outlineOffset) + width <= 0 ? el : el.parentElement);
    const [colour] = parse(s.outlineColor);
    const lowest = Math.min(...backs.map((back) => contrast(over(colour, back), back)));
    return {
      focused: document.activeElement === el && el.matches(':focus-visible'),
      style: s.outlineStyle,
      width,
      contrast: Math.round(lowest * 100) / 100,
    };
  });

  // Arrives on the control from the keyboard, Tabbing (or pressing `key`)
  // onto it from the one before it (by default, stepping back from the
  // control first), and notes in `weak` a ring that is missing, thin or faint.
  async function checkRing(page, selector, from, theme, weak, key = 'Tab') {
    await page.$eval(from ?? selector, (el) => el.focus());
    if (!from) await page.keyboard.press('Shift+Tab');
    await page.keyboard.press(key);
    const got = await ring(page, selector);
    if (!got.focused || got.style !== 'solid' || got.width < 2 || got.contrast < 3) weak.push(`${theme} ${selector}: ${JSON.stringify(got)}`);
  }

  test('every kind of control shows a 2px ring at 3:1 or more, in all three themes', async () => {
    const { page, context, errors } = await suite.open({ storage, viewport: { width: 1280, height: 800 }, time: '2026-08-10T09:15:00+08:00' });
    try {
      const weak = [];
      for (const theme of ['warm', 'cool', 'hi']) {
        await page.click(`.theme-btn[data-theme="${theme}"]`);
        for (const [tab, selector, from, key] of controls) {
          await page.click(`.nav-btn[data-tab="${tab}"]`);
          // the icon picker opens when the pointer comes onto a row's icon
          if (selector.startsWith('#iconFloat')) await page.hover('.icon-pick');
          await checkRing(page, selector, from, theme, weak, key);
        }
      }
      assert.deepEqual(weak, []);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('so do the first-run guide\'s fields, buttons and link, in all three themes', async () => {
    const weak = [];
    for (const theme of ['warm', 'cool', 'hi']) {
      const { page, context, errors } = await suite.open({
        storage: { [themeKey]: JSON.stringify(theme) }, guide: true, viewport: { width: 1280, height: 800 },
      });
      try {
        // [selector, or a click that moves the guide on]
        for (const step of ['.guide-step.active .guide-btn.primary', '.guide-step.active .guide-skip a', { click: '[data-guide-next]' },
          '#guideName', '.guide-step.active .guide-btn.secondary', { click: '.guide-step.active [data-guide-next]' },
          '.guide-step.active .demo-card']) {
          if (step.click) { await page.click(step.click); continue; }
          await checkRing(page, step, undefined, theme, weak);
        }
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    }
    assert.deepEqual(weak, []);
  });
});
