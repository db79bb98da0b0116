import { test, describe, mock } from 'node:test';
import assert from 'node:assert/strict';
import {
  storeKeys, themeKey, readStore, hasStored, writeStore, saveChange, unsavedWarning, loadState,
  loadIntoState, state, snapshotDraft, normalizeAlarms, sampleData, asList, asMap, asRecord, asText,
} from '../../src/store.js';
import * as store from '../../src/store.js';
import { fakeStorage } from '../fake-storage.js';

const sample = (field) => JSON.parse(JSON.stringify(sampleData[field]));

describe('sample data', () => {
  test('keeps the multi-code-point emoji whole', () => {
    assert.equal(sampleData.schedule[2].emoji, '\u270F\uFE0F');
    assert.equal(sampleData.schedule[10].emoji, '\u{1F468}\u200D\u{1F469}\u200D\u{1F467}');
    assert.equal(sampleData.tasks.find((t) => t.id === 'write').emoji, '\u{1F58A}\uFE0F');
  });
  test('has the sizes of a first start and no day rules', () => {
    assert.deepEqual(
      ['schedule', 'tasks', 'alarms', 'shortTermMilestones', 'readingPlans'].map((f) => sampleData[f].length),
      [12, 6, 6, 3, 2],
    );
    assert.ok(sampleData.schedule.every((row) => !('day' in row)));
  });
  test('keys are distinct, theme key is none of the nine', () => {
    const keys = Object.values(storeKeys);
    assert.equal(new Set(keys).size, 9);
    assert.ok(!keys.includes(themeKey));
  });
});

describe('readStore / hasStored / writeStore', () => {
  test('read table', () => {
    const rows = [
      // stored text, expected value (fallback is 'FB')
      [undefined, 'FB'],
      ['', 'FB'],
      ['{not json', 'FB'],
      ['null', null],
      ['false', false],
      ['0', 0],
      ['""', ''],
      ['[1,2]', [1, 2]],
    ];
    for (const [text, expected] of rows) {
      const s = fakeStorage(text === undefined ? {} : { k: text });
      assert.deepEqual(readStore('k', 'FB', s), expected, `stored ${JSON.stringify(text)}`);
    }
    assert.equal(readStore('k', 'FB', fakeStorage({ k: '1' }, { failRead: true })), 'FB');
  });
  test('hasStored counts an empty text, not a missing key or failing storage', () => {
    assert.equal(hasStored('k', fakeStorage({ k: '' })), true);
    assert.equal(hasStored('k', fakeStorage({})), false);
    assert.equal(hasStored('k', fakeStorage({ k: '1' }, { failRead: true })), false);
  });
  test('writeStore tells whether the value reached storage', () => {
    const cyclic = {};
    cyclic.self = cyclic;
    const rows = [
      ['plain list', [1], fakeStorage(), true],
      ['null', null, fakeStorage(), true],
      ['storage full', [1], fakeStorage({}, { failWrite: true }), false],
      ['no JSON form (cyclic)', cyclic, fakeStorage(), false],
      ['no JSON form (undefined)', undefined, fakeStorage(), false],
      ['no JSON form (bigint)', 1n, fakeStorage(), false],
    ];
    for (const [name, value, s, expected] of rows) {
      assert.equal(writeStore('k', value, s), expected, name);
      assert.equal(s.writes.length, expected ? 1 : 0, name);
    }
    assert.equal(writeStore('k', [1]), false, 'no storage at all (node has none)');
  });
});

