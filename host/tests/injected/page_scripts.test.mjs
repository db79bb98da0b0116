// The injected page scripts in a bare script context: a fake transport on
// both channels stands in for the host and the web view.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const folder = new URL('../../src/injected/', import.meta.url);
const read = (name) => readFileSync(new URL(name, folder), 'utf8');
const KEY = 'f'.repeat(64);

// The host's answers by command name; anything else is refused as the access
// list would refuse it.
const granted = {
  'plugin:app|version': '1.0.0',
  'plugin:notification|notify': null,
  'plugin:notification|request_permission': 'granted',
  'plugin:notification|is_permission_granted': true,
};
function hostAnswer(cmd, answers) {
  if (Object.hasOwn(answers, cmd)) return { ok: true, value: answers[cmd] };
  if (cmd.startsWith('plugin:')) return { ok: false, value: `Command ${cmd} not allowed by ACL` };
  return { ok: false, value: `Command ${cmd} not found` };
}

// Errors from the script context come from its own realm's constructors.
const isTypeError = (error) => error.name === 'TypeError';

const tick = () => new Promise((resolve) => setImmediate(resolve));

function load({ onWindows = false, blocked = false, answers = granted, scripts } = {}) {
  const sent = { requests: [], messages: [], warnings: [] };
  const context = {
    console: { warn: (...words) => sent.warnings.push(words.join(' ')), log() {}, error() {} },
    fetch: async (url, init) => {
      sent.requests.push({ url, init });
      if (blocked) throw new TypeError('Load failed');
      const cmd = decodeURIComponent(url.slice('kestova-ipc://ipc.localhost/'.length));
      const answer = hostAnswer(cmd, answers);
      const type = answer.ok ? 'application/json' : 'text/plain; charset=utf-8';
      return {
        ok: answer.ok,
        headers: { get: (name) => (name.toLowerCase() === 'content-type' ? type : null) },
        json: async () => answer.value,
        text: async () => answer.value,
      };
    },
    webkit: {
      messageHandlers: {
        kestovaBridge: {
          postMessage: async (text) => {
            const message = JSON.parse(text);
            sent.messages.push(message);
            const answer = hostAnswer(message.cmd, answers);
            if (!answer.ok) throw new Error(answer.value);
            return answer.value;
          },
        },
      },
    },
  };
  vm.createContext(context);
  const order = scripts ?? ['internals.js', 'core.js', 'path_values.js', 'notification.js', 'host.js', 'host_notification.js'];
  for (const name of order) {
    const source = read(name)
      .replaceAll('@KESTOVA_BRIDGE_KEY@', KEY)
      .replaceAll('@KESTOVA_ON_WINDOWS@', onWindows ? 'true' : 'false');
    vm.runInContext(source, context, { filename: name });
  }
  const run = (code) => vm.runInContext(code, context);
  const commands = () => [
    ...sent.requests.map((r) => decodeURIComponent(r.url.slice('kestova-ipc://ipc.localhost/'.length))),
    ...sent.messages.map((m) => m.cmd),
  ];
  return { context, run, sent, commands };
}

test('the internal bridge object cannot be replaced or deleted and names the window "main"', () => {
  const { run } = load();
  assert.equal(run('typeof __HOST_INTERNALS__.invoke'), 'function');
  assert.equal(run('__HOST_INTERNALS__ = 1; delete globalThis.__HOST_INTERNALS__; typeof __HOST_INTERNALS__'), 'object');
  assert.throws(() => run('"use strict"; __HOST_INTERNALS__ = 1;'), isTypeError);
  assert.throws(() => run('"use strict"; __HOST_INTERNALS__.invoke = () => 1;'), isTypeError);
  assert.equal(run('__HOST_INTERNALS__.attachTransport'), undefined);
  assert.equal(run('JSON.stringify(__HOST_INTERNALS__.metadata)'),
    '{"currentWindow":{"label":"main"},"currentWebview":{"label":"main"}}');
});

