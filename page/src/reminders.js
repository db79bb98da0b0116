// The reminder engine. Inside the mobile app the page hands today's active
// reminders to the app as a plan; everywhere else a one-second ticker fires
// them: notification (when allowed), tone, vibration. The choice of which
// reminders fire and the plan are pure functions of the list and the moment.
import { state, saveChange, asList, asText, isRecord } from './store.js';
import { todayStr, alarmActiveToday, hasOwn } from './util.js';
import { hhmm, minuteStarts, planClock } from './clock.js';
import { isMobileApp, notificationBridge } from './platform.js';
import { redraw } from './views.js';

// ---- ticker memory -------------------------------------------------------------

// Minutes of `firedDate` in which reminders have already fired, and the
// moment of the last tick. In memory only: a reload starts afresh.
export const alarmMemory = { firedMinutes: {}, firedDate: '', lastTick: null };

export function resetAlarmMemory() {
  alarmMemory.firedMinutes = {};
  alarmMemory.firedDate = '';
  alarmMemory.lastTick = null;
}

export function minuteText(now = new Date()) {
  return hhmm(now);
}

// A browser wakes the timers of a background tab about once a minute, and a
// hidden desktop window is held back too, so ticks may come well over a
// second apart. Up to this long after the previous tick, a tick also answers
// for every minute since; after a longer gap (the machine slept) nothing is
// caught up.
export const catchUpSpan = 5 * 60 * 1000;

/**
 * One tick's decision. Returns the new memory and the positions (in stored
 * order) of every active reminder whose time is a minute this tick answers
 * for, text for text, oldest minute first. That is this minute, and when
 * `since` (the previous tick) lies at most `catchUpSpan` before `now`, every
 * minute touched since then, each on its own day. Every reminder of a minute
 * fires, then the minute is recorded, so a reminder given a spent minute
 * waits for the next day.
 */
export function alarmsToFire(alarms, now, memory, since = null) {
  const gap = since instanceof Date ? now.getTime() - since.getTime() : NaN;
  const moments = gap > 0 && gap <= catchUpSpan ? minuteStarts(since, now) : [now];
  const list = asList(alarms);
  let firedDate = memory.firedDate;
  let firedMinutes = memory.firedMinutes;
  const due = [];
  for (const moment of moments) {
    const day = todayStr(moment);
    if (day !== firedDate) {
      firedDate = day;
      firedMinutes = {};
    }
    const minute = minuteText(moment);
    if (firedMinutes[minute] === true) continue;
    const inMinute = [];
    list.forEach((alarm, index) => {
      if (isRecord(alarm) && alarmActiveToday(alarm, moment) && alarm.time === minute) inMinute.push(index);
    });
    if (inMinute.length === 0) continue;
    firedMinutes = { ...firedMinutes, [minute]: true };
    due.push(...inMinute);
  }
  return { memory: { firedDate, firedMinutes }, due };
}

/** The list with every fired "once" reminder switched off; null when none was "once". */
export function switchOffFiredOnce(alarms, due) {
  const list = asList(alarms);
  const once = due.filter((i) => list[i].repeat === 'once');
  if (once.length === 0) return null;
  return list.map((alarm, i) => (once.includes(i) ? { ...alarm, enabled: false } : alarm));
}

// The settings working copy shows the same reminder switched off, also
// while its text is being edited there, so a later save does not switch it
// on again.
function recordOnceFired(alarms, due) {
  const switched = switchOffFiredOnce(alarms, due);
  if (!switched) return;
  redraw(...saveChange({ alarms: switched }, { redraw: ['todayAlarms', 'alarmSwitches'] }).redraw);
}

export function alarmTick(now = new Date()) {
  const alarms = asList(state.alarms);
  const { memory, due } = alarmsToFire(alarms, now, alarmMemory, alarmMemory.lastTick);
  alarmMemory.lastTick = now;
  alarmMemory.firedDate = memory.firedDate;
  alarmMemory.firedMinutes = memory.firedMinutes;
  if (due.length === 0) return;
  fireAlarms(due.map((i) => alarms[i]));
  recordOnceFired(alarms, due);
}