describe('saveChange', () => {
  function withFakeToasts(run) {
    const shown = [];
    const saved = { document: globalThis.document, raf: globalThis.requestAnimationFrame };
    globalThis.document = {
      createElement: () => ({ style: {}, setAttribute() {}, textContent: '', isConnected: false, remove() {} }),
      body: { appendChild: (el) => shown.push(el.textContent) },
    };
    globalThis.requestAnimationFrame = () => {};
    mock.timers.enable({ apis: ['setTimeout'] });
    try {
      run(shown);
    } finally {
      mock.timers.reset();
      globalThis.document = saved.document;
      globalThis.requestAnimationFrame = saved.raf;
    }
  }
  test('a failed write shows the warning, never the success message', () => {
    withFakeToasts((shown) => {
      const onSaved = mock.fn();
      assert.equal(saveChange({ tasks: [1] }, { onSaved: '已保存', storage: fakeStorage({}, { failWrite: true }) }).ok, false);
      assert.equal(saveChange({ tasks: [1] }, { onSaved, storage: fakeStorage({}, { failWrite: true }) }).ok, false);
      assert.deepEqual(shown, [unsavedWarning, unsavedWarning]);
      assert.equal(onSaved.mock.callCount(), 0);
    });
  });
  test('a good write shows the success message or runs the callback', () => {
    withFakeToasts((shown) => {
      const onSaved = mock.fn();
      assert.equal(saveChange({ tasks: [1] }, { onSaved: '已保存', storage: fakeStorage() }).ok, true);
      assert.equal(saveChange({ tasks: [1] }, { onSaved, storage: fakeStorage() }).ok, true);
      assert.deepEqual(shown, ['已保存']);
      assert.equal(onSaved.mock.callCount(), 1);
    });
  });
});

describe('normalizeAlarms', () => {
  test('table', () => {
    const on = (time, content = '') => ({ time, content, enabled: true, repeat: 'daily' });
    const rows = [
      ['not a list: null', null, []],
      ['not a list: object', { time: '08:00' }, []],
      ['not a list: text', '08:00', []],
      ['not a list: missing', undefined, []],
      ['null then time only', [null, { time: '08:00' }], [on(''), on('08:00')]],
      ['falsy elements', [false, 0, ''], [on(''), on(''), on('')]],
      ['switched off stays off', [{ time: '07:00', content: 'a', enabled: false, repeat: 'weekend' }],
        [{ time: '07:00', content: 'a', enabled: false, repeat: 'weekend' }]],
      ['enabled must be exactly false', [{ enabled: 0 }, { enabled: 'false' }], [on(''), on('')]],
      ['empty repeat and extra fields', [{ time: '09:00', repeat: '', extra: 1, id: 'x' }], [on('09:00')]],
    ];
    for (const [name, input, expected] of rows) assert.deepEqual(normalizeAlarms(input), expected, name);
  });
  test('builds new records', () => {
    const input = [{ time: '08:00', content: 'a', enabled: true, repeat: 'daily' }];
    assert.notEqual(normalizeAlarms(input)[0], input[0]);
  });
});

