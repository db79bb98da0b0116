// The reminder engine. Inside the mobile shell the page hands today's active
// reminders to the shell as a plan; everywhere else a one-second ticker fires
// them: notification (when allowed), tone, vibration. The choice of which
// reminders fire and the plan are pure functions of the list and the moment.
import { state, saveChange, asList, asText, isRecord } from './store.js';
import { todayStr, alarmActiveToday, hasOwn } from './util.js';
import { hhmm, planClock } from './clock.js';
import { isMobileApp, notificationBridge } from './platform.js';
import { redraw } from './views.js';

// ---- ticker memory -------------------------------------------------------------

// Minutes of `firedDate` in which reminders have already fired. In memory
// only: a reload starts afresh.
export const alarmMemory = { firedMinutes: {}, firedDate: '' };

export function resetAlarmMemory() {
  alarmMemory.firedMinutes = {};
  alarmMemory.firedDate = '';
}

export function minuteText(now = new Date()) {
  return hhmm(now);
}

/**
 * One tick's decision. Returns the new memory and the positions (in stored
 * order) of every active reminder whose time is this minute, text for text.
 * Every one of them fires, then the minute is recorded, so a reminder given
 * this minute after the others fired waits for the next day.
 */
export function alarmsToFire(alarms, now, memory) {
  const today = todayStr(now);
  const firedMinutes = memory.firedDate === today ? memory.firedMinutes : {};
  const minute = minuteText(now);
  const next = { firedDate: today, firedMinutes };
  if (firedMinutes[minute] === true) return { memory: next, due: [] };
  const due = [];
  asList(alarms).forEach((alarm, index) => {
    if (isRecord(alarm) && alarmActiveToday(alarm, now) && alarm.time === minute) due.push(index);
  });
  if (due.length > 0) next.firedMinutes = { ...firedMinutes, [minute]: true };
  return { memory: next, due };
}

/** The list with every fired "once" reminder switched off; null when none was "once". */
export function switchOffFiredOnce(alarms, due) {
  const list = asList(alarms);
  const once = due.filter((i) => list[i].repeat === 'once');
  if (once.length === 0) return null;
  return list.map((alarm, i) => (once.includes(i) ? { ...alarm, enabled: false } : alarm));
}

// The settings working copy shows the same reminder switched off, so a
// later save does not switch it on again.
function recordOnceFired(alarms, due) {
  const switched = switchOffFiredOnce(alarms, due);
  if (!switched) return;
  redraw(...saveChange({ alarms: switched }, { redraw: ['todayAlarms'] }).redraw);
}

export function alarmTick(now = new Date()) {
  const alarms = asList(state.alarms);
  const { memory, due } = alarmsToFire(alarms, now, alarmMemory);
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
        let at = new Date(now.getFullYear(), now.getMonth(), now.getDate(), clock.hour, clock.minute, 0, 0);
        if (at <= now) at = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1, clock.hour, clock.minute, 0, 0);
        schedule = { at: at.toISOString() };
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

/** Replans the shell's notifications from the saved reminders; does nothing outside the shell. */
export function scheduleNativeAlarms() {
  if (!isMobileApp()) return;
  (async () => {
    const bridge = await notificationBridge();
    const permission = await bridge.checkPermissions();
    if (!permission || permission.display !== 'granted') await bridge.requestPermissions();
    await bridge.cancelAll();
    const plan = buildNotificationPlan(state.alarms, new Date());
    if (plan.length === 0) return;
    await bridge.schedule({ notifications: plan });
  })().catch(() => {});
}

/** Start-up: the shell plans, everything else ticks and asks for permission on the first click. */
export function chooseReminderPath() {
  if (isMobileApp()) {
    scheduleNativeAlarms();
    return;
  }
  startAlarmTicker();
  document.addEventListener('click', requestNotifyPermission, { once: true });
}
