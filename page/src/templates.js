// Markup shared by more than one view.
import { asText } from './store.js';
import { escapeHtml } from './util.js';
import { milestoneKey } from './milestones.js';

// A control's name must never be empty, even for a record stored without a name.
const named = (text, fallback) => asText(text) || fallback;

/**
 * One daily task as the today and check-in tabs list it. With `tick`
 * ({ticked}) the row leads with its check box, named by its task.
 */
export function taskRowHtml(task, tick) {
  const name = asText(task.name);
  const box = tick
    ? `<input type="checkbox" data-task="${escapeHtml(asText(task.id))}"${tick.ticked ? ' checked' : ''}` +
      ` aria-label="${escapeHtml(named(name, '未命名任务'))}">`
    : '';
  return `<div class="task${tick && tick.ticked ? ' done' : ''}">${box}` +
    `<span class="emoji">${escapeHtml(asText(task.emoji) || '✅')}</span>` +
    `<span class="info"><div class="name">${escapeHtml(name)}</div>` +
    `<div class="target">目标：${escapeHtml(asText(task.target))}</div></span></div>`;
}

/**
 * The achievement toggle of a milestone on either tab: its name is the
 * visible label (`text`) followed by the milestone's name, its state is in
 * aria-pressed.
 */
export function milestoneButtonHtml(milestone, achieved, text) {
  const name = text + '：' + named(milestone.name, asText(milestone.date) || '未命名里程碑');
  return `<button type="button" class="btn small${achieved ? ' soft' : ''}"` +
    ` data-milestone="${escapeHtml(milestoneKey(milestone))}" style="padding:5px 10px"` +
    ` aria-label="${escapeHtml(name)}" aria-pressed="${achieved}">${escapeHtml(text)}</button>`;
}
