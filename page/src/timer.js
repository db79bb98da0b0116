// The focus timer: 25 minutes of study, then 5 of rest, each started by hand.
// It counts down to a deadline read from the clock rather than counting
// ticks, because a hidden or busy page gets its interval ticks late (or not
// at all) and a tick counter would fall behind the wall clock. Nothing of it
// is stored; a reload starts a fresh study phase.
import { pad2 } from './util.js';
import { byId } from './dom.js';

export const studySeconds = 25 * 60;
export const breakSeconds = 5 * 60;
const tickMs = 1000;

export const timerState = {
  running: false,
  mode: 'study',
  remain: studySeconds,
  interval: null,
  // Clock time (ms) at which the running phase ends; null while stopped.
  deadline: null,
};


export function formatMMSS(seconds) {
  return pad2(Math.floor(seconds / 60)) + ':' + pad2(seconds % 60);
}

/** Whole seconds left until `deadline` at `now`; a started second counts as left. */
export function secondsLeft(deadline, now) {
  return Math.max(0, Math.ceil((deadline - now) / 1000));
}

export function renderTimer() {
  const display = byId('timerDisplay');
  if (display) display.textContent = formatMMSS(timerState.remain);
  const mode = byId('timerMode');
  if (mode) mode.textContent = timerState.mode === 'study' ? '📚 专注时间（25分钟）' : '🧸 休息时间（5分钟）';
}

// A button that disables itself would drop the keyboard focus to the page;
// it hands the focus to the button that now does the next step.
function setButtons(running) {
  const start = byId('timerStart');
  const pause = byId('timerPause');
  const leaving = running ? start : pause;
  const next = running ? pause : start;
  const handOver = leaving !== null && leaving === document.activeElement;
  if (start) start.disabled = running;
  if (pause) pause.disabled = !running;
  if (handOver && next) next.focus({ preventScroll: true });
}

function stop() {
  timerState.running = false;
  if (timerState.interval !== null) clearInterval(timerState.interval);
  timerState.interval = null;
  timerState.deadline = null;
  setButtons(false);
}

function endPhase() {
  stop();
  if (timerState.mode === 'study') {
    timerState.mode = 'break';
    timerState.remain = breakSeconds;
    alert('🎉 太棒了！25分钟学习完成！休息5分钟吧～');
  } else {
    timerState.mode = 'study';
    timerState.remain = studySeconds;
    alert('☀️ 休息结束！开始下一个番茄吧～');
  }
}

export function timerTick(now = Date.now()) {
  if (!timerState.running) return;
  timerState.remain = secondsLeft(timerState.deadline, now);
  if (timerState.remain <= 0) endPhase();
  renderTimer();
}

export function startTimer() {
  if (timerState.running) return;
  timerState.running = true;
  timerState.deadline = Date.now() + timerState.remain * 1000;
  setButtons(true);
  timerState.interval = setInterval(() => timerTick(), tickMs);
}

export function pauseTimer() {
  if (timerState.running) {
    const left = secondsLeft(timerState.deadline, Date.now());
    if (left <= 0) {
      // The phase ran out while its ticks were held back: it ends now.
      timerTick();
      return;
    }
    const behind = left !== timerState.remain;
    timerState.remain = left;
    stop();
    if (behind) renderTimer();
    return;
  }
  stop();
}

export function resetTimer() {
  stop();
  timerState.mode = 'study';
  timerState.remain = studySeconds;
  renderTimer();
}

export function bindTimer() {
  const on = (id, handler) => {
    const el = byId(id);
    if (el) el.addEventListener('click', handler);
  };
  on('timerStart', startTimer);
  on('timerPause', pauseTimer);
  on('timerReset', resetTimer);
}
