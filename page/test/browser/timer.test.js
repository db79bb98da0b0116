// The focus timer on Playwright's clock: a whole study phase into the break,
// pausing, resetting, a page whose ticks come late, and the tab's accessibility.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { startSuite, axeFindings } from './harness.js';
import { storeKeys } from '../../src/store.js';

let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite?.close(); });

const start = '2026-08-10T14:00:00+08:00';

// Every alert is recorded with what the timer showed while it was open.
const alertRecorder = `(() => {
  window.__alerts = [];
  const original = window.alert.bind(window);
  window.alert = (message) => {
    window.__alerts.push([String(message), document.getElementById('timerDisplay').textContent,
      document.getElementById('timerMode').textContent]);
    return original(message);
  };
})();`;

async function openTimer({ viewport } = {}) {
  const opened = await suite.open({
    time: start,
    viewport,
    wait: false,
    init: alertRecorder,
    storage: { [storeKeys.profile]: JSON.stringify({ name: '禾禾' }), [storeKeys.alarms]: '[]' },
  });
  await opened.page.clock.pauseAt(new Date(Date.parse(start) + 1000));
  await opened.page.goto(suite.url);
  await opened.page.waitForSelector('#clock');
  await opened.page.click('.nav-btn[data-tab="timer"]');
  return opened;
}

const shown = (page) => page.evaluate(() => ({
  display: document.getElementById('timerDisplay').textContent,
  mode: document.getElementById('timerMode').textContent,
  start: !document.getElementById('timerStart').disabled,
  pause: !document.getElementById('timerPause').disabled,
  alerts: window.__alerts,
}));

const study = '📚 专注时间（25分钟）';
const rest = '🧸 休息时间（5分钟）';

describe('the focus timer', () => {
  test('a whole study phase into the break and the break back to study, each announced', async () => {
    const { page, context, errors } = await openTimer();
    assert.deepEqual(await shown(page), { display: '25:00', mode: study, start: true, pause: false, alerts: [] });
    await page.click('#timerStart');
    await page.clock.runFor(999);
    assert.equal((await shown(page)).display, '25:00', 'the first second goes a second after Start');
    await page.clock.runFor(1);
    assert.deepEqual(await shown(page), { display: '24:59', mode: study, start: false, pause: true, alerts: [] });
    await page.clock.runFor(1498 * 1000);
    assert.equal((await shown(page)).display, '00:01');
    await page.clock.runFor(1000);
    assert.deepEqual(await shown(page), {
      display: '05:00', mode: rest, start: true, pause: false,
      alerts: [['🎉 太棒了！25分钟学习完成！休息5分钟吧～', '00:01', study]],
    });
    await page.clock.runFor(10000);
    assert.equal((await shown(page)).display, '05:00', 'the break waits for Start');

    await page.click('#timerStart');
    await page.clock.runFor(300 * 1000);
    const s = await shown(page);
    assert.deepEqual([s.display, s.mode, s.start, s.pause], ['25:00', study, true, false]);
    assert.deepEqual(s.alerts[1], ['☀️ 休息结束！开始下一个番茄吧～', '00:01', rest]);
    assert.equal(s.alerts.length, 2);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('pause keeps the seconds left, Start goes on from them; reset returns to a full study phase; focus moves between Start and Pause', async () => {
    const { page, context, errors } = await openTimer();
    const focused = () => page.evaluate(() => document.activeElement.id);
    // by keyboard: the button that disables itself hands the focus on
    await page.focus('#timerStart');
    await page.keyboard.press('Enter');
    assert.equal(await focused(), 'timerPause');
    await page.clock.runFor(10500);
    await page.keyboard.press('Enter');
    assert.equal(await focused(), 'timerStart');
    assert.deepEqual(await shown(page), { display: '24:50', mode: study, start: true, pause: false, alerts: [] });
    await page.clock.runFor(60000);
    assert.equal((await shown(page)).display, '24:50');
    await page.click('#timerStart');
    await page.clock.runFor(1000);
    assert.equal((await shown(page)).display, '24:49', 'the half second before the pause is not counted');
    // leaving the tab does not stop it
    await page.click('.nav-btn[data-tab="today"]');
    await page.clock.runFor(9000);
    await page.click('.nav-btn[data-tab="timer"]');
    assert.equal((await shown(page)).display, '24:40');
    await page.click('#timerReset');
    assert.deepEqual(await shown(page), { display: '25:00', mode: study, start: true, pause: false, alerts: [] });
    await page.clock.runFor(5000);
    assert.equal((await shown(page)).display, '25:00');

    // reset during a running break
    await page.click('#timerStart');
    await page.clock.runFor(1500 * 1000);
    await page.click('#timerStart');
    await page.clock.runFor(30000);
    assert.deepEqual([(await shown(page)).display, (await shown(page)).mode], ['04:30', rest]);
    await page.click('#timerReset');
    assert.deepEqual(await shown(page), {
      display: '25:00', mode: study, start: true, pause: false,
      alerts: [['🎉 太棒了！25分钟学习完成！休息5分钟吧～', '00:01', study]],
    });
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('ticks held back (a hidden page) do not slow it: it keeps to the clock', async () => {
    const { page, context, errors } = await openTimer();
    await page.click('#timerStart');
    // ten minutes pass with the page's timers fired at most once
    await page.clock.fastForward(600 * 1000);
    assert.equal((await shown(page)).display, '15:00');
    // a pause after late ticks keeps the time really left
    await page.clock.fastForward(60 * 1000 + 300);
    await page.click('#timerPause');
    assert.equal((await shown(page)).display, '14:00');
    await page.click('#timerStart');
    // the phase's end passes while no tick comes: the next one ends it
    await page.clock.fastForward(2000 * 1000);
    const s = await shown(page);
    assert.deepEqual([s.display, s.mode, s.start, s.pause], ['05:00', rest, true, false]);
    assert.equal(s.alerts.length, 1);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a reload starts afresh at 25:00, stopped', async () => {
    const { page, context, errors } = await openTimer();
    await page.click('#timerStart');
    await page.clock.runFor(5000);
    await page.reload();
    await page.waitForSelector('#clock');
    await page.click('.nav-btn[data-tab="timer"]');
    const s = await shown(page);
    assert.deepEqual([s.display, s.mode, s.start, s.pause], ['25:00', study, true, false]);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('accessibility', () => {
  // The accent display, the muted tips and mode line, and white on the accent
  // are the palette the visual design fixes.
  const contrastAllowed = ['#timerDisplay', '#timerMode', '#timerStart', '#pomodoroTip li'];
  for (const viewport of [{ width: 360, height: 740 }, { width: 1280, height: 800 }]) {
    test(`${viewport.width}px: axe finds nothing, the tips are the product's, nothing scrolls sideways`, async () => {
      const { page, context, errors } = await openTimer({ viewport });
      await page.clock.resume();
      assert.deepEqual(await axeFindings(page, { include: '#tab-timer', contrastAllowed }), []);
      assert.deepEqual(await page.$$eval('#pomodoroTip li', (els) => els.map((e) => e.textContent)), [
        '专注25分钟，休息5分钟，循环进行', '把手机/平板放远一点', '休息时起来动一动、喝口水、看看远处', '一天完成 4 个番茄就非常棒啦！',
      ]);
      assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth));
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});
