// The page's notification interface, answered by the host. `permission`
// starts "default" on every load and is settled at once: on Windows from the
// word alone, elsewhere by asking the host.
(() => {
  'use strict';
  const ON_WINDOWS = '@KESTOVA_ON_WINDOWS@' === 'true';
  const invoke = globalThis.__HOST_INTERNALS__.invoke;

  let permission = 'default';
  let writing = false;

  function Notification(title, options) {
    const fields = options || {};
    // The caller's own object, as the page hands it over; a frozen one
    // throws here and nothing is sent.
    fields.title = title;
    Object.freeze(fields);
    invoke('plugin:notification|notify', { options: fields });
  }

  function write(word) {
    writing = true;
    try {
      Notification.permission = word;
    } finally {
      writing = false;
    }
  }

  Object.defineProperty(Notification, 'permission', {
    enumerable: true,
    configurable: false,
    get: () => permission,
    set: (word) => {
      if (!writing) throw new Error('Readonly property');
      permission = word;
    },
  });

  Notification.requestPermission = function requestPermission() {
    return invoke('plugin:notification|request_permission').then((answer) => {
      write(answer === 'prompt' || answer === 'prompt-with-rationale' ? 'default' : answer);
      return answer;
    });
  };

  globalThis.Notification = Notification;

  if (permission !== 'default' || ON_WINDOWS) {
    write(permission === 'granted' ? 'granted' : 'denied');
  } else {
    invoke('plugin:notification|is_permission_granted').then(
      (answer) => write(answer === null ? 'default' : answer ? 'granted' : 'denied'),
      () => {},
    );
  }
})();
