// Start-up of the planner page. The module runs once, after the markup has
// been parsed; the steps below keep their order, and each view adds its calls
// at its place in it. Every step runs through `step`, so one failing view is
// reported on the console and the rest of the page still starts.
import { loadIntoState } from './store.js';
import {
  installErrorHook, reportError, renderDateBadge, startClock, renderSubtitle, renderCategoryBadges,
  renderThemeButtons, applyStoredTheme, bindThemeButtons, bindNav, applyTexts, registerTabRenderer,
} from './shell.js';
import { resetAlarmMemory, chooseReminderPath } from './reminders.js';
import { renderToday, bindToday } from './today.js';
import { renderCheck, bindCheck } from './checkin.js';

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
step(resetAlarmMemory);

// 5. The views' listeners.
step(bindToday);
step(bindCheck);
step(() => registerTabRenderer('today', renderToday));
step(() => registerTabRenderer('check', renderCheck));

// 6. Header and first view.
step(renderDateBadge);
step(startClock);
step(renderToday);
step(renderSubtitle);
step(renderCategoryBadges);
step(renderThemeButtons);
step(applyStoredTheme);
step(bindThemeButtons);

// 7. Navigation.
step(bindNav);

// 8. Print button and the reminder path.
step(chooseReminderPath);

// 9. First-run guide.

// 10. Product texts.
step(applyTexts);

// 11. Feature tour and install offer.

// 12. Product texts once more, now that everything is in place.
step(applyTexts);

performance.mark('kestova-ready');
