// The path service's values for this platform.
(() => {
  'use strict';
  const plugins = globalThis.__HOST_INTERNALS__.plugins;
  plugins.path = Object.freeze({ sep: '/', delimiter: ':' });
})();
