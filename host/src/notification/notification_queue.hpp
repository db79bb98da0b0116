// Notifications on their way to the desktop. One task on the host's worker
// pool sends them one after another, so a notification service that stalls
// (each call may wait the whole timeout) holds up one worker and never the
// pool; and only so many wait behind the one being sent, so a stalled
// service cannot make the host's memory grow.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>

#include "platform/freedesktop_notifications.hpp"
#include "tasks.hpp"

namespace kestova::notification {

class NotificationQueue {
 public:
  static constexpr std::size_t kMaxWaiting = 16;

  // Sends one notification and returns when it has gone or failed; gives up
  // when the stop is requested. On the pool's worker.
  using Send = std::function<void(const platform::DesktopNotification&, std::stop_token)>;

  explicit NotificationQueue(Send send, std::size_t maxWaiting = kMaxWaiting);
  NotificationQueue(const NotificationQueue&) = delete;
  NotificationQueue& operator=(const NotificationQueue&) = delete;

  // Main thread, once: the pool to send on. Notifications offered before
  // wait for it.
  void start(TaskRunner& workers);

  // Any thread. False, and nothing kept, when `maxWaiting` notifications are
  // waiting already.
  bool offer(platform::DesktopNotification notification);

  // What a notify past the bound answers.
  std::string fullText() const;

 private:
  class Sender;
  void startSendingLocked();
  void sendAll(std::stop_token stop);
  void sendingEnded();

  Send send_;
  const std::size_t maxWaiting_;
  std::mutex mutex_;
  std::deque<platform::DesktopNotification> waiting_;
  bool sending_ = false;
  TaskRunner* workers_ = nullptr;
};

}  // namespace kestova::notification
