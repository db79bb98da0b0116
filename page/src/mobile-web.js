// The mobile notification bridge done with what a browser has: the
// notification interface for showing, timers for planning. It serves a mobile
// app that offers no notification service of its own and is loaded only
// then, so it costs a plain browser nothing. Plans live as long as the page.

const pendingTimers = new Map();

// The notification interface's words in the bridge's vocabulary.
function displayWord() {
  const N = globalThis.Notification;
  if (!N) return 'denied';
  if (N.permission === 'granted') return 'granted';
  if (N.permission === 'denied') return 'denied';
  return 'prompt';
}

function show(entry) {
  try {
    const N = globalThis.Notification;
    if (N && N.permission === 'granted') new N(entry.title, { body: entry.body });
  } catch {
    // nothing to tell: the reminder simply does not show
  }
}

/**
 * The next moment after `now` at which `schedule` falls, or null when it
 * never does again. `at` is one instant; `on` repeats at hour:minute on the
 * listed weekdays (Sunday = 1 … Saturday = 7), every day without a list.
 */
export function nextOccurrence(schedule, now = new Date()) {
  if (!schedule || typeof schedule !== 'object') return null;
  if (typeof schedule.at === 'string') {
    const at = new Date(schedule.at);
    return Number.isNaN(at.getTime()) || at <= now ? null : at;
  }
  const on = schedule.on;
  if (!on || typeof on !== 'object') return null;
  const { hour, minute, weekday } = on;
  if (!Number.isInteger(hour) || !Number.isInteger(minute)) return null;
  const days = Array.isArray(weekday) ? weekday : null;
  for (let ahead = 0; ahead <= 7; ahead += 1) {
    const candidate = new Date(now.getFullYear(), now.getMonth(), now.getDate() + ahead, hour, minute, 0, 0);
    if (candidate <= now) continue;
    if (days && !days.includes(candidate.getDay() + 1)) continue;
    return candidate;
  }
  return null;
}

// Timers run on a steady clock and the wall clock may drift from it, so a
// timer can wake a little before its moment; the next one is then looked up
// from that moment on, never from the moment itself, or it would show twice.
function arm(entry, after = new Date()) {
  const when = nextOccurrence(entry.schedule, after);
  if (!when) return;
  const handle = setTimeout(() => {
    pendingTimers.delete(entry.id);
    show(entry);
    if (entry.schedule && entry.schedule.on) arm(entry, new Date(Math.max(Date.now(), when.getTime())));
  }, Math.max(0, when.getTime() - Date.now()));
  pendingTimers.set(entry.id, handle);
}

export const webNotifications = {
  async checkPermissions() {
    return { display: displayWord() };
  },
  async requestPermissions() {
    const N = globalThis.Notification;
    if (N && N.permission === 'default') await N.requestPermission();
    return { display: displayWord() };
  },
  async cancelAll() {
    for (const handle of pendingTimers.values()) clearTimeout(handle);
    pendingTimers.clear();
  },
  async schedule({ notifications } = {}) {
    const list = Array.isArray(notifications) ? notifications : [];
    for (const entry of list) {
      if (pendingTimers.has(entry.id)) clearTimeout(pendingTimers.get(entry.id));
      arm(entry);
    }
    return { notifications: list.map((e) => ({ id: e.id })) };
  },
};
