// Small shared helpers for dates, markup and categories. Everything that
// depends on "today" takes the moment as an argument (default: now), so the
// logic can be checked on fixed dates without a browser.

export const weekdayNames = ['周日', '周一', '周二', '周三', '周四', '周五', '周六'];

// The order of this list is the order of every category display.
export const categories = Object.freeze([
  Object.freeze({ id: '学习', color: '#2563eb', label: '学习' }),
  Object.freeze({ id: '运动', color: '#059669', label: '运动' }),
  Object.freeze({ id: '娱乐', color: '#06b6d4', label: '娱乐' }),
  Object.freeze({ id: '休息', color: '#7c3aed', label: '休息' }),
]);

export const uncategorizedColor = '#94a3b8';

export function categoryColor(id) {
  const cat = categories.find((c) => c.id === id);
  return cat ? cat.color : uncategorizedColor;
}

export function pad2(n) {
  return n < 10 ? '0' + n : String(n);
}

export function dateStr(date) {
  return date.getFullYear() + '-' + pad2(date.getMonth() + 1) + '-' + pad2(date.getDate());
}

export function todayStr(now = new Date()) {
  return dateStr(now);
}

// ---- counting days ----------------------------------------------------------------
// A count of calendar days between two dates works on day numbers, which do
// not depend on the hour or on daylight-saving changes.

/** {y, m, d} of a real calendar date written YYYY-MM-DD, else null. */
export function parseDateText(text) {
  if (typeof text !== 'string') return null;
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!match) return null;
  const [y, m, d] = match.slice(1).map(Number);
  const probe = new Date(0);
  probe.setUTCFullYear(y, m - 1, d);
  if (probe.getUTCFullYear() !== y || probe.getUTCMonth() !== m - 1 || probe.getUTCDate() !== d) return null;
  return { y, m, d };
}

/** {y, m, d} of the local date of a moment. */
export function localDay(now = new Date()) {
  return { y: now.getFullYear(), m: now.getMonth() + 1, d: now.getDate() };
}

/** The number of a calendar date {y, m, d}: days since 1970-01-01. */
export function dayNumber({ y, m, d }) {
  const t = new Date(0);
  t.setUTCFullYear(y, m - 1, d);
  return Math.round(t.getTime() / 86400000);
}

/** Calendar days from one YYYY-MM-DD text to another (the same day gives 0); null when either is no date. */
export function daysBetween(from, to) {
  const a = parseDateText(from);
  const b = parseDateText(to);
  return a && b ? dayNumber(b) - dayNumber(a) : null;
}

export function weekdayName(now = new Date()) {
  return weekdayNames[now.getDay()];
}

// Weeks run Monday to Sunday. Building the dates from local year/month/day
// (instead of subtracting milliseconds) keeps daylight-saving days right.
export function weekRange(now = new Date()) {
  const sinceMonday = (now.getDay() + 6) % 7;
  const y = now.getFullYear();
  const m = now.getMonth();
  const d = now.getDate();
  return {
    mon: dateStr(new Date(y, m, d - sinceMonday)),
    sun: dateStr(new Date(y, m, d - sinceMonday + 6)),
  };
}

function isWeekend(now) {
  const day = now.getDay();
  return day === 0 || day === 6;
}

export function dayRuleAppliesToday(rule, now = new Date()) {
  if (rule === '工作日') return !isWeekend(now);
  if (rule === '节假日') return isWeekend(now);
  return true;
}

export function alarmActiveToday(alarm, now = new Date()) {
  const a = alarm !== null && typeof alarm === 'object' ? alarm : {};
  if (a.enabled === false) return false;
  switch (a.repeat) {
    case 'once': return true;
    case 'weekday': return !isWeekend(now);
    case 'weekend': return isWeekend(now);
    default: return true;
  }
}

// Safe for element text and for attributes in either kind of quote.
export function escapeHtml(value) {
  return String(value)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

const toastStyle =
  'position:fixed;left:50%;bottom:80px;transform:translateX(-50%);background:rgba(0,0,0,.8);' +
  'color:#fff;padding:10px 16px;border-radius:10px;font-size:14px;z-index:9999;opacity:0;' +
  'transition:opacity .2s;pointer-events:none;';

export function showToast(message, duration) {
  const ms = duration || 1600;
  const box = document.createElement('div');
  box.setAttribute('style', toastStyle);
  box.textContent = message;
  document.body.appendChild(box);
  requestAnimationFrame(() => { box.style.opacity = '1'; });
  setTimeout(() => {
    box.style.opacity = '0';
    setTimeout(() => { if (box.isConnected) box.remove(); }, 250);
  }, ms);
  return box;
}

/** Freezes a constant table and everything in it, so no view can change it by accident. */
export const deepFreeze = (v) => {
  if (v && typeof v === 'object') {
    Object.values(v).forEach(deepFreeze);
    Object.freeze(v);
  }
  return v;
};

// ---- own keys ------------------------------------------------------------------
// Stored maps and lookup tables are plain objects, and a stored text such as
// "constructor" or "__proto__" must never reach a property every object has.

export const hasOwn = (map, key) => map !== null && typeof map === 'object' && Object.prototype.hasOwnProperty.call(map, key);

/** `table[key]` when the table has that key itself, else `fallback`. */
export function ownValue(table, key, fallback) {
  return hasOwn(table, key) ? table[key] : fallback;
}

/** Sets `map[key]` as an own, ordinary entry (even for "__proto__"). */
export function setEntry(map, key, value) {
  Object.defineProperty(map, key, { value, writable: true, enumerable: true, configurable: true });
}
