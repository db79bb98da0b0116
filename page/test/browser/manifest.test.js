// The installable-app files as a real client reads them: Chromium's own
// manifest parser and installability check, and the offline worker once
// something registers it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { serveDist, launchBrowser, distDir } from './harness.js';
import { storeKeys } from '../../src/store.js';

let server;
let browser;
let origin;
before(async () => {
  server = await serveDist();
  browser = await launchBrowser();
  // The installability check wants a secure context; localhost is one.
  origin = server.url.replace('127.0.0.1', 'localhost');
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const named = { content: `localStorage.setItem(${JSON.stringify(storeKeys.profile)}, '{"name":"禾禾"}');` };

async function openPage() {
  const context = await browser.newContext();
  await context.addInitScript(named);
  const page = await context.newPage();
  await page.goto(origin);
  await page.waitForSelector('#clock');
  return { context, page, cdp: await context.newCDPSession(page) };
}

// Reasons that have nothing to do with the manifest or its icons: the test's
// browser context is a private one, and the page registers no worker.
const unrelated = new Set(['in-incognito', 'no-matching-service-worker', 'not-offline-capable', 'warn-not-offline-capable']);

test('Chromium parses the manifest without errors and finds nothing to object to in it or its icons', async () => {
  const { context, page, cdp } = await openPage();
  const manifest = await cdp.send('Page.getAppManifest');
  assert.equal(manifest.url, origin + 'manifest.json');
  assert.deepEqual(manifest.errors, []);
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors.filter((e) => !unrelated.has(e.errorId)), []);
  assert.equal(await page.evaluate(async () => (await navigator.serviceWorker.getRegistrations()).length), 0,
    'the page registers no worker');
  await context.close();
});

test('the manifest holds its members in order, and every icon is a PNG of its stated size', async () => {
  const manifest = JSON.parse(await readFile(join(distDir, 'manifest.json'), 'utf8'));
  assert.deepEqual(Object.keys(manifest), ['name', 'short_name', 'description', 'start_url', 'display', 'orientation',
    'background_color', 'theme_color', 'icons', 'categories', 'lang']);
  assert.deepEqual([manifest.name, manifest.short_name, manifest.start_url, manifest.display, manifest.lang],
    ['Kestova', 'Kestova', './', 'standalone', 'zh-CN']);
  const sizes = [72, 96, 128, 144, 152, 192, 384, 512];
  assert.deepEqual(manifest.icons.map((i) => i.sizes), sizes.map((n) => `${n}x${n}`));
  assert.deepEqual(manifest.icons.map((i) => i.purpose ?? ''), [...Array(7).fill(''), 'any maskable']);
  for (const icon of manifest.icons) {
    const png = await readFile(join(distDir, icon.src));
    assert.equal(png.subarray(1, 4).toString(), 'PNG', icon.src);
    assert.equal(icon.type, 'image/png');
    assert.equal(`${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`, icon.sizes, icon.src);
  }
});

test('once registered, the worker caches the page under "kestova-v1" and serves it offline', async () => {
  const { context, page } = await openPage();
  const caches = await page.evaluate(async () => {
    await caches.open('kestova-v0');
    const registration = await navigator.serviceWorker.register('./sw.js');
    await navigator.serviceWorker.ready;
    // "ready" comes while the worker may still be activating, that is, while
    // it is still clearing the older caches.
    const worker = registration.active;
    if (worker.state !== 'activated') {
      await new Promise((resolve) => worker.addEventListener('statechange', () => {
        if (worker.state === 'activated') resolve();
      }));
    }
    const names = await caches.keys();
    const cache = await caches.open('kestova-v1');
    return { names, entries: (await cache.keys()).map((r) => new URL(r.url).pathname).sort() };
  });
  assert.deepEqual(caches, { names: ['kestova-v1'], entries: ['/', '/index.html'] });
  await page.reload();
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
  await page.waitForSelector('#clock');
  await context.setOffline(true);
  await page.reload();
  await page.waitForSelector('#clock');
  assert.equal(await page.textContent('.header-title'), 'Kestovakestova');
  await context.close();
});
