// The check-in figures: which days have check-ins, the week's rate and day
// cells, and the streak. Pure functions of the check-in map, the tasks and
// the moment.
import { asList, asMap, asText, isRecord } from './store.js';
import { todayStr, dateStr, weekRange, hasOwn } from './util.js';

/** The day's map of ticks, {} when the day or the map is of the wrong kind. */
export function dayMap(taskCheck, date) {
  const map = asMap(taskCheck);
  return hasOwn(map, date) ? asMap(map[date]) : {};
}

export const hasCheckIn = (taskCheck, date) => Object.keys(dayMap(taskCheck, date)).length > 0;

/** Whether `task` holds a true tick in a day map. */
export const isTicked = (map, task) => hasOwn(map, asText(task.id)) && map[asText(task.id)] === true;

/** Tasks still in the list that hold a true tick on `date`. */
export function doneOn(taskCheck, tasks, date) {
  const map = dayMap(taskCheck, date);
  return asList(tasks).filter((t) => isRecord(t) && isTicked(map, t)).length;
}

export const percent = (done, total) => (total === 0 ? 0 : Math.round((done * 100) / total));

export function rateColor(pct) {
  if (pct >= 80) return '#10b981';
  if (pct >= 60) return 'var(--accent)';
  return '#ef4444';
}

/** The seven days from Monday to Sunday of `now`'s week with their counts, and the week's sums. */
export function weekStats(taskCheck, tasks, now = new Date()) {
  const today = todayStr(now);
  const [y, m, d] = weekRange(now).mon.split('-').map(Number);
  const total = asList(tasks).filter(isRecord).length;
  const days = [];
  for (let i = 0; i < 7; i += 1) {
    const day = new Date(y, m - 1, d + i);
    const date = dateStr(day);
    const done = doneOn(taskCheck, tasks, date);
    days.push({
      date, month: day.getMonth() + 1, dayOfMonth: day.getDate(), total, done,
      checkIn: hasCheckIn(taskCheck, date), today: date === today, future: date > today, pct: percent(done, total),
    });
  }
  const weekTotal = total * 7;
  const weekDone = days.reduce((sum, day) => sum + day.done, 0);
  return {
    days, weekTotal, weekDone,
    checkInDays: days.filter((day) => day.checkIn).length,
    rate: percent(weekDone, weekTotal),
  };
}

/** Consecutive local dates with a check-in, ending today (or yesterday when today has none). */
export function streak(taskCheck, now = new Date()) {
  const y = now.getFullYear();
  const m = now.getMonth();
  const d = now.getDate();
  let back = hasCheckIn(taskCheck, todayStr(now)) ? 0 : 1;
  let count = 0;
  while (hasCheckIn(taskCheck, dateStr(new Date(y, m, d - back)))) {
    count += 1;
    back += 1;
  }
  return count;
}
