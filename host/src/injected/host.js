// `__HOST__`, the page-visible bridge object: one part per service, each a
// few functions that send fixed commands through `__HOST_INTERNALS__`. The
// page uses `app.getVersion()` and the object's presence; the access list
// refuses every other command here.
(() => {
  'use strict';
  const internals = globalThis.__HOST_INTERNALS__;
  if (internals === undefined) return;
  const send = (cmd, args) => internals.invoke(cmd, args);

  const host = {
    app: Object.freeze({
      getVersion: () => send('plugin:app|version'),
      productName: () => send('plugin:app|product_name'),
      bringToFront: () => send('plugin:app|bring_to_front'),
    }),
    events: Object.freeze({
      subscribe: (event) => send('plugin:event|subscribe', { event }),
      unsubscribe: (subscription) => send('plugin:event|unsubscribe', { subscription }),
      publish: (event, payload) => send('plugin:event|publish', { event, payload }),
    }),
    windows: Object.freeze({
      setTitle: (title) => send('plugin:window|set_title', { title }),
      minimise: () => send('plugin:window|minimise'),
      toggleMaximised: () => send('plugin:window|toggle_maximised'),
      closeWindow: () => send('plugin:window|close_window'),
    }),
    webViews: Object.freeze({
      setZoom: (factor) => send('plugin:webview|set_zoom', { factor }),
      printPage: () => send('plugin:webview|print_page'),
    }),
    paths: Object.freeze({
      homeFolder: () => send('plugin:path|home_folder'),
      joinPaths: (parts) => send('plugin:path|join_paths', { parts }),
    }),
    menus: Object.freeze({
      showContextMenu: (items) => send('plugin:menu|show_context_menu', { items }),
      hideContextMenu: () => send('plugin:menu|hide_context_menu'),
    }),
    tray: Object.freeze({
      showTrayIcon: (tooltip) => send('plugin:tray|show_tray_icon', { tooltip }),
      hideTrayIcon: () => send('plugin:tray|hide_tray_icon'),
    }),
    images: Object.freeze({
      decodeImage: (bytes) => send('plugin:image|decode_image', { bytes }),
      imageSize: (image) => send('plugin:image|image_size', { image }),
    }),
    resources: Object.freeze({
      releaseResource: (resource) => send('plugin:resources|release_resource', { resource }),
    }),
  };

  Object.defineProperty(globalThis, '__HOST__', {
    value: host,
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
