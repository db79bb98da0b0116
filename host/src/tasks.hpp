// Work the host does off the main thread, as the layers below the window
// see it: a task runs on a worker of the host's one pool, then finishes on
// the main thread. The pool itself is the window shell's.
#pragma once

#include <chrono>
#include <memory>
#include <stop_token>

namespace kestova {

class WorkerTask {
 public:
  virtual ~WorkerTask() = default;
  // Worker thread. Takes no reference to a GLib or WebKit object and drops
  // none: whatever the task holds of them waits for the main thread.
  virtual void work() = 0;
  // Main thread, exactly once, after `work` has returned (`workDone`) or
  // thrown, or without it ever running when the pool was already closing.
  // Whatever the task still owes (an answer) it gives here; should this
  // throw, the task is destroyed at once and its destructor gives it.
  virtual void finish(bool workDone) = 0;

 private:
  friend class TaskList;
  // Links finished tasks on their way back, so handing one back to the main
  // thread allocates nothing and so cannot fail.
  std::unique_ptr<WorkerTask> next_;
  bool workDone_ = false;
};

// Where tasks go: the host's worker pool.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  // Any thread. The runner owns the task from here on; it is finished and
  // destroyed on the main thread, whatever happens to it.
  virtual void submit(std::unique_ptr<WorkerTask> task) noexcept = 0;
  // Main thread. A timer: once `delay` has passed, finishes `task` on the
  // main thread, with true, and never runs its work (so it needs no free
  // worker); when the runner closes before, it is finished with false.
  virtual void finishAfter(std::chrono::milliseconds delay, std::unique_ptr<WorkerTask> task) noexcept = 0;
  // Stops as the pool starts to close: work that waits on something outside
  // the host (a call over the session bus) gives up then.
  virtual std::stop_token stopping() const noexcept = 0;
};

// The intrusive list of finished tasks, oldest first once taken.
class TaskList {
 public:
  // Newest first.
  void push(std::unique_ptr<WorkerTask> task, bool workDone) noexcept {
    task->workDone_ = workDone;
    task->next_ = std::move(head_);
    head_ = std::move(task);
  }
  bool empty() const noexcept { return !head_; }
  TaskList take() noexcept {
    TaskList taken;
    taken.head_ = std::move(head_);
    return taken;
  }
  // Reverses a list made by push, so tasks come out in the order they came.
  void reverse() noexcept {
    std::unique_ptr<WorkerTask> reversed;
    while (head_) {
      std::unique_ptr<WorkerTask> rest = std::move(head_->next_);
      head_->next_ = std::move(reversed);
      reversed = std::move(head_);
      head_ = std::move(rest);
    }
    head_ = std::move(reversed);
  }
  static bool workDone(const WorkerTask& task) noexcept { return task.workDone_; }
  std::unique_ptr<WorkerTask> pop() noexcept {
    if (!head_) return nullptr;
    std::unique_ptr<WorkerTask> first = std::move(head_);
    head_ = std::move(first->next_);
    return first;
  }

 private:
  std::unique_ptr<WorkerTask> head_;
};

}  // namespace kestova
