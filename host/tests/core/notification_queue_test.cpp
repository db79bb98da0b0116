// The queue of notifications on their way to the desktop, on a pool of one
// real worker thread, a clock the test moves, and a desktop that takes,
// stalls or fails as the test says: the order, the bound, what is said.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "notification/notification_queue.hpp"

namespace kestova::notification {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The host's pool as the queue sees it: work on a thread of its own, finish
// on the test's thread (the main thread here) when the test asks; a delay
// passes when the test moves the clock.
class TestPool final : public TaskRunner {
 public:
  TestPool() : worker_([this] { workAll(); }) {}
  ~TestPool() override { close(); }

  void submit(std::unique_ptr<WorkerTask> task) noexcept override {
    std::lock_guard lock(mutex_);
    (closing_ ? returned_ : queued_).push_back({std::move(task), false});
    changed_.notify_all();
  }
  void finishAfter(std::chrono::milliseconds delay, std::unique_ptr<WorkerTask> task) noexcept override {
    delayed_.push_back({now_ + delay, std::move(task)});
  }
  std::stop_token stopping() const noexcept override { return stop_.get_token(); }

  Clock::time_point now() const { return now_; }
  // Moves the clock on: what waited for that long comes back.
  void advance(Clock::duration by) {
    now_ += by;
    for (auto it = delayed_.begin(); it != delayed_.end();) {
      if (it->first > now_) {
        ++it;
        continue;
      }
      handBack(std::move(it->second), true);
      it = delayed_.erase(it);
    }
  }

  // Finishes what comes back until `done` holds (it may wait on the worker
  // too, so it is looked at often); false when it does not within the
  // deadline.
  bool finishUntil(const std::function<bool()>& done, Clock::duration deadline = 30s) {
    const auto until = Clock::now() + deadline;
    for (;;) {
      finishReturned();
      if (done()) return true;
      if (Clock::now() >= until) return false;
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, 2ms, [&] { return !returned_.empty(); });
    }
  }

  // As the host's pool closes: the stop, the work still queued or running
  // ended, and everything finished here, the delayed without their work.
  void close() {
    if (closed_) return;
    closed_ = true;
    stop_.request_stop();
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
      changed_.notify_all();
    }
    worker_.join();
    for (auto& [due, task] : delayed_) handBack(std::move(task), false);
    delayed_.clear();
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (returned_.empty()) break;
      }
      finishReturned();
    }
  }

 private:
  struct Task {
    std::unique_ptr<WorkerTask> task;
    bool workDone;
  };

  void workAll() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return closing_ || !queued_.empty(); });
      if (queued_.empty()) return;
      Task next = std::move(queued_.front());
      queued_.pop_front();
      lock.unlock();
      next.task->work();
      lock.lock();
      next.workDone = true;
      returned_.push_back(std::move(next));
      changed_.notify_all();
    }
  }

  void handBack(std::unique_ptr<WorkerTask> task, bool workDone) {
    std::lock_guard lock(mutex_);
    returned_.push_back({std::move(task), workDone});
  }

  void finishReturned() {
    std::deque<Task> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(returned_);
    }
    for (Task& t : batch) t.task->finish(t.workDone);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Task> queued_;
  std::deque<Task> returned_;
  bool closing_ = false;
  bool closed_ = false;
  std::stop_source stop_;
  // The test's thread only.
  Clock::time_point now_{};
  std::vector<std::pair<Clock::time_point, std::unique_ptr<WorkerTask>>> delayed_;
  std::thread worker_;
};

// The desktop's notification service: takes each call on the worker, and
// while stalled answers none until let go (or stopped). A call fails as
// the service fails when the call comes.
class TestDesktop {
 public:
  std::optional<std::string> send(const platform::DesktopNotification& shown, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    const std::optional<std::string> failure = failure_;
    ++calling_;
    mostAtOnce_ = std::max(mostAtOnce_, calling_);
    received_.push_back(shown.summary);
    changed_.notify_all();
    changed_.wait(lock, stop, [&] { return !stalled_; });
    --calling_;
    if (stop.stop_requested()) return "stopped";
    return failure;
  }
  void stall(bool stalled) {
    std::lock_guard lock(mutex_);
    stalled_ = stalled;
    changed_.notify_all();
  }
  void failWith(std::optional<std::string> failure) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(failure);
  }
  std::vector<std::string> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  int mostAtOnce() {
    std::lock_guard lock(mutex_);
    return mostAtOnce_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::vector<std::string> received_;
  bool stalled_ = false;
  std::optional<std::string> failure_;
  int calling_ = 0;
  int mostAtOnce_ = 0;
};