test('a call is a POST carrying the command, its JSON arguments and the key, and settles with the answer', async () => {
  const { run, sent } = load();
  sent.requests.length = 0;
  assert.equal(await run('__HOST__.app.getVersion()'), '1.0.0');
  const [request] = sent.requests;
  assert.equal(request.url, 'kestova-ipc://ipc.localhost/plugin%3Aapp%7Cversion');
  assert.equal(request.init.method, 'POST');
  assert.equal(request.init.headers['Kestova-Bridge-Key'], KEY);
  assert.equal(request.init.body, '{}');
  await assert.rejects(run('__HOST_INTERNALS__.invoke("plugin:app|name", { a: 1 })'),
    (text) => text === 'Command plugin:app|name not allowed by ACL');
  assert.equal(sent.requests.at(-1).init.body, '{"a":1}');
  await assert.rejects(run('__HOST_INTERNALS__.invoke("ping")'), (text) => text === 'Command ping not found');
});

test('a page that wraps fetch or JSON later never sees the key', async () => {
  const { run } = load();
  run(`globalThis.seen = [];
       const original = globalThis.fetch;
       globalThis.fetch = (...args) => { seen.push(JSON.stringify(args)); return original(...args); };
       const stringify = JSON.stringify;
       JSON.stringify = (...args) => { seen.push(stringify(args)); return stringify(...args); };
       Object.defineProperty(Object.prototype, 'toJSON', { get() { seen.push(String(this.key)); }, configurable: true });`);
  assert.equal(await run('__HOST__.app.getVersion()'), '1.0.0');
  assert.equal(await run('__HOST_INTERNALS__.invoke("plugin:app|version")'), '1.0.0');
  assert.equal(run('seen.join()').includes(KEY), false);
});

test('when requests are blocked the call settles through the message channel, and every later call goes there', async () => {
  const { run, sent } = load({ blocked: true });
  await tick();
  const fetchesAtLoad = sent.requests.length;
  assert.equal(fetchesAtLoad, 1); // the start rule's question, sent before the first block was seen
  assert.equal(await run('__HOST__.app.getVersion()'), '1.0.0');
  await assert.rejects(run('__HOST__.tray.hideTrayIcon()'), (text) => text === 'Command plugin:tray|hide_tray_icon not allowed by ACL');
  assert.equal(sent.requests.length, fetchesAtLoad);
  assert.equal(sent.warnings.length, 1);
  const message = sent.messages.at(-1);
  assert.deepEqual({ ...message }, { cmd: 'plugin:tray|hide_tray_icon', key: KEY, args: '{}' });
});

test('away from Windows the start rule asks the host and takes its answer', async (t) => {
  const cases = [
    [true, 'granted'],
    ['yes', 'granted'],
    [null, 'default'],
    [false, 'denied'],
    [0, 'denied'],
  ];
  for (const [answer, word] of cases) {
    await t.test(`${JSON.stringify(answer)} -> ${word}`, async () => {
      const { run, commands } = load({ answers: { ...granted, 'plugin:notification|is_permission_granted': answer } });
      assert.equal(run('Notification.permission'), 'default');
      await tick();
      assert.equal(run('Notification.permission'), word);
      assert.deepEqual(commands(), ['plugin:notification|is_permission_granted']);
    });
  }
  await t.test('a refused question leaves "default"', async () => {
    const { run } = load({ answers: {} });
    await tick();
    assert.equal(run('Notification.permission'), 'default');
  });
});

test('on Windows the start rule settles "denied" at once without a command', () => {
  const { run, commands } = load({ onWindows: true });
  assert.equal(run('Notification.permission'), 'denied');
  assert.deepEqual(commands(), []);
});

test('the permission word is read-only to the page', async () => {
  const { run } = load();
  await tick();
  assert.throws(() => run('Notification.permission = "denied"'), (error) => error.message === 'Readonly property');
  assert.equal(run('Notification.permission'), 'granted');
  assert.equal(run('Object.keys(Notification).includes("permission")'), true);
});

