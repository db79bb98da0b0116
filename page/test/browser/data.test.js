// The data and print cards of the settings tab as a user meets them: export
// to a file and back, files that must be refused or mended, a failed write in
// the middle of an import, restoring the defaults, and printing the tables.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { startSuite, axeFindings, watchDialogs, until } from './harness.js';
import { sampleData, storeKeys as keys, themeKey } from '../../src/store.js';

let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite?.close(); });


// Saved values as the page itself writes them, with the odd corners a file must carry over.
const saved = {
  schedule: [
    { time: '06:30-07:00', content: '晨练', emoji: '\u{1F468}\u200D\u{1F469}\u200D\u{1F467}', type: '运动', day: '工作日' },
    { time: '21:00', content: '睡觉 "早睡" & <好梦>', emoji: '🛌', type: '' },
  ],
  tasks: [{ id: 'hw', name: '作业', target: '≥5页', emoji: '📝' }, { id: 't1786000000000', name: '跳绳', target: '200下', emoji: '' }],
  alarms: [{ time: '06:30', content: '起床', enabled: false, repeat: 'weekday' }],
  taskCheck: JSON.parse('{"2026-08-09":{"hw":true,"t1786000000000":false},"__proto__":{"x":true}}'),
  reading: [{ bookId: 'book1', date: '2026-08-09', amount: 12 }],
  milestoneDone: { '2026-08-15||一半': true },
  shortTermMilestones: [{ date: '2026-08-15', name: '一半', note: '多余的字段留着' }],
  readingPlans: [{ id: 'book1', name: '父与子', mode: 'pages', daily: 15, total: -200, startDate: '2026-08-01', finishDate: '2026-08-09' }],
  profile: { name: '禾禾', gender: '女', birthday: '2018-05-01', stage: '二年级', startDate: '2026-08-01' },
};
const savedTexts = Object.fromEntries(Object.entries(saved).map(([f, v]) => [keys[f], JSON.stringify(v)]));
const seeded = { ...savedTexts, [themeKey]: '"cool"' };

const fileOrder = ['schedule', 'tasks', 'alarms', 'shortTermMilestones', 'readingPlans', 'profile', 'taskCheck', 'reading', 'milestoneDone'];
// An export file holding `members` in the file's own member order.
const exportFile = (members) => JSON.stringify(Object.fromEntries([['_type', 'kestova_settings_export'], ['_v', 1],
  ...fileOrder.filter((f) => f in members).map((f) => [f, members[f]])]), null, 2);

async function openSettings(options = {}) {
  const opened = await suite.open({ storage: seeded, ...options });
  await opened.page.waitForSelector('#clock');
  opened.dialogs = watchDialogs(opened.page);
  await opened.page.click('.nav-btn[data-tab="settings"]');
  return opened;
}

const allStorage = (page) => page.evaluate(() => Object.fromEntries(Object.entries(localStorage)));

// Chooses the file through the import button's file chooser and waits for the import's alert.
async function importThrough(page, dialogs, text, name = 'backup.json') {
  const count = dialogs.length;
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#importSettings')]);
  await chooser.setFiles({ name, mimeType: 'application/json', buffer: Buffer.from(text) });
  await until(() => dialogs.length > count, 'the import alert');
  assert.equal(await page.$eval('#importFile', (i) => i.value), '', 'the file input is emptied');
  return dialogs[count];
}

