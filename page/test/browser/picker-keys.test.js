// The icon, day-rule and repeat pickers from the keyboard: one tab stop into
// each grid of choices, the arrows move through it line by line as it is laid
// out, Home and End go to the ends, Enter or Space chooses, and Escape or a
// choice gives the focus back to the button the picker was opened from.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { startSuite } from './harness.js';
import { storeKeys } from '../../src/store.js';

let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite?.close(); });

const records = {
  schedule: [
    { time: '08:00-09:00', content: '晨读', emoji: '📖', type: '学习', day: '每天' },
    { time: '09:00-10:00', content: '运动', emoji: '💪', type: '运动', day: '工作日' },
  ],
  alarms: [{ time: '07:30', content: '起床', enabled: true, repeat: 'weekday' }],
  profile: { name: '禾禾' },
};

async function openSettings({ viewport } = {}) {
  const storage = Object.fromEntries(Object.entries(records).map(([k, v]) => [storeKeys[k], JSON.stringify(v)]));
  const opened = await suite.open({ storage, viewport });
  await opened.page.waitForSelector('#clock');
  await opened.page.click('.nav-btn[data-tab="settings"]');
  return opened;
}

const iconPick = (row) => `#setSchedule .set-row[data-idx="${row}"] .icon-pick`;
const dayPick = (row) => `#setSchedule .set-row[data-idx="${row}"] .day-pick-btn`;
const repeatPick = (row) => `#setAlarms .alarm-repeat-btn[data-idx="${row}"]`;

// The focused element, and the grid's tab stops: exactly one, and it is the focused choice.
const where = (page, panel) => page.evaluate((id) => {
  const el = document.activeElement;
  const stops = [...document.querySelectorAll(`#${id} [role="option"]`)].filter((o) => o.tabIndex === 0);
  return {
    choice: el.dataset.emoji ?? el.dataset.day ?? el.dataset.arepeat ?? null,
    oneStop: stops.length === 1 && stops[0] === el,
  };
}, panel);

async function openByKey(page, opener) {
  await page.focus(opener);
  await page.keyboard.press('Enter');
}

async function press(page, keys) {
  for (const key of keys) await page.keyboard.press(key);
}

const isFocused = (page, selector) => page.evaluate((s) => document.activeElement.matches(s), selector);

