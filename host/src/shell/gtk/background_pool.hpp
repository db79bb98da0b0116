// Work the host does off the main thread (the bridge's commands, reading a
// request body), with what follows from it handed back to the main loop.
#pragma once

#include <glib.h>

#include <memory>

#include "shell/window.hpp"

namespace kestova::shell::gtk {

class BackgroundPool {
 public:
  BackgroundPool();
  // Waits for work still queued or running and runs what it handed back.
  ~BackgroundPool();
  BackgroundPool(const BackgroundPool&) = delete;
  BackgroundPool& operator=(const BackgroundPool&) = delete;

  // Main thread. The work must not own GLib objects: whatever it holds is
  // released on the worker. What it returns runs on the main thread.
  void submit(BackgroundWork work);

  struct Handoff;

 private:
  struct ThreadPoolFree {
    void operator()(GThreadPool* pool) const { g_thread_pool_free(pool, FALSE, TRUE); }
  };

  std::shared_ptr<Handoff> handoff_;
  std::unique_ptr<GThreadPool, ThreadPoolFree> pool_;
  bool closing_ = false;
};

}  // namespace kestova::shell::gtk
