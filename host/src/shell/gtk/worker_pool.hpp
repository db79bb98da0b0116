// The host's one worker pool: file requests, bridge commands and the
// desktop notifications all run here, several at a time, and come back to
// the main loop through one hand-back.
//
// A worker hands a finished task back by linking it into a list and waking
// a source that lives on the main context from the pool's start to its end:
// nothing is allocated on the way back, so nothing on it can fail. (Not
// g_main_context_invoke: whenever the main thread is outside the loop, a
// nested iteration or the pool's shutdown, that runs the callback on the
// worker itself, and with it WebKit calls and the last unrefs.)
#pragma once

#include <glib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

#include "tasks.hpp"

namespace kestova::shell::gtk {

class WorkerPool final : public TaskRunner {
 public:
  // Main thread.
  explicit WorkerPool(int threads);
  // Main thread. Stops `stopping()`, lets the workers end what is queued or
  // running, and finishes all of it here, so nothing waits for a loop that
  // may never run again.
  ~WorkerPool() override;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Any thread. Once the pool is closing, a task is finished without its
  // work.
  void submit(std::unique_ptr<WorkerTask> task) noexcept override;
  // Main thread. Waits on a source of the main context of its own.
  void finishAfter(std::chrono::milliseconds delay, std::unique_ptr<WorkerTask> task) noexcept override;
  std::stop_token stopping() const noexcept override { return stop_.get_token(); }

  // For the host's own tests: the `nth` task from now to reach `stage`
  // throws there as if memory had run out (one at a time per stage).
  enum class Stage { Work, Finish };
  void failAt(Stage stage, int nth) noexcept;

 private:
  static void runOnWorker(gpointer task, gpointer pool) noexcept;
  static gboolean onDelayPassed(gpointer delayed) noexcept;
  static void dropDelayed(gpointer delayed) noexcept;
  void handBack(std::unique_ptr<WorkerTask> task, bool workDone) noexcept;
  // Main thread: finishes and destroys every task handed back, oldest first.
  void finishAll() noexcept;
  static void injectFailure(std::atomic<int>& countdown);
  friend struct HandBackSource;

  std::stop_source stop_;
  // Guards `closing_` and `finished_`, and every push into `pool_`, so none
  // comes after the pool has begun to close.
  std::mutex mutex_;
  bool closing_ = false;
  TaskList finished_;
  GSource* handBack_ = nullptr;
  // Main thread: the sources of tasks still waiting for their delay.
  std::vector<GSource*> delayed_;
  GThreadPool* pool_ = nullptr;
  std::atomic<int> failWorkAt_{0};
  std::atomic<int> failFinishAt_{0};
};

}  // namespace kestova::shell::gtk
