// Screenshots of every tab at phone, tablet and desktop sizes under each
// theme, plus a few landscape windows, for looking at the page as a user
// would. Writes PNG files into the folder given as the first argument.
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { startSuite } from './browser/harness.js';
import { storeKeys, themeKey } from '../src/store.js';

const outDir = process.argv[2] || 'shots';
const tabs = ['today', 'check', 'timer', 'read', 'settings'];
const themes = ['warm', 'cool', 'hi'];
const sizes = [
  { name: 'phone', width: 390, height: 844 },
  { name: 'tablet', width: 820, height: 1180 },
  { name: 'desktop', width: 1440, height: 900 },
];
// Landscape windows, shown in the starting theme only.
const landscapes = [
  { name: 'landscape-1024x600', width: 1024, height: 600 },
  { name: 'short-1100x480', width: 1100, height: 480 },
  { name: 'phone-740x360', width: 740, height: 360 },
];

const profile = JSON.stringify({
  name: '禾禾', gender: '女', birthday: '2018-05-01', stage: '二年级升三年级', startDate: '2026-08-01',
});

async function shootTabs(suite, theme, size) {
  const storage = { [storeKeys.profile]: profile };
  if (theme) storage[themeKey] = JSON.stringify(theme);
  const { context, page, errors } = await suite.open({
    storage,
    time: '2026-08-10T09:15:00+08:00',
    viewport: { width: size.width, height: size.height },
  });
  try {
    for (const tab of tabs) {
      const button = page.locator(`.nav-btn[data-tab="${tab}"]`);
      if (await button.count()) await button.click();
      await page.clock.runFor(800).catch(() => {});
      // Let entrance animations and width transitions settle; a looping one never does.
      await page.waitForFunction(() => document.getAnimations()
        .every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity));
      const file = join(outDir, `${size.name}-${theme ?? 'default'}-${tab}.png`);
      await page.screenshot({ path: file });
      console.log(file);
    }
    if (errors.length) console.warn(`page errors (${size.name}, ${theme}):\n  ${errors.join('\n  ')}`);
  } finally {
    await context.close();
  }
}

await mkdir(outDir, { recursive: true });
const suite = await startSuite();
try {
  for (const theme of themes) {
    for (const size of sizes) await shootTabs(suite, theme, size);
  }
  for (const size of landscapes) await shootTabs(suite, 'warm', size);
} finally {
  await suite.close();
}
