// Short-term milestones as both the today and the check-in tab show them:
// their identifying text, the achieved flag, the one sort order, and which
// are due this week.
import { asList, asMap, asText, isRecord } from './store.js';
import { hasOwn, weekRange } from './util.js';

export const milestoneKey = (m) => asText(m.date) + '||' + asText(m.name);

export function isAchieved(doneMap, milestone) {
  const map = asMap(doneMap);
  const key = milestoneKey(milestone);
  return hasOwn(map, key) && map[key] === true;
}

/** Not achieved before achieved, then by date text; equal ones keep their order. */
export function sortMilestones(list, doneMap) {
  const rows = asList(list).filter(isRecord);
  return rows
    .map((m, i) => ({ m, i, done: isAchieved(doneMap, m) }))
    .sort((a, b) => (a.done - b.done) || asText(a.m.date).localeCompare(asText(b.m.date)) || (a.i - b.i))
    .map((r) => r.m);
}

/** Milestones dated up to this week's Sunday, earlier weeks included, in stored order. */
export function milestonesDueThisWeek(list, now = new Date()) {
  const { sun } = weekRange(now);
  return asList(list).filter((m) => isRecord(m) && asText(m.date) <= sun);
}

/** A milestone is due (may be marked achieved) from its date on. */
export const isDue = (milestone, today) => asText(milestone.date) <= today;