describe('load and repair', () => {
  const samples = {
    schedule: sample('schedule'),
    tasks: sample('tasks'),
    readingPlans: sample('readingPlans'),
    alarms: sample('alarms'),
    shortTermMilestones: sample('shortTermMilestones'),
  };
  const goodReading = { bookId: 'book1', date: '2026-08-10', amount: 3 };
  const check = { '2026-08-10': { hw: true } };
  const profile = { name: '禾禾', startDate: '2026-08-02' };

  // field: [absent/empty/not-JSON result, JSON null, another kind (stored, expected), list or map (stored, expected)]
  const table = {
    schedule: [samples.schedule, samples.schedule, [{ a: 1 }, samples.schedule], [[], []]],
    tasks: [samples.tasks, samples.tasks, ['text', samples.tasks], [[{ id: 'x' }], [{ id: 'x' }]]],
    readingPlans: [samples.readingPlans, samples.readingPlans, [7, samples.readingPlans], [[], []]],
    alarms: [samples.alarms, [], [{ time: '08:00' }, []],
      [[null, { time: '08:00' }], normalizeAlarms([null, { time: '08:00' }])]],
    taskCheck: [{}, null, [[1], [1]], [check, check]],
    milestoneDone: [{}, null, [true, true], [{ 'a||b': true }, { 'a||b': true }]],
    reading: [[], [], [{ bookId: 'x' }, []],
      [[goodReading, { bookId: '' }, { bookId: 0 }, null, { date: 'x' }, 5], [goodReading]]],
    shortTermMilestones: [samples.shortTermMilestones, null, [{}, {}], [[], []]],
    profile: [null, null, [5, 5], [profile, profile]],
  };

  test('result per key and stored kind', () => {
    for (const [field, [missing, jsonNull, [other, otherResult], [valid, validResult]]] of Object.entries(table)) {
      const key = storeKeys[field];
      const rows = [
        ['absent', undefined, missing],
        ['empty text', '', missing],
        ['not JSON', '{"oops', missing],
        ['JSON null', 'null', jsonNull],
        ['another kind', JSON.stringify(other), otherResult],
        ['list or map', JSON.stringify(valid), validResult],
      ];
      for (const [name, text, expected] of rows) {
        const s = fakeStorage(text === undefined ? {} : { [key]: text });
        assert.deepEqual(loadState(s)[field], expected, `${field}: ${name}`);
        assert.equal(s.writes.length, 0, `${field}: ${name} writes nothing`);
      }
    }
  });

  test('state has exactly the nine fields in key order', () => {
    assert.deepEqual(Object.keys(loadState(fakeStorage())), Object.keys(storeKeys));
  });

  test('unreadable storage gives the first-start state', () => {
    const s = fakeStorage({ [storeKeys.schedule]: '[]' }, { failRead: true });
    assert.deepEqual(loadState(s), loadState(fakeStorage()));
  });

  test('fallbacks never share records with the sample data', () => {
    const loaded = loadState(fakeStorage());
    for (const field of ['schedule', 'tasks', 'alarms', 'shortTermMilestones', 'readingPlans']) {
      assert.notEqual(loaded[field], sampleData[field], field);
      assert.notEqual(loaded[field][0], sampleData[field][0], field);
      loaded[field][0].x = 1; // the copies are plain, changeable data
    }
    assert.equal(sampleData.schedule[0].x, undefined);
  });

  test('loadIntoState fills the shared state object in place', () => {
    const before = state;
    loadIntoState(fakeStorage({ [storeKeys.profile]: JSON.stringify(profile) }));
    assert.equal(state, before);
    assert.deepEqual(state.profile, profile);
  });
});

describe('working copy', () => {
  test('is a deep copy with a record for a null profile', () => {
    loadIntoState(fakeStorage());
    assert.equal(store.draft, null);
    snapshotDraft();
    const d = store.draft;
    assert.deepEqual(Object.keys(d), ['schedule', 'tasks', 'alarms', 'shortTermMilestones', 'readingPlans', 'profile']);
    assert.deepEqual(d.profile, {});
    d.schedule[0].content = 'changed';
    d.tasks.push({ id: 'new' });
    assert.equal(state.schedule[0].content, sampleData.schedule[0].content);
    assert.equal(state.tasks.length, 6);
    state.alarms[0].content = 'changed in state';
    assert.equal(d.alarms[0].content, sampleData.alarms[0].content);
  });
  test('a fresh snapshot replaces the old one; wrong kinds become empty lists and records', () => {
    loadIntoState(fakeStorage({ [storeKeys.shortTermMilestones]: '{}', [storeKeys.profile]: '5' }));
    snapshotDraft();
    const first = store.draft;
    snapshotDraft();
    assert.notEqual(store.draft, first);
    assert.deepEqual(store.draft.shortTermMilestones, []);
    assert.deepEqual(store.draft.profile, {});
  });
});

test('reader guards', () => {
  const rows = [
    // value, asList, asMap/asRecord, asText
    [null, [], {}, ''],
    [undefined, [], {}, ''],
    [5, [], {}, '5'],
    [NaN, [], {}, ''],
    ['x', [], {}, 'x'],
    [[1], [1], {}, ''],
    [{ a: 1 }, [], { a: 1 }, ''],
  ];
  for (const [value, list, record, text] of rows) {
    assert.deepEqual(asList(value), list, `asList(${String(value)})`);
    assert.deepEqual(asMap(value), record, `asMap(${String(value)})`);
    assert.deepEqual(asRecord(value), record, `asRecord(${String(value)})`);
    assert.equal(asText(value), text, `asText(${String(value)})`);
  }
});

