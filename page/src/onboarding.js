// The first-run guide, the feature tour over the settings cards and the
// install card that follows each tour. Only the guide writes to storage; the
// tour and the install card change nothing but what is shown.
//
// The three overlays cover the page, so while one is open the rest of the
// page is made inert: keyboard focus cannot wander behind it, and it goes
// back to the control that opened the overlays once the last one closes.
import {
  state, storeKeys, commit, warnUnsaved, unsavedWarning, sampleData, ensureDraft,
  hasStored, clone, asList, asRecord, asText, isRecord,
} from './store.js';
import { switchTab, renderSubtitle } from './shell.js';
import { copyTexts } from './texts.js';
import { isAppHost } from './platform.js';
import { byId, closestFrom, focusKey, findByKey } from './dom.js';

// ---- pure parts ----------------------------------------------------------------

export const tourSteps = Object.freeze([
  { sel: 'h3[data-tour-title="档案"]', emoji: '🙋' },
  { sel: 'h3[data-tour-title="作息"]', emoji: '🗓️' },
  { sel: 'h3[data-tour-title="任务"]', emoji: '📝' },
  { sel: 'h3[data-tour-title="闹钟"]', emoji: '⏰' },
  { sel: 'h3[data-tour-title="里程碑"]', emoji: '🏁' },
  { sel: 'h3[data-tour-title="阅读"]', emoji: '📖' },
  { sel: 'h3[data-tour-title="打印"]', emoji: '🖨️' },
  { sel: 'h3[data-tour-title="数据"]', emoji: '💾' },
].map(Object.freeze));

// The five lists a starter set replaces, in the order they are written.
export const starterListNames = Object.freeze(['schedule', 'tasks', 'alarms', 'shortTermMilestones', 'readingPlans']);

const listLabels = {
  schedule: '作息表',
  tasks: '每日任务',
  alarms: '闹钟',
  shortTermMilestones: '短期里程碑',
  readingPlans: '阅读计划',
};

/** Fresh copies of the five lists of a starter set: "blank" is empty, anything else the sample. */
export function starterLists(kind) {
  const lists = {};
  for (const name of starterListNames) lists[name] = kind === 'blank' ? [] : clone(sampleData[name]);
  if (kind !== 'blank') lists.shortTermMilestones = lists.shortTermMilestones.map((m) => ({ date: m.date, name: m.name }));
  return lists;
}

/**
 * The lists a starter set would overwrite that hold the user's own records:
 * stored, not empty and different from the replacement. Lists that were
 * never stored only show the sample in their place, so nothing is lost there.
 */
export function listsAtRisk(current, replacement, isStored) {
  return starterListNames.filter((name) =>
    isStored(name) &&
    asList(current[name]).length > 0 &&
    JSON.stringify(current[name]) !== JSON.stringify(replacement[name]));
}

export function riskQuestion(names, kind) {
  const what = kind === 'blank' ? '空白数据' : '示例数据';
  return `「开始使用」将用${what}覆盖你已保存的${names.map((n) => listLabels[n]).join('、')}，原有内容无法恢复。确定继续吗？`;
}

/** Whether the first-run guide is due: no profile, or one without a name. */
export function needsGuide(profile) {
  return !isRecord(profile) || asText(profile.name) === '';
}

/** The profile after the guide: the four fields taken in, every other field kept. */
export function guideProfile(base, fields) {
  return {
    ...asRecord(base),
    name: asText(fields.name).trim(),
    birthday: asText(fields.birthday),
    stage: asText(fields.stage).trim(),
    startDate: asText(fields.startDate),
  };
}

/** Class of each tour dot for the current step index. */
export function tourDotClasses(current, count = tourSteps.length) {
  return Array.from({ length: count }, (_, i) => {
    if (i === current) return 'tdot active';
    return i < current ? 'tdot done' : 'tdot';
  });
}