export function startAlarmTicker() {
  if (globalThis.__alarmTimer !== undefined) return;
  globalThis.__alarmTimer = setInterval(() => alarmTick(), 1000);
}

// ---- firing ----------------------------------------------------------------------

export const notificationTitle = (alarm) => '⏰ ' + asText(alarm.content);
export const notificationBody = (alarm) => '提醒时间 ' + asText(alarm.time);

function notifyAlarm(alarm) {
  try {
    const N = globalThis.Notification;
    if (N && N.permission === 'granted') new N(notificationTitle(alarm), { body: notificationBody(alarm) });
  } catch {
    // no notification this time; the tone still sounds
  }
}

function playTone() {
  try {
    let ctx = globalThis.__alarmCtx;
    if (!ctx) {
      const AudioCtx = globalThis.AudioContext || globalThis.webkitAudioContext;
      if (!AudioCtx) return;
      ctx = new AudioCtx();
      globalThis.__alarmCtx = ctx;
    }
    if (ctx.state === 'suspended') {
      try {
        const resumed = ctx.resume();
        if (resumed && typeof resumed.catch === 'function') resumed.catch(() => {});
      } catch {
        // a context that cannot resume stays silent
      }
    }
    const osc = ctx.createOscillator();
    osc.type = 'sine';
    osc.frequency.value = 880;
    osc.connect(ctx.destination);
    osc.start();
    osc.stop(ctx.currentTime + 0.6);
  } catch {
    // no tone on this device
  }
}

function vibrateAlarm() {
  try {
    if (typeof navigator !== 'undefined' && typeof navigator.vibrate === 'function') navigator.vibrate([400, 200, 400]);
  } catch {
    // vibration is a courtesy
  }
}

export function fireAlarm(alarm) {
  fireAlarms([alarm]);
}

// Reminders of one minute each get their notification; one tone and one
// vibration tell of them all.
function fireAlarms(alarms) {
  for (const alarm of alarms) notifyAlarm(alarm);
  playTone();
  vibrateAlarm();
}

export function requestNotifyPermission() {
  try {
    const N = globalThis.Notification;
    if (!N || N.permission !== 'default') return;
    const answer = N.requestPermission();
    if (answer && typeof answer.catch === 'function') answer.catch(() => {});
  } catch {
    // the browser keeps its answer; nothing to do on failure
  }
}

// ---- mobile plan -----------------------------------------------------------------

const weekdayLists = { weekday: [2, 3, 4, 5, 6], weekend: [1, 7] };

// The first moment after `now` at the clock time: today, or tomorrow when
// that moment is now or past.
function nextOnceAt(clock, now) {
  const at = new Date(now.getFullYear(), now.getMonth(), now.getDate(), clock.hour, clock.minute, 0, 0);
  return at > now ? at : new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1, clock.hour, clock.minute, 0, 0);
}

/**
 * The plan for the mobile notification bridge: today's active reminders in
 * stored order, id 1000 + position among them. A "once" reminder is planned
 * for its next occurrence only. A time that names no clock time (only an
 * import can bring one) is left out, keeping the others' ids.
 */
export function buildNotificationPlan(alarms, now = new Date()) {
  const plan = [];
  asList(alarms)
    .filter((a) => isRecord(a) && alarmActiveToday(a, now))
    .forEach((alarm, n) => {
      const clock = planClock(asText(alarm.time));
      if (!clock) return;
      let schedule;
      if (alarm.repeat === 'once') {
        schedule = { at: nextOnceAt(clock, now).toISOString() };
      } else {
        const on = { hour: clock.hour, minute: clock.minute };
        // Own keys only: a repeat text such as "constructor" would otherwise
        // throw here and leave the whole plan unmade after cancelAll.
        if (hasOwn(weekdayLists, alarm.repeat)) on.weekday = [...weekdayLists[alarm.repeat]];
        schedule = { on };
      }
      plan.push({ id: 1000 + n, title: notificationTitle(alarm), body: notificationBody(alarm), schedule });
    });
  return plan;
}

