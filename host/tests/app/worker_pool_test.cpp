// The worker pool's timer, on the main context of the test, with no
// display: each task finished once, on the main thread, never worked.
#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "shell/gtk/worker_pool.hpp"

namespace kestova::shell::gtk {
namespace {

struct Finished {
  bool worked = false;
  std::vector<bool> finishes;  // each finish's workDone
  std::thread::id finishedOn;
};

class TimerTask final : public WorkerTask {
 public:
  explicit TimerTask(Finished& finished) : finished_(finished) {}
  // Neither task is expected to get here: the last check asserts that work never ran for either
  // one.
  void work() override { finished_.worked = true; }
  void finish(bool workDone) override {
    finished_.finishes.push_back(workDone);
    finished_.finishedOn = std::this_thread::get_id();
  }

 private:
  Finished& finished_;
};

TEST(WorkerPoolTimer, FinishesOnTheMainThreadWhenDueOrUnrunWhenThePoolGoesFirst) {
  // Both records are declared outside the pool's scope, so the references the tasks hold stay
  // valid while the pool's destructor finishes the pending task.
  Finished due, pending;
  {
    WorkerPool pool(2);
    pool.finishAfter(std::chrono::milliseconds(20), std::make_unique<TimerTask>(due));
    pool.finishAfter(std::chrono::hours(1), std::make_unique<TimerTask>(pending));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Pumps the default main context without blocking until the due task finishes, giving up after
    // 30 seconds; when nothing was dispatched, the 1 ms sleep keeps the loop from spinning.
    while (due.finishes.empty() && std::chrono::steady_clock::now() < until) {
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
    EXPECT_TRUE(pending.finishes.empty());
  }
  EXPECT_EQ(due.finishes, std::vector<bool>{true});
  EXPECT_EQ(due.finishedOn, std::this_thread::get_id());
  // Destroying the pool finished the hour-long task exactly once, with workDone false, on this
  // same thread.
  EXPECT_EQ(pending.finishes, std::vector<bool>{false});
  EXPECT_EQ(pending.finishedOn, std::this_thread::get_id());
  EXPECT_FALSE(due.worked || pending.worked);
}

}  // namespace
}  // namespace kestova::shell::gtk
