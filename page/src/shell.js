// The frame every view lives in: header (brand, theme buttons, profile line,
// category badges, date badge and clock), tab switching, product texts and the
// global error hook. Pure pieces (categoryShares, ageFromBirthday, dayCount)
// take their inputs as arguments; the render functions are thin and do
// nothing when their element is missing. Nothing runs at import.
import {
  state, draft, hasDraft, snapshotDraft, readStore, writeTheme, warnUnsaved, themeKey,
  defaultStartDate, asRecord, asList, asText, isRecord,
} from './store.js';
import { categories, escapeHtml, todayStr, weekdayName, parseDateText, dayNumber, localDay } from './util.js';
import { hhmmss, badgeClockMinutes } from './clock.js';
import { copyTexts } from './texts.js';
import { redraw } from './views.js';
import { byId, closestFrom } from './dom.js';

// ---- themes ------------------------------------------------------------------

export const themes = Object.freeze([
  {
    id: 'warm', label: '温暖', bg: '#fff7ed', card: '#fff', text: '#5a3e1b', accent: '#f59e0b',
    accent2: '#fbbf24', grad: '#fbbf24,#f59e0b', grad2: 'rgba(245,158,11,.35)', accentBg: '#fef3c7',
    accentDeep: '#b45309', border: '#f3e8d0', muted: '#a08c66', hover: '#fffbf5', catPlay: '#f59e0b',
  },
  {
    id: 'cool', label: '凉爽', bg: '#f0f9ff', card: '#e0f2fe', text: '#0c4a6e', accent: '#0ea5e9',
    accent2: '#38bdf8', grad: '#38bdf8,#6366f1', grad2: 'rgba(14,165,233,.35)', accentBg: '#dbeafe',
    accentDeep: '#075985', border: '#bae6fd', muted: '#64748b', hover: '#e8f6ff', catPlay: '#06b6d4',
  },
  {
    id: 'hi', label: '高亮', bg: '#ffffff', card: '#ffffff', text: '#000000', accent: '#facc15',
    accent2: '#facc15', grad: '#facc15,#f97316', grad2: 'rgba(250,204,21,.4)', accentBg: '#fef9c3',
    accentDeep: '#92400e', border: '#e5e7eb', muted: '#6b7280', hover: '#f9fafb', catPlay: '#facc15',
    highContrast: true,
  },
].map(Object.freeze));

// Theme field -> style variable, in the order they are set.
export const themeVariables = Object.freeze([
  ['bg', '--bg'], ['card', '--card-bg'], ['text', '--text'], ['accent', '--accent'],
  ['grad', '--grad'], ['grad2', '--grad2'], ['accent2', '--accent2'], ['accentBg', '--accent-bg'],
  ['accentDeep', '--accent-deep'], ['border', '--border'], ['muted', '--muted'], ['hover', '--hover'],
  ['catPlay', '--cat-play'],
]);

// The buttons show only a colour, so their name says which theme they apply.
export function themeButtonName(theme) {
  return '使用' + theme.label + '主题';
}

// A theme chosen on this visit whose write failed: it is the one applied, so
// the buttons mark it rather than the stored one until a write succeeds.
let unsavedTheme = null;

export function renderThemeButtons() {
  const box = byId('themeBtns');
  if (!box) return;
  const stored = unsavedTheme ?? readStore(themeKey, null);
  box.innerHTML = themes
    .map((t) =>
      `<button type="button" class="theme-btn${t.id === stored ? ' active' : ''}" data-theme="${escapeHtml(t.id)}"` +
      ` style="background:${escapeHtml(t.accent)}" title="${escapeHtml(t.label)}"` +
      ` aria-label="${escapeHtml(themeButtonName(t))}" aria-pressed="${t.id === stored}"></button>`)
    .join('');
}

/**
 * `quiet` is for start-up, which applies the id already stored: a failed
 * rewrite of it loses nothing and is not reported.
 */
export function applyTheme(id, { quiet = false } = {}) {
  const theme = themes.find((t) => t.id === id);
  if (!theme) return;
  const root = document.documentElement;
  for (const [field, variable] of themeVariables) root.style.setProperty(variable, theme[field]);
  // A failed write leaves the theme applied for this visit only.
  if (writeTheme(theme.id)) unsavedTheme = null;
  else if (!quiet) {
    unsavedTheme = theme.id;
    warnUnsaved();
  }
  document.querySelectorAll('.theme-btn').forEach((b) => {
    const chosen = b.dataset.theme === theme.id;
    b.classList.toggle('active', chosen);
    b.setAttribute('aria-pressed', String(chosen));
  });
  const header = byId('app-header');
  if (header) header.style.background = 'linear-gradient(135deg,' + theme.grad + ')';
  document.querySelectorAll('.card').forEach((card) => {
    card.style.outline = theme.highContrast ? '2px solid var(--accent)' : '';
    card.style.outlineOffset = theme.highContrast ? '1px' : '';
  });
}

