// Notifications on their way to the desktop, in the order the page sent
// them. They are taken on the main thread as the page's commands arrive, and
// one task at a time on the host's worker pool sends the first that waits,
// so the service gets them in that order, and a service that stalls (each
// call may wait the whole timeout) holds up one worker and never the pool.
//
// While the service answers, nothing the page sends is refused: a
// notification that finds `maxWaiting` waiting already waits as well, only
// its command's answer waits with it, until the service has taken the next.
// Once the call on its way has gone unanswered for kStallAfter the service
// counts as stalled: those past the bound are refused then, and any more at
// once, until it answers. So a stalled service cannot make the host's memory
// grow, and a burst to one that answers is never cut short.
//
// Every notification the service never gets is said on standard error,
// once. A call that fails is said in one line with the error's own message;
// the same message again within kSaidOnce of saying it is not said again.
// Those a stall refuses are said in one line with their count as the stall
// ends (the call on its way comes back, or the program ends). When the
// program ends with some taken and not yet sent (the host lets them go on
// for a short while after the window closes), one line says how many; the
// one on its way then is not among them, as the service has it.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "add_on_service.hpp"
#include "platform/freedesktop_notifications.hpp"
#include "tasks.hpp"

namespace kestova::notification {

class NotificationQueue {
 public:
  static constexpr std::size_t kMaxWaiting = 16;
  // Far beyond what one call to a service that answers takes, and well
  // inside the call's own timeout.
  static constexpr std::chrono::milliseconds kStallAfter{2000};
  static constexpr std::chrono::seconds kSaidOnce{60};

  // Sends one notification and returns when it has gone (nothing) or failed
  // (the error's message); gives up when the stop is requested. On the
  // pool's worker.
  using Send = std::function<std::optional<std::string>(const platform::DesktopNotification&, std::stop_token)>;
  // Writes one line, without its line break, to standard error.
  using Say = std::function<void(const std::string& line)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  static void sayOnStandardError(const std::string& line);

  explicit NotificationQueue(Send send, Say say = sayOnStandardError, Clock now = std::chrono::steady_clock::now,
                             std::size_t maxWaiting = kMaxWaiting);
  NotificationQueue(const NotificationQueue&) = delete;
  NotificationQueue& operator=(const NotificationQueue&) = delete;

  // Main thread, once: the pool to send on. Notifications offered before
  // wait for it.
  void start(TaskRunner& workers);

  // Main thread. Settles `reply` with null once the notification is taken,
  // or with fullText() when it is refused.
  void offer(platform::DesktopNotification notification, std::unique_ptr<CommandReply> reply);

  // What a notify refused by a stalled service answers.
  std::string fullText() const;

  // Main thread: taken and not yet handed over, those waiting and the one
  // on its way to the service.
  std::size_t unsent() const { return waiting_.size() + (sendingSince_ ? 1 : 0); }
  // Main thread, as the program ends with unsent() not 0: says the refusals
  // of a stall under way, then in one line how many of those waiting will
  // not be shown, and sends nothing more.
  void giveUp();
  static std::string notShownText(std::size_t count);
  static std::string refusedText(std::size_t count);

 private:
  class SendTask;
  class StallCheck;
  struct Waiting {
    platform::DesktopNotification notification;
    std::unique_ptr<CommandReply> reply;  // while its answer is owed
  };

  bool stalled() const;
  void sendNext();
  void sent(bool workDone, const std::optional<std::string>& failure);
  void watchForStall();
  void stallCheckDue(bool timeUp);
  void report(const std::string& failure);
  void sayRefused();

  const Send send_;
  const Say say_;
  const Clock now_;
  const std::size_t maxWaiting_;
  TaskRunner* workers_ = nullptr;
  // Past the first maxWaiting_, every one's answer is owed.
  std::deque<Waiting> waiting_;
  // The call on the worker, since when.
  std::optional<std::chrono::steady_clock::time_point> sendingSince_;
  bool stallCheckPending_ = false;
  // Refused in the stall under way, not said yet.
  std::size_t refused_ = 0;
  bool givenUp_ = false;
  // Failures said, and when.
  std::map<std::string, std::chrono::steady_clock::time_point> said_;
};

}  // namespace kestova::notification
