// The reading tab: logging progress and what it does to the plans, the
// amounts the form takes, its date across midnight, the finish mark and its
// undo, deleting and clearing the log, a long log changed row by row, the
// CSV file, and the tab's accessibility and width on phones and desktops.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { startSuite, axeFindings } from './harness.js';
import { storeKeys } from '../../src/store.js';
import { parseAmount } from '../../src/reading.js';

let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite?.close(); });

const plansKey = storeKeys.readingPlans;
const logKey = storeKeys.reading;
const monday = '2026-08-10T09:15:00+08:00';

const plan = (id, name, total, extra = {}) => ({ id, name, mode: 'pages', daily: 15, total, startDate: '2026-08-01', ...extra });
const entry = (bookId, date, amount) => ({ bookId, date, amount });

// Opens the reading tab with the clock standing at `time`; every dialog is
// recorded and answered with `answer` (true accepts a confirmation).
async function openRead({ plans, log = [], time = monday, viewport, answer = true } = {}) {
  const storage = {
    [storeKeys.profile]: JSON.stringify({ name: '禾禾' }),
    [storeKeys.alarms]: '[]',
    [logKey]: JSON.stringify(log),
  };
  if (plans) storage[plansKey] = JSON.stringify(plans);
  const opened = await suite.open({ time, storage, viewport, wait: false });
  const dialogs = [];
  opened.page.on('dialog', (d) => {
    dialogs.push([d.type(), d.message()]);
    return answer ? d.accept() : d.dismiss();
  });
  // the page loads one second after `time`, with the clock standing however
  // long loading takes
  await opened.page.clock.pauseAt(new Date(Date.parse(time) + 1000));
  await opened.page.goto(suite.url);
  await opened.page.waitForSelector('#clock');
  await opened.page.click('.nav-btn[data-tab="read"]');
  return { ...opened, dialogs };
}

const stored = (page, key) => page.evaluate((k) => JSON.parse(localStorage.getItem(k)), key);

const tab = (page) => page.evaluate(() => {
  const texts = (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent);
  return {
    now: texts('#readingNow .rn-item').concat(texts('#readingNow .empty')),
    bars: [...document.querySelectorAll('#readingNow .progress-fill')].map((e) => e.style.width),
    done: [...document.querySelectorAll('#readingDone .done-card')].map((c) => c.innerText.replace(/\n/g, '|'))
      .concat(texts('#readingDone .empty')),
    count: document.getElementById('doneCountTag').textContent,
    options: [...document.getElementById('readBook').options].map((o) => o.value + ':' + o.text),
    chosen: document.getElementById('readBook').value,
    log: texts('#readLogList .read-log-item').concat(texts('#readLogList .empty')),
    date: document.getElementById('readDate').value,
    amount: document.getElementById('readAmount').value,
    hint: document.getElementById('readHint').textContent,
  };
});

async function logProgress(page, { book, amount, date }) {
  if (book !== undefined) await page.selectOption('#readBook', book);
  if (date !== undefined) await page.fill('#readDate', date);
  await page.fill('#readAmount', String(amount));
  await page.click('#readForm button[type="submit"]');
}

