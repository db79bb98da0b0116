// Whether the page shows no reminder for today: what no_reminders.js gives.
return document.querySelector('#todayAlarms .alarm-empty') !== null;
