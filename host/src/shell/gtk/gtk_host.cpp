// The host on GTK3: the main loop and the one window, and the platform part
// of building it.
#include "shell/gtk/gtk_host.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "glib/gobject_ptr.hpp"
#include "platform/data_folder.hpp"
#include "shell/gtk/host_window.hpp"

namespace kestova::shell::gtk {
namespace {

class GtkHost final : public Host {
 public:
  GtkHost(const WindowSettings& window, const std::optional<std::filesystem::path>& profileFolder,
          std::optional<platform::DataFolderLock> folderLock)
      : folderLock_(std::move(folderLock)),
        loop_(g_main_loop_new(nullptr, FALSE)),
        window_(window, profileFolder, loop_.get()) {
    // Under the program's claim the application owns the window too: a
    // second start then brings this one forward.
    GApplication* application = g_application_get_default();
    if (application && GTK_IS_APPLICATION(application)) {
      gtk_application_add_window(GTK_APPLICATION(application), window_.native());
    }
  }

  GtkHostWindow& gtkWindow() { return window_; }

 protected:
  Window& windowHook() override { return window_; }
  int runHook() override {
    g_main_loop_run(loop_.get());
    return 0;
  }
  void runUntilHook(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) override {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    // Wakes the loop at the deadline, should nothing else.
    bool timeUp = false;
    GSource* timer = g_timeout_source_new(static_cast<guint>(std::min<std::int64_t>(left.count(), G_MAXUINT)));
    g_source_set_callback(
        timer,
        +[](gpointer flag) noexcept -> gboolean {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &timeUp, nullptr);
    g_source_attach(timer, nullptr);
    while (!timeUp && !done()) g_main_context_iteration(nullptr, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
  }

 private:
  // Taken before the web view opens the folder, let go of after it has gone.
  std::optional<platform::DataFolderLock> folderLock_;
  std::unique_ptr<GMainLoop, glib::FreeWith<g_main_loop_unref>> loop_;
  GtkHostWindow window_;
};

}  // namespace

GtkWindow* nativeWindow(Host& host) { return static_cast<GtkHost&>(host).gtkWindow().native(); }

WebKitWebView* nativeWebView(Host& host) { return static_cast<GtkHost&>(host).gtkWindow().gtkWebView().native(); }

WorkerPool& workerPool(Host& host) { return static_cast<GtkHost&>(host).gtkWindow().gtkWebView().pool(); }

}  // namespace kestova::shell::gtk

namespace kestova::shell {
namespace {

// How long a start waits for the data folder of a copy that is closing:
// its finishing time, and a margin for ending the process.
constexpr std::chrono::milliseconds kLockPatience = Host::kFinishing + std::chrono::seconds(1);

}  // namespace

std::variant<std::unique_ptr<Host>, BuildError> createPlatformHost(const HostSettings& settings) {
  if (!gtk_init_check(nullptr, nullptr)) {
    return BuildError{"failed to initialize GTK: cannot open display"};
  }
  const WindowSettings* window = nullptr;
  for (const auto& candidate : settings.windows) {
    if (candidate.label == "main") window = &candidate;
  }
  if (!window) return BuildError{"the settings hold no window \"main\""};

  // Before the web view exists: one that cannot write keeps the user's data
  // in memory only, and it would be gone at the next start without a word.
  std::optional<std::filesystem::path> folder;
  std::optional<platform::DataFolderLock> lock;
  if (!window->incognito) {
    folder = window->dataDirectory ? std::optional<std::filesystem::path>(*window->dataDirectory)
                                   : platform::profileFolder(settings.identifier);
    if (folder) {
      if (auto problem = platform::prepareDataFolder(*folder)) return BuildError{*problem};
      // Two copies on one folder would each write their own page's values
      // over the other's. A second start that could hand over to the first
      // has done so already (claimInstance); this one cannot. A copy whose
      // window has closed lets go of the bus at once and of the folder once
      // it has finished, so a start meanwhile waits for it and then runs.
      auto locked = platform::lockDataFolder(*folder, kLockPatience);
      if (auto* problem = std::get_if<std::string>(&locked)) return BuildError{*problem};
      lock.emplace(std::get<platform::DataFolderLock>(std::move(locked)));
    }
  }
  return std::unique_ptr<Host>(std::make_unique<gtk::GtkHost>(*window, folder, std::move(lock)));
}

}  // namespace kestova::shell
