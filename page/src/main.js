// Start-up of the planner page. The module runs once, after the markup has
// been parsed; the steps below keep their order, and each view adds its calls
// at its place in it. Every step runs through `step`, so one failing view is
// reported on the console and the rest of the page still starts.
import { loadIntoState } from './store.js';
import {
  installErrorHook, reportError, renderDateBadge, startClock, renderSubtitle, renderCategoryBadges,
  renderThemeButtons, applyStoredTheme, bindThemeButtons, bindNav, applyTexts,
} from './shell.js';
import { registerView } from './views.js';
import { resetAlarmMemory, chooseReminderPath } from './reminders.js';
import { renderToday, renderTodayAlarms, bindToday } from './today.js';
import { renderCheck, renderWeekStats, bindCheck } from './checkin.js';
import { renderReading, bindReading, resetReadDate, followDayChange } from './reading.js';
import { renderTimer, bindTimer } from './timer.js';
import { bindGuide, maybeOpenGuide, listenForInstallPrompt, bindInstallCard, bindTour } from './onboarding.js';
import { renderVersion } from './update.js';
import { renderSettings, renderAlarmSwitches, bindEditor } from './settings/editor.js';
import { bindLists } from './settings/lists.js';
import { createPickers } from './settings/pickers.js';
import { bindData, bindPrint } from './data.js';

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

// 5. The views' listeners, and the redraw table: actions name the views they
// change, a tab's view carries the tab's name.
step(() => {
  registerView('header', () => { renderSubtitle(); renderCategoryBadges(); });
  registerView('dateBadge', () => renderDateBadge());
  registerView('themeButtons', renderThemeButtons);
  registerView('today', renderToday);
  registerView('todayAlarms', renderTodayAlarms);
  registerView('check', renderCheck);
  registerView('weekStats', renderWeekStats);
});
step(bindToday);
step(bindCheck);
// -- focus timer: its three buttons
step(bindTimer);

// -- reading: form, plan choice, log list, export and clear, book lists
step(() => {
  registerView('read', renderReading);
  // run by the clock at the first tick of a new day
  registerView('readDate', followDayChange);
});
step(bindReading);

// -- settings: add-row buttons and routine-row clicks; the floating pickers
//    (created and appended to the body here) and the row drag; the lists'
//    remaining handlers, save profile, save settings, undo
step(() => {
  registerView('settings', renderSettings);
  registerView('alarmSwitches', renderAlarmSwitches);
  registerView('categoryBadges', renderCategoryBadges);
});
step(createPickers);
step(bindLists);
step(bindEditor);

// -- data: export, import, restore defaults
step(bindData);


// 6. Header and first view.
step(renderDateBadge);
step(startClock);
step(renderToday);
step(renderSubtitle);
step(renderCategoryBadges);
step(renderThemeButtons);
step(applyStoredTheme);
// -- reading: the form's date field; focus timer: renderTimer
step(resetReadDate);
step(renderTimer);

step(bindThemeButtons);

// 7. Navigation.
step(bindNav);

// 8. Print button and the reminder path.
// -- data: the print button
step(bindPrint);

step(chooseReminderPath);

// 9. First-run guide.
// -- onboarding: the guide's overlay and "初次见面", then open it without a name
step(bindGuide);
step(maybeOpenGuide);

// 10. Product texts.
step(applyTexts);

// 11. Feature tour and install offer.
// -- onboarding: the tour's steps, the install-prompt listener (outside the
//    app hosts), the install card's buttons, the tour's buttons, "功能引导"
step(listenForInstallPrompt);
step(bindInstallCard);
step(bindTour);
// The update card's version label, which the settings tab redraws last.
step(() => registerView('version', renderVersion));


// 12. Product texts once more, now that everything is in place.
step(applyTexts);

// The end of start-up, for benchmarks and tests that wait for a ready page.
step(() => performance.mark('kestova-ready'));