// ---- overlay focus --------------------------------------------------------------

const modal = { held: false, opener: null, inert: [] };

// Makes everything in the body but the given overlays inert. The control
// focused when the first overlay opened is remembered by how to find it
// again, since the tour's switch to the settings tab may rebuild it.
function holdModal(keepIds) {
  if (!modal.held) {
    modal.opener = focusKey(document.activeElement);
    modal.held = true;
  }
  for (const el of modal.inert) el.inert = false;
  modal.inert = [...document.body.children].filter((el) => !keepIds.includes(el.id) && !el.inert);
  for (const el of modal.inert) el.inert = true;
}

function releaseModal() {
  for (const el of modal.inert) el.inert = false;
  modal.inert = [];
  const back = findByKey(modal.opener);
  modal.held = false;
  modal.opener = null;
  const target = back && !back.disabled ? back : document.querySelector('.nav-btn.active');
  if (target && typeof target.focus === 'function') target.focus();
}

function focusFirstIn(container) {
  if (!container) return;
  const el = container.querySelector('.demo-card.selected') ?? container.querySelector('input, button, [href], [tabindex="0"]');
  if (el) el.focus();
}

// ---- guide ---------------------------------------------------------------------

let guideStep = 1;

export function showGuideStep(n) {
  guideStep = n;
  const overlay = byId('guideOverlay');
  if (!overlay) return;
  overlay.querySelectorAll('.guide-step').forEach((el) => el.classList.toggle('active', el.dataset.step === String(n)));
  overlay.querySelectorAll('.guide-dots .dot').forEach((el) => {
    const dot = Number(el.dataset.dot);
    el.classList.toggle('active', dot === n);
    el.classList.toggle('done', dot < n);
  });
  if (overlay.classList.contains('show')) focusFirstIn(overlay.querySelector('.guide-step.active'));
}

const guideFieldIds = { name: 'guideName', birthday: 'guideBirthday', stage: 'guideStage', startDate: 'guideStart' };

function readGuideFields() {
  const fields = {};
  for (const [field, id] of Object.entries(guideFieldIds)) fields[field] = byId(id)?.value ?? '';
  return fields;
}

// A run from "初次见面" starts from the saved profile, so confirming the
// guide never blanks a profile the user already has.
function fillGuideFields(profile) {
  const saved = asRecord(profile);
  for (const [field, id] of Object.entries(guideFieldIds)) {
    const input = byId(id);
    if (input) input.value = asText(saved[field]);
  }
}

export function openGuide() {
  const overlay = byId('guideOverlay');
  if (!overlay) return;
  fillGuideFields(state.profile);
  showGuideStep(1);
  overlay.classList.add('show');
  holdModal(['guideOverlay']);
  focusFirstIn(overlay.querySelector('.guide-step.active'));
}

export function closeGuide() {
  byId('guideOverlay')?.classList.remove('show');
}

export function maybeOpenGuide() {
  if (needsGuide(state.profile)) openGuide();
}

/**
 * "开始使用": replaces the five lists by a starter set and takes the guide's
 * fields into the profile, stored as one save, all six or none, the profile
 * last. Returns whether they were stored.
 */
export function loadStarterData(kind) {
  // The profile starts from the saved one: unsaved settings edits belong to
  // the replaced set, so the working copy is made afresh from what is saved.
  // The set stands for this visit even when it is not stored.
  const values = { ...starterLists(kind), profile: guideProfile(state.profile, readGuideFields()) };
  const saved = commit(values, { order: [...starterListNames, 'profile'], freshDraft: true, standsIfRefused: true }).ok;
  ensureDraft();
  renderSubtitle();
  return saved;
}

function selectDemoCard(card) {
  const overlay = byId('guideOverlay');
  overlay.querySelectorAll('.demo-card').forEach((el) => {
    el.classList.toggle('selected', el === card);
    el.setAttribute('aria-pressed', String(el === card));
  });
}

