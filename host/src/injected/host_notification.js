// `__HOST__.notification`: the notification part of the page-visible bridge
// object, leading back to the replaced `Notification`. Its extra functions
// send commands outside the access list and are refused.
(() => {
  'use strict';
  const host = globalThis.__HOST__;
  if (host === undefined) return;
  const send = (cmd, args) => globalThis.__HOST_INTERNALS__.invoke(cmd, args);

  const notification = Object.freeze({
    sendNotification(what) {
      const N = globalThis.Notification;
      if (typeof what === 'string') new N(what);
      else new N(what.title, what);
    },
    requestPermission: () => globalThis.Notification.requestPermission(),
    isPermissionGranted() {
      const word = globalThis.Notification.permission;
      if (word !== 'default') return Promise.resolve(word === 'granted');
      return send('plugin:notification|is_permission_granted');
    },

    ScheduleKind: Object.freeze({ once: 'once', interval: 'interval', repeating: 'repeating' }),
    Importance: Object.freeze({ none: 0, low: 1, normal: 2, high: 3, urgent: 4 }),
    Visibility: Object.freeze({ hidden: -1, private: 0, public: 1 }),

    addChannel: (channel) => send('plugin:notification|add_channel', { channel }),
    removeChannel: (channel) => send('plugin:notification|remove_channel', { channel }),
    listChannels: () => send('plugin:notification|list_channels'),
    pendingNotifications: () => send('plugin:notification|pending_notifications'),
    cancelPending: (ids) => send('plugin:notification|cancel_pending', { ids }),
    shownNotifications: () => send('plugin:notification|shown_notifications'),
    clearShown: (ids) => send('plugin:notification|clear_shown', { ids }),
    defineActionKinds: (kinds) => send('plugin:notification|define_action_kinds', { kinds }),
    watchActions: () => send('plugin:notification|watch_actions'),
  });

  Object.defineProperty(host, 'notification', {
    value: notification,
    writable: false,
    configurable: false,
    enumerable: true,
  });
})();