describe('commit', () => {
  const values = () => ({
    schedule: [{ time: '08:00-09:00', content: '新的', emoji: '📖', type: '学习' }],
    tasks: [{ id: 't1', name: '新任务', target: '1页', emoji: '📝' }],
    alarms: [{ time: '07:00', content: '新提醒', enabled: true, repeat: 'daily' }],
    readingPlans: [],
    shortTermMilestones: [{ date: '2026-09-01', name: '新目标' }],
    profile: { name: '新名' },
  });
  // Texts as another program could leave them: one not JSON, one key absent.
  const earlier = {
    [storeKeys.schedule]: '[{"time":"07:00","content":"旧的"}]',
    [storeKeys.tasks]: 'not json',
    [storeKeys.readingPlans]: '[]',
    [storeKeys.shortTermMilestones]: '[ ]',
    [storeKeys.profile]: '{"name":"旧名"}',
    [themeKey]: '"cool"',
  };

  test('the Nth write refused: every key byte for byte as before, state and working copy untouched', () => {
    for (let n = 1; n <= 6; n += 1) {
      const storage = fakeStorage(earlier, { failWriteAt: n });
      loadIntoState(storage);
      snapshotDraft();
      store.draft.tasks.push({ id: 'typed', name: '没保存的' });
      const fields = { ...state };
      const draftText = JSON.stringify(store.draft);
      const outcome = store.commit(values(), { redraw: ['settings'], storage });
      assert.deepEqual(outcome, { ok: false, redraw: [] }, `write ${n}`);
      assert.deepEqual(Object.fromEntries(storage.data), earlier, `write ${n}: storage`);
      for (const field of Object.keys(fields)) assert.equal(state[field], fields[field], `write ${n}: ${field}`);
      assert.equal(JSON.stringify(store.draft), draftText, `write ${n}: working copy`);
    }
  });

  test('a save into a full storage: refused at any write, every key as it was, whatever room each text needs', () => {
    // Texts of given lengths; the values are texts too, so each stores as its JSON form.
    const text = (n) => 'x'.repeat(n);
    const order = ['schedule', 'tasks', 'alarms', 'profile'];
    const stored = {
      [storeKeys.schedule]: text(300),
      [storeKeys.tasks]: text(20),
      [storeKeys.alarms]: text(20),
      [themeKey]: '"cool"',
    };
    const used = Object.entries(stored).reduce((n, [k, v]) => n + k.length + v.length, 0);
    const rows = [
      // [what, new text lengths in `order` (JSON quotes added), room left, the write refused]
      ['the first refused', [400, 20, 20, 20], 0, 1],
      ['the first shrinks, the third grows past the room it freed', [10, 200, 300, 20], 0, 3],
      ['the first shrinks, the second grows past it', [290, 100, 20, 20], 0, 2],
      ['only the last, a new key, finds no room', [10, 100, 100, 300], 0, 4],
      ['shrinks and growths in turn, then a new key too long', [10, 40, 5, 400], 0, 4],
      ['some room left, the third grows past it', [10, 5, 400, 20], 50, 3],
      ['room for all', [10, 200, 300, 20], 1000, 0],
    ];
    for (const [what, lengths, room, refused] of rows) {
      const values = Object.fromEntries(order.map((field, i) => [field, text(lengths[i] - 2)]));
      const newTexts = Object.fromEntries(order.map((field) => [storeKeys[field], JSON.stringify(values[field])]));
      const storage = fakeStorage(stored, { quota: used + room });
      // Another tab may read at any moment: a key that held a text is never absent.
      const absent = [];
      const watched = {
        ...storage,
        setItem(key, value) { try { storage.setItem(key, value); } finally { note(); } },
        removeItem(key) { storage.removeItem(key); note(); },
      };
      function note() {
        absent.push(...Object.keys(stored).filter((key) => !storage.data.has(key)));
      }
      assert.equal(store.writeAll(values, order, watched), refused === 0, what);
      assert.deepEqual(absent, [], `${what}: no key absent on the way`);
      const landed = storage.writes.filter(([key, value]) => newTexts[key] === value).length;
      assert.equal(landed, refused === 0 ? order.length : refused - 1, `${what}: the writes before the refused one went through`);
      const expected = refused === 0 ? { ...stored, ...newTexts } : stored;
      assert.deepEqual(Object.fromEntries(storage.data), expected, `${what}: storage key by key`);
    }
  });

  test('all written: in the given order, the state takes the values, the caller learns what to redraw', () => {
    const storage = fakeStorage(earlier);
    loadIntoState(storage);
    const reading = state.reading;
    const { schedule, profile } = values();
    const given = { schedule, profile };
    const outcome = store.commit(given, { order: ['profile', 'schedule'], redraw: ['today', 'header'], storage });
    assert.deepEqual(outcome, { ok: true, redraw: ['today', 'header'] });
    assert.deepEqual(storage.writes.map(([k]) => k), [storeKeys.profile, storeKeys.schedule]);
    assert.equal(state.schedule, given.schedule);
    assert.equal(state.reading, reading, 'a field not given stays');
  });

  test('a change that stands if refused: storage as before, the state holds it', () => {
    const storage = fakeStorage(earlier, { failWriteAt: 2 });
    loadIntoState(storage);
    const given = values();
    assert.equal(store.commit(given, { standsIfRefused: true, storage }).ok, false);
    assert.deepEqual(Object.fromEntries(storage.data), earlier);
    assert.equal(state.tasks, given.tasks);
  });

  test('the working copy follows a saved change without losing unsaved edits', () => {
    const a = { time: '07:00', content: '起床', enabled: true, repeat: 'daily' };
    const b = { time: '08:00', content: '读书', enabled: true, repeat: 'once' };
    const c = { time: '09:00', content: '跑步', enabled: true, repeat: 'daily' };
    const p = (id, more = {}) => ({ id, name: id, mode: 'pages', daily: 1, total: 10, ...more });
    const rows = [
      // what, field, saved before, edit in the working copy, saved after, working copy after
      ['no unsaved edits: the new value', 'alarms', [a, b], null, [b], [b]],
      ['appended, an edit elsewhere kept', 'alarms', [a, b], (d) => { d[0].content = '改过'; }, [a, b, c],
        [{ ...a, content: '改过' }, b, c]],
      ['removed, an edit elsewhere kept', 'alarms', [a, b, c], (d) => { d[2].content = '改过'; }, [a, c],
        [a, { ...c, content: '改过' }]],
      ['removed, a row added in the copy kept', 'alarms', [a, b], (d) => { d.unshift(c); }, [a], [c, a]],
      ['switched off in place', 'alarms', [a, b], (d) => { d.reverse(); }, [a, { ...b, enabled: false }],
        [{ ...b, enabled: false }, a]],
      ['a field not edited in the copy follows, whatever else was typed in the row', 'alarms', [a, b],
        (d) => { d[1].enabled = false; d[0].content = 'x'; }, [a, { ...b, enabled: true, content: '新' }],
        [{ ...a, content: 'x' }, { ...b, enabled: false, content: '新' }]],
      ['a fired "once" reminder whose text is being edited: switched off, the text kept', 'alarms', [a, b],
        (d) => { d[1].content = '读完第三章'; }, [a, { ...b, enabled: false }],
        [a, { ...b, content: '读完第三章', enabled: false }]],
      ['two equal reminders: the change reaches the row of its own position', 'alarms', [b, b],
        (d) => { d[1].time = '08:05'; d.reverse(); }, [b, { ...b, enabled: false }],
        [{ ...b, time: '08:05', enabled: false }, b]],
      ['removed after an edit in the copy: the row stays as the user\'s own', 'alarms', [a, b],
        (d) => { d[1].content = '改过'; }, [a], [a, { ...b, content: '改过' }]],
      ['records with an id are found by it', 'readingPlans', [p('a'), p('b')], (d) => { d[1].name = '新名'; },
        [p('a'), p('b', { finishDate: '2026-08-10' })], [p('a'), p('b', { name: '新名', finishDate: '2026-08-10' })]],
      ['a changed target in the copy keeps the plan as typed', 'readingPlans', [p('a')], (d) => { d[0].total = 300; },
        [p('a', { total: -10, finishDate: '2026-08-06' })], [p('a', { total: 300 })]],
      ['profile: a field typed in the copy stays', 'profile', { name: '甲' }, (d) => { d.stage = '二年级'; },
        { name: '乙' }, { name: '乙', stage: '二年级' }],
    ];
    for (const [what, field, before, edit, after, expected] of rows) {
      const storage = fakeStorage();
      loadIntoState(storage);
      state[field] = structuredClone(before);
      snapshotDraft();
      if (edit) edit(store.draft[field]);
      assert.equal(store.commit({ [field]: structuredClone(after) }, { storage }).ok, true, what);
      assert.deepEqual(store.draft[field], expected, what);
      assert.notEqual(store.draft[field], state[field], `${what}: nothing shared with the state`);
    }
  });

  test('each row keeps standing for its saved record across changes that move the records', () => {
    const r = (time, content, more = {}) => ({ time, content, enabled: true, repeat: 'daily', ...more });
    const storage = fakeStorage();
    loadIntoState(storage);
    state.alarms = [r('07:00', '起床'), r('08:00', '读书', { repeat: 'once' }), r('09:00', '跑步', { repeat: 'once' })];
    snapshotDraft();
    store.draft.alarms[2].content = '跳绳';
    store.draft.alarms.unshift(r('06:00', '新加的'));
    // [what, the saved list after the change, the working copy after it]
    const steps = [
      ['the first record removed elsewhere', (s) => s.slice(1),
        [r('06:00', '新加的'), r('08:00', '读书', { repeat: 'once' }), r('09:00', '跳绳', { repeat: 'once' })]],
      ['the edited one, now at position 1, switched off', (s) => [s[0], { ...s[1], enabled: false }],
        [r('06:00', '新加的'), r('08:00', '读书', { repeat: 'once' }), r('09:00', '跳绳', { repeat: 'once', enabled: false })]],
      ['one appended', (s) => [s[0], s[1], r('10:00', '喝水')],
        [r('06:00', '新加的'), r('08:00', '读书', { repeat: 'once' }), r('09:00', '跳绳', { repeat: 'once', enabled: false }), r('10:00', '喝水')]],
      ['the appended one switched off', (s) => [s[0], s[1], { ...s[2], enabled: false }],
        [r('06:00', '新加的'), r('08:00', '读书', { repeat: 'once' }), r('09:00', '跳绳', { repeat: 'once', enabled: false }), r('10:00', '喝水', { enabled: false })]],
    ];
    for (const [what, change, expected] of steps) {
      assert.equal(store.commit({ alarms: change(structuredClone(state.alarms)) }, { storage }).ok, true, what);
      assert.deepEqual(store.draft.alarms, expected, what);
    }
    // Once saved, the working copy's rows stand for the saved ones at their own places.
    assert.equal(store.commit({ alarms: structuredClone(store.draft.alarms) }, { storage }).ok, true);
    store.draft.alarms[0].content = '早起';
    store.commit({ alarms: state.alarms.map((x, i) => (i === 0 ? { ...x, enabled: false } : x)) }, { storage });
    assert.deepEqual(store.draft.alarms[0], r('06:00', '早起', { enabled: false }));
  });

  test('a record removed among equal ones takes its own row out of the working copy', () => {
    const a = { time: '07:00', content: '起床', enabled: true, repeat: 'daily' };
    const b = { time: '08:30', content: '读书', enabled: true, repeat: 'once' };
    const edited = { ...b, content: '读书（第二遍）' };
    const rows = [
      // [what, saved before, edit in the working copy, saved after, position removed as the caller tells it, working copy after]
      ['the caller tells the first of two equal ones, the second edited', [a, b, b], (d) => { d[2].content = edited.content; }, [a, b], 1,
        [a, edited]],
      ['the caller tells the first of two equal ones, which the user edited', [a, b, b], (d) => { d[1].content = edited.content; }, [a, b], 1,
        [a, edited]],
      ['the caller tells the first of two equal ones, which the user switched off', [a, b, b], (d) => { d[1].enabled = false; }, [a, b], 1,
        [a, { ...b, enabled: false }]],
      ['the caller tells the edited one of two equal ones', [a, b, b], (d) => { d[2].content = edited.content; }, [a, b], 2,
        [a, edited]],
      ['three equal, the first edited', [a, b, b, b], (d) => { d[1].content = edited.content; }, [a, b, b], 1, [a, edited, b]],
      ['three equal, the second edited', [a, b, b, b], (d) => { d[2].content = edited.content; }, [a, b, b], 1, [a, edited, b]],
      ['three equal, the third edited', [a, b, b, b], (d) => { d[3].content = edited.content; }, [a, b, b], 1, [a, b, edited]],
      ['no equal neighbour: the told one goes, and stays as the user\'s own when edited', [a, b, a], (d) => { d[1].content = edited.content; },
        [a, a], 1, [a, edited, a]],
      ['the caller tells, after the user reversed the rows', [a, b, b], (d) => { d[2].content = edited.content; d.reverse(); }, [a, b], 1,
        [edited, a]],
      ['not told: an unedited row goes before an edited one (edited last)', [a, b, b], (d) => { d[2].content = edited.content; }, [a, b],
        undefined, [a, edited]],
      ['not told: an unedited row goes before an edited one (edited first)', [b, b, a], (d) => { d[0].content = edited.content; }, [b, a],
        undefined, [edited, a]],
      ['not told: two of three equal ones go, the edited one stays', [b, b, b], (d) => { d[0].content = edited.content; }, [b], undefined,
        [edited]],
      ['a told place that does not fit the change is not believed', [a, b, b], (d) => { d[2].content = edited.content; }, [a, b], 0,
        [a, edited]],
    ];
    for (const [what, before, edit, after, removedAt, expected] of rows) {
      const storage = fakeStorage();
      loadIntoState(storage);
      state.alarms = structuredClone(before);
      snapshotDraft();
      edit(store.draft.alarms);
      const removed = removedAt === undefined ? {} : { alarms: removedAt };
      assert.equal(store.commit({ alarms: structuredClone(after) }, { removed, storage }).ok, true, what);
      assert.deepEqual(store.draft.alarms, expected, what);
    }
    // The row left standing for the second record stands for it at its new
    // place: switching that record off reaches the row, though it was edited.
    const storage = fakeStorage();
    loadIntoState(storage);
    state.alarms = [a, b, b];
    snapshotDraft();
    store.draft.alarms[2].content = edited.content;
    store.commit({ alarms: [a, b] }, { removed: { alarms: 1 }, storage });
    store.commit({ alarms: [a, { ...b, enabled: false }] }, { storage });
    assert.deepEqual(store.draft.alarms, [a, { ...edited, enabled: false }]);
  });

  test('a set it cannot store is a fault of the caller: it throws and writes nothing', () => {
    const rows = [
      // [what, values, order]
      ['a field left out of the order', { schedule: [], tasks: [] }, ['schedule']],
      ['a field named twice', { schedule: [] }, ['schedule', 'schedule']],
      ['an order naming a field not given', { schedule: [] }, ['schedule', 'tasks']],
      ['a field without a storage key', { schedule: [], theme: 'cool' }, undefined],
      ['a field without a storage key, in the order too', { notes: [] }, ['notes']],
      ['an order that is no list', { schedule: [] }, 'schedule'],
    ];
    for (const [what, given, order] of rows) {
      const storage = fakeStorage({ [storeKeys.schedule]: '[]' });
      loadIntoState(storage);
      const fields = { ...state };
      assert.throws(() => store.commit(given, { order, storage }), TypeError, what);
      assert.deepEqual(storage.writes, [], `${what}: nothing written`);
      assert.deepEqual(Object.fromEntries(storage.data), { [storeKeys.schedule]: '[]' }, `${what}: storage as before`);
      for (const field of Object.keys(fields)) assert.equal(state[field], fields[field], `${what}: ${field}`);
    }
  });

  test('a working copy that already shows the values keeps its objects; fresh values make it anew', () => {
    const storage = fakeStorage();
    loadIntoState(storage);
    snapshotDraft();
    store.draft.tasks.push({ id: 't9', name: '新' });
    const tasks = store.draft.tasks;
    store.commit({ tasks: structuredClone(tasks) }, { storage });
    assert.equal(store.draft.tasks, tasks);
    store.draft.schedule.length = 0;
    store.commit({ tasks: [] }, { storage, freshDraft: true });
    assert.deepEqual(store.draft.tasks, []);
    assert.deepEqual(store.draft.schedule, state.schedule, 'unsaved edits of a replaced set go');
  });
});
