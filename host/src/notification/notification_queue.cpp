#include "notification/notification_queue.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace kestova::notification {

// Sends one notification on a worker; back on the main thread, the next.
class NotificationQueue::SendTask final : public WorkerTask {
 public:
  SendTask(NotificationQueue& queue, platform::DesktopNotification notification, std::stop_token stop)
      : queue_(queue), notification_(std::move(notification)), stop_(std::move(stop)) {}
  void work() override { failure_ = queue_.send_(notification_, stop_); }
  void finish(bool workDone) override { queue_.sent(workDone, failure_); }

 private:
  NotificationQueue& queue_;
  platform::DesktopNotification notification_;
  std::stop_token stop_;
  std::optional<std::string> failure_;
};

// Comes back on the main thread once the call on its way may count as
// stalled: a timer, whose work never runs.
class NotificationQueue::StallCheck final : public WorkerTask {
 public:
  explicit StallCheck(NotificationQueue& queue) : queue_(queue) {}
  void work() override {}
  void finish(bool workDone) override { queue_.stallCheckDue(workDone); }

 private:
  NotificationQueue& queue_;
};

void NotificationQueue::sayOnStandardError(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

NotificationQueue::NotificationQueue(Send send, Say say, Clock now, std::size_t maxWaiting)
    : send_(std::move(send)), say_(std::move(say)), now_(std::move(now)), maxWaiting_(maxWaiting) {}

void NotificationQueue::start(TaskRunner& workers) {
  workers_ = &workers;
  sendNext();
  watchForStall();
}

void NotificationQueue::offer(platform::DesktopNotification notification, std::unique_ptr<CommandReply> reply) {
  if (waiting_.size() < maxWaiting_) {
    waiting_.push_back({std::move(notification), nullptr});
    reply->resolve(nullptr);
  } else if (stalled()) {
    ++refused_;
    reply->reject(fullText());
    return;
  } else {
    waiting_.push_back({std::move(notification), std::move(reply)});
    watchForStall();
  }
  sendNext();
}

std::string NotificationQueue::fullText() const {
  return "the desktop's notification service is not keeping up: " + std::to_string(maxWaiting_) +
         " notifications are waiting to be shown already";
}

bool NotificationQueue::stalled() const { return sendingSince_ && now_() - *sendingSince_ >= kStallAfter; }

void NotificationQueue::giveUp() {
  sayRefused();
  const std::size_t count = waiting_.size();
  givenUp_ = true;
  // Owed answers reject their promises as they go.
  waiting_.clear();
  if (count > 0) say_(notShownText(count));
}

namespace {

std::string counted(std::size_t count) {
  return "kestova: " + std::to_string(count) + (count == 1 ? " desktop notification was" : " desktop notifications were");
}

}  // namespace

std::string NotificationQueue::notShownText(std::size_t count) {
  return counted(count) + " not shown: the window closed before the notification service took " +
         (count == 1 ? "it" : "them");
}

std::string NotificationQueue::refusedText(std::size_t count) {
  return counted(count) + " refused: the notification service is not keeping up";
}

void NotificationQueue::sayRefused() {
  if (refused_ > 0) say_(refusedText(std::exchange(refused_, 0)));
}

void NotificationQueue::sendNext() {
  if (givenUp_ || sendingSince_ || !workers_ || waiting_.empty()) return;
  Waiting next = std::move(waiting_.front());
  waiting_.pop_front();
  auto task = std::make_unique<SendTask>(*this, std::move(next.notification), workers_->stopping());
  sendingSince_ = now_();
  // Taken: it, and the one that has moved up within the bound.
  if (next.reply) next.reply->resolve(nullptr);
  if (waiting_.size() >= maxWaiting_ && maxWaiting_ > 0) {
    if (auto& moved = waiting_[maxWaiting_ - 1].reply) std::exchange(moved, nullptr)->resolve(nullptr);
  }
  workers_->submit(std::move(task));
}

void NotificationQueue::sent(bool workDone, const std::optional<std::string>& failure) {
  sendingSince_.reset();
  // The stall is over.
  sayRefused();
  if (!workDone || workers_->stopping().stop_requested()) {
    // It failed, or the pool is closing: what waited is lost, as a failed
    // notification is (owed answers reject their promises as they go).
    waiting_.clear();
    return;
  }
  // Counted as not shown already.
  if (givenUp_) return;
  if (failure) report(*failure);
  sendNext();
}

void NotificationQueue::watchForStall() {
  if (stallCheckPending_ || !sendingSince_ || waiting_.size() <= maxWaiting_) return;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*sendingSince_ + kStallAfter - now_());
  stallCheckPending_ = true;
  workers_->finishAfter(std::max(left, std::chrono::milliseconds(0)), std::make_unique<StallCheck>(*this));
}

void NotificationQueue::stallCheckDue(bool timeUp) {
  stallCheckPending_ = false;
  if (!timeUp) return;
  if (!stalled()) {
    // The service answered meanwhile; what still waits waits for the call
    // on its way now.
    watchForStall();
    return;
  }
  std::vector<std::unique_ptr<CommandReply>> refused;
  while (waiting_.size() > maxWaiting_) {
    refused.push_back(std::move(waiting_.back().reply));
    waiting_.pop_back();
  }
  refused_ += refused.size();
  const std::string text = fullText();
  for (auto it = refused.rbegin(); it != refused.rend(); ++it) (*it)->reject(text);
}

void NotificationQueue::report(const std::string& failure) {
  const auto now = now_();
  std::erase_if(said_, [&](const auto& entry) { return now - entry.second >= kSaidOnce; });
  if (!said_.emplace(failure, now).second) return;
  // The message comes from the service: keep the line one line.
  std::string line = "kestova: a desktop notification was not shown: " + failure;
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  say_(line);
}

}  // namespace kestova::notification
