// The routine card's category summary. It counts minutes by its own rule,
// stricter than the header badges' (categoryShares in shell.js): a row whose
// start equals its end, a row without a category and a row of an unknown
// category all count nothing here. Pure: no DOM.
import { state, asList, asText, isRecord } from '../store.js';
import { categories, escapeHtml } from '../util.js';
import { parseClock } from '../clock.js';

/** Length in whole minutes of a routine `time` range; 0 when it is no range. */
export function rangeMinutes(time) {
  const text = asText(time);
  if (text === '') return 0;
  const parts = text.split('-');
  if (parts.length !== 2) return 0;
  const start = parseClock(parts[0]);
  const end = parseClock(parts[1]);
  if (start === null || end === null) return 0;
  const length = end - start;
  return length < 0 ? length + 1440 : length;
}

/** Minutes and whole percentages per category, in the categories' order. */
export function categorySummary(schedule) {
  const minutes = new Map(categories.map((c) => [c.id, 0]));
  let total = 0;
  for (const row of asList(schedule)) {
    if (!isRecord(row)) continue;
    const length = rangeMinutes(row.time);
    if (length <= 0) continue;
    const type = asText(row.type);
    if (!minutes.has(type)) continue;
    minutes.set(type, minutes.get(type) + length);
    total += length;
  }
  return categories.map((c) => {
    const min = minutes.get(c.id);
    return { cat: c.id, label: c.label, color: c.color, min, pct: total ? Math.round((min / total) * 100) : 0 };
  });
}

export function categorySummaryHtml(schedule = state.schedule) {
  const shares = categorySummary(schedule);
  const bar = shares
    .filter((s) => s.pct > 0)
    .map((s) =>
      `<div class="cat-seg" style="width:${s.pct}%;background:${escapeHtml(s.color)}"` +
      ` title="${escapeHtml(s.label)} ${s.pct}%"></div>`)
    .join('');
  const legend = shares
    .map((s) =>
      `<span class="cat-chip"><span class="cat-chip-dot" style="background:${escapeHtml(s.color)}"></span>` +
      `${escapeHtml(s.label)} ${s.pct}%</span>`)
    .join('');
  return `<div class="cat-summary"><div class="cat-bar">${bar}</div><div class="cat-legend">${legend}</div></div>`;
}
