// The check-in tab: today's task boxes, the week's rate, day cells and streak,
// and every short-term milestone with its toggle (shared with the today tab).
// The statistics (week.js) are pure functions of the check-in map, the tasks
// and the moment; the render functions only put their results into the page.
import { state, saveChange, asList, asText, isRecord } from './store.js';
import { todayStr, weekdayName, escapeHtml, hasOwn, setEntry } from './util.js';
import { isAchieved, sortMilestones } from './milestones.js';
import { weekStats, streak, doneOn, dayMap, isTicked, rateColor } from './week.js';
import { taskRowHtml, milestoneButtonHtml } from './templates.js';
import { redraw } from './views.js';
import { byId, closestFrom } from './dom.js';

const weekdayChars = ['一', '二', '三', '四', '五', '六', '日'];

// ---- rendering -----------------------------------------------------------------

export function renderCheck() {
  const now = new Date();
  const today = todayStr(now);
  const tag = byId('checkDateTag');
  if (tag) tag.textContent = today + ' ' + weekdayName(now);
  const box = byId('taskList');
  if (box) {
    const map = dayMap(state.taskCheck, today);
    box.innerHTML = asList(state.tasks).filter(isRecord)
      .map((t) => taskRowHtml(t, { ticked: isTicked(map, t) })).join('');
  }
  renderWeekStats();
  renderTodayCount();
}

export function renderWeekStats() {
  const now = new Date();
  const stats = weekStats(state.taskCheck, state.tasks, now);
  const bar = byId('weekBar');
  if (bar) {
    bar.style.width = stats.rate + '%';
    bar.style.background = rateColor(stats.rate);
  }
  const stat = byId('weekStat');
  if (stat) stat.textContent = `本周完成 ${stats.weekDone}/${stats.weekTotal} 项 · ${stats.checkInDays} 天有打卡`;
  const rate = byId('weekRate');
  if (rate) rate.textContent = stats.rate + '%';

  const streakBox = byId('streakBox');
  if (streakBox) {
    const count = streak(state.taskCheck, now);
    streakBox.innerHTML = `🔥 连续打卡 <b>${count}</b> 天${count === 0 ? '（今天还没打卡哦）' : ''}`;
  }

  const cells = byId('weekDays');
  if (cells) {
    cells.innerHTML = stats.days.map((day, i) => {
      const cls = 'wd-cell' + (day.checkIn ? ' done-day' : '') + (day.today ? ' today' : '') + (day.future ? ' future' : '');
      const width = day.future ? 0 : day.pct;
      const label = day.future ? '—' : day.checkIn ? day.pct + '%' : '未打卡';
      return `<div class="${cls}"><div class="wd-d">${weekdayChars[i]}</div>` +
        `<div style="font-size:10px;opacity:.6">${day.month}.${day.dayOfMonth}</div>` +
        `<div class="wd-bar"><div style="width:${width}%;background:${rateColor(day.pct)}"></div></div>` +
        `<div class="wd-pct">${label}</div></div>`;
    }).join('');
  }
  renderMilestoneCheckList();
}

function renderMilestoneCheckList() {
  const box = byId('milestoneCheckList');
  if (!box) return;
  box.innerHTML = sortMilestones(state.shortTermMilestones, state.milestoneDone).map((m) => {
    const achieved = isAchieved(state.milestoneDone, m);
    return `<div class="milestone"><span class="m-date">${escapeHtml(asText(m.date).slice(5))}</span>` +
      `<span class="m-name">${escapeHtml(asText(m.name))}</span>` +
      milestoneButtonHtml(m, achieved, achieved ? '✅ 已达成' : '标记达成') + '</div>';
  }).join('');
}

export function renderTodayCount() {
  const today = todayStr(new Date());
  const count = byId('todayCount');
  if (count) count.textContent = String(doneOn(state.taskCheck, state.tasks, today));
  const total = byId('todayTotal');
  if (total) total.textContent = String(asList(state.tasks).filter(isRecord).length);
}

// ---- actions -----------------------------------------------------------------------

// A check-in map of the wrong kind (from an import or another program) is
// read as empty and replaced by a real one at the first change.
function ownMap(holder, key) {
  if (!hasOwn(holder, key) || !isRecord(holder[key])) setEntry(holder, key, {});
  return holder[key];
}

/** Document click listener for the task boxes. */
export function tickTask(event) {
  const target = event.target;
  const box = closestFrom(target, '[data-task]');
  if (!box) return;
  const flag = box.checked === true;
  if (!isRecord(state.taskCheck)) state.taskCheck = {};
  setEntry(ownMap(state.taskCheck, todayStr(new Date())), box.dataset.task, flag);
  saveChange({ taskCheck: state.taskCheck });
  const row = box.closest('.task');
  if (row) row.classList.toggle('done', flag);
  redraw('weekStats');
  renderTodayCount();
}

export function resetToday() {
  if (!isRecord(state.taskCheck)) state.taskCheck = {};
  const today = todayStr(new Date());
  if (hasOwn(state.taskCheck, today)) delete state.taskCheck[today];
  saveChange({ taskCheck: state.taskCheck });
  renderCheck();
}

/** Document click listener for the milestone buttons of both tabs. */
export function toggleMilestone(event) {
  const target = event.target;
  // Only a click on the button itself counts.
  const key = target instanceof Element ? target.getAttribute('data-milestone') : null;
  if (!key) return;
  if (!isRecord(state.milestoneDone)) state.milestoneDone = {};
  const done = state.milestoneDone;
  const datePart = key.split('||')[0];
  // An entry under the date alone is an older form of record; it marks
  // nothing and goes with the first toggle of a milestone of that date.
  if (datePart !== '' && datePart !== key && hasOwn(done, datePart)) delete done[datePart];
  setEntry(done, key, !(hasOwn(done, key) && done[key] === true));
  saveChange({ milestoneDone: done });
  redraw('today', 'check');
}

export function bindCheck() {
  document.addEventListener('click', tickTask);
  const reset = byId('resetTodayBtn');
  if (reset) reset.addEventListener('click', resetToday);
  document.addEventListener('click', toggleMilestone);
}
