// Run by the ready probe before the page's own scripts: the page starts
// with no reminders, so none falls due while a test of the real program
// runs. A reminder's tone makes the web view's audio libraries print lines
// of their own on standard error where there is no sound device.
localStorage.setItem('kestova_alarms_v1', '[]');