// What each command's reply got, by the notification's title.
struct Answers {
  std::vector<std::string> log;
  std::size_t count(const std::string& suffix) const {
    std::size_t n = 0;
    for (const auto& line : log) n += line.ends_with(suffix);
    return n;
  }
};

class TestReply final : public CommandReply {
 public:
  TestReply(std::string title, Answers& answers) : title_(std::move(title)), answers_(answers) {}
  ~TestReply() override {
    if (!answered_) answers_.log.push_back(title_ + " dropped");
  }
  void resolve(const nlohmann::json& result) override {
    answered_ = true;
    answers_.log.push_back(title_ + (result.is_null() ? " taken" : " odd"));
  }
  void reject(const std::string& text) override {
    answered_ = true;
    answers_.log.push_back(title_ + " refused: " + text);
  }

 private:
  std::string title_;
  Answers& answers_;
  bool answered_ = false;
};

std::string titled(int n) { return "n" + std::to_string(n); }

std::vector<std::string> titles(int from, int to) {
  std::vector<std::string> list;
  for (int n = from; n <= to; ++n) list.push_back(titled(n));
  return list;
}

const std::string kRefusal =
    "the desktop's notification service is not keeping up: 16 notifications are waiting to be shown already";

class NotificationQueueTest : public ::testing::Test {
 protected:
  // The queue goes after the pool, as in the host.
  ~NotificationQueueTest() override { pool.close(); }

  void offer(int n) {
    platform::DesktopNotification shown;
    shown.summary = titled(n);
    queue.offer(std::move(shown), std::make_unique<TestReply>(titled(n), answers));
  }
  bool received(std::size_t count) {
    return pool.finishUntil([&] { return desktop.received().size() >= count; });
  }
  bool answered(std::size_t count) {
    return pool.finishUntil([&] { return answers.log.size() >= count; });
  }

  TestDesktop desktop;
  Answers answers;
  std::vector<std::string> said;
  TestPool pool;
  NotificationQueue queue{[this](const platform::DesktopNotification& shown,
                                 std::stop_token stop) { return desktop.send(shown, std::move(stop)); },
                          [this](const std::string& line) { said.push_back(line); }, [this] { return pool.now(); }};
};

// Twenty at once to a service that answers: every one taken, none refused,
// and the service gets them one call at a time in the order they came.
TEST_F(NotificationQueueTest, ABurstIsSentWholeInTheOrderItCame) {
  queue.start(pool);
  for (int n = 0; n < 20; ++n) offer(n);
  ASSERT_TRUE(received(20));
  ASSERT_TRUE(answered(20));
  EXPECT_EQ(desktop.received(), titles(0, 19));
  EXPECT_EQ(answers.count(" taken"), 20u) << testing::PrintToString(answers.log);
  EXPECT_EQ(desktop.mostAtOnce(), 1);
  EXPECT_TRUE(said.empty());
}

// Offered before the pool is there, they wait for it, in their order.
TEST_F(NotificationQueueTest, WhatComesBeforeThePoolWaitsForIt) {
  for (int n = 0; n < 18; ++n) offer(n);
  EXPECT_EQ(answers.count(" taken"), 16u);
  queue.start(pool);
  ASSERT_TRUE(received(18));
  ASSERT_TRUE(answered(18));
  EXPECT_EQ(desktop.received(), titles(0, 17));
  EXPECT_EQ(answers.count(" taken"), 18u);
}