function finishWithStarterData() {
  const selected = byId('guideOverlay').querySelector('.demo-card.selected');
  const kind = selected?.dataset.demo || 'sample';
  const atRisk = listsAtRisk(state, starterLists(kind), (name) => hasStored(storeKeys[name]));
  if (atRisk.length > 0 && !window.confirm(riskQuestion(atRisk, kind))) return;
  const saved = loadStarterData(kind);
  if (!saved) warnUnsaved();
  // The closing step would read as a set-up that is kept; when it is not,
  // its line says so, inside the dialog where it is seen and heard.
  const doneSub = byId('guideDoneSub');
  if (doneSub) doneSub.textContent = saved ? asText(copyTexts().guide.doneSub) : unsavedWarning;
  showGuideStep(4);
}

function skipGuide() {
  // Only a missing (or unreadable) profile is replaced; a nameless one that
  // holds a birthday or a stage keeps them.
  if (!isRecord(state.profile)) {
    if (!commit({ profile: {} }, { standsIfRefused: true }).ok) warnUnsaved();
  }
  closeGuide();
  startTour();
}

function onGuideClick(event) {
  const target = event.target instanceof Element ? event.target : null;
  if (!target) return;
  const card = target.closest('.demo-card');
  if (card) {
    selectDemoCard(card);
    return;
  }
  if (target.closest('[data-guide-next]')) {
    if (guideStep === 1 || guideStep === 2) showGuideStep(guideStep + 1);
  } else if (target.closest('[data-guide-prev]')) {
    if (guideStep > 1) showGuideStep(guideStep - 1);
  } else if (target.closest('[data-guide-finish-demo]')) {
    finishWithStarterData();
  } else if (target.closest('[data-guide-finish]')) {
    closeGuide();
    startTour();
  } else if (target.closest('[data-guide-skip]')) {
    event.preventDefault();
    skipGuide();
  }
}

// Escape leaves an overlay the way its own way out does. The overlays follow
// one another (an Escape out of the guide starts the tour), so each key press
// closes one: the first listener to act marks it handled. An Escape that ends
// an input method's composition is the composition's, not the overlay's.
function escapeFrom(overlayId, leave) {
  return (event) => {
    if (event.key !== 'Escape' || event.defaultPrevented || event.isComposing || event.keyCode === 229) return;
    if (!byId(overlayId)?.classList.contains('show')) return;
    event.preventDefault();
    leave();
  };
}

// The demo cards act as toggle buttons, so Enter and Space choose them too.
function onGuideKey(event) {
  if (event.key !== 'Enter' && event.key !== ' ') return;
  const card = closestFrom(event.target, '.demo-card');
  if (!card) return;
  event.preventDefault();
  selectDemoCard(card);
}

/** The guide's overlay and the profile card's "初次见面", which is rebuilt with its card. */
export function bindGuide() {
  const overlay = byId('guideOverlay');
  if (overlay) {
    overlay.addEventListener('click', onGuideClick);
    overlay.addEventListener('keydown', onGuideKey);
  }
  document.addEventListener('keydown', escapeFrom('guideOverlay', skipGuide));
  document.addEventListener('click', (event) => {
    if (closestFrom(event.target, '#reGuideBtn')) openGuide();
  });
}

// ---- tour ----------------------------------------------------------------------

let tourIndex = 0;
let raisedHeading = null;

export function focusTourTarget(el) {
  if (raisedHeading) {
    raisedHeading.classList.remove('tour-focus');
    raisedHeading.style.position = '';
    raisedHeading.style.zIndex = '';
    raisedHeading = null;
  }
  if (!el) return;
  if (getComputedStyle(el).position === 'static') el.style.position = 'relative';
  el.style.zIndex = '10000';
  el.classList.add('tour-focus');
  raisedHeading = el;
  el.scrollIntoView({ block: 'center', behavior: 'smooth' });
}