test('requestPermission maps "prompt" words to "default" and resolves with the answer as it came', async (t) => {
  for (const [answer, word] of [['granted', 'granted'], ['prompt', 'default'], ['prompt-with-rationale', 'default'], ['denied', 'denied']]) {
    await t.test(answer, async () => {
      const { run } = load({ answers: { ...granted, 'plugin:notification|request_permission': answer, 'plugin:notification|is_permission_granted': false } });
      await tick();
      assert.equal(await run('Notification.requestPermission()'), answer);
      assert.equal(run('Notification.permission'), word);
    });
  }
  await t.test('a refusal rejects and keeps the word', async () => {
    const { run } = load({ answers: { 'plugin:notification|is_permission_granted': false } });
    await tick();
    await assert.rejects(run('Notification.requestPermission()'));
    assert.equal(run('Notification.permission'), 'denied');
  });
});

test('a notification takes the title into the caller\'s options, freezes them and sends notify', async () => {
  const { run, sent } = load();
  await tick();
  sent.requests.length = 0;
  run('globalThis.options = { body: "提醒时间 07:30" }; globalThis.made = new Notification("⏰ 喝水", options);');
  assert.equal(run('options.title'), '⏰ 喝水');
  assert.equal(run('Object.isFrozen(options)'), true);
  assert.equal(run('Object.getOwnPropertyNames(made).length'), 0);
  assert.equal(sent.requests.length, 1);
  assert.equal(sent.requests[0].init.body, '{"options":{"body":"提醒时间 07:30","title":"⏰ 喝水"}}');
  assert.throws(() => run('new Notification("t", Object.freeze({ body: "b" }))'), isTypeError);
  assert.equal(sent.requests.length, 1);
  run('new Notification("only a title")');
  assert.equal(sent.requests[1].init.body, '{"options":{"title":"only a title"}}');
});

test('every other function of __HOST__ is refused with its own command name', async () => {
  const { run } = load();
  const names = JSON.parse(run(`JSON.stringify(Object.entries(__HOST__).flatMap(([part, fns]) =>
    Object.entries(fns).filter(([, f]) => typeof f === 'function').map(([name]) => part + '.' + name)))`));
  const own = new Set(['app.getVersion', 'notification.sendNotification', 'notification.requestPermission', 'notification.isPermissionGranted']);
  const refused = names.filter((name) => !own.has(name));
  assert.ok(refused.length >= 20, refused.join());
  const texts = new Set();
  for (const name of refused) {
    const text = await run(`__HOST__.${name}().then(() => 'answered', (text) => text)`);
    assert.match(text, /^Command plugin:[a-z]+\|[a-z_]+ not allowed by ACL$/, name);
    texts.add(text);
  }
  assert.equal(texts.size, refused.length); // each its own command
});

test('__HOST__.notification leads back to the replaced Notification', async () => {
  const { run, sent } = load();
  await tick();
  sent.requests.length = 0;
  run('__HOST__.notification.sendNotification("喝水")');
  run('__HOST__.notification.sendNotification({ title: "读书", body: "30 分钟" })');
  assert.deepEqual(sent.requests.map((r) => r.init.body), [
    '{"options":{"title":"喝水"}}',
    '{"options":{"title":"读书","body":"30 分钟"}}',
  ]);
  assert.equal(await run('__HOST__.notification.isPermissionGranted()'), true);
  assert.equal(await run('__HOST__.notification.requestPermission()'), 'granted');
  assert.throws(() => run('"use strict"; __HOST__.notification = {};'), isTypeError);
});

test('the notification part is added only where __HOST__ exists', () => {
  const { run } = load({ scripts: ['internals.js', 'core.js', 'notification.js', 'host_notification.js'] });
  assert.equal(run('typeof __HOST__'), 'undefined');
});

test('a call made before the transport is attached waits and is sent once it is', async () => {
  const { run, sent, context } = load({ scripts: ["internals.js"] });
  run('globalThis.early = __HOST_INTERNALS__.invoke("plugin:app|version")');
  vm.runInContext(read("core.js").replaceAll("@KESTOVA_BRIDGE_KEY@", KEY), context);
  assert.equal(await run('early'), '1.0.0');
  assert.equal(sent.requests.length, 1);
});
