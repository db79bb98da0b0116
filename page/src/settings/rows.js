// Markup of the settings lists' rows, built from the working copy's records.
// Every record value goes through escapeHtml; the accessible names count rows
// from 1 in the order they are shown.
import { asText, isRecord } from '../store.js';
import { categories, escapeHtml } from '../util.js';
import { dayRules, repeatOptions } from './tables.js';

const esc = (v) => escapeHtml(asText(v));

export function dayRuleOf(row) {
  return asText(row.day) || '每天';
}

export function dayRuleEmoji(rule) {
  const found = dayRules.find((r) => r.id === rule);
  return found ? found.e : '📅';
}

/** The repeat option of a reminder; a missing or unknown rule counts as daily. */
export function repeatOf(alarm) {
  return repeatOptions.find((r) => r.id === alarm.repeat) ?? repeatOptions[0];
}

export function scheduleRowHtml(record, i) {
  const row = isRecord(record) ? record : {};
  const n = i + 1;
  const emoji = asText(row.emoji) || '📌';
  const rule = dayRuleOf(row);
  const type = asText(row.type);
  const cats = categories
    .map((c) => {
      const on = c.id === type;
      const style = on ? `background:${c.color};border-color:${c.color};color:#fff;font-weight:600` : '';
      return `<button type="button" class="cat-pick-btn${on ? ' on' : ''}" data-cat="${escapeHtml(c.id)}"` +
        ` style="${escapeHtml(style)}" aria-pressed="${on}" aria-label="${escapeHtml(`第${n}行类别：${c.label}`)}">` +
        `${escapeHtml(c.label)}</button>`;
    })
    .join('');
  return `<div class="set-row sched-row" data-idx="${i}">` +
    // The handle also moves its row from the keyboard, one place per arrow key.
    '<span class="drag" title="按住 ☰ 拖动排序" role="button" tabindex="0" aria-keyshortcuts="ArrowUp ArrowDown"' +
    ` aria-label="第${n}行作息：拖动排序，或按上下方向键移动">☰</span>` +
    `<button type="button" class="icon-pick" data-role="icon" aria-haspopup="listbox" aria-expanded="false" title="鼠标移到这里选图标"` +
    ` aria-label="${escapeHtml(`第${n}行图标 ${emoji}，选择图标`)}">${escapeHtml(emoji)}</button>` +
    `<button type="button" class="day-pick-btn" data-role="day" aria-haspopup="listbox" aria-expanded="false" title="${escapeHtml(rule)}"` +
    ` aria-label="${escapeHtml(`第${n}行适用日：${rule}，选择适用日`)}">${escapeHtml(dayRuleEmoji(rule))}</button>` +
    `<input type="text" class="s-time" data-sfield="time" data-idx="${i}" value="${esc(row.time)}" placeholder="时间"` +
    ` aria-label="第${n}行时间段">` +
    `<input type="text" class="s-content" data-sfield="content" data-idx="${i}" value="${esc(row.content)}" placeholder="内容"` +
    ` aria-label="第${n}行内容">` +
    `<div class="cat-pick">${cats}</div>` +
    `<button type="button" class="del" data-del="sched" data-idx="${i}" aria-label="删除第${n}行作息">✕</button>` +
    '</div>';
}

export function taskEditRowHtml(record, i) {
  const task = isRecord(record) ? record : {};
  const n = i + 1;
  return '<div class="set-row">' +
    `<input type="text" data-tfield="name" data-idx="${i}" value="${esc(task.name)}" placeholder="任务名" aria-label="第${n}个任务名">` +
    `<input type="text" data-tfield="target" data-idx="${i}" value="${esc(task.target)}" placeholder="目标，如 1页"` +
    ` aria-label="第${n}个任务目标">` +
    `<button type="button" class="del" data-del="task" data-idx="${i}" aria-label="删除第${n}个任务">✕</button>` +
    '</div>';
}