describe('export and import', () => {
  test('the exported file brings all nine stored values back byte for byte; the theme stays', async () => {
    // Just after midnight in Shanghai the UTC date is still the day before.
    const { page, context, errors, dialogs } = await openSettings({ time: '2026-08-10T00:30:00+08:00' });
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#exportSettings')]);
    assert.equal(download.suggestedFilename(), 'Kestova设置_禾禾_20260810.json');
    const text = await readFile(await download.path(), 'utf8');
    assert.equal(text, exportFile(saved), 'two-space JSON, state names, no final line feed');
    assert.ok(!text.startsWith('\uFEFF'));
    assert.deepEqual(await page.evaluate(() => [...document.body.children]
      .filter((e) => e.style.position === 'fixed' && e.style.zIndex === '9999').map((e) => e.textContent)),
    ['已导出 Kestova设置_禾禾_20260810.json，已保存到浏览器下载目录']);
    assert.equal(await page.locator('body > a').count(), 0, 'the temporary link is gone');

    // Change things after the export, then take the file back.
    await page.click('.nav-btn[data-tab="check"]');
    await page.click('#taskList input[data-task="hw"]');
    await page.click('#resetTodayBtn');
    await page.evaluate((key) => localStorage.setItem(key, '{"name":"别人"}'), keys.profile);
    await page.click('.nav-btn[data-tab="settings"]');
    assert.deepEqual(await importThrough(page, dialogs, text), ['alert', '导入成功，设置与记录已更新 ✅']);
    assert.deepEqual(await allStorage(page), seeded);
    assert.match(await page.textContent('#subTitle'), /禾禾/);

    // The same file chosen again is a new import.
    assert.deepEqual(await importThrough(page, dialogs, text), ['alert', '导入成功，设置与记录已更新 ✅']);
    assert.deepEqual(errors, []);
    await context.close();

    // On a first start (nothing stored) the file gives the very same storage.
    const fresh = await suite.open({});
    await fresh.page.waitForSelector('#clock');
    const freshDialogs = watchDialogs(fresh.page);
    await fresh.page.click('.nav-btn[data-tab="settings"]');
    await importThrough(fresh.page, freshDialogs, text);
    assert.deepEqual(await allStorage(fresh.page), savedTexts);
    await fresh.context.close();
  });

  test('no profile name: the file is named after 我', async () => {
    const { page, context } = await openSettings({ storage: { ...seeded, [keys.profile]: 'null' }, time: '2026-01-05T09:00:00+08:00' });
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#exportSettings')]);
    assert.equal(download.suggestedFilename(), 'Kestova设置_我_20260105.json');
    await context.close();
  });

  const fail = (reason) => ['alert', '导入失败：' + reason];
  const refused = [
    // The reason is the page's own Chinese text; where the parser tells the line, so does the alert.
    ['not JSON, cut short', '{"schedule": [', fail('文件不是有效的 JSON，内容有误或不完整')],
    ['not JSON, a slip on line 3', '{\n  "_type": "kestova_settings_export",\n  oops\n}', fail('文件不是有效的 JSON，内容有误或不完整（第 3 行）')],
    ['an empty file', '', fail('文件是空的，不是有效的 JSON')],
    ['a JSON list', '[]', fail('文件格式不正确：内容不是设置导出文件')],
    ['a number', '42', fail('文件格式不正确：内容不是设置导出文件')],
    ['no _type', JSON.stringify({ _v: 1, schedule: [] }), fail('文件格式不正确：这不是 Kestova 导出的设置文件')],
    ['another _type', JSON.stringify({ _type: 'kestova_reading_export', _v: 1 }), fail('文件格式不正确：这不是 Kestova 导出的设置文件')],
    ['_v 2', JSON.stringify({ _type: 'kestova_settings_export', _v: 2, schedule: [] }), fail('文件格式不正确：不支持的文件版本')],
    ['check-ins a list', exportFile({ taskCheck: [{ hw: true }] }), fail('文件格式不正确：打卡记录（taskCheck）不是记录表')],
    ['achieved flags a text', exportFile({ milestoneDone: 'all' }), fail('文件格式不正确：里程碑完成记录（milestoneDone）不是记录表')],
    ['profile a text', exportFile({ profile: '禾禾' }), fail('文件格式不正确：个人档案（profile）不是档案记录')],
    // A list member of another kind would empty the list (the whole log, say).
    ['the log a map', exportFile({ reading: { bookId: 'book1', amount: 3 } }), fail('文件格式不正确：阅读记录（reading）不是列表')],
    ['the log a text', exportFile({ reading: 'book1' }), fail('文件格式不正确：阅读记录（reading）不是列表')],
    ['reminders a text', exportFile({ alarms: '07:00 起床' }), fail('文件格式不正确：闹钟（alarms）不是列表')],
    ['tasks a number', exportFile({ tasks: 3 }), fail('文件格式不正确：每日任务（tasks）不是列表')],
  ];
  test('refused files: a clear alert and storage byte for byte as it was', async () => {
    const { page, context, errors, dialogs } = await openSettings();
    const before = await allStorage(page);
    for (const [name, text, expected] of refused) {
      const [type, message] = await importThrough(page, dialogs, text);
      assert.equal(type, 'alert', name);
      assert.equal(message, expected[1], name);
      assert.deepEqual(await allStorage(page), before, name);
    }
    assert.match(await page.textContent('#subTitle'), /禾禾/);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a file that cannot be read is answered and changes nothing', async () => {
    const init = () => { File.prototype.text = () => Promise.reject(new DOMException('文件已被移走', 'NotReadableError')); };
    const { page, context, dialogs } = await openSettings({ init });
    assert.deepEqual(await importThrough(page, dialogs, exportFile({ schedule: [] })), fail('无法读取文件（文件已被移走）'));
    assert.deepEqual(await allStorage(page), seeded);
    await context.close();
  });

  const mended = [
    // file members, stored texts that differ from the saved ones afterwards, entries left out
    ['routine null keeps the saved routine', { schedule: null }, {}],
    ['reminders lacking fields are filled', { alarms: [null, { time: '08:00', sound: 'x' }] },
      { [keys.alarms]: JSON.stringify([{ time: '', content: '', enabled: true, repeat: 'daily' },
        { time: '08:00', content: '', enabled: true, repeat: 'daily' }]) }],
    ['only _type and _v keeps everything', {}, {}],
    ['profile null clears the profile', { profile: null }, { [keys.profile]: 'null' }],
    ['empty check-ins, log entries without a book', { taskCheck: 0, reading: [{ date: '2026-08-01', amount: 3 }] },
      { [keys.taskCheck]: '{}', [keys.reading]: '[]' }, 1],
    ['entries that are no records are left out', {
      tasks: [null, saved.tasks[0], 5], reading: ['x', ...saved.reading], shortTermMilestones: [[], ...saved.shortTermMilestones],
    }, { [keys.tasks]: JSON.stringify([saved.tasks[0]]) }, 4],
  ];
  test('mended files: a success alert and exactly the repaired values stored', async () => {
    const { page, context, errors, dialogs } = await openSettings();
    for (const [name, members, changed, dropped = 0] of mended) {
      // Back to the saved set first.
      await importThrough(page, dialogs, exportFile(saved));
      const told = dropped > 0 ? `（已略过 ${dropped} 条无法识别的条目）` : '';
      assert.deepEqual(await importThrough(page, dialogs, exportFile(members)), ['alert', '导入成功，设置与记录已更新 ✅' + told], name);
      assert.deepEqual(await allStorage(page), { ...seeded, ...changed }, name);
    }
    // The settings tab's working copy is made anew, so the header shows the imported profile.
    await importThrough(page, dialogs, exportFile({ profile: { name: '新名字' } }));
    assert.match(await page.textContent('#subTitle'), /新名字/);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a write that fails half way leaves every stored value and the page as they were', async () => {
    const init = () => {
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (key, value) {
        if (globalThis.__failKey === key) throw new DOMException('full', 'QuotaExceededError');
        return setItem.call(this, key, value);
      };
    };
    const { page, context, dialogs } = await openSettings({ init });
    await page.evaluate((key) => { globalThis.__failKey = key; }, keys.reading);
    const other = exportFile({ ...saved, schedule: [], tasks: [], profile: { name: '别人' }, reading: [] });
    assert.deepEqual(await importThrough(page, dialogs, other), fail('数据未能保存到本机存储，原有数据保持不变'));
    assert.deepEqual(await allStorage(page), seeded);
    await page.click('.nav-btn[data-tab="check"]');
    assert.equal(await page.locator('#taskList .task').count(), 2, 'the state keeps the saved tasks');
    assert.match(await page.textContent('#subTitle'), /禾禾/);

    // The same failure during a restore of the defaults.
    await page.evaluate((key) => { globalThis.__failKey = key; }, keys.taskCheck);
    await page.click('.nav-btn[data-tab="settings"]');
    await page.click('#restoreDefaults');
    await until(() => dialogs.length >= 3, 'the restore alert');
    assert.deepEqual(dialogs.at(-1), ['alert', '恢复默认失败：数据未能保存到本机存储，原有数据保持不变']);
    assert.deepEqual(await allStorage(page), seeded);
    await context.close();
  });
});

