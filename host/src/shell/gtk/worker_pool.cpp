#include "shell/gtk/worker_pool.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "glib/callback_guard.hpp"

namespace kestova::shell::gtk {

struct HandBackSource {
  GSource source;
  WorkerPool* pool;

  static gboolean dispatch(GSource* source, GSourceFunc, gpointer) noexcept {
    g_source_set_ready_time(source, -1);
    reinterpret_cast<HandBackSource*>(source)->pool->finishAll();
    return G_SOURCE_CONTINUE;
  }
};

namespace {

GSourceFuncs kHandBackFuncs = {nullptr, nullptr, &HandBackSource::dispatch, nullptr, nullptr, nullptr};

// A task waiting for its delay, owned by its source.
struct DelayedTask {
  WorkerPool* pool;
  GSource* source;
  std::unique_ptr<WorkerTask> task;
};

}  // namespace

WorkerPool::WorkerPool(int threads) {
  handBack_ = g_source_new(&kHandBackFuncs, sizeof(HandBackSource));
  reinterpret_cast<HandBackSource*>(handBack_)->pool = this;
  g_source_set_priority(handBack_, G_PRIORITY_DEFAULT);
  g_source_set_name(handBack_, "kestova worker pool hand-back");
  g_source_attach(handBack_, nullptr);
  pool_ = g_thread_pool_new(&WorkerPool::runOnWorker, this, threads, FALSE, nullptr);
}

WorkerPool::~WorkerPool() {
  // Tasks still waiting for their delay come back unrun.
  for (GSource* source : std::exchange(delayed_, {})) {
    g_source_destroy(source);
    g_source_unref(source);
  }
  stop_.request_stop();
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  // Waits for what is queued and running; it all comes back to finished_.
  g_thread_pool_free(pool_, FALSE, TRUE);
  // Finishing one may submit another (a request's body, then its command),
  // which comes straight back unrun: until none is left.
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (finished_.empty()) break;
    }
    finishAll();
  }
  g_source_destroy(handBack_);
  g_source_unref(handBack_);
}

void WorkerPool::submit(std::unique_ptr<WorkerTask> task) noexcept {
  std::unique_lock lock(mutex_);
  if (closing_) {
    lock.unlock();
    handBack(std::move(task), false);
    return;
  }
  // Even when no new worker could be started the task stays queued for the
  // ones there are: the pool owns it from here on.
  g_thread_pool_push(pool_, task.release(), nullptr);
}

void WorkerPool::finishAfter(std::chrono::milliseconds delay, std::unique_ptr<WorkerTask> task) noexcept {
  try {
    delayed_.reserve(delayed_.size() + 1);
    auto delayed = std::make_unique<DelayedTask>(DelayedTask{this, nullptr, nullptr});
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(delay.count(), 0, G_MAXUINT);
    delayed->source = g_timeout_source_new(static_cast<guint>(ms));
    delayed->task = std::move(task);
    GSource* source = delayed->source;
    g_source_set_callback(source, &WorkerPool::onDelayPassed, delayed.release(), &WorkerPool::dropDelayed);
    g_source_attach(source, nullptr);
    delayed_.push_back(source);
  } catch (...) {
    // Memory ran out before the source held it.
    if (task) handBack(std::move(task), false);
  }
}

gboolean WorkerPool::onDelayPassed(gpointer data) noexcept {
  auto* delayed = static_cast<DelayedTask*>(data);
  WorkerPool* self = delayed->pool;
  std::erase(self->delayed_, delayed->source);
  g_source_unref(delayed->source);
  self->handBack(std::move(delayed->task), true);
  return G_SOURCE_REMOVE;
}

void WorkerPool::dropDelayed(gpointer data) noexcept {
  std::unique_ptr<DelayedTask> delayed(static_cast<DelayedTask*>(data));
  if (delayed->task) delayed->pool->handBack(std::move(delayed->task), false);
}

void WorkerPool::failAt(Stage stage, int nth) noexcept {
  (stage == Stage::Work ? failWorkAt_ : failFinishAt_).store(nth);
}

void WorkerPool::injectFailure(std::atomic<int>& countdown) {
  int left = countdown.load();
  while (left > 0 && !countdown.compare_exchange_weak(left, left - 1)) {
  }
  if (left == 1) throw std::bad_alloc();
}

void WorkerPool::runOnWorker(gpointer data, gpointer raw) noexcept {
  std::unique_ptr<WorkerTask> task(static_cast<WorkerTask*>(data));
  auto* self = static_cast<WorkerPool*>(raw);
  // The push happened under this lock: taking it here orders whatever the
  // submitting thread wrote into the task before this worker reads it, in a
  // way ThreadSanitizer sees (GLib's own queue it cannot).
  { std::lock_guard lock(self->mutex_); }
  bool done = false;
  glib::guarded("work on the worker pool", [&] {
    injectFailure(self->failWorkAt_);
    task->work();
    done = true;
  });
  self->handBack(std::move(task), done);
}

void WorkerPool::handBack(std::unique_ptr<WorkerTask> task, bool workDone) noexcept {
  {
    std::lock_guard lock(mutex_);
    finished_.push(std::move(task), workDone);
  }
  g_source_set_ready_time(handBack_, 0);
}

void WorkerPool::finishAll() noexcept {
  TaskList batch;
  {
    std::lock_guard lock(mutex_);
    batch = finished_.take();
  }
  batch.reverse();
  while (std::unique_ptr<WorkerTask> task = batch.pop()) {
    glib::guarded("finishing work of the worker pool", [&] {
      injectFailure(failFinishAt_);
      task->finish(TaskList::workDone(*task));
    });
    // Destroyed here, on the main thread, with whatever it holds.
    task.reset();
  }
}

}  // namespace kestova::shell::gtk
