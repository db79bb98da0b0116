import { test, describe, mock, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  detectPlatform, bundledVersion, resolveAppVersion, safeDownloadUrl, answerStatus, requestUpdate,
  updateEndpoint, failureText,
} from '../../src/update.js';

// The page reads where it runs from globals; each case sets its own and the
// hook below takes them away again.
const globalNames = ['__HOST__', '__HOST_INTERNALS__', '__APP_VERSION__', 'KestovaMobileShell'];
afterEach(() => {
  for (const name of globalNames) delete globalThis[name];
  mock.timers.reset();
});

const nativeShell = (app) => ({ isNativePlatform: () => true, ...(app ? { app } : {}) });

describe('where the page runs', () => {
  const cases = [
    ['nothing', {}, 'web', '1.0.0'],
    ['the desktop host bridge', { __HOST__: {} }, 'desktop', '1.0.0'],
    ['the desktop host internals only', { __HOST_INTERNALS__: {} }, 'desktop', '1.0.0'],
    ['the host wins over the mobile shell', { __HOST__: {}, KestovaMobileShell: nativeShell() }, 'desktop', '1.0.0'],
    ['the mobile shell, running natively', { KestovaMobileShell: nativeShell() }, 'android', '1.0.0'],
    ['a mobile shell object that is not native', { KestovaMobileShell: { isNativePlatform: () => false } }, 'web', '1.0.0'],
    ['a shell whose test throws', { KestovaMobileShell: { isNativePlatform() { throw new Error('x'); } } }, 'web', '1.0.0'],
    ['a version global', { __APP_VERSION__: '2.3.4' }, 'electron', '2.3.4'],
    ['an empty version global', { __APP_VERSION__: '' }, 'web', '1.0.0'],
    ['a version global that is not text', { __APP_VERSION__: 7 }, 'web', '1.0.0'],
  ];
  for (const [name, globals, platform, version] of cases) {
    test(name, () => {
      Object.assign(globalThis, globals);
      assert.equal(detectPlatform(), platform);
      assert.equal(bundledVersion(), version);
    });
  }

  test('a version global whose read throws counts as absent', () => {
    Object.defineProperty(globalThis, '__APP_VERSION__', { configurable: true, get() { throw new Error('no'); } });
    assert.equal(bundledVersion(), '1.0.0');
    assert.equal(detectPlatform(), 'web');
  });
});

function versionOf() {
  return new Promise((resolve) => {
    const seen = [];
    resolveAppVersion((v) => {
      seen.push(v);
      // a second call would show up here before the check below
      setTimeout(() => resolve(seen), 10);
    });
  });
}

describe('the running version', () => {
  const rejected = () => Promise.reject(new Error('Command plugin:app|version not allowed by ACL'));
  const cases = [
    ['no host or shell', {}, ['1.0.0']],
    ['the version global', { __APP_VERSION__: '2.3.4' }, ['2.3.4']],
    ['the desktop host answers', { __HOST__: { app: { getVersion: () => Promise.resolve('1.0.1') } } }, ['1.0.1']],
    ['the desktop host answers empty', { __HOST__: { app: { getVersion: () => Promise.resolve('') } } }, ['1.0.0']],
    ['the desktop host refuses', { __HOST__: { app: { getVersion: rejected } } }, ['1.0.0']],
    ['the desktop host throws', { __HOST__: { app: { getVersion() { throw new Error('x'); } } } }, ['1.0.0']],
    ['the desktop host refuses, with a version global', { __APP_VERSION__: '2.3.4', __HOST__: { app: { getVersion: rejected } } }, ['2.3.4']],
    ['the host without an app service', { __HOST__: {} }, ['1.0.0']],
    ['the mobile shell answers', { KestovaMobileShell: nativeShell({ getAppVersion: () => Promise.resolve('3.1.0') }) }, ['3.1.0']],
    ['the mobile shell fails', { KestovaMobileShell: nativeShell({ getAppVersion: rejected }) }, ['1.0.0']],
    ['the mobile shell is asked before the host',
      { KestovaMobileShell: nativeShell({ getAppVersion: () => Promise.resolve('3.1.0') }), __HOST__: { app: { getVersion: () => Promise.resolve('9') } } },
      ['3.1.0']],
    ['a mobile shell throwing while asked falls to the host',
      { KestovaMobileShell: nativeShell({ getAppVersion() { throw new Error('x'); } }), __HOST__: { app: { getVersion: () => Promise.resolve('1.0.2') } } },
      ['1.0.2']],
    ['an answer that is not text', { __HOST__: { app: { getVersion: () => Promise.resolve({ v: 1 }) } } }, ['1.0.0']],
  ];
  for (const [name, globals, expected] of cases) {
    test(name + ': the callback runs once', async () => {
      Object.assign(globalThis, globals);
      assert.deepEqual(await versionOf(), expected);
    });
  }
});

