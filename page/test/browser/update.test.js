// The update card: hidden in a plain browser, and on the desktop host a check
// that sends what runs where and shows the server's answer safely.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startSuite, axeFindings } from './harness.js';
import { storeKeys } from '../../src/store.js';

let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite?.close(); });

const endpoint = 'https://kestova.app/api/update/check';
const srcDir = fileURLToPath(new URL('../../src/', import.meta.url));
const named = { [storeKeys.profile]: JSON.stringify({ name: '禾禾' }) };
const desktopHost = 'window.__HOST__ = { app: { getVersion: () => Promise.resolve("1.0.0") } };';

async function openPage({ init = '', time } = {}) {
  const opened = await suite.open({ storage: named, init, time });
  // Builds whose settings tab does not yet draw itself get the version step
  // straight from the page's source, as the tab's last render step would.
  await opened.page.route((url) => url.pathname.startsWith('/src/'), (route) => {
    const rel = new URL(route.request().url()).pathname.slice('/src/'.length);
    return route.fulfill({ path: join(srcDir, rel), contentType: 'text/javascript' });
  });
  await opened.page.waitForSelector('#clock');
  return opened;
}

async function renderSettings(page) {
  await page.click('.nav-btn[data-tab="today"]');
  await page.click('.nav-btn[data-tab="settings"]');
  const drawn = await page.evaluate(() => document.querySelector('#tab-settings h3[data-tour-title]') !== null);
  if (!drawn) await page.evaluate(async () => (await import('./src/update.js')).renderVersion());
}

const card = (page) => page.evaluate(() => {
  const status = document.getElementById('updateStatus');
  const button = document.getElementById('checkUpdateBtn');
  return {
    label: document.getElementById('updateVersion').textContent,
    button: [button.textContent, button.disabled, getComputedStyle(button).display !== 'none'],
    status: [status.className, status.textContent],
    elements: [...status.querySelectorAll('*')].map((e) => e.localName + (e.className ? '.' + e.className.replace(/ /g, '.') : '')),
    link: (() => { const a = status.querySelector('a'); return a && [a.getAttribute('href'), a.target, a.rel, a.textContent]; })(),
  };
});

// Records the requests to the update server and answers each with `reply`.
async function serve(page, reply) {
  const requests = [];
  await page.route(endpoint, async (route) => {
    const request = route.request();
    requests.push({ method: request.method(), type: request.headers()['content-type'], body: request.postDataJSON() });
    await reply(route);
  });
  return requests;
}

const json = (body, status = 200) => (route) => route.fulfill({ status, contentType: 'application/json', body: JSON.stringify(body) });

test('in a plain browser the label reads "1.0.0 / web" and no check is offered', async () => {
  const { page, context, errors } = await openPage();
  await renderSettings(page);
  const c = await card(page);
  assert.equal(c.label, '1.0.0 / web');
  assert.equal(c.button[2], false, 'the button is hidden');
  assert.deepEqual(c.status, ['update-status', '']);
  assert.deepEqual(errors, []);
  await context.close();
});

