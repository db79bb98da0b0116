// The pickers' fixed choices. The palette's emoji are stored in a routine
// row exactly as written here, variation selectors and joiners included.
import { deepFreeze } from '../util.js';

// Five to a line, as the icon picker shows them.
export const iconPalette = deepFreeze([
  { e: '🌅', l: '起床' }, { e: '🛌', l: '睡觉' }, { e: '😴', l: '午休' }, { e: '🚿', l: '洗漱' }, { e: '🍽\uFE0F', l: '吃饭' },
  { e: '🍳', l: '早餐' }, { e: '🍱', l: '午餐' }, { e: '🍲', l: '晚餐' }, { e: '📖', l: '晨读' }, { e: '📚', l: '阅读' },
  { e: '✏\uFE0F', l: '写作' }, { e: '🔢', l: '口算' }, { e: '🔤', l: '英语' }, { e: '📝', l: '作业' }, { e: '🧮', l: '数学' },
  { e: '🎨', l: '画画' }, { e: '✂\uFE0F', l: '手工' }, { e: '🎵', l: '音乐' }, { e: '🎹', l: '弹琴' }, { e: '💃', l: '跳舞' },
  { e: '💪', l: '锻炼' }, { e: '🏃', l: '跑步' }, { e: '🤸', l: '跳绳' }, { e: '🚴', l: '骑车' }, { e: '🏀', l: '球类' },
  { e: '🏊', l: '游泳' }, { e: '⛰\uFE0F', l: '爬山' }, { e: '🧸', l: '玩耍' }, { e: '📺', l: '电视' }, { e: '🎮', l: '游戏' },
  { e: '📱', l: '平板' }, { e: '\u{1F468}\u200D\u{1F469}\u200D\u{1F467}', l: '亲子' }, { e: '🎬', l: '动画' }, { e: '🧹', l: '家务' }, { e: '🔬', l: '科学' },
  { e: '♟\uFE0F', l: '围棋' }, { e: '🖌\uFE0F', l: '书法' }, { e: '🚗', l: '出门' }, { e: '💻', l: '电脑' }, { e: '🎥', l: '视频' },
]);

// `id` is what a routine row's `day` holds.
export const dayRules = deepFreeze([
  { id: '每天', e: '📅', l: '每天' },
  { id: '工作日', e: '💼', l: '工作日' },
  { id: '节假日', e: '🎉', l: '节假日' },
]);

// `id` is what a reminder's `repeat` holds.
export const repeatOptions = deepFreeze([
  { id: 'daily', e: '📅', l: '每天' },
  { id: 'weekday', e: '💼', l: '工作日' },
  { id: 'weekend', e: '🎉', l: '周末' },
  { id: 'once', e: '1\uFE0F\u20E3', l: '单次' },
]);
