import { test, describe, mock } from 'node:test';
import assert from 'node:assert/strict';
import {
  storeKeys, themeKey, readStore, hasStored, writeStore, saveOrWarn, unsavedWarning, loadState,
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

describe('saveOrWarn', () => {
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
      assert.equal(saveOrWarn('k', [1], '已保存', fakeStorage({}, { failWrite: true })), false);
      assert.equal(saveOrWarn('k', [1], onSaved, fakeStorage({}, { failWrite: true })), false);
      assert.deepEqual(shown, [unsavedWarning, unsavedWarning]);
      assert.equal(onSaved.mock.callCount(), 0);
    });
  });
  test('a good write shows the success message or runs the callback', () => {
    withFakeToasts((shown) => {
      const onSaved = mock.fn();
      assert.equal(saveOrWarn('k', [1], '已保存', fakeStorage()), true);
      assert.equal(saveOrWarn('k', [1], onSaved, fakeStorage()), true);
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
