// Every contact with the mobile shell goes through this module; nothing else
// in the page touches the shell's global. It also tells which shell, if any,
// shows the page.
//
// The mobile shell is a native app that shows this page in its own web view.
// Before any page script runs it places ONE global object on the page:
//
//   window.KestovaMobileShell = {
//     // true when the page runs natively inside the shell (required)
//     isNativePlatform(): boolean,
//     // the shell's notification service (optional; without it the page uses
//     // the in-browser fallback of mobile-web.js, loaded on demand)
//     notifications?: {
//       checkPermissions(): Promise<{ display: 'granted' | 'denied' | 'prompt' }>,
//       requestPermissions(): Promise<unknown>,
//       cancelAll(): Promise<unknown>,
//       // entries: { id, title, body, schedule: { at: ISO-UTC } | { on: { hour, minute, weekday? } } }
//       // weekday numbers run Sunday = 1 to Saturday = 7; without `weekday` every day
//       schedule(plan: { notifications: PlannedNotification[] }): Promise<unknown>,
//     },
//     // the shell's app service (optional)
//     app?: { getAppVersion(): Promise<string> },
//   }
//
// In a plain browser and on the desktop host the global is absent.

export const shellGlobalName = 'KestovaMobileShell';

function shellObject() {
  const shell = globalThis[shellGlobalName];
  return shell !== null && typeof shell === 'object' ? shell : null;
}

/** Whether the mobile shell reports that the page runs natively inside it; any error counts as no. */
export function isNativeShell() {
  try {
    const shell = shellObject();
    return Boolean(shell && typeof shell.isNativePlatform === 'function' && shell.isNativePlatform());
  } catch {
    return false;
  }
}

const bridgeOperations = ['checkPermissions', 'requestPermissions', 'cancelAll', 'schedule'];

function offersAll(service, names) {
  return service !== null && typeof service === 'object' && names.every((n) => typeof service[n] === 'function');
}

/**
 * The shell's notification bridge, or the in-browser fallback when the shell
 * offers none. Settles with an object holding the four operations.
 */
export async function notificationBridge() {
  const service = shellObject()?.notifications;
  if (offersAll(service, bridgeOperations)) return service;
  const fallback = await import('./mobile-web.js');
  return fallback.webNotifications;
}

/** The shell's app service when it runs natively and offers `getAppVersion`, else null. */
export function shellAppService() {
  try {
    if (!isNativeShell()) return null;
    const app = shellObject()?.app;
    return offersAll(app, ['getAppVersion']) ? app : null;
  } catch {
    return null;
  }
}

// ---- where the page runs -----------------------------------------------------------

/** Whether the desktop host shows the page (its page scripts place one of these globals). */
export function isDesktopHost() {
  try {
    return globalThis.__HOST_INTERNALS__ !== undefined || globalThis.__HOST__ !== undefined;
  } catch {
    return false;
  }
}

/** Whether any app shell, mobile or desktop, shows the page. */
export function isAppShell() {
  return isNativeShell() || isDesktopHost();
}