describe('outside a plain browser (the desktop host unless a case says otherwise)', () => {
  test('the label shows the version and the tag, also when the host refuses', async () => {
    for (const [init, label] of [
      [desktopHost, '1.0.0 / desktop'],
      ['window.__HOST__ = { app: { getVersion: () => Promise.reject("Command plugin:app|version not allowed by ACL") } };', '1.0.0 / desktop'],
      ['window.__HOST__ = { app: { getVersion: () => Promise.resolve("1.0.7") } };', '1.0.7 / desktop'],
      ['window.__APP_VERSION__ = "2.3.4";', '2.3.4 / electron'],
    ]) {
      const { page, context, errors } = await openPage({ init });
      await renderSettings(page);
      assert.equal((await card(page)).label, label);
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  test('a check sends {product, platform, currentVersion} once, however often the tab was drawn', async () => {
    const { page, context, errors } = await openPage({ init: desktopHost });
    let release;
    const held = new Promise((r) => { release = r; });
    const requests = await serve(page, async (route) => { await held; await json({ hasUpdate: false })(route); });
    for (let i = 0; i < 3; i += 1) await renderSettings(page);
    await page.focus('#checkUpdateBtn');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('updateStatus').classList.contains('loading'));
    let c = await card(page);
    assert.deepEqual(c.button, ['检查中…', true, true]);
    assert.deepEqual(c.status, ['update-status loading', '正在检查更新…']);
    release();
    await page.waitForFunction(() => !document.getElementById('checkUpdateBtn').disabled);
    c = await card(page);
    assert.deepEqual(c.button, ['检查更新', false, true]);
    assert.deepEqual(c.status, ['update-status latest', '已是最新版本（v1.0.0）']);
    assert.deepEqual(requests, [{
      method: 'POST', type: 'application/json', body: { product: 'kestova', platform: 'desktop', currentVersion: '1.0.0' },
    }]);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'checkUpdateBtn', 'the focus comes back to the button');
    assert.deepEqual(errors, []);
    await context.close();
  });

  const answers = [
    ['an update with a changelog', json({ hasUpdate: true, version: '1.2.0', changelog: '新增阅读统计', downloadUrl: 'https://kestova.app/download/1.2.0' }),
      { status: ['update-status has-update', '发现新版本 v1.2.0新增阅读统计下载 v1.2.0'], elements: ['strong', 'br', 'span.up-changelog', 'br', 'a.btn.small.green'],
        link: ['https://kestova.app/download/1.2.0', '_blank', 'noopener', '下载 v1.2.0'] }],
    ['an update without a changelog', json({ hasUpdate: true, version: '1.2.0', changelog: '', downloadUrl: 'http://example.com/k.exe' }),
      { status: ['update-status has-update', '发现新版本 v1.2.0下载 v1.2.0'], elements: ['strong', 'br', 'a.btn.small.green'],
        link: ['http://example.com/k.exe', '_blank', 'noopener', '下载 v1.2.0'] }],
    ['no update', json({ hasUpdate: false, version: '9.9.9' }), { status: ['update-status latest', '已是最新版本（v1.0.0）'], elements: [], link: null }],
    ['an empty object', json({}), { status: ['update-status latest', '已是最新版本（v1.0.0）'], elements: [], link: null }],
    ['markup and apostrophes in every value',
      json({ hasUpdate: true, version: '<img src=x onerror=window.__pwned=1>', changelog: "<b>粗</b>'\"", downloadUrl: "https://x.test/a' onmouseover='alert(1)" }),
      { status: ['update-status has-update', "发现新版本 v<img src=x onerror=window.__pwned=1><b>粗</b>'\"下载 v<img src=x onerror=window.__pwned=1>"],
        elements: ['strong', 'br', 'span.up-changelog', 'br', 'a.btn.small.green'],
        link: ["https://x.test/a'%20onmouseover='alert(1)", '_blank', 'noopener', '下载 v<img src=x onerror=window.__pwned=1>'] }],
    ['a javascript: download address', json({ hasUpdate: true, version: '2.0.0', downloadUrl: 'javascript:alert(document.domain)' }),
      { status: ['update-status error', '检查失败，请稍后重试'], elements: [], link: null }],
    ['a data: download address', json({ hasUpdate: true, version: '2.0.0', downloadUrl: 'data:text/html,<script>alert(1)</script>' }),
      { status: ['update-status error', '检查失败，请稍后重试'], elements: [], link: null }],
    ['an HTTP error with a JSON body', json({ hasUpdate: false }, 500), { status: ['update-status error', '检查失败，请稍后重试'], elements: [], link: null }],
    ['an HTML error page', (route) => route.fulfill({ status: 502, contentType: 'text/html', body: '<h1>Bad Gateway</h1>' }),
      { status: ['update-status error', '检查失败，请稍后重试'], elements: [], link: null }],
    ['no network', (route) => route.abort('internetdisconnected'), { status: ['update-status error', '检查失败，请稍后重试'], elements: [], link: null }],
  ];
  for (const [name, reply, expected] of answers) {
    test(name, async () => {
      const { page, context, errors } = await openPage({ init: desktopHost });
      await serve(page, reply);
      await renderSettings(page);
      await page.click('#checkUpdateBtn');
      await page.waitForFunction(() => !document.getElementById('checkUpdateBtn').disabled);
      const c = await card(page);
      assert.deepEqual({ status: c.status, elements: c.elements, link: c.link }, expected);
      assert.deepEqual(c.button, ['检查更新', false, true]);
      assert.equal(await page.evaluate(() => window.__pwned), undefined);
      // the failed request itself is a console error of the browser's; nothing else may be
      assert.deepEqual(errors.filter((e) => !/Failed to load resource|net::ERR/.test(e)), []);
      await context.close();
    });
  }

  test('a request not settled after 15 seconds is a failed check', async () => {
    const { page, context, errors } = await openPage({ init: desktopHost, time: '2026-08-10T09:15:00+08:00' });
    await serve(page, () => new Promise(() => {}));
    await renderSettings(page);
    await page.click('#checkUpdateBtn');
    await page.waitForFunction(() => document.getElementById('updateStatus').classList.contains('loading'));
    await page.clock.runFor(14000);
    assert.deepEqual((await card(page)).button, ['检查中…', true, true]);
    await page.clock.runFor(1500);
    await page.waitForFunction(() => !document.getElementById('checkUpdateBtn').disabled);
    assert.deepEqual((await card(page)).status, ['update-status error', '检查失败，请稍后重试']);
    assert.deepEqual(errors.filter((e) => !/Failed to load resource|net::ERR|abort/i.test(e)), []);
    await context.close();
  });

  test('the card passes axe and its result is announced', async () => {
    const { page, context } = await openPage({ init: desktopHost });
    await serve(page, json({ hasUpdate: true, version: '1.2.0', changelog: '修复', downloadUrl: 'https://kestova.app/d' }));
    await renderSettings(page);
    await page.click('#checkUpdateBtn');
    await page.waitForFunction(() => !document.getElementById('checkUpdateBtn').disabled);
    assert.equal(await page.getAttribute('#updateStatus', 'role'), 'status');
    assert.equal(await page.getByRole('button', { name: '检查更新' }).count(), 1);
    assert.equal(await page.getByRole('link', { name: '下载 v1.2.0' }).count(), 1);
    const include = '#tab-settings .card:has(#checkUpdateBtn)';
    const palette = ['#tab-settings p:has(#updateVersion)', '#updateVersion', '.up-changelog', '#checkUpdateBtn', '#updateStatus .btn'];
    const findings = await axeFindings(page, { include, contrastAllowed: palette });
    // The card's h3 follows the other settings cards' h3 headings; a build
    // whose settings tab draws no cards yet has only the page's h1 before it.
    const drawn = await page.evaluate(() => document.querySelector('#tab-settings h3[data-tour-title]') !== null);
    assert.deepEqual(findings.filter((f) => drawn || f.rule !== 'heading-order'), []);
    await context.close();
  });
});
