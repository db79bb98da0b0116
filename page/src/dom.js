// DOM helpers shared by every view.

/** The element with this id, or null. */
export const byId = (id) => document.getElementById(id);

/**
 * The closest element matching `selector` from an event's target, or null.
 * A target may be a text node or the document, which have no `closest`.
 */
export function closestFrom(target, selector) {
  return typeof Element !== 'undefined' && target instanceof Element ? target.closest(selector) : null;
}

// Keeping the keyboard focus across a rebuild. Render functions replace
// their container's markup whole, which drops the focused control; the
// rebuilt list holds a control with the same id or the same data- attributes
// in the same container, and the focus moves there.

function containerId(el) {
  const holder = el.parentElement ? el.parentElement.closest('[id]') : null;
  return holder ? holder.id : null;
}

function quoted(value) {
  return '"' + String(value).replace(/["\\]/g, '\\$&') + '"';
}

/** How to find `el` again after a rebuild; null for what cannot be told apart. */
export function focusKey(el) {
  if (typeof Element === 'undefined' || !(el instanceof Element)) return null;
  if (el === document.body || el === document.documentElement) return null;
  if (el.id) return { scope: null, selector: '#' + CSS.escape(el.id) };
  const data = [...el.attributes].filter((a) => a.name.startsWith('data-'));
  if (data.length === 0) return null;
  const selector = el.localName + data.map((a) => `[${a.name}=${quoted(a.value)}]`).join('');
  return { scope: containerId(el), selector };
}

export function findByKey(key) {
  if (!key) return null;
  const scope = key.scope ? document.getElementById(key.scope) : document;
  return scope ? scope.querySelector(key.selector) : null;
}

/** Runs `rebuild` and puts the focus back on the same control if it was replaced. */
export function keepFocus(rebuild) {
  const active = typeof document === 'undefined' ? null : document.activeElement;
  const key = focusKey(active);
  try {
    return rebuild();
  } finally {
    if (key && !active.isConnected) {
      const again = findByKey(key);
      if (again && typeof again.focus === 'function') again.focus({ preventScroll: true });
    }
  }
}
