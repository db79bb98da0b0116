// The settings tab as a user works it: every list edited in the working copy,
// stored only by "💾 保存设置" and exactly as edited; undo; the profile saved
// alone; rows added and deleted; the floating pickers; dragging routine rows.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { startSuite, axeFindings, refuseOneWrite } from './harness.js';
import { storeKeys } from '../../src/store.js';

let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite?.close(); });

const keys = {
  schedule: storeKeys.schedule, tasks: storeKeys.tasks, alarms: storeKeys.alarms,
  shortTermMilestones: storeKeys.shortTermMilestones, readingPlans: storeKeys.readingPlans, profile: storeKeys.profile,
};

const fixture = () => ({
  schedule: [
    { time: '08:00-09:00', content: '晨读', emoji: '📖', type: '学习', day: '每天' },
    { time: '09:00-10:00', content: '运动', emoji: '💪', type: '运动', day: '工作日' },
    { time: '21:30-06:40', content: '睡觉', emoji: '🛌', type: '休息' },
  ],
  tasks: [{ id: 'hw', name: '作业', target: '5页', emoji: '📝' }, { id: 'rd', name: '阅读', target: '30分钟', emoji: '📖' }],
  alarms: [
    { time: '21:00', content: '睡觉', enabled: true, repeat: 'daily' },
    { time: '07:30', content: '起床', enabled: true, repeat: 'weekday' },
  ],
  shortTermMilestones: [{ date: '2026-08-15', name: '完成一半' }],
  readingPlans: [{ id: 'b1', name: '父与子', mode: 'pages', daily: 15, total: 200, startDate: '2026-08-01' }],
  profile: { name: '禾禾', stage: '二年级' },
});

const storageOf = (records) => Object.fromEntries(Object.entries(records).map(([field, v]) => [keys[field], JSON.stringify(v)]));

async function openSettings({ records = fixture(), viewport, hasTouch } = {}) {
  const opened = await suite.open({ storage: storageOf(records), viewport, time: '2026-08-10T09:15:00+08:00' });
  const logs = [];
  opened.page.on('console', (m) => { if (m.type() === 'log') logs.push(m.text()); });
  await opened.page.waitForSelector('#clock');
  await opened.page.click('.nav-btn[data-tab="settings"]');
  return { ...opened, logs };
}

const storedAll = (page) => page.evaluate((k) =>
  Object.fromEntries(Object.entries(k).map(([field, key]) => [field, JSON.parse(localStorage.getItem(key))])), keys);

async function edit(page, selector, value) {
  const field = page.locator(selector);
  await field.fill(value);
  await field.blur();
}

const values = (page, selector) => page.$$eval(selector, (els) => els.map((e) => e.value));
const texts = (page, selector) => page.$$eval(selector, (els) => els.map((e) => e.textContent));
const shown = (page, id) => page.evaluate((i) => document.getElementById(i).style.display === 'block', id);

// Answers the next dialog and hands back its text.
function answerDialog(page, accept, value) {
  return new Promise((resolve) => {
    page.once('dialog', async (d) => {
      const message = d.message();
      if (accept) await d.accept(value); else await d.dismiss();
      resolve(message);
    });
  });
}