describe('download addresses', () => {
  const cases = [
    ['https://kestova.app/dl/kestova-1.2.0.exe', 'https://kestova.app/dl/kestova-1.2.0.exe'],
    ['http://example.com/a?b=1&c=2', 'http://example.com/a?b=1&c=2'],
    ["https://x.test/a'onmouseover='alert(1)", "https://x.test/a'onmouseover='alert(1)"],
    ['HTTPS://X.TEST/A', 'https://x.test/A'],
    ['javascript:alert(1)', null],
    ['  javascript:alert(1)', null],
    ['JaVaScRiPt:alert(1)', null],
    ['data:text/html,<script>alert(1)</script>', null],
    ['vbscript:msgbox', null],
    ['file:///etc/passwd', null],
    ['/download/latest', null],
    ['', null],
    [undefined, null],
    [42, null],
  ];
  for (const [input, expected] of cases) {
    test(String(input), () => assert.equal(safeDownloadUrl(input), expected));
  }
});

describe('what an answer shows', () => {
  const cases = [
    ['an update without changelog', { hasUpdate: true, version: '1.2.0', downloadUrl: 'https://kestova.app/d' }, 'has-update',
      "<strong>发现新版本 v1.2.0</strong><br><a class='btn small green' href='https://kestova.app/d' target='_blank' rel='noopener'>下载 v1.2.0</a>"],
    ['an update with changelog', { hasUpdate: 1, version: '1.2.0', changelog: '修复', downloadUrl: 'https://kestova.app/d' }, 'has-update',
      "<strong>发现新版本 v1.2.0</strong><br><span class='up-changelog'>修复</span><br><a class='btn small green' href='https://kestova.app/d' target='_blank' rel='noopener'>下载 v1.2.0</a>"],
    ['markup in every field', { hasUpdate: true, version: '<b>2</b>', changelog: "<img src=x onerror='a'>", downloadUrl: "https://x.test/?q='><script>" }, 'has-update',
      "<strong>发现新版本 v&lt;b&gt;2&lt;/b&gt;</strong><br><span class='up-changelog'>&lt;img src=x onerror=&#39;a&#39;&gt;</span>" +
      "<br><a class='btn small green' href='https://x.test/?q=%27%3E%3Cscript%3E' target='_blank' rel='noopener'>下载 v&lt;b&gt;2&lt;/b&gt;</a>"],
    ['a javascript: download address', { hasUpdate: true, version: '2', downloadUrl: 'javascript:alert(1)' }, 'error', failureText],
    ['an update without a download address', { hasUpdate: true, version: '2' }, 'error', failureText],
    ['no update', { hasUpdate: false, version: '9' }, 'latest', '已是最新版本（v1.0.0）'],
    ['an empty object', {}, 'latest', '已是最新版本（v1.0.0）'],
    ['null', null, 'error', failureText],
    ['a list', [{ hasUpdate: true }], 'error', failureText],
    ['a number', 5, 'error', failureText],
  ];
  for (const [name, answer, state, markup] of cases) {
    test(name, () => assert.deepEqual(answerStatus(answer, '1.0.0'), { markup, state }));
  }

  test('the current version is escaped too', () => {
    assert.equal(answerStatus({}, "<i>1'</i>").markup, '已是最新版本（v&lt;i&gt;1&#39;&lt;/i&gt;）');
  });
});

describe('the request', () => {
  const body = { product: 'kestova', platform: 'desktop', currentVersion: '1.0.0' };
  const answer = (status, text) => Promise.resolve(new Response(text, { status, headers: { 'content-type': 'application/json' } }));

  test('a JSON POST of the request to the endpoint', async () => {
    const calls = [];
    const fetchImpl = (url, init) => { calls.push({ url, init }); return answer(200, '{"hasUpdate":false}'); };
    assert.deepEqual(await requestUpdate(body, { fetchImpl }), { hasUpdate: false });
    assert.equal(calls.length, 1);
    assert.equal(calls[0].url, 'https://kestova.app/api/update/check');
    assert.equal(updateEndpoint, 'https://kestova.app/api/update/check');
    assert.equal(calls[0].init.method, 'POST');
    assert.deepEqual(calls[0].init.headers, { 'Content-Type': 'application/json' });
    assert.deepEqual(JSON.parse(calls[0].init.body), body);
  });

  const failures = [
    ['an HTTP error with a JSON body', () => answer(500, '{"hasUpdate":false}')],
    ['a not-found page', () => answer(404, '<html>not found</html>')],
    ['an HTML answer', () => answer(200, '<!doctype html><p>hi')],
    ['no network', () => Promise.reject(new TypeError('Failed to fetch'))],
    ['a fetch that throws', () => { throw new TypeError('blocked'); }],
  ];
  for (const [name, fetchImpl] of failures) {
    test(name + ' rejects', async () => {
      await assert.rejects(requestUpdate(body, { fetchImpl }));
    });
  }

  test('a request still open after 15 s rejects and is aborted', async () => {
    mock.timers.enable({ apis: ['setTimeout'] });
    let signal;
    const fetchImpl = (url, init) => { signal = init.signal; return new Promise(() => {}); };
    const pending = requestUpdate(body, { fetchImpl });
    let settled = false;
    pending.catch(() => {}).finally(() => { settled = true; });
    await Promise.resolve();
    await Promise.resolve();
    mock.timers.tick(14999);
    await new Promise((r) => setImmediate(r));
    assert.equal(settled, false);
    mock.timers.tick(1);
    await assert.rejects(pending, /timed out/);
    assert.equal(signal.aborted, true);
  });
});
