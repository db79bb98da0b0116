// Markup shared by more than one view.
import { asText } from './store.js';
import { escapeHtml } from './util.js';

/**
 * One daily task as the today and check-in tabs list it. With `tick`
 * ({ticked}) the row leads with its check box, named by its task.
 */
export function taskRowHtml(task, tick) {
  const name = asText(task.name);
  const box = tick
    ? `<input type="checkbox" data-task="${escapeHtml(asText(task.id))}"${tick.ticked ? ' checked' : ''}>`
    : '';
  return `<div class="task${tick && tick.ticked ? ' done' : ''}">${box}` +
    `<span class="emoji">${escapeHtml(asText(task.emoji) || '✅')}</span>` +
    `<span class="info"><div class="name">${escapeHtml(name)}</div>` +
    `<div class="target">目标：${escapeHtml(asText(task.target))}</div></span></div>`;
}
