// The notify command's desktop notification: its sound and its body as the
// daemon's markup reads it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "notification/notification_content.hpp"
#include "notification/notification_options.hpp"

namespace kestova::notification {
namespace {

// Only exact names from the table map to a sound; a numbered Alarm or Call counts only from 2 to
// 10 with no leading zero, so "Alarm1", "Alarm11", "Alarm02" and "Call0" fall outside it, as do
// other cases, a leading space, or a freedesktop name given directly.
TEST(NotificationSound, TheTableMapsToFreedesktopNames) {
  struct SoundCase {
    std::optional<std::string> sound;
    // An empty optional here means the notification is sent with no sound name.
    std::optional<std::string_view> freedesktop;
  };
  const std::vector<SoundCase> cases = {
      {std::nullopt, std::nullopt},
      {"Default", "message"},
      {"IM", "message-new-instant"},
      {"Mail", "message-new-email"},
      {"Reminder", "alarm-clock-elapsed"},
      {"SMS", "message-new-sms"},
      {"Alarm", "alarm-clock-elapsed"},
      {"Alarm2", "alarm-clock-elapsed"},
      {"Alarm9", "alarm-clock-elapsed"},
      {"Alarm10", "alarm-clock-elapsed"},
      {"Call", "phone-incoming-call"},
      {"Call2", "phone-incoming-call"},
      {"Call10", "phone-incoming-call"},
      // outside the table: silent
      {"", std::nullopt},
      {"mail", std::nullopt},
      {"MAIL", std::nullopt},
      {" Mail", std::nullopt},
      {"Alarm1", std::nullopt},
      {"Alarm11", std::nullopt},
      {"Alarm02", std::nullopt},
      {"Call0", std::nullopt},
      {"Alarm2x", std::nullopt},
      {"message-new-email", std::nullopt},
      {"/usr/share/sounds/x.oga", std::nullopt},
  };
  for (const auto& c : cases) {
    // An absent sound is traced as "(absent)" so a failure for it can be told apart from the
    // empty-string case.
    SCOPED_TRACE(c.sound.value_or("(absent)"));
    EXPECT_EQ(freedesktopSoundFor(c.sound), c.freedesktop);
  }
}

// Markup's five special characters become entities, newline, tab and carriage return pass through,
// other control characters become hex references, and NUL is dropped; "&amp;" shows that text
// already escaped is escaped again, not read as an entity.
TEST(NotificationBody, EscapedForTheDaemonsMarkup) {
  // The two cases with a control byte or NUL give their length, since the plain string constructor
  // would stop at the NUL and lose the rest.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"提醒时间 07:30", "提醒时间 07:30"},
      {"<b>bold</b>", "&lt;b&gt;bold&lt;/b&gt;"},
      {"a & b", "a &amp; b"},
      {"&amp;", "&amp;amp;"},
      {"\"quoted\" 'single'", "&quot;quoted&quot; &#39;single&#39;"},
      {"<a href=\"x\">link</a>", "&lt;a href=&quot;x&quot;&gt;link&lt;/a&gt;"},
      {"line\nnext\ttab\r", "line\nnext\ttab\r"},
      {std::string("bell\x07 esc\x1b del\x7f", 15), "bell&#x07; esc&#x1b; del&#x7f;"},
      {std::string("nul\0gone", 8), "nulgone"},
      {"", ""},
  };
  for (const auto& [text, markup] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(escapeMarkup(text), markup);
  }
}

TEST(DesktopNotification, NamedAfterTheProgramWithTitleBodyAndSound) {
  // The icon is read but the shown notification carries none of it.
  NotificationOptions options = readNotificationOptions(
      {{"title", "⏰ 读书 <1h>"}, {"body", "提醒时间 <07:30> & more"}, {"sound", "Mail"}, {"icon", "icon.png"}});
  auto shown = desktopNotificationFor(options);
  EXPECT_EQ(shown.appName, "Kestova");
  EXPECT_EQ(shown.desktopEntry, "com.kestova.app");
  // The summary is plain text to the daemon; only the body is markup.
  EXPECT_EQ(shown.summary, "⏰ 读书 <1h>");
  EXPECT_EQ(shown.bodyMarkup, "提醒时间 &lt;07:30&gt; &amp; more");
  EXPECT_EQ(shown.soundName, "message-new-email");

  // "Beep" is outside the sound table, so the notification stays silent, and a missing body gives
  // empty markup rather than failing.
  auto silent = desktopNotificationFor(readNotificationOptions({{"title", "t"}, {"sound", "Beep"}}));
  EXPECT_EQ(silent.bodyMarkup, "");
  EXPECT_FALSE(silent.soundName);
  // Even an empty options object yields a notification, with no sound.
  EXPECT_FALSE(desktopNotificationFor(readNotificationOptions(nlohmann::json::object())).soundName);
}

TEST(NotificationOptionsRead, EveryFieldOfTheTable) {
  // Fields the checks below skip, and the key "unknown", are read without making the read fail.
  auto options = readNotificationOptions(nlohmann::json::parse(R"({
    "id": -2147483648, "channelId": "c", "title": "t", "body": "b", "schedule": {"at": "2026-01-01"},
    "largeBody": "lb", "summary": "s", "actionTypeId": "a", "group": "g", "groupSummary": true,
    "sound": "IM", "inboxLines": ["one", "two"], "icon": "i", "largeIcon": "li", "iconColor": "#fff",
    "attachments": [{"id": "x", "url": "kestova://app.localhost/a.png"}], "extra": {"k": [1]},
    "ongoing": false, "autoCancel": true, "silent": false, "unknown": 1})"));
  // The smallest 32-bit int comes through unchanged.
  EXPECT_EQ(options.id, -2147483648);
  EXPECT_EQ(options.title, "t");
  EXPECT_EQ(options.body, "b");
  EXPECT_EQ(options.sound, "IM");
  EXPECT_EQ(options.icon, "i");
  EXPECT_EQ(options.inboxLines, (std::vector<std::string>{"one", "two"}));
  ASSERT_EQ(options.attachments.size(), 1u);
  EXPECT_EQ(options.attachments[0].url, "kestova://app.localhost/a.png");
  EXPECT_EQ(options.groupSummary, true);
  EXPECT_EQ(options.autoCancel, true);
  // The extra field is kept as JSON, so its nested array can still be indexed.
  EXPECT_EQ((*options.extra)["k"][0], 1);
}

}  // namespace
}  // namespace kestova::notification