describe('markup in every text of a file', () => {
  const bad = '<img src=x onerror="window.__ran=(window.__ran||0)+1">"\'><script>window.__ran=1</script>';
  const markupFile = exportFile({
    schedule: [{ time: bad, content: bad, emoji: bad, type: bad, day: bad }, { time: '08:00-09:00', content: bad, emoji: bad, type: '学习', day: '工作日' }],
    tasks: [{ id: bad, name: bad, target: bad, emoji: bad }],
    alarms: [{ time: bad, content: bad, enabled: true, repeat: bad }, { time: '23:59', content: bad, enabled: true, repeat: 'daily' }],
    shortTermMilestones: [{ date: bad, name: bad }, { date: '2026-08-12', name: bad }],
    readingPlans: [{ id: bad, name: bad, mode: bad, daily: bad, total: bad, startDate: bad, finishDate: bad }],
    profile: { name: bad, gender: bad, birthday: bad, stage: bad, startDate: bad },
    taskCheck: { [bad]: { [bad]: true }, '2026-08-12': { [bad]: true } },
    reading: [{ bookId: bad, date: bad, amount: 3 }],
    milestoneDone: { [bad + '||' + bad]: true, ['2026-08-12||' + bad]: true },
  });

  test('is stored as text and never runs, on any tab or in print', async () => {
    const init = () => { window.print = () => {}; };
    const { page, context, errors, dialogs } = await openSettings({ init, time: '2026-08-12T10:00:00+08:00' });
    assert.deepEqual(await importThrough(page, dialogs, markupFile), ['alert', '导入成功，设置与记录已更新 ✅']);
    assert.equal(JSON.parse(await page.evaluate((key) => localStorage.getItem(key), keys.profile)).name, bad);
    for (const tab of ['today', 'check', 'timer', 'read', 'settings', 'today']) {
      await page.click(`.nav-btn[data-tab="${tab}"]`);
      await page.mouse.move(200, 300);
    }
    await page.click('.nav-btn[data-tab="settings"]');
    await page.click('#printModuleBtn');
    // Every image of the page has loaded or failed, so an injected handler would have run.
    await page.waitForFunction(() => document.querySelector('#printModuleArea .pm-title') && [...document.images].every((i) => i.complete));
    const found = await page.evaluate(() => ({
      ran: window.__ran,
      injected: document.querySelectorAll('img[src="x"], [onerror], body script:not([src])').length,
      title: document.querySelector('#printModuleArea .pm-title').textContent,
    }));
    assert.deepEqual(found, { ran: undefined, injected: 0, title: bad + ' 的作息表' });
    assert.match(await page.textContent('#subTitle'), /<img src=x/);
    assert.equal(dialogs.length, 1, 'no dialog but the import alert');
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('restoring the defaults', () => {
  test('dismissed changes nothing; confirmed stores the sample set and keeps the log and theme', async () => {
    const { page, context, errors, dialogs } = await openSettings();
    dialogs.confirmAnswer = false;
    await page.click('#restoreDefaults');
    await until(() => dialogs.length === 1, 'the question');
    assert.deepEqual(dialogs[0], ['confirm',
      '恢复默认设置会把作息表、每日任务、闹钟、里程碑、档案重置为出厂值。\n打卡记录与连续打卡天数将清空，阅读记录保留。确定继续吗？']);
    assert.deepEqual(await allStorage(page), seeded);

    dialogs.confirmAnswer = true;
    await page.click('#restoreDefaults');
    await until(() => dialogs.length === 3, 'the restore alert');
    // Dialogs come one after another: had the dismissed question led to one, it would stand second.
    assert.equal(dialogs[1][0], 'confirm', 'nothing followed the dismissed question');
    assert.deepEqual(dialogs[2], ['alert', '已恢复默认设置 ✅（打卡记录与连续打卡已清空，阅读记录保留）']);
    const after = await allStorage(page);
    assert.deepEqual(after, {
      [themeKey]: '"cool"',
      [keys.reading]: savedTexts[keys.reading],
      [keys.schedule]: JSON.stringify(sampleData.schedule),
      [keys.tasks]: JSON.stringify(sampleData.tasks),
      [keys.alarms]: JSON.stringify(sampleData.alarms),
      [keys.shortTermMilestones]: JSON.stringify(sampleData.shortTermMilestones),
      [keys.readingPlans]: JSON.stringify(sampleData.readingPlans),
      [keys.profile]: 'null',
      [keys.taskCheck]: '{}',
      [keys.milestoneDone]: '{}',
    });
    // The views show the restored set at once.
    assert.equal(await page.textContent('#subTitle'), '');
    await page.click('.nav-btn[data-tab="today"]');
    assert.equal(await page.locator('#todaySchedule .slot').count(), 12);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('printing', () => {
  // Records each print call with the body's class at that moment.
  const init = () => {
    window.__prints = [];
    window.print = () => window.__prints.push(document.body.classList.contains('printing-module'));
  };
  const area = (page) => page.evaluate(() => ({
    header: document.querySelector('#printModuleArea .pm-header')?.textContent,
    titles: [...document.querySelectorAll('#printModuleArea .pm-title')].map((t) => t.textContent),
    rows: [...document.querySelectorAll('#printModuleArea .pm-table')].map((t) =>
      [...t.rows].map((r) => [...r.cells].map((c) => c.textContent))),
    footer: document.querySelector('#printModuleArea .pm-footer')?.textContent,
    prints: window.__prints,
    printing: document.body.classList.contains('printing-module'),
  }));

  test('the chosen modules as tables, the class until the print dialogue closes', async () => {
    const { page, context, errors, dialogs } = await openSettings({ init });
    await page.click('#printModuleBtn');
    const all = await area(page);
    assert.deepEqual(all.titles, ['禾禾 的作息表', '禾禾 的每日任务', '禾禾 的短期里程碑']);
    assert.deepEqual(all.rows, [
      [['重复', '时间', '内容', '分类'],
        ['工作日', '06:30-07:00', '\u{1F468}\u200D\u{1F469}\u200D\u{1F467} 晨练', '运动'],
        ['每天', '21:00', '🛌 睡觉 "早睡" & <好梦>', '']],
      [['任务', '目标'], ['作业', '≥5页'], ['跳绳', '200下']],
      [['截止日期', '目标'], ['2026-08-15', '一半']],
    ]);
    assert.equal(all.header, 'Kestova');
    assert.match(all.footer, /^© 2026 Kestova 保留所有权利/);
    assert.deepEqual([all.prints, all.printing], [[true], true]);
    assert.equal(await page.$eval('#printModuleArea', (e) => getComputedStyle(e).display), 'none', 'hidden on screen');

    // In print media only the print area shows.
    await page.emulateMedia({ media: 'print' });
    const shown = await page.evaluate(() => ['#app-header', '#app-nav', '#app-main', '#footerHtml', '#printModuleArea']
      .map((s) => getComputedStyle(document.querySelector(s)).display));
    assert.deepEqual(shown, ['none', 'none', 'none', 'none', 'block']);
    await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
    assert.equal((await area(page)).printing, false);
    await page.emulateMedia({ media: 'screen' });
    assert.notEqual(await page.$eval('#app-main', (e) => getComputedStyle(e).display), 'none');

    // Only the milestones; then none at all, which leaves the last content.
    await page.uncheck('#printSchedule');
    await page.uncheck('#printTasks');
    await page.click('#printModuleBtn');
    const one = await area(page);
    assert.deepEqual([one.titles, one.prints.length], [['禾禾 的短期里程碑'], 2]);
    await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
    await page.uncheck('#printMilestones');
    await page.click('#printModuleBtn');
    await until(() => dialogs.length === 1, 'the alert');
    assert.deepEqual([...dialogs], [['alert', '请至少勾选一个要打印的模块']]);
    assert.deepEqual(await area(page), { ...one, printing: false });
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('printed to PDF, the pages hold the tables alone', async () => {
    const { page, context } = await openSettings({ init });
    await page.click('#printModuleBtn');
    const pdf = await page.pdf({ format: 'A4' });
    const text = pdf.toString('latin1');
    assert.ok(text.startsWith('%PDF-'));
    if (process.env.KESTOVA_PDF_OUT) await import('node:fs/promises').then((fs) => fs.writeFile(process.env.KESTOVA_PDF_OUT, pdf));
    assert.equal((text.match(/\/Type\s*\/Page\b/g) || []).length, 1, 'one page');
    await context.close();
  });

  test('a long unbroken text wraps inside its cell on the printed page', async () => {
    const long = { ...seeded, [keys.tasks]: JSON.stringify([{ id: 'a', name: 'x'.repeat(400), target: 'y'.repeat(200) }]) };
    const { page, context } = await openSettings({ init, storage: long });
    await page.click('#printModuleBtn');
    await page.emulateMedia({ media: 'print' });
    const widths = await page.evaluate(() => {
      const areaWidth = document.getElementById('printModuleArea').clientWidth;
      return [...document.querySelectorAll('.pm-table')].map((t) => t.getBoundingClientRect().width <= areaWidth);
    });
    assert.deepEqual(widths, [true, true, true]);
    await context.close();
  });
});

describe('the two cards', () => {
  test('every control has a Chinese name and axe finds nothing', async () => {
    const { page, context } = await openSettings();
    const names = [
      ['checkbox', '打印作息表'], ['checkbox', '打印每日任务'], ['checkbox', '打印短期里程碑'],
      ['button', '🖨️ 打印选中内容'], ['button', '导出全部设置与记录到文件'],
      ['button', '从文件导入设置与记录，替换现有数据'], ['button', '恢复默认设置，清空打卡记录'],
    ];
    for (const [role, name] of names) {
      assert.equal(await page.getByRole(role, { name, exact: true }).count(), 1, name);
    }
    const headings = await page.locator('#tab-settings h3[data-tour-title]').evaluateAll((hs) =>
      hs.map((h) => [h.dataset.tourTitle, h.textContent]));
    assert.deepEqual(headings.slice(-2), [['打印', '🖨️ 打印'], ['数据', '🗂️ 数据管理']]);
    assert.deepEqual(await page.$$eval('.print-opts input', (bs) => bs.map((b) => b.checked)), [true, true, true]);
    for (const card of ['.card:has(> .set-group > h3[data-tour-title="打印"])', '.card:has(> .set-group > h3[data-tour-title="数据"])']) {
      assert.deepEqual(await axeFindings(page, { include: card, contrastAllowed: ['#printModuleBtn', '#exportSettings', '#importSettings', '#restoreDefaults'] }), [], card);
    }
    await context.close();
  });
});
