// The settings tab's update card: which version runs where, and asking the
// update server whether a newer one exists. The server decides; the page only
// shows its answer, and every value of that answer is outside input.
import { asText, isRecord } from './store.js';
import { escapeHtml } from './util.js';
import { makerSite } from './texts.js';
import { byId } from './dom.js';
import { isDesktopHost, isMobileApp, mobileAppService } from './platform.js';

export const productId = 'kestova';
export const builtInVersion = '1.0.0';
// The desktop host's own platform tag.
export const desktopTag = 'desktop';
// The update server is the maker's site.
export const updateServer = makerSite;
export const updateEndpoint = updateServer + '/api/update/check';
// A check that has not settled by then is given up as failed, so the button
// never stays on "检查中…" for good.
export const checkTimeoutMs = 15000;

export const failureText = '检查失败，请稍后重试';

function nonEmptyText(value) {
  return typeof value === 'string' && value !== '';
}

export function detectPlatform() {
  try {
    if (isDesktopHost()) return desktopTag;
    if (isMobileApp()) return 'android';
    if (String(globalThis.navigator?.userAgent ?? '').includes('Electron') || nonEmptyText(globalThis.__APP_VERSION__)) {
      return 'electron';
    }
  } catch {
    // any failing test means a plain browser
  }
  return 'web';
}

export function bundledVersion() {
  try {
    const version = globalThis.__APP_VERSION__;
    if (nonEmptyText(version)) return version;
  } catch {
    // an unreadable global counts as absent
  }
  return builtInVersion;
}

/** Finds the running version and calls `done` with it exactly once, now or later. */
export function resolveAppVersion(done) {
  const fallback = bundledVersion();
  let called = false;
  const finish = (value) => {
    if (called) return;
    called = true;
    done(asText(value) || fallback);
  };
  try {
    const app = mobileAppService();
    if (app) {
      Promise.resolve(app.getAppVersion()).then(finish, () => finish(fallback));
      return;
    }
  } catch {
    // go on with the desktop host
  }
  try {
    const host = globalThis.__HOST__;
    if (host && host.app && typeof host.app.getVersion === 'function') {
      Promise.resolve(host.app.getVersion()).then(finish, () => finish(fallback));
      return;
    }
  } catch {
    // go on with the fallback
  }
  finish(fallback);
}

/** The download address when it is an absolute http or https address, else null. */
export function safeDownloadUrl(value) {
  if (typeof value !== 'string') return null;
  let url;
  try {
    url = new URL(value);
  } catch {
    return null;
  }
  return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
}

/**
 * What the status shows for a parsed answer: { markup, state }. An answer
 * that cannot be shown safely (not an object, a download address that is
 * not http or https) is a failed check.
 */
export function answerStatus(answer, currentVersion) {
  if (!isRecord(answer)) return { markup: failureText, state: 'error' };
  if (!answer.hasUpdate) {
    return { markup: '已是最新版本（v' + escapeHtml(currentVersion) + '）', state: 'latest' };
  }
  const href = safeDownloadUrl(answer.downloadUrl);
  if (href === null) return { markup: failureText, state: 'error' };
  const version = escapeHtml(asText(answer.version));
  const changelog = asText(answer.changelog);
  let markup = '<strong>发现新版本 v' + version + '</strong>';
  if (changelog !== '') markup += "<br><span class='up-changelog'>" + escapeHtml(changelog) + '</span>';
  markup += "<br><a class='btn small green' href='" + escapeHtml(href) + "' target='_blank' rel='noopener'>下载 v" + version + '</a>';
  return { markup, state: 'has-update' };
}

/**
 * Posts the request and settles with the parsed answer. An HTTP error
 * status, a body that is not JSON and a request still open after the time
 * limit all reject.
 */
export function requestUpdate(body, { fetchImpl = globalThis.fetch, timeoutMs = checkTimeoutMs } = {}) {
  return new Promise((resolve, reject) => {
    const controller = typeof AbortController === 'function' ? new AbortController() : null;
    const timer = setTimeout(() => {
      controller?.abort();
      reject(new Error('update check timed out'));
    }, timeoutMs);
    Promise.resolve()
      .then(() => fetchImpl(updateEndpoint, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(body),
        signal: controller?.signal,
      }))
      .then((response) => {
        if (!response.ok) throw new Error('update server answered ' + response.status);
        return response.json();
      })
      .then(resolve, reject)
      .finally(() => clearTimeout(timer));
  });
}

export function setUpdateStatus(markup, stateWord) {
  const box = byId('updateStatus');
  if (!box) return;
  box.className = 'update-status ' + (stateWord || '');
  box.innerHTML = markup;
}

function setButtonBusy(button, busy) {
  // A disabled button loses the keyboard focus; it comes back when the
  // check ends, so a keyboard user can read the status and check again.
  const hadFocus = document.activeElement === button;
  button.disabled = busy;
  button.textContent = busy ? '检查中…' : '检查更新';
  if (busy) button.dataset.refocus = hadFocus ? '1' : '';
  else if (button.dataset.refocus === '1' && (document.activeElement === document.body || document.activeElement === null)) {
    button.focus();
  }
}

export function checkUpdate() {
  const button = byId('checkUpdateBtn');
  if (button) setButtonBusy(button, true);
  setUpdateStatus('正在检查更新…', 'loading');
  const platform = detectPlatform();
  resolveAppVersion((currentVersion) => {
    requestUpdate({ product: productId, platform, currentVersion })
      .then((answer) => answerStatus(answer, currentVersion))
      .catch(() => ({ markup: failureText, state: 'error' }))
      .then(({ markup, state }) => {
        if (button) setButtonBusy(button, false);
        setUpdateStatus(markup, state);
      });
  });
}

/** The version label step of the settings tab, run at the end of each of its renders. */
export function renderVersion() {
  const label = byId('updateVersion');
  const button = byId('checkUpdateBtn');
  const platform = detectPlatform();
  if (platform === 'web') {
    // A plain browser has no version to compare, so it never gets a check.
    if (label) label.textContent = builtInVersion + ' / web';
    if (button) button.style.display = 'none';
    return;
  }
  if (button && !button.dataset.bound) {
    button.dataset.bound = '1';
    button.addEventListener('click', checkUpdate);
  }
  resolveAppVersion((version) => {
    const current = byId('updateVersion');
    if (current) current.textContent = version + ' / ' + platform;
  });
}
