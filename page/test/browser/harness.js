// Shared set-up for browser tests: serves the built dist/ on a loopback port
// and drives Debian's Chromium headless through playwright-core.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const distDir = fileURLToPath(new URL('../../../dist', import.meta.url));

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.svg': 'image/svg+xml',
};

export async function serveDist(root = distDir) {
  const server = createServer(async (req, res) => {
    try {
      const url = new URL(req.url, 'http://localhost');
      let path = normalize(decodeURIComponent(url.pathname));
      if (path.endsWith('/')) path += 'index.html';
      const file = join(root, path);
      if (!file.startsWith(root + sep)) throw new Error('outside');
      if (!(await stat(file)).isFile()) throw new Error('not a file');
      res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
      res.end(await readFile(file));
    } catch {
      res.writeHead(404).end('not found');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((r) => server.close(r)) };
}

export const chromiumPath = process.env.CHROMIUM_PATH || '/usr/bin/chromium';

export function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

/**
 * One browser and one server for a whole test file.
 * `open(options)` gives a fresh context and page:
 *   storage   – local storage entries set before the page's scripts run
 *   time      – a fixed start time for Playwright's clock ("2026-08-10T09:15:00+08:00")
 *   viewport  – { width, height }
 *   init      – an extra init script (function or source) run before the page's scripts
 *   path      – path under the served root (default "")
 *   guide     – true to keep the first-run guide. It opens by itself for a
 *               nameless profile and covers the page; otherwise the harness
 *               takes it away once the page has started, without going
 *               through it, so nothing is stored and the today tab stays.
 * The page is loaded and the returned object carries { context, page, errors },
 * where errors collects uncaught page errors and console errors. Dialogs are
 * dismissed unless the test listens for them itself (Playwright's default).
 */
// The page's module runs before DOMContentLoaded, so the guide is open by then.
function putGuideAway() {
  document.addEventListener('DOMContentLoaded', () => {
    const overlay = document.getElementById('guideOverlay');
    if (!overlay || !overlay.classList.contains('show')) return;
    overlay.classList.remove('show');
    for (const el of document.querySelectorAll('body > [inert]')) el.inert = false;
  });
}

export async function startSuite() {
  const server = await serveDist();
  const browser = await launchBrowser();
  async function open({ storage, time, viewport, init, path = '', timezoneId = 'Asia/Shanghai', wait = true, guide = false } = {}) {
    // Reduced motion: colours and places are read at once, not part-way
    // through an entry animation, however fast the machine is.
    const context = await browser.newContext({
      timezoneId,
      locale: 'zh-CN',
      viewport: viewport ?? { width: 1280, height: 800 },
      reducedMotion: 'reduce',
    });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    if (time) await page.clock.install({ time: new Date(time) });
    if (storage) {
      await context.addInitScript((entries) => {
        if (sessionStorage.getItem('__seeded')) return;
        sessionStorage.setItem('__seeded', '1');
        for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
      }, storage);
    }
    if (!guide) await context.addInitScript(putGuideAway);
    if (init) await context.addInitScript(init);
    if (wait !== false) await page.goto(server.url + path);
    return { context, page, errors };
  }
  async function close() {
    await browser.close();
    await server.close();
  }
  return { url: server.url, open, close };
}

const axePath = fileURLToPath(new URL('../../node_modules/axe-core/axe.min.js', import.meta.url));

/**
 * axe-core's findings on the page (or within `include`, a selector) that are
 * not accepted exceptions. Accepted: the viewport's zoom setting, which the
 * markup fixes, and colour-contrast findings on elements matching one of
 * `contrastAllowed` (the palette the visual design fixes: name each one, so
 * a new low-contrast element still fails). Returns [] when all is well:
 * `assert.deepEqual(await axeFindings(page), [])`.
 */
export async function axeFindings(page, { include, contrastAllowed = [] } = {}) {
  if (!(await page.evaluate(() => typeof globalThis.axe === 'object'))) await page.addScriptTag({ path: axePath });
  return page.evaluate(async ({ include, contrastAllowed }) => {
    const context = include ? { include: [include] } : document;
    const result = await globalThis.axe.run(context, {
      elementRef: true,
      rules: { 'meta-viewport': { enabled: false }, 'meta-viewport-large': { enabled: false } },
    });
    const accepted = (rule, node) =>
      rule === 'color-contrast' && node.element && contrastAllowed.some((sel) => node.element.matches(sel));
    return result.violations
      .map((v) => ({ rule: v.id, help: v.help, nodes: v.nodes.filter((n) => !accepted(v.id, n)).map((n) => n.target.join(' ')) }))
      .filter((v) => v.nodes.length > 0);
  }, { include, contrastAllowed });
}

// Storage that refuses one write: the Nth attempt after `window.__refuseAt`
// is set to N; the writes that put keys back afterwards go through. Every
// message box that is announced as an alert is kept in `window.__alerts`.
export function refuseOneWrite() {
  window.__refuseAt = 0;
  window.__attempts = 0;
  const real = Storage.prototype.setItem;
  Storage.prototype.setItem = function refuseNth(...args) {
    if (window.__refuseAt > 0) {
      window.__attempts += 1;
      if (window.__attempts === window.__refuseAt) {
        window.__refuseAt = 0;
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      }
    }
    return real.apply(this, args);
  };
  window.__alerts = [];
  new MutationObserver((changes) => {
    for (const change of changes) {
      for (const node of change.addedNodes) {
        if (node.nodeType === 1 && node.getAttribute('role') === 'alert') window.__alerts.push(node.textContent);
      }
    }
  }).observe(document, { childList: true, subtree: true });
}

/** Records every dialog as [type, message]; confirmations are answered with `seen.confirmAnswer` (yes by default). */
export function watchDialogs(page) {
  const seen = [];
  // not enumerable, so a test can still compare `seen` with a plain list
  Object.defineProperty(seen, 'confirmAnswer', { value: true, writable: true, enumerable: false });
  page.on('dialog', async (d) => {
    seen.push([d.type(), d.message()]);
    if (d.type() === 'confirm' && !seen.confirmAnswer) await d.dismiss();
    else await d.accept();
  });
  return seen;
}

/** Polls `check` until it holds, for up to ten seconds. */
export async function until(check, what) {
  for (let i = 0; i < 400; i += 1) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 25));
  }
  throw new Error('timed out waiting for ' + what);
}
