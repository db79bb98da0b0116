// The core bridge: the transport of `__HOST_INTERNALS__.invoke` and its table
// of pending calls. A call is a POST to the bridge origin carrying the
// command, its arguments as JSON and the run's key; when the web view blocks
// such requests, this and every later call of the page goes as a message
// through the web view's message channel instead.
//
// The key lives in this closure alone. Everything a call touches was taken
// here at document start, before any page script could wrap it, and the
// objects that carry the key have no prototype a page could hook.
(() => {
  'use strict';
  const KEY = '@KESTOVA_BRIDGE_KEY@';
  const ENDPOINT = 'kestova-ipc://ipc.localhost/';
  const KEY_HEADER = 'Kestova-Bridge-Key';
  const CHANNEL = 'kestovaBridge';

  const internals = globalThis.__HOST_INTERNALS__;
  const ownFetch = typeof globalThis.fetch === 'function' ? globalThis.fetch.bind(globalThis) : null;
  const handlers = globalThis.webkit && globalThis.webkit.messageHandlers;
  const handler = handlers ? handlers[CHANNEL] : undefined;
  const ownPost = handler && typeof handler.postMessage === 'function' ? handler.postMessage.bind(handler) : null;
  const stringify = JSON.stringify;
  const encode = encodeURIComponent;
  const OwnPromise = Promise;
  const OwnMap = Map;
  const mapGet = Map.prototype.get;
  const mapSet = Map.prototype.set;
  const mapDelete = Map.prototype.delete;
  const warn = console.warn.bind(console);
  const OwnUint8Array = Uint8Array;

  // One-shot callbacks of the calls still waiting for their answer.
  const callbacks = new OwnMap();
  let nextCall = 1;
  let messagesOnly = ownFetch === null;

  function register(resolve, reject) {
    const id = nextCall++;
    mapSet.call(callbacks, id, { resolve, reject });
    return id;
  }

  function settle(id, ok, value) {
    const entry = mapGet.call(callbacks, id);
    if (entry === undefined) {
      warn('[bridge] an answer came for a call this page did not make; it is dropped');
      return;
    }
    mapDelete.call(callbacks, id);
    if (ok) entry.resolve(value);
    else entry.reject(value);
  }

  async function readAnswer(response) {
    const type = (response.headers.get('Content-Type') || '').toLowerCase();
    if (!response.ok) return { ok: false, value: await response.text() };
    if (type.startsWith('application/json')) return { ok: true, value: await response.json() };
    if (type.startsWith('text/')) return { ok: true, value: await response.text() };
    return { ok: true, value: new OwnUint8Array(await response.arrayBuffer()) };
  }

  function viaMessage(id, cmd, argsText) {
    if (ownPost === null) {
      settle(id, false, 'the host cannot be reached from this page');
      return;
    }
    const message = { __proto__: null, cmd, key: KEY, args: argsText };
    ownPost(stringify(message)).then(
      (value) => settle(id, true, value === undefined ? null : value),
      (error) => settle(id, false, error && typeof error.message === 'string' ? error.message : String(error)),
    );
  }

  function viaRequest(id, cmd, argsText) {
    const headers = { __proto__: null, 'Content-Type': 'application/json' };
    headers[KEY_HEADER] = KEY;
    ownFetch(ENDPOINT + encode(cmd), { __proto__: null, method: 'POST', headers, body: argsText }).then(
      (response) =>
        readAnswer(response).then(
          (answer) => settle(id, answer.ok, answer.value),
          (error) => settle(id, false, String(error)),
        ),
      () => {
        // The request never reached the host: this call and every later one go
        // through the message channel.
        if (!messagesOnly) warn('[bridge] requests to the host are blocked; commands go through the message channel');
        messagesOnly = true;
        viaMessage(id, cmd, argsText);
      },
    );
  }

  function send(cmd, args, options) {
    void options;
    return new OwnPromise((resolve, reject) => {
      let argsText;
      try {
        argsText = stringify(args === undefined ? {} : args);
      } catch (error) {
        reject(String(error));
        return;
      }
      const id = register(resolve, reject);
      if (messagesOnly) viaMessage(id, String(cmd), argsText);
      else viaRequest(id, String(cmd), argsText);
    });
  }

  const attach = internals.attachTransport;
  delete internals.attachTransport;
  attach(send);
  Object.freeze(internals);
})();
