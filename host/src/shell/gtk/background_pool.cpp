#include "shell/gtk/background_pool.hpp"

#include <mutex>
#include <utility>
#include <vector>

#include "shell/gtk/callback_guard.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace kestova::shell::gtk {

constexpr int kBackgroundWorkers = 4;

// Continuations waiting for the main thread. As with scheme answers, an idle
// source hands them over: it always runs where the main loop runs.
struct BackgroundPool::Handoff : std::enable_shared_from_this<Handoff> {
  std::mutex mutex;
  std::vector<std::function<void()>> ready;
  bool scheduled = false;

  // Any thread.
  void add(std::function<void()> next) {
    using Keep = std::shared_ptr<Handoff>;
    auto keep = boxUserData<Keep>(shared_from_this());
    std::lock_guard lock(mutex);
    ready.push_back(std::move(next));
    if (scheduled) return;
    scheduled = true;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer self) noexcept -> gboolean {
          (*static_cast<Keep*>(self))->runAll();
          return G_SOURCE_REMOVE;
        },
        keep.release(), &UserData<Keep>::destroy);
  }

  // Main thread.
  void runAll() noexcept {
    std::vector<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex);
      batch.swap(ready);
      scheduled = false;
    }
    for (auto& next : batch) {
      guarded("finishing background work", [&] { next(); });
      // Released here, on the main thread, with whatever it holds.
      guarded("finishing background work", [&] { next = nullptr; });
    }
  }
};

namespace {

void runWork(gpointer data, gpointer handoff) noexcept {
  std::unique_ptr<BackgroundWork> work(static_cast<BackgroundWork*>(data));
  std::function<void()> next;
  guarded("background work", [&] { next = (*work)(); });
  // Gone before the continuation can run, so nothing the two share is
  // released last here.
  guarded("background work", [&] { work.reset(); });
  if (!next) return;
  guarded("handing background work to the main thread",
          [&] { static_cast<BackgroundPool::Handoff*>(handoff)->add(std::move(next)); });
}

}  // namespace

BackgroundPool::BackgroundPool()
    : handoff_(std::make_shared<Handoff>()),
      pool_(g_thread_pool_new(runWork, handoff_.get(), kBackgroundWorkers, FALSE, nullptr)) {}

BackgroundPool::~BackgroundPool() {
  closing_ = true;
  pool_.reset();
  handoff_->runAll();
}

void BackgroundPool::submit(BackgroundWork work) {
  if (closing_ || !pool_) {
    // While the pool closes, whatever its last continuations start runs
    // here and now.
    if (auto next = work()) next();
    return;
  }
  auto boxed = std::make_unique<BackgroundWork>(std::move(work));
  // Even when no new worker could be started the work stays queued for the
  // ones there are: the pool owns it from here on.
  g_thread_pool_push(pool_.get(), boxed.release(), nullptr);
}

}  // namespace kestova::shell::gtk