/** `p` is the reminder's stored position, `n` its place on screen (from 1). */
export function alarmRowHtml(record, p, n) {
  const alarm = isRecord(record) ? record : {};
  const repeat = repeatOf(alarm);
  return `<div class="set-row alarm-row" data-idx="${p}">` +
    `<label class="alarm-on" title="启用"><input type="checkbox" data-afield="enabled" data-idx="${p}"` +
    `${alarm.enabled === false ? '' : ' checked'} aria-label="启用第${n}条提醒"></label>` +
    `<input type="text" class="alarm-content" data-afield="content" data-idx="${p}" value="${esc(alarm.content)}"` +
    ` placeholder="提醒内容" aria-label="第${n}条提醒内容">` +
    `<input type="text" class="alarm-time" data-afield="time" data-idx="${p}" value="${esc(alarm.time)}" placeholder="时间"` +
    ` readonly aria-label="第${n}条提醒时间，点击选择时间">` +
    `<button type="button" class="alarm-repeat-btn" data-role="arepeat" aria-haspopup="listbox" aria-expanded="false" data-idx="${p}" title="${escapeHtml(repeat.l)}"` +
    ` aria-label="${escapeHtml(`第${n}条提醒重复：${repeat.l}，选择重复方式`)}">${escapeHtml(repeat.e)}</button>` +
    `<button type="button" class="del" data-del="alarm" data-idx="${p}" aria-label="删除第${n}条提醒">✕</button>` +
    '</div>';
}

export function milestoneRowHtml(record, i) {
  const m = isRecord(record) ? record : {};
  const n = i + 1;
  return '<div class="set-row">' +
    `<input type="date" data-mfield="date" data-idx="${i}" value="${esc(m.date)}" style="width:140px"` +
    ` aria-label="第${n}个里程碑日期">` +
    `<input type="text" data-mfield="name" data-idx="${i}" value="${esc(m.name)}" placeholder="目标名称"` +
    ` aria-label="第${n}个里程碑名称">` +
    `<button type="button" class="del" data-del="milestone" data-idx="${i}" aria-label="删除第${n}个里程碑">✕</button>` +
    '</div>';
}

const planModes = [['pages', '页'], ['chapters', '章回'], ['time', '分钟']];

// A plan's amounts show empty for 0 (or none); a finished plan's negative
// total shows as it is.
function amountText(v) {
  const text = asText(v);
  return text === '' || Number(text) === 0 ? '' : text;
}

export function readingPlanRowHtml(record, i) {
  const plan = isRecord(record) ? record : {};
  const n = i + 1;
  const mode = asText(plan.mode);
  const options = planModes
    .map(([value, text]) => `<option value="${value}"${value === mode ? ' selected' : ''}>${text}</option>`)
    .join('');
  return `<div class="rp-row" data-idx="${i}">` +
    `<input type="text" class="rp-name" data-rfield="name" data-idx="${i}" value="${esc(plan.name)}" placeholder="书名"` +
    ` aria-label="第${n}本书书名">` +
    `<select class="rp-mode" data-rfield="mode" data-idx="${i}" aria-label="第${n}本书计量单位">${options}</select>` +
    `<input type="text" class="rp-num" inputmode="numeric" data-rfield="daily" data-idx="${i}" value="${escapeHtml(amountText(plan.daily))}"` +
    ` placeholder="日量（如：30）" aria-label="第${n}本书每日计划量">` +
    `<input type="text" class="rp-num" inputmode="numeric" data-rfield="total" data-idx="${i}" value="${escapeHtml(amountText(plan.total))}"` +
    ` placeholder="总量（如：300）" aria-label="第${n}本书总量">` +
    '<span class="rp-date-label"><span class="rp-ic">🚩</span>起始日</span>' +
    `<input type="date" class="rp-date" data-rfield="startDate" data-idx="${i}" value="${esc(plan.startDate)}"` +
    ` aria-label="第${n}本书起始日">` +
    `<button type="button" class="del" data-del="readingplan" data-idx="${i}" aria-label="删除第${n}本书">✕</button>` +
    '</div>';
}