// A service that takes a call and answers none: one on its way, 16 wait,
// and what comes past them waits for its answer until the call has gone
// unanswered for the grace; then it is refused, and so is any more at once.
// Once the service answers, every one taken arrives, in order.
TEST_F(NotificationQueueTest, AStalledServiceHoldsSixteenAndRefusesTheRest) {
  queue.start(pool);
  desktop.stall(true);
  offer(0);
  ASSERT_TRUE(received(1));
  for (int n = 1; n <= 18; ++n) offer(n);
  EXPECT_EQ(answers.count(" taken"), 17u);
  EXPECT_EQ(answers.log.size(), 17u) << "n17 and n18 wait for their answers";

  pool.advance(NotificationQueue::kStallAfter - 1ms);
  pool.finishUntil([] { return true; });  // what has come back, and no more
  EXPECT_EQ(answers.log.size(), 17u) << "refused before the grace was up";
  pool.advance(1ms);
  ASSERT_TRUE(answered(19));
  EXPECT_EQ(answers.log[17], "n17 refused: " + kRefusal);
  EXPECT_EQ(answers.log[18], "n18 refused: " + kRefusal);
  offer(19);
  EXPECT_EQ(answers.log.back(), "n19 refused: " + kRefusal);

  desktop.stall(false);
  ASSERT_TRUE(received(17));
  EXPECT_EQ(desktop.received(), titles(0, 16));
  // The service answers again: room, and no refusal.
  offer(20);
  EXPECT_EQ(answers.log.back(), "n20 taken");
  ASSERT_TRUE(received(18));
  EXPECT_EQ(desktop.received().back(), "n20");
}

// One past the bound while the service is slow but answers within the
// grace is taken once the service has taken the next.
TEST_F(NotificationQueueTest, PastTheBoundWaitsForTheServiceNotTheGrace) {
  queue.start(pool);
  desktop.stall(true);
  for (int n = 0; n <= 17; ++n) offer(n);
  ASSERT_TRUE(received(1));
  EXPECT_EQ(answers.log.size(), 17u);
  pool.advance(NotificationQueue::kStallAfter - 1ms);
  desktop.stall(false);
  ASSERT_TRUE(answered(18));
  EXPECT_EQ(answers.log.back(), "n17 taken");
  // Its grace, when it comes, finds nothing to refuse.
  pool.advance(1h);
  ASSERT_TRUE(received(18));
  EXPECT_EQ(answers.count(" taken"), 18u);
  EXPECT_EQ(desktop.received(), titles(0, 17));
}

// Each failure in one line with its message; the same message again within
// the minute is not said again, another one is, and after the minute the
// first is said again.
TEST_F(NotificationQueueTest, FailuresAreSaidOnceAMinuteEach) {
  queue.start(pool);
  const std::string prefix = "kestova: a desktop notification was not shown: ";
  desktop.failWith("GDBus.Error:org.freedesktop.DBus.Error.Failed: no room");
  offer(0);
  offer(1);
  ASSERT_TRUE(received(2));
  ASSERT_TRUE(pool.finishUntil([&] { return !said.empty(); }));
  pool.advance(NotificationQueue::kSaidOnce - 1s);
  offer(2);
  ASSERT_TRUE(received(3));
  desktop.failWith("two\nlines");
  offer(3);
  ASSERT_TRUE(received(4));
  ASSERT_TRUE(pool.finishUntil([&] { return said.size() >= 2; }));
  pool.advance(1s);
  desktop.failWith("GDBus.Error:org.freedesktop.DBus.Error.Failed: no room");
  offer(4);
  ASSERT_TRUE(received(5));
  ASSERT_TRUE(pool.finishUntil([&] { return said.size() >= 3; }));
  desktop.failWith(std::nullopt);
  offer(5);
  ASSERT_TRUE(received(6));
  pool.close();
  EXPECT_EQ(said, (std::vector<std::string>{prefix + "GDBus.Error:org.freedesktop.DBus.Error.Failed: no room",
                                            prefix + "two lines",
                                            prefix + "GDBus.Error:org.freedesktop.DBus.Error.Failed: no room"}));
  // A failed notification's command was answered all the same.
  EXPECT_EQ(answers.count(" taken"), 6u);
}

// The pool closing while the service stalls: the call gives up, nothing of
// it is said, and every command still owed an answer lets go of its reply.
TEST_F(NotificationQueueTest, ClosingLetsGoOfWhatWaits) {
  queue.start(pool);
  desktop.stall(true);
  for (int n = 0; n <= 17; ++n) offer(n);
  ASSERT_TRUE(received(1));
  pool.close();
  EXPECT_EQ(answers.count(" taken"), 17u);
  EXPECT_EQ(answers.log.back(), "n17 dropped");
  EXPECT_TRUE(said.empty());
}