/** Applies the remembered theme, if one was ever chosen. */
export function applyStoredTheme() {
  const stored = readStore(themeKey, null);
  if (stored !== null) applyTheme(stored, { quiet: true });
}

// ---- tabs --------------------------------------------------------------------

// switchTab redraws the tab's view (registered under the tab's name) on
// every switch, so a tab always shows the current records. A tab without a
// renderer just becomes visible.

export function switchTab(name) {
  document.querySelectorAll('.tab-panel').forEach((p) => p.classList.remove('active'));
  const panel = byId('tab-' + name);
  if (panel) panel.classList.add('active');
  document.querySelectorAll('.nav-btn').forEach((b) => {
    const current = b.dataset.tab === name;
    b.classList.toggle('active', current);
    if (current) b.setAttribute('aria-current', 'page');
    else b.removeAttribute('aria-current');
  });
  // The settings tab edits the working copy; it is made on first entry and
  // kept afterwards, so unsaved edits survive leaving the tab.
  if (name === 'settings' && !hasDraft()) snapshotDraft();
  redraw(name);
}

// ---- dates -------------------------------------------------------------------

/**
 * The day of the companionship, counted in local calendar days: the start day
 * is day 1, whatever the hour or time zone. A start that is not a date counts
 * from the default start date; a future start gives 0 or less.
 */
export function dayCount(startDate, now = new Date()) {
  const start = parseDateText(startDate) ?? parseDateText(defaultStartDate);
  return dayNumber(localDay(now)) - dayNumber(start) + 1;
}

/** Age in whole years on the local date of `now`; "" without a usable birthday. */
export function ageFromBirthday(birthday, now = new Date()) {
  const b = parseDateText(birthday);
  if (!b) return '';
  const month = now.getMonth() + 1;
  const beforeBirthday = month < b.m || (month === b.m && now.getDate() < b.d);
  return now.getFullYear() - b.y - (beforeBirthday ? 1 : 0);
}

export function renderDateBadge(now = new Date()) {
  const badge = byId('dateBadge');
  if (!badge) return;
  const start = asText(asRecord(state.profile).startDate) || defaultStartDate;
  badge.textContent =
    '📅 ' + todayStr(now) + ' ' + weekdayName(now) + ' · 已陪伴你 ' + dayCount(start, now) + ' 天 ';
  const clock = document.createElement('span');
  clock.id = 'clock';
  clock.className = 'clock';
  badge.appendChild(clock);
  tickClock(now);
}

export function clockText(now = new Date()) {
  return hhmmss(now);
}

export function tickClock(now = new Date()) {
  const clock = byId('clock');
  if (clock) clock.textContent = clockText(now);
}

// What shows the day (the badge's date and day count, the today and check-in
// tabs, today's reminders and their countdown) is drawn for the local date
// of its render. A page left open overnight would go on showing yesterday,
// so the first clock tick of another date draws them again, once.
const dayViews = ['dateBadge', 'today', 'check', 'readDate'];
let clockDay = '';

/** The views to redraw for a tick at `now`; [] while the date stays the same. */
export function dayChangeViews(now = new Date()) {
  const day = todayStr(now);
  if (day === clockDay) return [];
  const first = clockDay === '';
  clockDay = day;
  return first ? [] : dayViews;
}

function clockTick() {
  const now = new Date();
  const views = dayChangeViews(now);
  // The check-in tab is drawn when it is opened; a tab that is not shown
  // will be drawn afresh when it is.
  const shown = views.filter((name) => name !== 'check' || isTabShown('check'));
  if (shown.length > 0) redraw(...shown);
  tickClock(now);
}

function isTabShown(name) {
  const panel = byId('tab-' + name);
  return panel ? panel.classList.contains('active') : false;
}

/** Runs the header clock for the life of the page. */
export function startClock() {
  dayChangeViews(new Date());
  setInterval(clockTick, 1000);
}

// ---- profile line and category badges ----------------------------------------

/** The parts of the profile line, in display order; [] when there is no name. */
export function profileParts(profile, now = new Date()) {
  const p = asRecord(profile);
  const name = asText(p.name);
  if (!name) return [];
  const parts = [name];
  const gender = asText(p.gender);
  if (gender) parts.push(gender);
  const age = ageFromBirthday(p.birthday, now);
  if (age !== '') parts.push(age + '岁');
  const start = asText(p.startDate);
  if (start) parts.push('始于' + start.replace(/-/g, '.'));
  const stage = asText(p.stage);
  if (stage) parts.push(stage);
  return parts;
}

export function renderSubtitle() {
  const line = byId('subTitle');
  if (!line) return;
  const profile = hasDraft() ? draft.profile : state.profile;
  const parts = profileParts(profile);
  if (parts.length === 0) {
    line.innerHTML = '';
    line.removeAttribute('title');
    return;
  }
  const text = parts.join(' · ');
  line.innerHTML = '<span class="sub-ic">👤</span>' + escapeHtml(text);
  // The pill cuts a long line short; the whole line stays readable on hover.
  line.title = text;
  renderCategoryBadges();
}