export function renderTourDots() {
  const box = byId('tourDots');
  if (!box) return;
  box.innerHTML = tourDotClasses(tourIndex).map((cls) => `<span class="${cls}"></span>`).join('');
}

export function showTourStep(i) {
  tourIndex = i;
  const step = tourSteps[i];
  focusTourTarget(document.querySelector(step.sel));
  const texts = asRecord(asList(copyTexts().tour)[i]);
  const emoji = byId('tourEmoji');
  if (emoji) emoji.textContent = step.emoji;
  const title = byId('tourTitle');
  if (title) title.textContent = asText(texts.title);
  // The tour texts come from the product's own wording, which may hold markup.
  const text = byId('tourText');
  if (text) text.innerHTML = asText(texts.text);
  renderTourDots();
  const next = byId('tourNext');
  if (next) next.textContent = i === tourSteps.length - 1 ? '完成' : '下一步';
  byId('tourMask')?.classList.add('show');
}

export function hideTour() {
  byId('tourOverlay')?.classList.remove('show');
  byId('tourMask')?.classList.remove('show');
  focusTourTarget(null);
}

export function startTour() {
  hideTour();
  switchTab('settings');
  showTourStep(0);
  const sheet = byId('tourOverlay');
  if (!sheet) return;
  sheet.classList.add('show');
  holdModal(['tourOverlay', 'tourMask']);
  byId('tourNext')?.focus();
}

export function finishTour() {
  hideTour();
  if (!showInstallPrompt()) releaseModal();
}

function tourNext() {
  if (tourIndex >= tourSteps.length - 1) finishTour();
  else showTourStep(tourIndex + 1);
}

/** The tour's two buttons and the profile card's "功能引导". */
export function bindTour() {
  byId('tourNext')?.addEventListener('click', tourNext);
  byId('tourSkip')?.addEventListener('click', finishTour);
  document.addEventListener('keydown', escapeFrom('tourOverlay', finishTour));
  document.addEventListener('click', (event) => {
    if (!closestFrom(event.target, '#tourBtn')) return;
    hideTour();
    startTour();
  });
}

// ---- install card ----------------------------------------------------------------

let heldInstallEvent = null;

/** Outside the mobile app and the desktop host: keeps the browser's install offer for the card. */
export function listenForInstallPrompt() {
  if (isAppHost()) return;
  window.addEventListener('beforeinstallprompt', (event) => {
    event.preventDefault();
    heldInstallEvent = event;
  });
}

/** Shows the install card outside the mobile app and the desktop host; returns whether it is shown. */
export function showInstallPrompt() {
  if (isAppHost()) return false;
  const overlay = byId('installPromptOverlay');
  if (!overlay) return false;
  overlay.classList.toggle('has-native', heldInstallEvent !== null);
  overlay.classList.add('show');
  holdModal(['installPromptOverlay']);
  byId(heldInstallEvent !== null ? 'installNowBtn' : 'installLaterBtn')?.focus();
  return true;
}

function closeInstallPrompt() {
  const overlay = byId('installPromptOverlay');
  if (!overlay || !overlay.classList.contains('show')) return;
  overlay.classList.remove('show');
  releaseModal();
}

function installNow() {
  // A browser answers prompt() once per event, so the event is spent here; a
  // later card shows the manual steps unless the browser offers a new one.
  const event = heldInstallEvent;
  heldInstallEvent = null;
  if (event) {
    try {
      Promise.resolve(event.prompt()).catch(() => {});
    } catch {
      // a refused prompt leaves nothing to do: the card closes either way
    }
  }
  closeInstallPrompt();
}

export function bindInstallCard() {
  byId('installNowBtn')?.addEventListener('click', installNow);
  byId('installLaterBtn')?.addEventListener('click', closeInstallPrompt);
  document.addEventListener('keydown', escapeFrom('installPromptOverlay', closeInstallPrompt));
}
