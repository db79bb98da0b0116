// The redraw registry. Views never import each other: an action names the
// views it changed by their registered names, and main.js fills the table at
// start-up. A name without a renderer (a view not built, or not on this page)
// is skipped, so an action never depends on which views exist.
import { keepFocus } from './dom.js';

const renderers = new Map();

/** Registers (or replaces) the renderer of a view name. */
export function registerView(name, render) {
  renderers.set(name, render);
}

export function hasView(name) {
  return renderers.has(name);
}

/**
 * Runs the renderers of `names` in the given order, each once. The keyboard
 * focus stays on the same control when a rebuild replaced it.
 */
export function redraw(...names) {
  keepFocus(() => {
    for (const name of new Set(names)) {
      const render = renderers.get(name);
      if (render) render();
    }
  });
}