// The mobile app shows a "once" reminder at its planned moment without the page.
// Which moment the app's current plan holds for each "once" reminder is
// kept here (in memory only), so that once that moment has passed the page
// switches the reminder off, as the ticker does when it fires one, instead
// of planning it again for the next day.
export const onceMemory = { planned: new Map(), timer: undefined };

const onceKey = (alarm) => JSON.stringify([asText(alarm.time), asText(alarm.content)]);
const isActiveOnce = (alarm, now) => isRecord(alarm) && alarm.repeat === 'once' && alarmActiveToday(alarm, now);

/** The moment (ms) at which a plan made at `now` shows each of its "once" reminders, by reminder. */
export function plannedOnce(alarms, now) {
  const planned = new Map();
  for (const alarm of asList(alarms)) {
    if (!isActiveOnce(alarm, now)) continue;
    const clock = planClock(asText(alarm.time));
    if (clock) planned.set(onceKey(alarm), nextOnceAt(clock, now).getTime());
  }
  return planned;
}

/** Positions (in stored order) of the active "once" reminders whose planned moment has come by `now`. */
export function spentOnce(alarms, now, planned) {
  const spent = [];
  asList(alarms).forEach((alarm, index) => {
    if (!isActiveOnce(alarm, now)) return;
    const at = planned.get(onceKey(alarm));
    if (at !== undefined && at <= now.getTime()) spent.push(index);
  });
  return spent;
}

// Switches off every "once" reminder that the app has shown by `now` and
// forgets every planned moment that has passed.
function switchOffShownOnce(now) {
  const alarms = asList(state.alarms);
  const spent = spentOnce(alarms, now, onceMemory.planned);
  for (const [key, at] of onceMemory.planned) if (at <= now.getTime()) onceMemory.planned.delete(key);
  if (spent.length > 0) recordOnceFired(alarms, spent);
}

// Wakes at the earliest planned moment. A timer that wakes a little early
// (the wall clock may drift from the timers' clock) finds nothing passed yet
// and waits again for the rest.
function watchPlannedOnce() {
  if (onceMemory.timer !== undefined) clearTimeout(onceMemory.timer);
  onceMemory.timer = undefined;
  if (onceMemory.planned.size === 0) return;
  const next = Math.min(...onceMemory.planned.values());
  onceMemory.timer = setTimeout(() => {
    onceMemory.timer = undefined;
    switchOffShownOnce(new Date());
    watchPlannedOnce();
  }, Math.max(0, next - Date.now()));
}

/** Replans the app's notifications from the saved reminders; does nothing outside the mobile app. */
export function scheduleNativeAlarms() {
  if (!isMobileApp()) return;
  (async () => {
    const bridge = await notificationBridge();
    const permission = await bridge.checkPermissions();
    if (!permission || permission.display !== 'granted') await bridge.requestPermissions();
    await bridge.cancelAll();
    const now = new Date();
    // Before the old plan is forgotten, what it has shown is switched off.
    switchOffShownOnce(now);
    onceMemory.planned = new Map();
    watchPlannedOnce();
    const plan = buildNotificationPlan(state.alarms, now);
    if (plan.length === 0) return;
    const planned = plannedOnce(state.alarms, now);
    await bridge.schedule({ notifications: plan });
    onceMemory.planned = planned;
    watchPlannedOnce();
  })().catch(() => {});
}

/** Start-up: the mobile app plans, everything else ticks and asks for permission on the first click. */
export function chooseReminderPath() {
  if (isMobileApp()) {
    scheduleNativeAlarms();
    return;
  }
  startAlarmTicker();
  document.addEventListener('click', requestNotifyPermission, { once: true });
}
