// Clock texts. Forming "HH:MM" is one rule; reading a clock text is not: each
// place that reads one follows its own documented rule, so each reading has
// its own name and nobody picks the wrong one by accident.
import { pad2 } from './util.js';

/** "HH:MM" of a moment, local time. */
export function hhmm(date) {
  return pad2(date.getHours()) + ':' + pad2(date.getMinutes());
}

/** "HH:MM:SS" of a moment, local time: the header clock. */
export function hhmmss(date) {
  return hhmm(date) + ':' + pad2(date.getSeconds());
}

const asString = (v) => (typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '');

/**
 * The countdown's reading: exactly two hour and two minute digits, a real
 * time of day (00:00-23:59); minutes since midnight, or null.
 */
export function strictClockMinutes(text) {
  const match = /^(\d{2}):(\d{2})$/.exec(asString(text));
  if (!match) return null;
  const hour = parseInt(match[1], 10);
  const minute = parseInt(match[2], 10);
  return hour <= 23 && minute <= 59 ? hour * 60 + minute : null;
}

/**
 * The settings summary's reading: blanks around it allowed, then one or two
 * hour digits, a colon and exactly two minute digits; the figures are not
 * limited (7:75 is 495). Minutes since midnight, or null.
 */
export function parseClock(text) {
  const match = /^(\d{1,2}):(\d{2})$/.exec(asString(text).trim());
  return match ? parseInt(match[1], 10) * 60 + parseInt(match[2], 10) : null;
}

/**
 * The header badges' reading of one side of a range: "H:M" with blanks
 * allowed, each side read as a number; NaN when a side is missing or no
 * number.
 */
export function badgeClockMinutes(part) {
  const [h, m] = asString(part).trim().split(':');
  if (m === undefined || h.trim() === '' || m.trim() === '') return NaN;
  return Number(h) * 60 + Number(m);
}

/**
 * The mobile plan's reading: an empty time is midnight, and hour and minute
 * are read as numbers ("7:5" is 7:05); {hour, minute} of a real time of day,
 * or null (a lone hour such as "07" included).
 */
export function planClock(time) {
  const [h, m] = (asString(time) || '0:0').split(':');
  const hour = parseInt(h, 10);
  const minute = parseInt(m, 10);
  if (!(hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59)) return null;
  return { hour, minute };
}

/**
 * The local minutes that the span after `since` up to and including `now`
 * touches, oldest first, each as the moment it starts; empty when `now` is
 * not after `since`. Steps whole minutes from the first start, so a clock
 * change for daylight saving neither repeats nor loses one.
 */
export function minuteStarts(since, now) {
  const from = since.getTime() + 1;
  const first = new Date(from);
  const starts = [];
  if (now.getTime() < from) return starts;
  for (let t = from - first.getSeconds() * 1000 - first.getMilliseconds(); t <= now.getTime(); t += 60000) {
    starts.push(new Date(t));
  }
  return starts;
}
