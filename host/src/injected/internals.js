// The internal bridge object. Every command of the page travels through its
// `invoke`; the core bridge script that runs next attaches the transport,
// and a call made before that waits here.
(() => {
  'use strict';
  const waiting = [];
  let send = null;

  function invoke(cmd, args = {}, options = {}) {
    if (send !== null) return send(cmd, args, options);
    return new Promise((resolve, reject) => {
      waiting.push({ cmd, args, options, resolve, reject });
    });
  }

  // Taken once, by the core bridge, before any page script runs.
  function attachTransport(transport) {
    if (send !== null) throw new Error('the bridge transport is already attached');
    send = transport;
    for (const call of waiting.splice(0)) send(call.cmd, call.args, call.options).then(call.resolve, call.reject);
  }

  const label = Object.freeze({ label: 'main' });
  const internals = {
    invoke,
    metadata: Object.freeze({ currentWindow: label, currentWebview: label }),
    plugins: {},
  };
  Object.defineProperty(internals, 'attachTransport', { value: attachTransport, configurable: true });
  Object.defineProperty(globalThis, '__HOST_INTERNALS__', {
    value: internals,
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