describe('the icon picker', () => {
  // 40 choices, five to a line: 🌅 🛌 😴 🚿 🍽️ / 🍳 … / ♟️ 🖌️ 🚗 💻 🎥
  const cases = [
    ['Enter at once', [], '🌅'],
    ['one to the right', ['ArrowRight'], '🛌'],
    ['one line down', ['ArrowDown'], '🍳'],
    ['seven lines down', Array(7).fill('ArrowDown'), '♟️'],
    ['down and right, then back up and left', ['ArrowDown', 'ArrowRight', 'ArrowUp', 'ArrowLeft'], '🌅'],
    ['End', ['End'], '🎥'],
    ['End, then one line up', ['End', 'ArrowUp'], '🔬'],
    ['past the last choice', ['End', 'ArrowRight', 'ArrowDown'], '🎥'],
    ['past the first choice', ['ArrowLeft', 'ArrowUp'], '🌅'],
    ['Home from the middle', ['ArrowDown', 'ArrowDown', 'ArrowRight', 'Home'], '🌅'],
    ['the right end of a line goes on to the next', ['ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowRight'], '🍳'],
  ];

  test('arrows, Home and End move through the grid, Enter chooses, and the focus goes back to the icon button', async () => {
    const { page, context, errors } = await openSettings();
    for (const [name, keys, emoji] of cases) {
      await openByKey(page, iconPick(0));
      await press(page, keys);
      assert.deepEqual(await where(page, 'iconFloat'), { choice: emoji, oneStop: true }, name);
      await page.keyboard.press('Enter');
      assert.equal(await page.textContent(iconPick(0)), emoji, name);
      assert.equal(await isFocused(page, iconPick(0)), true, name);
      assert.equal(await page.evaluate(() => document.getElementById('iconFloat').style.display), 'none', name);
    }
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('Space chooses too, and Tab leaves the grid instead of walking through it', async () => {
    const { page, context, errors } = await openSettings();
    await openByKey(page, iconPick(1));
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.closest('#iconFloat')), null);
    await page.keyboard.press('Escape');
    await openByKey(page, iconPick(1));
    await press(page, ['End', 'Space']);
    assert.equal(await page.textContent(iconPick(1)), '🎥');
    assert.equal(await isFocused(page, iconPick(1)), true);
    assert.deepEqual(errors, []);
    await context.close();
  });

  // Up and down follow the lines as shown, whatever the style sheet makes of them.
  for (const [columns, emoji] of [[5, '🍳'], [4, '🍽️'], [3, '🚿']]) {
    test(`laid out ${columns} to a line, one line down from the first choice is ${emoji}`, async () => {
      const { page, context } = await openSettings();
      await page.addStyleTag({ content: `#iconFloat .icon-grid { grid-template-columns: repeat(${columns}, 1fr); }` });
      await openByKey(page, iconPick(0));
      await page.keyboard.press('ArrowDown');
      assert.equal((await where(page, 'iconFloat')).choice, emoji);
      await context.close();
    });
  }

  test('opened by the pointer it leaves the focus where it is, its one tab stop on the first choice', async () => {
    const { page, context, errors } = await openSettings();
    await page.focus(dayPick(0));
    await page.hover(iconPick(0));
    await page.waitForFunction(() => document.getElementById('iconFloat').style.display === 'block');
    assert.equal(await isFocused(page, dayPick(0)), true);
    assert.deepEqual(await page.$$eval('#iconFloat [role="option"]', (os) => os.filter((o) => o.tabIndex === 0).map((o) => o.dataset.emoji)), ['🌅']);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('the day-rule and repeat pickers', () => {
  const cases = [
    // picker, opener, the row's choice, keys, then chosen
    ['dayFloat', dayPick(1), '工作日', ['ArrowLeft'], '每天'],
    ['dayFloat', dayPick(1), '工作日', ['End'], '节假日'],
    ['dayFloat', dayPick(1), '工作日', ['ArrowDown', 'ArrowUp'], '工作日'],
    ['alarmRepeatFloat', repeatPick(0), 'weekday', ['End'], 'once'],
    ['alarmRepeatFloat', repeatPick(0), 'weekday', ['Home'], 'daily'],
    ['alarmRepeatFloat', repeatPick(0), 'weekday', ['ArrowRight'], 'weekend'],
  ];

  test('the grid is a list of options that says which is chosen; the keyboard enters at the chosen one and moves from there', async () => {
    const { page, context, errors } = await openSettings();
    for (const [panel, opener, current, keys, chosen] of cases) {
      const what = `${panel} ${keys.join(' ')}`;
      await openByKey(page, opener);
      const options = await page.$$eval(`#${panel} [role="listbox"] [role="option"]`,
        (os) => os.map((o) => [o.dataset.day ?? o.dataset.arepeat, o.getAttribute('aria-selected')]));
      assert.deepEqual(options.filter(([, sel]) => sel === 'true').map(([id]) => id), [current], what);
      assert.deepEqual(await where(page, panel), { choice: current, oneStop: true }, what);
      await press(page, keys);
      assert.deepEqual(await where(page, panel), { choice: chosen, oneStop: true }, what);
      await page.keyboard.press('Enter');
      assert.equal(await isFocused(page, opener), true, what);
      await openByKey(page, opener);
      assert.equal((await where(page, panel)).choice, chosen, what + ': stored in the working copy');
      await page.keyboard.press('Escape');
      assert.equal(await page.evaluate((id) => document.getElementById(id).style.display, panel), 'none', what);
      assert.equal(await isFocused(page, opener), true, what + ': Escape gives the focus back');
      // put the row back for the next case
      await openByKey(page, opener);
      await page.locator(`#${panel} [role="option"][aria-label]`).nth(options.findIndex(([id]) => id === current)).press('Enter');
    }
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the picker names its list, and its button says whether the list is open', async () => {
    const { page, context } = await openSettings();
    const expanded = (opener) => page.$eval(opener, (b) => [b.getAttribute('aria-haspopup'), b.getAttribute('aria-expanded')]);
    for (const [opener, name] of [[dayPick(0), '选择适用日'], [repeatPick(0), '选择重复方式'], [iconPick(0), '选择图标']]) {
      assert.deepEqual(await expanded(opener), ['listbox', 'false'], name + ' closed');
      await openByKey(page, opener);
      assert.equal(await page.getByRole('listbox', { name, exact: true }).count(), 1, name);
      assert.deepEqual(await expanded(opener), ['listbox', 'true'], name + ' open');
      await page.keyboard.press('Escape');
      assert.deepEqual(await expanded(opener), ['listbox', 'false'], name + ' after Escape');
    }
    // one row's picker moving to another row leaves the first button closed
    await openByKey(page, dayPick(0));
    await openByKey(page, dayPick(1));
    assert.deepEqual([await expanded(dayPick(0)), await expanded(dayPick(1))], [['listbox', 'false'], ['listbox', 'true']]);
    await context.close();
  });
});
