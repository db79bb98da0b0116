#include "notification/notification_queue.hpp"

#include <memory>
#include <utility>

namespace kestova::notification {

// The one task that sends whatever is waiting, and ends when nothing is.
class NotificationQueue::Sender final : public WorkerTask {
 public:
  Sender(NotificationQueue& queue, std::stop_token stop) : queue_(queue), stop_(std::move(stop)) {}
  void work() override { queue_.sendAll(stop_); }
  void finish(bool workDone) override {
    // It failed, or never ran because the pool was closing: what waited is
    // lost, as a failed notification is.
    if (!workDone) queue_.sendingEnded();
  }

 private:
  NotificationQueue& queue_;
  std::stop_token stop_;
};

NotificationQueue::NotificationQueue(Send send, std::size_t maxWaiting)
    : send_(std::move(send)), maxWaiting_(maxWaiting) {}

void NotificationQueue::start(TaskRunner& workers) {
  std::lock_guard lock(mutex_);
  workers_ = &workers;
  if (!waiting_.empty() && !sending_) startSendingLocked();
}

bool NotificationQueue::offer(platform::DesktopNotification notification) {
  std::lock_guard lock(mutex_);
  if (waiting_.size() >= maxWaiting_) return false;
  waiting_.push_back(std::move(notification));
  if (!sending_ && workers_) startSendingLocked();
  return true;
}

std::string NotificationQueue::fullText() const {
  return "the desktop's notification service is not keeping up: " + std::to_string(maxWaiting_) +
         " notifications are waiting to be shown already";
}

void NotificationQueue::startSendingLocked() {
  auto sender = std::make_unique<Sender>(*this, workers_->stopping());
  sending_ = true;
  workers_->submit(std::move(sender));
}

void NotificationQueue::sendAll(std::stop_token stop) {
  for (;;) {
    platform::DesktopNotification next;
    {
      std::lock_guard lock(mutex_);
      if (waiting_.empty() || stop.stop_requested()) {
        waiting_.clear();
        sending_ = false;
        return;
      }
      next = std::move(waiting_.front());
      waiting_.pop_front();
    }
    send_(next, stop);
  }
}

void NotificationQueue::sendingEnded() {
  std::lock_guard lock(mutex_);
  waiting_.clear();
  sending_ = false;
}

}  // namespace kestova::notification
