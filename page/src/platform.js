// Where the page runs: a plain browser, the desktop host, or the mobile app.
// Every contact with the mobile app goes through this module; nothing else in
// the page touches the app's global.
//
// The mobile app is a native program that shows this page in its own web
// view. Before any page script runs it places ONE global object on the page:
//
//   window.KestovaMobileShell = {
//     // true when the page runs natively inside the app (required)
//     isNativePlatform(): boolean,
//     // the app's notification service (optional; without it the page uses
//     // the in-browser fallback of mobile-web.js, loaded on demand)
//     notifications?: {
//       checkPermissions(): Promise<{ display: 'granted' | 'denied' | 'prompt' }>,
//       requestPermissions(): Promise<unknown>,
//       cancelAll(): Promise<unknown>,
//       // entries: { id, title, body, schedule: { at: ISO-UTC } | { on: { hour, minute, weekday? } } }
//       // weekday numbers run Sunday = 1 to Saturday = 7; without `weekday` every day
//       schedule(plan: { notifications: PlannedNotification[] }): Promise<unknown>,
//     },
//     // the app's version service (optional)
//     app?: { getAppVersion(): Promise<string> },
//   }
//
// In a plain browser and on the desktop host the global is absent.

export const mobileGlobalName = 'KestovaMobileShell';

function mobileObject() {
  const app = globalThis[mobileGlobalName];
  return app !== null && typeof app === 'object' ? app : null;
}

/** Whether the mobile app reports that the page runs natively inside it; any error counts as no. */
export function isMobileApp() {
  try {
    const app = mobileObject();
    return Boolean(app && typeof app.isNativePlatform === 'function' && app.isNativePlatform());
  } catch {
    return false;
  }
}

const bridgeOperations = ['checkPermissions', 'requestPermissions', 'cancelAll', 'schedule'];

function offersAll(service, names) {
  return service !== null && typeof service === 'object' && names.every((n) => typeof service[n] === 'function');
}

/**
 * The mobile app's notification bridge, or the in-browser fallback when the
 * app offers none. Settles with an object holding the four operations.
 */
export async function notificationBridge() {
  const service = mobileObject()?.notifications;
  if (offersAll(service, bridgeOperations)) return service;
  const fallback = await import('./mobile-web.js');
  return fallback.webNotifications;
}

/** The mobile app's version service when it runs natively and offers `getAppVersion`, else null. */
export function mobileAppService() {
  try {
    if (!isMobileApp()) return null;
    const app = mobileObject()?.app;
    return offersAll(app, ['getAppVersion']) ? app : null;
  } catch {
    return null;
  }
}

// ---- the desktop host -----------------------------------------------------------

/** Whether the desktop host shows the page (its page scripts place one of these globals). */
export function isDesktopHost() {
  try {
    return globalThis.__HOST_INTERNALS__ !== undefined || globalThis.__HOST__ !== undefined;
  } catch {
    return false;
  }
}

/** Whether an app, the mobile app or the desktop host, shows the page (not a plain browser). */
export function isAppHost() {
  return isMobileApp() || isDesktopHost();
}