/**
 * Minutes per category bucket of a routine: [{cat, min, pct}] in the order the
 * buckets were first met. A range past midnight runs into the next day; a
 * range ending where it starts is a whole day; single times count nothing.
 */
export function categoryShares(rows) {
  const buckets = new Map();
  for (const row of asList(rows)) {
    if (!isRecord(row)) continue;
    const time = asText(row.time);
    if (!/\d{2}:\d{2}/.test(time)) continue;
    const parts = time.split('-');
    if (parts.length < 2) continue;
    const start = badgeClockMinutes(parts[0]);
    let end = badgeClockMinutes(parts[1]);
    if (!Number.isFinite(start) || !Number.isFinite(end)) continue;
    if (end <= start) end += 1440;
    const cat = asText(row.type) || '休息';
    buckets.set(cat, (buckets.get(cat) ?? 0) + (end - start));
  }
  let total = 0;
  for (const min of buckets.values()) total += min;
  return [...buckets].map(([cat, min]) => ({ cat, min, pct: total ? Math.round((min / total) * 100) : 0 }));
}

export function renderCategoryBadges() {
  const box = byId('catBadges');
  if (!box) return;
  const schedule = hasDraft() ? draft.schedule : state.schedule;
  const shares = categoryShares(schedule);
  box.innerHTML = categories
    .map((c) => {
      const share = shares.find((s) => s.cat === c.id);
      const style = 'background:' + c.color + '33;color:#fff;border:1px solid ' + c.color + '80';
      return `<span class="cat-badge" style="${style}">${escapeHtml(c.id)}${share ? share.pct : 0}%</span>`;
    })
    .join('');
}

// ---- texts -------------------------------------------------------------------

function setText(el, text) {
  if (el) el.textContent = text;
}

export function applyTexts() {
  const texts = copyTexts();
  const logo = document.querySelector('.header-logo');
  if (logo) logo.setAttribute('src', texts.brand.logo);
  setText(document.querySelector('.header-title'), texts.brand.name);
  document.title = texts.brand.name;
  setText(byId('guideWelcomeTitle'), texts.brand.name);
  setText(byId('guideWelcomeSub'), texts.guide.welcomeSub);
  setText(document.querySelector('.guide-step[data-step="2"] .guide-sub'), texts.guide.step2Sub);
  setText(document.querySelector('.guide-step[data-step="3"] .guide-sub'), texts.guide.step3Sub);
  setText(byId('guideDoneSub'), texts.guide.doneSub);
  setText(document.querySelector('footer'), texts.footer);
  const credits = byId('footerHtml');
  if (credits) credits.innerHTML = texts.footerHtml || '';
  setText(byId('alarmHint'), texts.alarmHint);
  const rateHint = byId('rateHint');
  if (rateHint) rateHint.innerHTML = texts.rateHint;
  setText(byId('settingsHint'), '⚙️ ' + texts.settingsHint);
  const tips = byId('pomodoroTip');
  if (tips) tips.innerHTML = texts.pomodoro.map((t) => `<li>${escapeHtml(t)}</li>`).join('');
  applySeo(texts.seo);
  return texts;
}

function setMeta(attr, key, content) {
  if (!content) return;
  let meta = [...document.head.querySelectorAll('meta')].find((m) => m.getAttribute(attr) === key);
  if (!meta) {
    meta = document.createElement('meta');
    meta.setAttribute(attr, key);
    document.head.appendChild(meta);
  }
  meta.setAttribute('content', content);
}

export function applySeo(seo) {
  if (!seo) return;
  if (seo.title) document.title = seo.title;
  setMeta('name', 'description', seo.description);
  setMeta('name', 'keywords', seo.keywords);
  setMeta('property', 'og:title', seo.ogTitle || seo.title);
  setMeta('property', 'og:description', seo.ogDescription || seo.description);
  setMeta('property', 'og:image', seo.ogImage);
  setMeta('property', 'og:type', 'website');
  setMeta('name', 'twitter:card', 'summary_large_image');
}

// ---- listeners ---------------------------------------------------------------

// Finds the element matching `selector` at or above the click target.
const clickedWithin = (event, selector) => closestFrom(event.target, selector);

export function bindThemeButtons() {
  document.addEventListener('click', (event) => {
    const btn = clickedWithin(event, '.theme-btn');
    if (btn) applyTheme(btn.dataset.theme);
  });
}

export function bindNav() {
  document.addEventListener('click', (event) => {
    const btn = clickedWithin(event, '.nav-btn[data-tab]');
    if (btn) switchTab(btn.dataset.tab);
  });
}

export const errorPrefix = 'GLOBAL_ERR_STACK: ';

export function reportError(error, message) {
  try {
    console.error(errorPrefix + (error && error.stack ? error.stack : message));
  } catch {
    // the hook must never add an error of its own
  }
}

export function installErrorHook() {
  window.addEventListener('error', (event) => reportError(event.error, event.message));
}
