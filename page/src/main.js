// Start-up of the planner page. The module runs once, after the markup has
// been parsed; the steps below keep their order, and each view adds its calls
// at its place in it. Every step runs through `step`, so one failing view is
// reported on the console and the rest of the page still starts.
import { loadIntoState } from './store.js';
import {
  installErrorHook, reportError, renderDateBadge, startClock, renderSubtitle, renderCategoryBadges,
  renderThemeButtons, applyStoredTheme, bindThemeButtons, bindNav, applyTexts,
} from './shell.js';

function step(run) {
  try {
    run();
  } catch (error) {
    reportError(error, String(error));
  }
}

// 1. The global error hook comes first, so it sees every later failure.
step(installErrorHook);

// 2. Constants (sample data, categories, themes) are module constants.

// 3. Load and repair the state from local storage; no working copy yet.
step(() => loadIntoState());

// 4. Reminder ticker memory and focus-timer state.

// 5. The views' listeners.

// 6. Header and first view.
step(renderDateBadge);
step(startClock);
step(renderSubtitle);
step(renderCategoryBadges);
step(renderThemeButtons);
step(applyStoredTheme);
step(bindThemeButtons);

// 7. Navigation.
step(bindNav);

// 8. Print button and the reminder path.

// 9. First-run guide.

// 10. Product texts.
step(applyTexts);

// 11. Feature tour and install offer.

// 12. Product texts once more, now that everything is in place.
step(applyTexts);
