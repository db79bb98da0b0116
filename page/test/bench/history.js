// Stored values of a long-used planner, as local storage entries (key ->
// JSON text): three years of check-ins for 20 tasks, 5,000 reading-log
// entries over 10 plans, 200 routine rows, 100 reminders and 100
// milestones (half achieved), all ending on `now`'s date. Deterministic for
// a given date, so runs compare.
import { storeKeys } from '../../src/store.js';

const pad2 = (n) => String(n).padStart(2, '0');
const dateText = (d) => `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;
const categories = ['学习', '运动', '娱乐', '休息'];
const emoji = ['📝', '🔢', '📖', '💪', '🎨', '🍎', '😴', '📚', '🧸', '🛌'];
const repeats = ['daily', 'weekday', 'weekend', 'once'];
const dayRules = [undefined, '每天', '工作日', '节假日'];

// A small fixed-seed generator: the same history on every run.
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

export const historyDays = 3 * 365 + 1;

export function largeHistory(now = new Date()) {
  const rand = random(16);
  const day = (back) => dateText(new Date(now.getFullYear(), now.getMonth(), now.getDate() - back));
  const tasks = Array.from({ length: 20 }, (_, i) => ({
    id: `task${i + 1}`, name: `每日任务${i + 1}`, target: `${1 + (i % 5)}页`, emoji: emoji[i % emoji.length],
  }));
  const taskCheck = {};
  for (let back = historyDays - 1; back >= 0; back -= 1) {
    const ticks = {};
    for (const t of tasks) ticks[t.id] = rand() < 0.8;
    taskCheck[day(back)] = ticks;
  }
  const readingPlans = Array.from({ length: 10 }, (_, i) => ({
    id: `book${i + 1}`, name: `书目${i + 1}`, mode: ['pages', 'chapters', 'time'][i % 3],
    daily: 10 + i, total: i % 4 === 0 ? 0 : 5000 + 100 * i, startDate: day(historyDays - 1 - 30 * i),
  }));
  const reading = Array.from({ length: 5000 }, (_, i) => ({
    bookId: readingPlans[i % readingPlans.length].id,
    date: day(Math.floor(((5000 - 1 - i) * (historyDays - 1)) / 5000)),
    amount: 1 + Math.floor(rand() * 30),
  }));
  const schedule = Array.from({ length: 200 }, (_, i) => {
    const start = (6 * 60 + i * 5) % (24 * 60);
    const end = start + 5;
    const hm = (m) => `${pad2(Math.floor(m / 60) % 24)}:${pad2(m % 60)}`;
    const row = {
      time: i % 10 === 9 ? hm(start) : `${hm(start)}-${hm(end)}`,
      content: `作息安排第${i + 1}项（练习与休息交替）`,
      emoji: emoji[i % emoji.length], type: i % 7 === 6 ? '' : categories[i % categories.length],
    };
    const rule = dayRules[i % dayRules.length];
    if (rule) row.day = rule;
    return row;
  });
  const alarms = Array.from({ length: 100 }, (_, i) => ({
    time: `${pad2(6 + Math.floor(i / 7))}:${pad2((i * 7) % 60)}`, content: `提醒${i + 1}：该做下一件事了`,
    enabled: i % 5 !== 4, repeat: repeats[i % repeats.length],
  }));
  const shortTermMilestones = Array.from({ length: 100 }, (_, i) => ({
    date: day(Math.floor(((100 - 1 - i) * (historyDays - 1)) / 100) - 30), name: `里程碑${i + 1}：阶段目标达成`,
  }));
  const milestoneDone = {};
  shortTermMilestones.forEach((m, i) => { if (i % 2 === 0) milestoneDone[`${m.date}||${m.name}`] = true; });
  const profile = { name: '小明', gender: '男', birthday: '2018-05-01', stage: '小学', startDate: day(historyDays - 1) };
  const values = { schedule, tasks, alarms, taskCheck, reading, milestoneDone, shortTermMilestones, readingPlans, profile };
  return Object.fromEntries(Object.entries(values).map(([field, value]) => [storeKeys[field], JSON.stringify(value)]));
}

// The sample data of a first start, with only a named profile stored, so
// no first-run guide stands in the way of either case.
export function sampleWithProfile(now = new Date()) {
  return { [storeKeys.profile]: JSON.stringify({ name: '小明', startDate: dateText(now) }) };
}

// The long history's dated records alone (check-ins, reading log,
// achieved marks) with the lists they refer to (its 20 tasks and 10 plans),
// and those lists alone: set side by side, what changes is only the
// length of the history, which no view shows more than a week or a day of.
export function historyOnly(now = new Date()) {
  const all = largeHistory(now);
  const keep = ['tasks', 'readingPlans', 'profile', 'taskCheck', 'reading', 'milestoneDone'];
  return Object.fromEntries(keep.map((field) => [storeKeys[field], all[storeKeys[field]]]));
}

export function listsOnly(now = new Date()) {
  const all = largeHistory(now);
  const keep = ['tasks', 'readingPlans', 'profile'];
  return Object.fromEntries(keep.map((field) => [storeKeys[field], all[storeKeys[field]]]));
}
