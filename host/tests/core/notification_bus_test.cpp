// The notify command's desktop notification over a real session bus
// (dbus-run-session), against a fake notification service.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <stop_token>
#include <string>

#include "fake_notification_service.hpp"
#include "notification/notification_content.hpp"
#include "platform/freedesktop_notifications.hpp"

namespace kestova {
namespace {

platform::DesktopNotification sample(std::optional<std::string> sound) {
  notification::NotificationOptions options;
  options.title = "⏰ 喝水";
  options.body = "提醒时间 <08:00> & 'now'";
  options.sound = std::move(sound);
  return notification::desktopNotificationFor(options);
}

// Runs first, before any connection exists: a bus that cannot be reached
// loses the notification and nothing else, and says why.
TEST(DesktopNotificationsBus, NoBusOrNoServiceIsLostWithTheReason) {
  std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
  ASSERT_FALSE(address.empty()) << "run under dbus-run-session";
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kestova-bus", 1);
  auto noBus = platform::sendNotification(sample("Mail"), 2000);
  ASSERT_TRUE(noBus);
  EXPECT_NE(noBus->find("Could not connect"), std::string::npos) << *noBus;
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  // The bus is there, the service is not.
  auto noService = platform::sendNotification(sample("Mail"), 2000);
  ASSERT_TRUE(noService);
  EXPECT_NE(noService->find("ServiceUnknown"), std::string::npos) << *noService;
}

TEST(DesktopNotificationsBus, TheServiceGetsTitleEscapedBodyHintsAndSound) {
  test::FakeNotificationService service;
  ASSERT_TRUE(service.owned());
  EXPECT_EQ(platform::sendNotification(sample("Mail"), 5000), std::nullopt);
  EXPECT_EQ(platform::sendNotification(sample(std::nullopt), 5000), std::nullopt);
  auto calls = service.waitForCalls(2);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].appName, "Kestova");
  EXPECT_EQ(calls[0].appIcon, "");
  EXPECT_EQ(calls[0].summary, "⏰ 喝水");
  EXPECT_EQ(calls[0].body, "提醒时间 &lt;08:00&gt; &amp; &#39;now&#39;");
  EXPECT_EQ(calls[0].desktopEntry, "com.kestova.app");
  EXPECT_EQ(calls[0].soundName, "message-new-email");
  EXPECT_FALSE(calls[0].suppressSound);
  EXPECT_EQ(calls[0].expireTimeout, -1);
  EXPECT_FALSE(calls[1].soundName);
  EXPECT_TRUE(calls[1].suppressSound);
}

TEST(DesktopNotificationsBus, TextsThatAreNotUtf8StillGetThrough) {
  test::FakeNotificationService service;
  platform::DesktopNotification odd = sample("IM");
  odd.summary = "bad \xff byte";
  EXPECT_EQ(platform::sendNotification(odd, 5000), std::nullopt);
  auto calls = service.waitForCalls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].summary, "bad \xef\xbf\xbd byte");
}

TEST(DesktopNotificationsBus, AnErrorOfTheServiceComesBackWithItsMessage) {
  test::FakeNotificationService service;
  ASSERT_TRUE(service.owned());
  service.failWith("no room on the screen");
  auto failure = platform::sendNotification(sample("Mail"), 5000);
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->find(test::FakeNotificationService::kFailure), std::string::npos) << *failure;
  EXPECT_NE(failure->find("no room on the screen"), std::string::npos) << *failure;
  EXPECT_EQ(service.calls().size(), 1u);
}

// A service that takes the call and never answers holds the sender only
// until the host stops it (as it does when it closes), not for the whole
// timeout.
TEST(DesktopNotificationsBus, AStopEndsTheWaitForAStalledService) {
  test::FakeNotificationService service;
  service.stall(true);
  std::stop_source stop;
  auto sent = std::async(std::launch::async, [&] {
    return platform::sendNotification(sample("Mail"), 120 * 1000, stop.get_token());
  });
  ASSERT_EQ(service.waitForCalls(1, std::chrono::seconds(60)).size(), 1u);
  stop.request_stop();
  ASSERT_EQ(sent.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "still waiting after the stop";
  EXPECT_TRUE(sent.get());
  service.stall(false);
}

}  // namespace
}  // namespace kestova