// The program ending with notifications taken and the service stalled: one
// line with how many were not shown (those waiting: the service has the one
// on its way), and nothing more is sent or said, even once the service
// answers.
TEST_F(NotificationQueueTest, GivingUpSaysInOneLineHowManyWereNotShown) {
  queue.start(pool);
  desktop.stall(true);
  for (int n = 0; n <= 16; ++n) offer(n);
  ASSERT_TRUE(received(1));
  EXPECT_EQ(queue.unsent(), 17u);
  queue.giveUp();
  EXPECT_EQ(said, (std::vector<std::string>{"kestova: 16 desktop notifications were not shown: the window closed "
                                            "before the notification service took them"}));
  desktop.failWith("too late");
  desktop.stall(false);
  ASSERT_TRUE(pool.finishUntil([&] { return queue.unsent() == 0; }));
  EXPECT_EQ(desktop.received(), titles(0, 0));
  EXPECT_EQ(said.size(), 1u);
  EXPECT_EQ(NotificationQueue::notShownText(1),
            "kestova: 1 desktop notification was not shown: the window closed before the notification service took it");
  EXPECT_EQ(NotificationQueue::refusedText(1),
            "kestova: 1 desktop notification was refused: the notification service is not keeping up");
}

// Every notification the page handed over and the service never got is
// counted on standard error exactly once, whether a stall refused it or the
// window closed before it was sent: the counts in the lines add up to those
// offered less those the service received.
struct CountCase {
  const char* what;
  int offered;
  bool stallPasses;     // the call on its way goes unanswered past the grace
  int offeredAfter;     // offered once the stall has passed, refused at once
  bool serviceAnswers;  // the service answers at last; otherwise the window closes
  std::vector<std::string> lines;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.what; }

std::string notShown(std::size_t count) { return NotificationQueue::notShownText(count); }
std::string refused(std::size_t count) { return NotificationQueue::refusedText(count); }

class NotificationQueueCountTest : public NotificationQueueTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(NotificationQueueCountTest, EachOneTheServiceNeverGotIsSaidOnce) {
  const CountCase& c = GetParam();
  SCOPED_TRACE(c.what);
  queue.start(pool);
  desktop.stall(true);
  for (int n = 0; n < c.offered; ++n) offer(n);
  ASSERT_TRUE(received(1));
  if (c.stallPasses) {
    pool.advance(NotificationQueue::kStallAfter);
    ASSERT_TRUE(answered(static_cast<std::size_t>(c.offered)));
    EXPECT_TRUE(said.empty()) << "said before the stall was over";
  }
  for (int n = c.offered; n < c.offered + c.offeredAfter; ++n) offer(n);
  std::size_t expectReceived = 1;
  if (c.serviceAnswers) {
    desktop.stall(false);
    expectReceived = std::min<std::size_t>(static_cast<std::size_t>(c.offered), NotificationQueue::kMaxWaiting + 1);
    ASSERT_TRUE(received(expectReceived));
    ASSERT_TRUE(pool.finishUntil([&] { return queue.unsent() == 0; }));
  } else {
    queue.giveUp();
    desktop.stall(false);
    ASSERT_TRUE(pool.finishUntil([&] { return queue.unsent() == 0; }));
  }
  EXPECT_EQ(said, c.lines);
  EXPECT_EQ(desktop.received().size(), expectReceived);
  std::size_t counted = 0;
  for (const std::string& line : said) counted += std::stoul(line.substr(std::string("kestova: ").size()));
  EXPECT_EQ(counted, static_cast<std::size_t>(c.offered + c.offeredAfter) - desktop.received().size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotificationQueueCountTest,
    ::testing::Values(
        CountCase{"one on its way and 16 waiting, then the window closes", 17, false, 0, false, {notShown(16)}},
        CountCase{"the one on its way alone, then the window closes", 1, false, 0, false, {}},
        CountCase{"200 at once, the window closes before the grace is up", 200, false, 0, false, {notShown(199)}},
        CountCase{"200, the stall refuses 183, then the window closes", 200, true, 0, false,
                  {refused(183), notShown(16)}},
        CountCase{"refused at the stall and at once after it: one line for the stall", 200, true, 5, false,
                  {refused(188), notShown(16)}},
        CountCase{"200, the stall refuses 183, then the service answers", 200, true, 0, true, {refused(183)}},
        CountCase{"17 to a service that answers within the grace: nothing said", 17, false, 0, true, {}}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace kestova::notification