describe('the working copy', () => {
  test('an edit in each list reaches storage only on "💾 保存设置", and then exactly as edited', async () => {
    const { page, context, errors, logs } = await openSettings();
    const before = await storedAll(page);
    await edit(page, '#setSchedule .s-content[data-idx="1"]', '跳绳 <b>"快"</b>');
    await page.click('#setSchedule .set-row[data-idx="0"] .cat-pick-btn[data-cat="娱乐"]');
    await edit(page, '#setTasks [data-tfield="name"][data-idx="1"]', '课外阅读');
    await edit(page, '#setTasks [data-tfield="target"][data-idx="0"]', '≥6页');
    await edit(page, '#setAlarms [data-afield="content"][data-idx="0"]', '早点睡');
    await page.uncheck('#setAlarms [data-afield="enabled"][data-idx="1"]');
    await edit(page, '#setMilestones [data-mfield="date"][data-idx="0"]', '2026-08-20');
    await edit(page, '#setMilestones [data-mfield="name"][data-idx="0"]', '完成六成');
    await edit(page, '#setReadingPlans [data-rfield="name"]', '西游记');
    await page.selectOption('#setReadingPlans [data-rfield="mode"]', 'chapters');
    await edit(page, '#setReadingPlans [data-rfield="daily"]', '30页');
    await edit(page, '#setReadingPlans [data-rfield="total"]', '-40');
    await edit(page, '#setReadingPlans [data-rfield="startDate"]', '2026-08-05');
    await edit(page, '[data-pf="name"]', '小禾');
    await page.selectOption('[data-pf="gender"]', '女');
    // leaving the tab and coming back keeps every edit
    await page.click('.nav-btn[data-tab="today"]');
    await page.click('.nav-btn[data-tab="settings"]');
    assert.deepEqual(await values(page, '#setSchedule .s-content'), ['晨读', '跳绳 <b>"快"</b>', '睡觉']);
    assert.deepEqual(await values(page, '#setReadingPlans input, #setReadingPlans select'), ['西游记', 'chapters', '30', '-40', '2026-08-05']);
    assert.deepEqual(await storedAll(page), before, 'nothing stored before the save');

    await page.click('#saveSettings');
    const want = fixture();
    want.schedule[0].type = '娱乐';
    want.schedule[1].content = '跳绳 <b>"快"</b>';
    want.tasks[1].name = '课外阅读';
    want.tasks[0].target = '≥6页';
    want.alarms[0].content = '早点睡';
    want.alarms[1].enabled = false;
    want.shortTermMilestones[0] = { date: '2026-08-20', name: '完成六成' };
    want.readingPlans[0] = { id: 'b1', name: '西游记', mode: 'chapters', daily: 30, total: -40, startDate: '2026-08-05' };
    const saved = await storedAll(page);
    assert.deepEqual({ ...saved, profile: null }, { ...want, profile: null });
    assert.deepEqual(saved.profile, { name: '小禾', gender: '女', stage: '二年级' });
    assert.equal(await page.textContent('#saveSettings'), '✅ 已保存');
    assert.ok(logs.includes('保存设置成功 3 2 2'), logs.join('\n'));
    assert.match(await page.textContent('#subTitle'), /小禾 · 女/);
    assert.match(await page.textContent('#todaySchedule'), /跳绳 <b>"快"<\/b>/);
    await page.waitForFunction(() => document.getElementById('saveSettings').textContent === '💾 保存设置');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('"↩️ 撤销本次修改": dismissed keeps the edits, confirmed throws them away', async () => {
    const { page, context, errors, logs } = await openSettings();
    await edit(page, '#setTasks [data-tfield="name"][data-idx="0"]', '改过的');
    await page.click('#addScheduleRow');
    let asked = answerDialog(page, false);
    await page.click('#resetSettings');
    assert.equal(await asked, '确定撤销本次未保存的修改吗？修改会恢复到上次保存的状态（打卡/阅读记录不受影响）。');
    assert.deepEqual(await values(page, '#setTasks [data-tfield="name"]'), ['改过的', '阅读']);
    assert.equal(await page.locator('#setSchedule .set-row').count(), 4);
    assert.equal(await page.textContent('#resetSettings'), '↩️ 撤销本次修改');

    asked = answerDialog(page, true);
    await page.click('#resetSettings');
    await asked;
    assert.deepEqual(await values(page, '#setTasks [data-tfield="name"]'), ['作业', '阅读']);
    assert.equal(await page.locator('#setSchedule .set-row').count(), 3);
    assert.equal(await page.textContent('#resetSettings'), '✅ 已撤销');
    assert.ok(logs.includes('撤销本次修改'));
    await page.click('#saveSettings');
    assert.deepEqual(await storedAll(page), fixture());
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('"💾 保存档案" writes the profile alone', async () => {
    const { page, context, errors } = await openSettings();
    await edit(page, '#setSchedule .s-content[data-idx="0"]', '未保存的作息');
    await edit(page, '[data-pf="stage"]', '三年级');
    await edit(page, '[data-pf="birthday"]', '2018-05-01');
    await page.click('#saveProfile');
    const saved = await storedAll(page);
    assert.deepEqual(saved.profile, { name: '禾禾', stage: '三年级', gender: '', birthday: '2018-05-01', startDate: '' });
    assert.deepEqual({ ...saved, profile: null }, { ...fixture(), profile: null });
    assert.equal(await page.textContent('#saveProfile'), '✅ 已保存');
    assert.match(await page.textContent('#subTitle'), /禾禾 · 8岁 · 三年级/);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the profile card always shows the working copy: a field it lacks shows empty after an undo', async () => {
    const { page, context } = await openSettings({ records: { ...fixture(), profile: { name: '禾禾' } } });
    await edit(page, '[data-pf="stage"]', '三年级');
    const asked = answerDialog(page, true);
    await page.click('#resetSettings');
    await asked;
    assert.deepEqual(await values(page, '[data-pf]'), ['禾禾', '', '', '', '']);
    await page.click('#saveSettings');
    assert.deepEqual((await storedAll(page)).profile, { name: '禾禾' });
    await context.close();
  });

  test('reading-plan fields typed and not yet harvested survive a picker choice', async () => {
    const { page, context } = await openSettings();
    await edit(page, '#setReadingPlans [data-rfield="daily"]', '25');
    await edit(page, '#setReadingPlans [data-rfield="name"]', '三国');
    await page.hover('#setSchedule .set-row[data-idx="0"] .icon-pick');
    await page.click('#iconFloat .icon-opt[data-emoji="🎨"]');
    assert.deepEqual(await values(page, '#setReadingPlans .rp-name, #setReadingPlans .rp-num'), ['三国', '25', '200']);
    await page.click('#saveSettings');
    const plan = (await storedAll(page)).readingPlans[0];
    assert.deepEqual([plan.name, plan.daily, plan.total], ['三国', 25, 200]);
    await context.close();
  });

  // [how the text was typed, whether the field still has the focus when the reminder fires]
  const typings = [['typed and left', true], ['still being typed', false]];
  for (const [how, leave] of typings) {
    test(`a "once" reminder that fires with its new text ${how}: shown off, saved off with the new text`, async () => {
      const records = fixture();
      records.alarms.push({ time: '09:16', content: '喝水', enabled: true, repeat: 'once' });
      const { page, context, errors } = await openSettings({ records });
      const row = '#setAlarms .set-row[data-idx="2"]';
      const content = page.locator(`${row} [data-afield="content"]`);
      await content.fill('喝一杯水');
      if (leave) await content.blur();
      await page.clock.runFor(61000);
      await page.waitForFunction((key) => JSON.parse(localStorage.getItem(key))[2].enabled === false, keys.alarms);
      assert.equal(await page.isChecked(`${row} [data-afield="enabled"]`), false, 'shown switched off');
      assert.equal(await content.inputValue(), '喝一杯水', 'the typed text is still there');
      assert.equal(await content.evaluate((el) => el === document.activeElement), !leave, 'the focus is where it was');
      await page.click('#saveSettings');
      assert.deepEqual((await storedAll(page)).alarms[2], { time: '09:16', content: '喝一杯水', enabled: false, repeat: 'once' });
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('a reminder added from the today tab while a working copy exists survives a later save', async () => {
    const { page, context, errors } = await openSettings();
    await edit(page, '#setTasks [data-tfield="name"][data-idx="0"]', '作业本');
    await page.click('.nav-btn[data-tab="today"]');
    await page.click('#todaySchedule .add-alarm-btn[data-idx="1"]');
    await page.click('.nav-btn[data-tab="settings"]');
    assert.deepEqual(await values(page, '#setAlarms .alarm-time'), ['07:30', '09:00', '21:00']);
    await page.click('#saveSettings');
    const saved = await storedAll(page);
    assert.deepEqual(saved.alarms.map((a) => [a.time, a.content, a.repeat]),
      [['21:00', '睡觉', 'daily'], ['07:30', '起床', 'weekday'], ['09:00', '运动', 'weekday']]);
    assert.equal(saved.tasks[0].name, '作业本');
    assert.deepEqual(errors, []);
    await context.close();
  });
  // The bell cannot tell equal reminders apart, so whichever of them the user
  // edited, the edit stays and the removal holds.
  for (const [which, idx] of [['the second', 2], ['the first', 1]]) {
    test(`a reminder removed on the today tab beside an equal one, ${which} edited: the edit stays, a save does not bring the removed one back`, async () => {
      const book = { time: '08:30', content: '读书', enabled: true, repeat: 'once' };
      const records = {
        ...fixture(),
        schedule: [{ time: '08:30-09:00', content: '读书', emoji: '📖', type: '学习' }],
        alarms: [{ time: '07:00', content: '起床', enabled: true, repeat: 'daily' }, book, book],
      };
      const { page, context, errors } = await openSettings({ records });
      await edit(page, `#setAlarms [data-afield="content"][data-idx="${idx}"]`, '读书（第二遍）');
      await page.click('.nav-btn[data-tab="today"]');
      await page.click('#todaySchedule .add-alarm-btn[data-idx="0"]');
      await page.waitForSelector('text=已移除该提醒');
      assert.deepEqual((await storedAll(page)).alarms, [records.alarms[0], book]);
      await page.click('.nav-btn[data-tab="settings"]');
      assert.deepEqual(await values(page, '#setAlarms [data-afield="content"]'), ['起床', '读书（第二遍）']);
      await page.click('#saveSettings');
      await page.waitForSelector('#saveSettings:has-text("已保存")');
      assert.deepEqual((await storedAll(page)).alarms, [records.alarms[0], { ...book, content: '读书（第二遍）' }]);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});

describe('"💾 保存设置" on storage that refuses one of its writes', () => {
  test('whichever write is refused: storage byte for byte and the saved state as before, the warning, the typed values kept', async () => {
    const opened = await suite.open({ storage: storageOf(fixture()), time: '2026-08-10T09:15:00+08:00', init: refuseOneWrite });
    const { page, context, errors } = opened;
    await page.waitForSelector('#clock');
    const entries = () => page.evaluate(() => Object.fromEntries(Object.entries(localStorage)));
    // What the views that read the saved state show.
    const savedViews = async () => {
      await page.click('.nav-btn[data-tab="today"]');
      const today = await texts(page, '#todaySchedule .slot .txt, #todayAlarms .a-content');
      await page.click('.nav-btn[data-tab="check"]');
      const check = await texts(page, '#taskList .task .name, #milestoneCheckList .m-name');
      await page.click('.nav-btn[data-tab="read"]');
      const books = await texts(page, '#readBook option');
      await page.click('.nav-btn[data-tab="settings"]');
      return { today, check, books };
    };
    const typedValues = () => page.evaluate(() => [
      '#setSchedule .s-content[data-idx="0"]', '#setTasks [data-tfield="name"][data-idx="0"]',
      '#setAlarms [data-afield="content"][data-idx="1"]', '#setMilestones [data-mfield="name"][data-idx="0"]',
      '#setReadingPlans [data-rfield="name"]', '[data-pf="name"]',
    ].map((sel) => document.querySelector(sel).value));
    const typed = ['早读', '口算', '早起', '读完一半', '西游记', '小禾'];

    await page.click('.nav-btn[data-tab="settings"]');
    await edit(page, '#setSchedule .s-content[data-idx="0"]', typed[0]);
    await edit(page, '#setTasks [data-tfield="name"][data-idx="0"]', typed[1]);
    await edit(page, '#setAlarms [data-afield="content"][data-idx="1"]', typed[2]);
    await edit(page, '#setMilestones [data-mfield="name"][data-idx="0"]', typed[3]);
    await edit(page, '#setReadingPlans [data-rfield="name"]', typed[4]);
    await edit(page, '[data-pf="name"]', typed[5]);
    const stored = await entries();
    const views = await savedViews();
    assert.deepEqual(views.check, ['作业', '阅读', '完成一半']);

    for (let n = 1; n <= 6; n += 1) {
      await page.evaluate((at) => { window.__attempts = 0; window.__alerts = []; window.__refuseAt = at; }, n);
      await page.click('#saveSettings');
      await page.waitForFunction(() => window.__alerts.length > 0);
      assert.deepEqual(await page.evaluate(() => [window.__attempts, window.__alerts]),
        [n, ['⚠️ 数据未能保存到本机存储，请尽快导出备份']], `write ${n}: refused once, warned once`);
      assert.deepEqual(await entries(), stored, `write ${n}: storage as before`);
      assert.equal(await page.textContent('#saveSettings'), '💾 保存设置', `write ${n}: no success label`);
      assert.deepEqual(await typedValues(), typed, `write ${n}: the typed values are still there`);
      assert.deepEqual(await savedViews(), views, `write ${n}: the saved records as before`);
      assert.deepEqual(await typedValues(), typed, `write ${n}: and still there after leaving the tab`);
    }

    // Nothing was lost: once storage takes it, the same save stores every typed value.
    await page.evaluate(() => { window.__alerts = []; });
    await page.click('#saveSettings');
    const saved = await storedAll(page);
    assert.deepEqual([saved.schedule[0].content, saved.tasks[0].name, saved.alarms[1].content,
      saved.shortTermMilestones[0].name, saved.readingPlans[0].name, saved.profile.name], typed);
    assert.deepEqual(await page.evaluate(() => window.__alerts), []);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('adding and deleting rows', () => {
  test('every add button appends its new record, every delete removes the row it is on', async () => {
    const { page, context, errors } = await openSettings();
    for (const id of ['addScheduleRow', 'addTaskRow', 'addMilestoneRow', 'addReadingPlanRow']) await page.click('#' + id);
    const added = await page.evaluate(() => {
      const last = (sel) => [...document.querySelectorAll(sel)].at(-1);
      const row = last('#setSchedule .set-row');
      return {
        icon: row.querySelector('.icon-pick').textContent,
        day: [row.querySelector('.day-pick-btn').textContent, row.querySelector('.day-pick-btn').title],
        time: row.querySelector('.s-time').value,
        chosen: row.querySelectorAll('.cat-pick-btn.on').length,
        milestone: [...last('#setMilestones .set-row').querySelectorAll('input')].map((i) => i.value),
        plan: [...last('#setReadingPlans .rp-row').querySelectorAll('input, select')].map((i) => i.value),
      };
    });
    assert.deepEqual(added, {
      icon: '📌', day: ['📅', '每天'], time: '', chosen: 0,
      milestone: ['2026-08-10', '新里程碑'], plan: ['', 'pages', '', '', '2026-08-10'],
    });
    // the first reminder shown (07:30) is stored second: its delete removes that one
    await page.click('#setAlarms .set-row:first-child .del');
    await page.click('#setSchedule .set-row[data-idx="0"] .del');
    await page.click('#setTasks .set-row:first-child .del');
    await page.click('#setMilestones [data-del="milestone"][data-idx="0"]');
    await page.click('#setReadingPlans [data-del="readingplan"][data-idx="0"]');
    await page.click('#saveSettings');
    const saved = await storedAll(page);
    const f = fixture();
    assert.deepEqual(saved.schedule, [f.schedule[1], f.schedule[2], { time: '', content: '', emoji: '📌', type: '', day: '每天' }]);
    assert.equal(saved.tasks.length, 2);
    assert.deepEqual(saved.tasks[0], f.tasks[1]);
    assert.match(saved.tasks[1].id, /^t\d{13}$/);
    assert.deepEqual({ ...saved.tasks[1], id: '' }, { id: '', name: '', target: '', emoji: '✅' });
    assert.deepEqual(saved.alarms, [f.alarms[0]]);
    assert.deepEqual(saved.shortTermMilestones, [{ date: '2026-08-10', name: '新里程碑' }]);
    assert.equal(saved.readingPlans.length, 1);
    assert.match(saved.readingPlans[0].id, /^book\d{13}$/);
    assert.deepEqual({ ...saved.readingPlans[0], id: '' },
      { id: '', name: '', mode: 'pages', startDate: '2026-08-10', daily: 0, total: 0 });
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('deleting every row of a list stores an empty list', async () => {
    const { page, context } = await openSettings();
    while (await page.locator('#setTasks .del').count()) await page.click('#setTasks .del >> nth=0');
    await page.click('#saveSettings');
    assert.deepEqual((await storedAll(page)).tasks, []);
    await context.close();
  });
});

describe('the pickers', () => {
  test('each picker sets its field, and the save stores what they set', async () => {
    const { page, context, errors } = await openSettings();
    // icon: opens on hover, 40 choices
    await page.hover('#setSchedule .set-row[data-idx="0"] .icon-pick');
    assert.ok(await shown(page, 'iconFloat'));
    assert.equal(await page.locator('#iconFloat .icon-opt').count(), 40);
    await page.click('#iconFloat .icon-opt[data-emoji="🎨"]');
    assert.equal(await shown(page, 'iconFloat'), false);
    assert.equal(await page.textContent('#setSchedule .set-row[data-idx="0"] .icon-pick'), '🎨');
    // day rule: the row's rule is marked
    await page.click('#setSchedule .set-row[data-idx="1"] .day-pick-btn');
    assert.deepEqual(await page.$$eval('#dayFloat .day-opt.sel', (b) => b.map((e) => e.dataset.day)), ['工作日']);
    await page.click('#dayFloat .day-opt[data-day="节假日"]');
    assert.equal(await page.getAttribute('#setSchedule .set-row[data-idx="1"] .day-pick-btn', 'title'), '节假日');
    // time range: a range past midnight opens with both ends
    await page.click('#setSchedule .s-time[data-idx="2"]');
    assert.deepEqual(await values(page, '#timePickFloat input'), ['21:30', '06:40']);
    assert.equal(await page.evaluate(() => document.activeElement.className), 'tp-start');
    await page.fill('#timePickFloat .tp-start', '08:00');
    await page.fill('#timePickFloat .tp-end', '08:00');
    const refused = answerDialog(page, true);
    await page.click('#timePickFloat .tp-ok');
    assert.equal(await refused, '结束时间不能早于或等于开始时间');
    assert.ok(await shown(page, 'timePickFloat'));
    await page.fill('#timePickFloat .tp-start', '22:00');
    await page.fill('#timePickFloat .tp-end', '06:30');
    assert.match(await page.textContent('#catBadges'), /休息82%/);
    await page.click('#timePickFloat .tp-ok');
    assert.equal(await shown(page, 'timePickFloat'), false);
    assert.match(await page.textContent('#catBadges'), /休息81%/, 'the header badges follow at once');
    assert.equal(await page.inputValue('#setSchedule .s-time[data-idx="2"]'), '22:00-06:30');
    // reminder time: empty refused, a time set
    await page.click('#setAlarms .alarm-time[data-idx="0"]');
    assert.deepEqual(await values(page, '#alarmTimeFloat .at-time'), ['21:00']);
    await page.fill('#alarmTimeFloat .at-time', '');
    const empty = answerDialog(page, true);
    await page.click('#alarmTimeFloat .at-ok');
    assert.equal(await empty, '请选择时间');
    await page.fill('#alarmTimeFloat .at-time', '22:15');
    await page.click('#alarmTimeFloat .at-ok');
    assert.equal(await page.inputValue('#setAlarms .alarm-time[data-idx="0"]'), '22:15');
    // repeat: opens on hover only; the time chosen above survives its rebuild
    await page.hover('#setAlarms .alarm-repeat-btn[data-idx="0"]');
    assert.deepEqual(await page.$$eval('#alarmRepeatFloat .sel', (b) => b.map((e) => e.dataset.arepeat)), ['daily']);
    await page.click('#alarmRepeatFloat .alarm-repeat-opt[data-arepeat="weekend"]');
    assert.deepEqual(await values(page, '#setAlarms .alarm-time'), ['07:30', '22:15']);
    assert.deepEqual(await texts(page, '#setAlarms .alarm-repeat-btn'), ['💼', '🎉']);

    assert.deepEqual((await storedAll(page)).schedule, fixture().schedule, 'pickers store nothing');
    await page.click('#saveSettings');
    const saved = await storedAll(page);
    assert.deepEqual(saved.schedule.map((r) => [r.emoji, r.day, r.time]),
      [['🎨', '每天', '08:00-09:00'], ['💪', '节假日', '09:00-10:00'], ['🛌', undefined, '22:00-06:30']]);
    assert.deepEqual(saved.alarms[0], { time: '22:15', content: '睡觉', enabled: true, repeat: 'weekend' });
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('hover closing: the icon picker closes 200 ms after the pointer leaves, a click elsewhere closes the day picker', async () => {
    const { page, context } = await openSettings();
    await page.hover('#setSchedule .set-row[data-idx="0"] .icon-pick');
    await page.hover('#iconFloat .icon-opt >> nth=3');
    // past the closing delay, on the page's own clock
    await page.clock.runFor(300);
    assert.ok(await shown(page, 'iconFloat'), 'moving into the picker keeps it open');
    await page.click('#tab-settings h3 >> nth=0');
    assert.ok(await shown(page, 'iconFloat'), 'a click elsewhere leaves the icon picker open');
    await page.mouse.move(2, 2);
    await page.waitForFunction(() => document.getElementById('iconFloat').style.display === 'none');
    await page.hover('#setSchedule .set-row[data-idx="0"] .day-pick-btn');
    assert.ok(await shown(page, 'dayFloat'));
    await page.click('#setSchedule .set-row[data-idx="0"] .day-pick-btn');
    assert.ok(await shown(page, 'dayFloat'));
    await page.click('#tab-settings h3 >> nth=0');
    assert.equal(await shown(page, 'dayFloat'), false);
    await context.close();
  });

  test('every picker stays inside the window on all four sides, at an anchor near any edge', async () => {
    const { page, context } = await openSettings({ viewport: { width: 360, height: 360 } });
    // one row per edge, since hovering the row the icon picker already serves opens nothing
    const openers = [
      ['iconFloat', (i) => `#setSchedule .set-row[data-idx="${i}"] .icon-pick`, 'mouseover'],
      ['dayFloat', (i) => `#setSchedule .set-row[data-idx="${i}"] .day-pick-btn`, 'mouseover'],
      ['timePickFloat', (i) => `#setSchedule .s-time[data-idx="${i}"]`, 'click'],
      ['alarmTimeFloat', (i) => `#setAlarms .alarm-time[data-idx="${i % 2}"]`, 'click'],
      ['alarmRepeatFloat', (i) => `#setAlarms .alarm-repeat-btn[data-idx="${i % 2}"]`, 'mouseover'],
    ];
    for (const [id, anchorOf, how] of openers) {
      for (const [i, block] of ['start', 'center', 'end'].entries()) {
        const anchor = anchorOf(i);
        const box = await page.evaluate(({ id, anchor, how, block }) => {
          document.querySelectorAll('.icon-float').forEach((p) => { p.style.display = 'none'; });
          const el = document.querySelector(anchor);
          el.scrollIntoView({ block, inline: 'end' });
          el.dispatchEvent(new MouseEvent(how, { bubbles: true }));
          const r = document.getElementById(id).getBoundingClientRect();
          return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, display: document.getElementById(id).style.display };
        }, { id, anchor, how, block });
        const where = `${id} at ${block}: ${JSON.stringify(box)}`;
        assert.equal(box.display, 'block', where);
        assert.ok(box.left >= 8 && box.top >= 8 && box.right <= 352 && box.bottom <= 352, where);
      }
    }
    await context.close();
  });

  test('from the keyboard: Enter opens a picker with the focus inside, a choice or Escape gives it back', async () => {
    const { page, context } = await openSettings();
    await page.focus('#setSchedule .set-row[data-idx="0"] .icon-pick');
    await page.keyboard.press('Enter');
    assert.ok(await shown(page, 'iconFloat'));
    assert.equal(await page.evaluate(() => document.activeElement.dataset.emoji), '🌅');
    assert.deepEqual(await axeFindings(page, { include: '#iconFloat', contrastAllowed: ['.icon-opt', '.icon-float-title'] }), []);
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Enter');
    assert.equal(await page.textContent('#setSchedule .set-row[data-idx="0"] .icon-pick'), '🛌');
    assert.equal(await page.evaluate(() => document.activeElement.matches('.set-row[data-idx="0"] .icon-pick')), true);

    await page.focus('#setAlarms .alarm-repeat-btn[data-idx="1"]');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.arepeat), 'weekday');
    assert.deepEqual(await axeFindings(page, { include: '#alarmRepeatFloat' }), []);
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Enter');
    assert.deepEqual(await texts(page, '#setAlarms .alarm-repeat-btn'), ['🎉', '📅']);
    assert.equal(await page.evaluate(() => document.activeElement.matches('.alarm-repeat-btn[data-idx="1"]')), true);

    await page.focus('#setAlarms .alarm-time[data-idx="1"]');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement.className), 'at-time');
    await page.keyboard.press('Escape');
    assert.equal(await shown(page, 'alarmTimeFloat'), false);
    assert.equal(await page.evaluate(() => document.activeElement.matches('.alarm-time[data-idx="1"]')), true);
    await context.close();
  });
});

describe('dragging routine rows', () => {
  const contents = (page) => values(page, '#setSchedule .s-content');

  // `to` and `release` give points once the list has been scrolled into view.
  async function dragHandle(page, from, to, { release = to, steps = 8 } = {}) {
    // clear of the header and of the save bar floating at the bottom
    await page.evaluate(() => document.getElementById('setSchedule').scrollIntoView({ block: 'center', behavior: 'instant' }));
    const h = await page.locator(`#setSchedule .set-row[data-idx="${from}"] .drag`).boundingBox();
    const target = await to(h);
    const end = release === to ? target : await release(h);
    await page.mouse.move(h.x + h.width / 2, h.y + h.height / 2);
    await page.mouse.down();
    await page.mouse.move(target.x, target.y, { steps });
    if (end !== target) await page.mouse.move(end.x, end.y, { steps });
    await page.mouse.up();
  }

  const lowerHalf = (page, idx) => async () => {
    const b = await page.locator(`#setSchedule .set-row[data-idx="${idx}"]`).boundingBox();
    return { x: b.x + b.width / 2, y: b.y + b.height * 0.75 };
  };

  test('a drag moves a routine row, takes typed values along, and saving stores the new order', async () => {
    const { page, context, logs, errors } = await openSettings({ viewport: { width: 390, height: 844 } });
    await page.fill('#setSchedule .s-content[data-idx="1"]', '运动（打字未离开）');
    await dragHandle(page, 0, lowerHalf(page, 2));
    assert.deepEqual(await contents(page), ['运动（打字未离开）', '睡觉', '晨读']);
    assert.ok(logs.includes('rebuildScheduleFromDOM => 3 rows'), logs.join('\n'));
    assert.deepEqual((await storedAll(page)).schedule, fixture().schedule);
    await page.click('#saveSettings');
    const f = fixture().schedule;
    assert.deepEqual((await storedAll(page)).schedule, [{ ...f[1], content: '运动（打字未离开）' }, f[2], f[0]]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a move under 5 px is no drag, and a row let go off the routine rows stays where it was', async () => {
    const { page, context, logs } = await openSettings({ viewport: { width: 390, height: 844 } });
    await dragHandle(page, 0, (h) => ({ x: h.x + h.width / 2 + 4, y: h.y + h.height / 2 + 4 }), { steps: 2 });
    assert.deepEqual(await contents(page), ['晨读', '运动', '睡觉']);
    const offList = async () => {
      const b = await page.locator('#scheduleProp').boundingBox();
      return { x: b.x + 5, y: b.y + 5 };
    };
    await dragHandle(page, 0, lowerHalf(page, 2), { release: offList });
    assert.deepEqual(await contents(page), ['晨读', '运动', '睡觉']);
    assert.ok(!logs.some((l) => l.startsWith('rebuildScheduleFromDOM')), logs.join('\n'));
    await page.click('#saveSettings');
    assert.deepEqual((await storedAll(page)).schedule, fixture().schedule);
    await context.close();
  });

  test('from the keyboard the handle moves its row one place per arrow key and keeps the focus', async () => {
    const { page, context, logs } = await openSettings({ viewport: { width: 390, height: 844 } });
    await page.focus('#setSchedule .set-row[data-idx="0"] .drag');
    const focused = () => page.evaluate(() => {
      const el = document.activeElement;
      return el.matches('.drag') ? el.closest('.set-row').dataset.idx : el.outerHTML;
    });
    const steps = [
      ['ArrowUp', ['晨读', '运动', '睡觉'], '0'], // already first: nothing moves
      ['ArrowDown', ['运动', '晨读', '睡觉'], '1'],
      ['ArrowDown', ['运动', '睡觉', '晨读'], '2'],
      ['ArrowDown', ['运动', '睡觉', '晨读'], '2'], // already last
      ['ArrowUp', ['运动', '晨读', '睡觉'], '1'],
    ];
    for (const [key, order, at] of steps) {
      await page.keyboard.press(key);
      assert.deepEqual(await contents(page), order, key);
      assert.equal(await focused(), at, key);
    }
    assert.equal(logs.filter((l) => l.startsWith('rebuildScheduleFromDOM')).length, 3);
    await page.click('#saveSettings');
    const f = fixture().schedule;
    assert.deepEqual((await storedAll(page)).schedule, [f[1], f[0], f[2]]);
    await context.close();
  });

  test('on a touch screen the handle drags too', async () => {
    const { page, context } = await openSettings({ viewport: { width: 390, height: 844 } });
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
    await page.evaluate(() => document.getElementById('setSchedule').scrollIntoView({ block: 'center', behavior: 'instant' }));
    const h = await page.locator('#setSchedule .set-row[data-idx="2"] .drag').boundingBox();
    const top = await page.locator('#setSchedule .set-row[data-idx="0"]').boundingBox();
    const at = (x, y) => [{ x, y, id: 1 }];
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at(h.x + h.width / 2, h.y + h.height / 2) });
    for (let i = 1; i <= 8; i += 1) {
      const y = h.y + h.height / 2 + ((top.y + top.height * 0.25) - (h.y + h.height / 2)) * (i / 8);
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: at(h.x + h.width / 2, y) });
    }
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    assert.deepEqual(await contents(page), ['睡觉', '晨读', '运动']);
    await context.close();
  });
});

describe('reading and layout', () => {
  const long = 'Ｌ'.repeat(12) + 'x'.repeat(300);
  const records = () => {
    const f = fixture();
    f.schedule[0].content = long;
    f.tasks[0].name = long;
    f.alarms[0].content = long;
    f.shortTermMilestones[0].name = long;
    f.readingPlans[0].name = long;
    return f;
  };
  // The palette's muted labels and the accent buttons are the visual design's own colours.
  // The update card's version line is in the same muted colour.
  const contrastAllowed = ['.pf-label', '.btn', '.cat-chip', '.cat-pick-btn', '#alarmHint', '.rp-date-label',
    'p:has(> #updateVersion)', '#updateVersion'];

  for (const viewport of [{ width: 360, height: 740 }, { width: 1280, height: 800 }]) {
    test(`${viewport.width}px: axe finds nothing, long texts stay in their rows, nothing scrolls sideways`, async () => {
      const { page, context, errors } = await openSettings({ records: records(), viewport });
      // typed only: the header shows the saved profile
      await page.fill('[data-pf="name"]', long);
      await page.fill('[data-pf="stage"]', long);
      assert.deepEqual(await axeFindings(page, { include: '#tab-settings', contrastAllowed }), []);
      const m = await page.evaluate(() => {
        const overflowing = [...document.querySelectorAll('#tab-settings .card')]
          .filter((c) => c.getBoundingClientRect().right > innerWidth + 0.5).length;
        return { scroll: document.documentElement.scrollWidth, width: innerWidth, overflowing };
      });
      assert.equal(m.scroll, m.width);
      assert.equal(m.overflowing, 0);
      for (const [id, opener] of [['dayFloat', '#setSchedule .set-row[data-idx="0"] .day-pick-btn'],
        ['timePickFloat', '#setSchedule .s-time[data-idx="0"]']]) {
        await page.click(opener);
        assert.deepEqual(await axeFindings(page, { include: '#' + id, contrastAllowed: ['.tp-field', '.btn'] }), [], id);
      }
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('stored values are shown as text and in value attributes exactly as stored', async () => {
    const f = fixture();
    f.schedule[0] = { ...f.schedule[0], content: '"><img src=x onerror="window.__hit=1">', emoji: '<i>', day: '"x"' };
    f.tasks[0].target = "'&amp;'";
    const { page, context } = await openSettings({ records: f });
    assert.deepEqual(await values(page, '#setSchedule .s-content'), ['"><img src=x onerror="window.__hit=1">', '运动', '睡觉']);
    assert.equal(await page.textContent('#setSchedule .set-row[data-idx="0"] .icon-pick'), '<i>');
    assert.equal(await page.getAttribute('#setSchedule .set-row[data-idx="0"] .day-pick-btn', 'title'), '"x"');
    assert.equal(await page.inputValue('#setTasks [data-tfield="target"][data-idx="0"]'), "'&amp;'");
    assert.equal(await page.evaluate(() => window.__hit), undefined);
    assert.equal(await page.locator('#tab-settings img').count(), 0);
    await context.close();
  });
});