describe('logging progress', () => {
  test('entries add up on the card; reaching the total finishes the plan with the latest entry date', async () => {
    const plans = [plan('b1', '父与子', 50), plan('b2', '西游记少儿版', 40, { mode: 'chapters', daily: 2 })];
    const { page, context, errors } = await openRead({ plans });
    let t = await tab(page);
    assert.equal(t.date, '2026-08-10');
    assert.deepEqual(t.options, [':选择书名', 'b1:父与子', 'b2:西游记少儿版']);
    assert.deepEqual(t.now, [
      '📖 父与子0 / 50 页（0%）每日目标 15页 · 总目标 50页 ✅ 标读完',
      '📖 西游记少儿版0 / 40 章回（0%）每日目标 2章回 · 总目标 40章回 ✅ 标读完',
    ]);
    assert.deepEqual([t.done, t.count, t.log], [['让读完的书越来越多吧，加油！📖'], '0 本', ['还没有记录']]);

    await page.selectOption('#readBook', 'b1');
    assert.equal((await tab(page)).hint, '计量单位：页 · 每日目标 15页 · 总目标 50页');
    await logProgress(page, { amount: 15, date: '2026-08-09' });
    await logProgress(page, { amount: 20 });
    t = await tab(page);
    assert.deepEqual(await stored(page, logKey), [entry('b1', '2026-08-09', 15), entry('b1', '2026-08-10', 20)]);
    assert.deepEqual([t.amount, t.date, t.chosen, t.hint], ['', '2026-08-10', 'b1', '计量单位：页 · 每日目标 15页 · 总目标 50页'],
      'the book stays chosen, the date returns to today');
    assert.equal(t.now[0], '📖 父与子35 / 50 页（70%）每日目标 15页 · 总目标 50页 ✅ 标读完');
    assert.deepEqual(t.bars, ['70%', '0%']);
    assert.deepEqual(t.log, ['08-10父与子+20页✕', '08-09父与子+15页✕']);

    // a back-dated entry reaches the total: finished on the latest entry's date
    await logProgress(page, { amount: 15, date: '2026-08-05' });
    t = await tab(page);
    assert.deepEqual((await stored(page, plansKey))[0], plan('b1', '父与子', -50, { finishDate: '2026-08-10' }));
    assert.deepEqual(t.done, ['🎉 父与子 ↩ 撤标|起：2026-08-01|止：2026-08-10|耗时：10 天']);
    assert.equal(t.count, '1 本');
    assert.deepEqual(t.options, [':选择书名', 'b2:西游记少儿版']);
    assert.equal(t.chosen, '', 'the finished book leaves the list');
    assert.deepEqual(t.log, ['08-10父与子+20页✕', '08-09父与子+15页✕', '08-05父与子+15页✕']);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('no book chosen, no amount and no date: nothing is logged', async () => {
    const { page, context, errors, dialogs } = await openRead({ plans: [plan('b1', '父与子', 50)] });
    await logProgress(page, { amount: 5 });
    await page.selectOption('#readBook', 'b1');
    await page.fill('#readAmount', '');
    await page.click('#readForm button[type="submit"]');
    assert.deepEqual(dialogs, [['alert', '请先在设置页添加阅读计划，并选择书名'], ['alert', '请填写今天的进度']]);
    // the browser's own checks hold back an empty date and amounts below 1 or with decimals
    for (const [date, amount] of [['', 5], ['2026-08-10', 0], ['2026-08-10', 2.5]]) {
      await logProgress(page, { date, amount });
    }
    assert.equal(dialogs.length, 2);
    assert.deepEqual(await stored(page, logKey), []);
    assert.equal((await tab(page)).log[0], '还没有记录');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a plan without a total never finishes by itself; an entry of a deleted plan shows as unknown', async () => {
    const plans = [plan('b1', '百科', 0, { daily: '' })];
    const { page, context, errors } = await openRead({ plans, log: [entry('gone', '2026-08-02', 4)] });
    await logProgress(page, { book: 'b1', amount: 30 });
    const t = await tab(page);
    assert.deepEqual(t.now, ['📖 百科30 / 0 页（0%）每日目标 -页 · 总目标 -页 ✅ 标读完']);
    assert.deepEqual(t.bars, ['0%']);
    assert.deepEqual(t.log, ['08-10百科+30页✕', '08-02未知书(gone)+4✕']);
    assert.deepEqual(await stored(page, plansKey), plans);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the book list is rebuilt when an option no longer tells the plans in progress, keeping the choice', async () => {
    const plans = [plan('b1', '父与子', 50), plan('b2', '西游记', 40)];
    const { page, context, errors } = await openRead({ plans });
    await page.selectOption('#readBook', 'b2');
    // a stale list of the same length: one text and one value differ from the plans
    await page.evaluate(() => {
      const [, first, second] = document.getElementById('readBook').options;
      first.text = '旧书名';
      second.value = 'b9';
    });
    await page.click('.nav-btn[data-tab="today"]');
    await page.click('.nav-btn[data-tab="read"]');
    let t = await tab(page);
    assert.deepEqual(t.options, [':选择书名', 'b1:父与子', 'b2:西游记']);
    assert.equal(t.chosen, '', 'the chosen option had lost its plan');
    await page.selectOption('#readBook', 'b2');
    await page.evaluate(() => { document.getElementById('readBook').options[1].text = '旧书名'; });
    await page.click('.nav-btn[data-tab="today"]');
    await page.click('.nav-btn[data-tab="read"]');
    t = await tab(page);
    assert.deepEqual([t.options[1], t.chosen], ['b1:父与子', 'b2']);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('the amount and the date of an entry', () => {
  test('amounts are whole decimal numbers; anything else is refused with the form\'s message', async () => {
    // text -> the amount logged, or null for a refusal
    const amounts = [
      ['12', 12], ['007', 7], [' 12 ', 12], ['+5', 5], ['1', 1],
      ['1e3', null], ['1E3', null], ['0x10', null], ['0b11', null], ['12.5', null], ['1.0', null],
      ['-3', null], ['0', null], ['', null], ['   ', null], ['12abc', null], ['1 2', null], ['１２', null],
      ['Infinity', null], ['99999999999999999999', null],
    ];
    for (const [text, logged] of amounts) {
      const n = parseAmount(text);
      assert.equal(n > 0 ? n : null, logged, JSON.stringify(text));
    }
    // Through the form: a number field holds "1e3" and "007" as typed.
    const { page, context, errors, dialogs } = await openRead({ plans: [plan('b1', '父与子', 50)] });
    await logProgress(page, { book: 'b1', amount: '1e3' });
    assert.deepEqual(dialogs, [['alert', '请填写今天的进度']]);
    assert.deepEqual([await stored(page, logKey), (await tab(page)).amount], [[], '1e3'], 'nothing logged, nothing lost');
    await logProgress(page, { amount: '007' });
    assert.deepEqual(await stored(page, logKey), [entry('b1', '2026-08-10', 7)]);
    assert.equal(dialogs.length, 1);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the form\'s date moves to the new day at midnight, unless the user picked it', async () => {
    const { page, context, errors } = await openRead({ plans: [plan('b1', '父与子', 50)], time: '2026-08-16T23:59:49+08:00' });
    const date = async () => (await tab(page)).date;
    // Runs the clock from 23:59:50 of `day` past the next midnight.
    const pastMidnight = async (day) => {
      const now = await page.evaluate(() => Date.now());
      await page.clock.fastForward(Date.parse(`${day}T23:59:50+08:00`) - now);
      await page.clock.runFor(12000);
    };
    assert.equal(await date(), '2026-08-16');
    await page.clock.runFor(12000);
    assert.equal(await page.textContent('#clock'), '00:00:02');
    assert.equal(await date(), '2026-08-17', 'the page\'s own date follows the day');
    await logProgress(page, { book: 'b1', amount: 5 });

    await page.fill('#readDate', '2026-08-15');
    await pastMidnight('2026-08-17');
    assert.equal(await date(), '2026-08-15', 'a date the user picked stays');
    await logProgress(page, { amount: 3 });
    assert.equal(await date(), '2026-08-18', 'logging puts today back in');

    await pastMidnight('2026-08-18');
    assert.equal(await date(), '2026-08-19', 'and from then on it follows the day again');
    await logProgress(page, { amount: 2 });
    assert.deepEqual(await stored(page, logKey),
      [entry('b1', '2026-08-17', 5), entry('b1', '2026-08-15', 3), entry('b1', '2026-08-19', 2)]);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('finish mark and undo', () => {
  test('marking below the total keeps it; undo brings the plan back; a reached total finishes again', async () => {
    const plans = [plan('b1', '父与子', 50), plan('b2', '西游记', 10, { startDate: '' }), plan('b3', '唐诗', 20, { startDate: '' })];
    const log = [entry('b1', '2026-08-03', 12), entry('b2', '2026-08-04', 6), entry('b2', '2026-08-06', 4)];
    const { page, context, errors } = await openRead({ plans, log });
    let t = await tab(page);
    // b2 reached its total already: finished at the first rendering
    assert.deepEqual(t.done, ['🎉 西游记 ↩ 撤标|起：2026-08-04|止：2026-08-06|耗时：3 天']);

    await page.click('[data-markdone="b1"]');
    await page.click('[data-markdone="b3"]');
    let saved = await stored(page, plansKey);
    assert.deepEqual(saved[0], plan('b1', '父与子', 50, { finishDate: '2026-08-10' }), 'total stays positive');
    t = await tab(page);
    assert.deepEqual(t.now, ['还没有在读书，去设置页添加阅读计划吧～ 📚']);
    assert.deepEqual(t.done, [
      '🎉 父与子 ↩ 撤标|起：2026-08-01|止：2026-08-10|耗时：10 天',
      '🎉 西游记 ↩ 撤标|起：2026-08-04|止：2026-08-06|耗时：3 天',
      '🎉 唐诗 ↩ 撤标|起：-|止：2026-08-10|耗时：0 天',
    ]);
    assert.equal(t.count, '3 本');
    assert.deepEqual(t.options, [':选择书名']);

    await page.click('[data-unmark="b1"]');
    await page.click('[data-unmark="b2"]');
    saved = await stored(page, plansKey);
    assert.deepEqual(saved[0], plan('b1', '父与子', 50, { finishDate: '' }));
    assert.deepEqual(saved[1], plan('b2', '西游记', -10, { startDate: '', finishDate: '2026-08-06' }),
      'its log still reaches the total');
    t = await tab(page);
    assert.deepEqual(t.now, ['📖 父与子12 / 50 页（24%）每日目标 15页 · 总目标 50页 ✅ 标读完']);
    assert.equal(t.count, '2 本');
    assert.deepEqual(await stored(page, logKey), log, 'the log is never touched');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('by keyboard the focus moves between a plan\'s mark and its undo', async () => {
    const { page, context, errors } = await openRead({ plans: [plan('b1', '父与子', 50), plan('b2', '西游记', 40)] });
    await page.focus('[data-markdone="b2"]');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('data-unmark')), 'b2');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('data-markdone')), 'b2');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('with a settings working copy, the marks reach it too', async () => {
    const plans = [plan('b1', '父与子', 50), plan('b2', '西游记', 10)];
    const { page, context, errors } = await openRead({ plans, log: [entry('b2', '2026-08-04', 4)] });
    // opening the settings tab makes the working copy
    await page.evaluate(() => document.querySelector('.nav-btn[data-tab="settings"]').click());
    await page.click('.nav-btn[data-tab="read"]');
    await page.click('[data-markdone="b1"]');
    await logProgress(page, { book: 'b2', amount: 6 });
    const expected = [plan('b1', '父与子', 50, { finishDate: '2026-08-10' }), plan('b2', '西游记', -10, { finishDate: '2026-08-10' })];
    assert.deepEqual(await stored(page, plansKey), expected);
    // Where the settings tab is built, saving it must keep both finishes.
    await page.click('.nav-btn[data-tab="settings"]');
    if (await page.$('#saveSettings')) {
      await page.click('#saveSettings');
      assert.deepEqual(await stored(page, plansKey), expected);
      await page.click('.nav-btn[data-tab="read"]');
      assert.equal((await tab(page)).count, '2 本');
    }
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('deleting and clearing the log', () => {
  test('the ✕ removes exactly its row, also among equal entries, at once', async () => {
    const log = [entry('b1', '2026-08-03', 5), entry('b1', '2026-08-07', 3), entry('b1', '2026-08-03', 5)];
    const { page, context, errors, dialogs } = await openRead({ plans: [plan('b1', '父与子', 50)], log });
    assert.deepEqual((await tab(page)).log, ['08-07父与子+3页✕', '08-03父与子+5页✕', '08-03父与子+5页✕']);
    await page.click('#readLogList [data-logidx="2"]');
    assert.deepEqual(await stored(page, logKey), [log[0], log[1]], 'the later-logged equal entry went');
    await page.click('#readLogList [data-logidx="0"]');
    assert.deepEqual(await stored(page, logKey), [log[0]]);
    const t = await tab(page);
    assert.deepEqual(t.log, ['08-03父与子+5页✕']);
    assert.equal(t.now[0], '📖 父与子5 / 50 页（10%）每日目标 15页 · 总目标 50页 ✅ 标读完');
    // the focus stays in the list: on the row that took the deleted one's place
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('data-logidx')), '0');
    assert.deepEqual(dialogs, []);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('clearing asks first, keeps the plans and their finishes, and refuses an empty log', async () => {
    const plans = [plan('b1', '父与子', 10)];
    const log = [entry('b1', '2026-08-03', 10)];
    for (const answer of [false, true]) {
      const { page, context, errors, dialogs } = await openRead({ plans, log, answer });
      await page.click('#clearReadLog');
      assert.deepEqual(dialogs, [['confirm', '确定清空全部阅读进度记录？\n（阅读计划不变，仅清空每日记录）']]);
      assert.deepEqual(await stored(page, logKey), answer ? [] : log);
      assert.deepEqual(await stored(page, plansKey), [plan('b1', '父与子', -10, { finishDate: '2026-08-03' })]);
      const t = await tab(page);
      assert.deepEqual([t.log[0], t.count], [answer ? '还没有记录' : '08-03父与子+10页✕', '1 本']);
      if (answer) {
        await page.click('#clearReadLog');
        await page.click('#exportReadLog');
        assert.deepEqual(dialogs.slice(1), [['alert', '没有记录可清空'], ['alert', '没有记录可导出']]);
      }
      assert.deepEqual(errors, []);
      await context.close();
    }
  });
});

describe('a long log', () => {
  // Four months of entries for two plans without a total, some days with
  // two, as logged (oldest first), and three in August.
  const longLog = () => {
    const log = [];
    for (let i = 0; i < 110; i += 1) {
      const day = new Date(Date.UTC(2026, 2, 1 + Math.floor(i * 0.9))).toISOString().slice(0, 10);
      log.push(entry(i % 3 ? 'b1' : 'b2', day, 1 + (i % 7)));
    }
    return [...log, entry('b1', '2026-08-03', 2), entry('b2', '2026-08-10', 3), entry('b1', '2026-08-10', 1)];
  };
  const plans = [plan('b1', '父与子', 0), plan('b2', '西游记', 0, { mode: 'chapters' })];

  // Tags every row element with its position, so after a change the tags
  // tell which rows are still the same elements.
  const tagRows = (page) => page.evaluate(() => {
    document.querySelectorAll('#readLogList .read-log-item').forEach((row, i) => { row.kestovaWas = i; });
  });
  const rows = (page) => page.evaluate(() => [...document.querySelectorAll('#readLogList .read-log-item')]
    .map((row) => [row.kestovaWas ?? null, row.querySelector('.del').getAttribute('data-logidx')]));
  const markup = (page) => page.$eval('#readLogList', (list) => list.innerHTML);

  test('a log or a delete changes only its own row and the positions below it, as a full rebuild would show them', async () => {
    const { page, context, errors, dialogs } = await openRead({ plans, log: longLog() });
    const keyboard = async (position) => {
      await page.focus(`#readLogList [data-logidx="${position}"]`);
      await page.keyboard.press('Enter');
    };
    // step, the position of the row it adds or takes away; a delete leaves
    // the focus on the row that takes its place
    const steps = [
      // today's second entry of b1: after the two of today
      [() => logProgress(page, { book: 'b1', amount: 4 }), 'add', 2],
      // the first of a month that had none
      [() => logProgress(page, { book: 'b2', amount: 2, date: '2026-07-01' }), 'add', 4],
      [() => keyboard(1), 'take', 1],
      // older than every entry: the last row
      [() => logProgress(page, { book: 'b1', amount: 6, date: '2026-02-27' }), 'add', 114],
      // the only entry of its month, then the last row
      [() => page.click('#readLogList [data-logidx="3"]'), 'take', 3],
      [() => page.click('#readLogList [data-logidx="113"]'), 'take', 113],
    ];
    for (const [run, change, at] of steps) {
      const before = (await rows(page)).length;
      await tagRows(page);
      await run();
      const kept = Array.from({ length: before }, (_, i) => i);
      if (change === 'add') kept.splice(at, 0, null);
      else kept.splice(at, 1);
      assert.deepEqual(await rows(page), kept.map((was, i) => [was, String(i)]), `${change} at ${at}`);
      if (change === 'take') {
        const left = kept.length;
        assert.equal(await page.evaluate(() => document.activeElement.getAttribute('data-logidx')), String(Math.min(at, left - 1)));
      }
      // the card's figures follow
      const read = (await stored(page, logKey)).filter((e) => e.bookId === 'b1').reduce((sum, e) => sum + e.amount, 0);
      assert.equal((await page.textContent('#readingNow .rn-meta')), `${read} / 0 页（0%）`);
    }

    // a plan renamed and given another unit in the settings changes the rows of its entries
    await page.click('.nav-btn[data-tab="settings"]');
    await page.fill('.rp-name[data-idx="1"]', '西游记（新版）');
    await page.selectOption('.rp-mode[data-idx="1"]', 'time');
    await page.click('#saveSettings');
    await page.click('.nav-btn[data-tab="read"]');
    const drawn = await markup(page);
    assert.match(drawn, /西游记（新版）<\/span><span class="rl-amt">\+2分钟/);
    assert.doesNotMatch(drawn, /章回/);

    await page.reload();
    await page.waitForSelector('#clock');
    await page.click('.nav-btn[data-tab="read"]');
    assert.equal(await markup(page), drawn, 'the same markup as a fresh start draws');
    assert.deepEqual(dialogs, []);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('CSV export', () => {
  test('the file: byte-order mark, quoted cells, neutral formulas, display order, local date in the name', async () => {
    const plans = [
      plan('b1', 'Tom, "the" cat', 500),
      plan('b2', '=HYPERLINK("http://x")', 500, { mode: 'time' }),
      plan('b3', '西游记', 500, { mode: 'chapters' }),
    ];
    const log = [
      entry('b1', '2026-08-03', 12), entry('b2', '2026-08-05', 30), entry('gone', '2026-08-05', 2),
      entry('b3', '2026-08-01', 1),
    ];
    // 00:30 in UTC+8 is still the previous day in UTC
    const { page, context, errors } = await openRead({ plans, log, time: '2026-08-11T00:30:00+08:00' });
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#exportReadLog')]);
    assert.equal(download.suggestedFilename(), '阅读记录_20260811.csv');
    const bytes = await readFile(await download.path());
    const expected = '\uFEFF' + [
      '"日期","书名","计量","当日进度"',
      '"2026-08-05","\'=HYPERLINK(""http://x"")","分钟","30"',
      '"2026-08-05","未知书(gone)","","2"',
      '"2026-08-03","Tom, ""the"" cat","页","12"',
      '"2026-08-01","西游记","章回","1"',
    ].join('\n');
    assert.deepEqual(bytes, Buffer.from(expected, 'utf8'));
    assert.deepEqual(bytes.subarray(0, 3), Buffer.from([0xef, 0xbb, 0xbf]));
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('accessibility and width', () => {
  // Palette colours the visual design fixes: muted small texts, the green
  // mark, white on the accent and red on pink buttons.
  const contrastAllowed = ['.rn-sub', '.rl-date', '.done-undo', '.rn-done-btn', '#readForm .btn', '#exportReadLog', '#clearReadLog', '.read-hint'];
  const long = '长'.repeat(3) + 'W'.repeat(200);
  for (const viewport of [{ width: 360, height: 740 }, { width: 1280, height: 800 }]) {
    test(`${viewport.width}px: axe finds nothing, long names wrap, nothing scrolls sideways`, async () => {
      const plans = [plan('b1', long, 500), plan('b2', long + '2', 5, { finishDate: '2026-08-05' })];
      const log = [entry('b1', '2026-08-03', 12), entry('x'.repeat(200), '2026-08-04', 9)];
      const { page, context, errors } = await openRead({ plans, log, viewport });
      await page.selectOption('#readBook', 'b1');
      // axe waits on timers of its own, which a standing clock never fires
      await page.clock.resume();
      assert.deepEqual(await axeFindings(page, { include: '#tab-read', contrastAllowed }), []);
      const width = await page.evaluate(() => ({
        page: document.documentElement.scrollWidth,
        view: innerWidth,
        cards: [...document.querySelectorAll('#tab-read .card')].every((c) => c.scrollWidth <= c.clientWidth),
      }));
      assert.ok(width.page <= width.view, `page ${width.page} wider than ${width.view}`);
      assert.ok(width.cards, 'a card is wider than itself');
      const unnamed = await page.$$eval('#tab-read button, #tab-read input, #tab-read select', (els) => els
        .map((e) => e.getAttribute('aria-label') || e.textContent)
        .filter((name) => !/[\u4e00-\u9fff]/.test(name)));
      assert.deepEqual(unnamed, [], 'every control is named in Chinese');
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});
