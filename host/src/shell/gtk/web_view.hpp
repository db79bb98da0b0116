// The window's web view on WebKitGTK: its own web context (profile folder,
// private schemes), user scripts, message channels, navigation rules, the
// host's worker pool that serves its requests, and what happens when its
// web process ends.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "glib/gobject_ptr.hpp"
#include "settings.hpp"
#include "shell/gtk/worker_pool.hpp"
#include "shell/window.hpp"

namespace kestova::shell::gtk {

struct OpenReplies;

class GtkWebView final : public WebView {
 public:
  // The profile lives beneath `profileFolder` (already created and checked);
  // without one the web view keeps its own default, and an incognito window
  // keeps nothing at all.
  GtkWebView(const WindowSettings& window, const std::optional<std::filesystem::path>& profileFolder);
  ~GtkWebView() override;

  WebKitWebView* native() const { return view_.get(); }
  WorkerPool& pool() { return *workers_; }

  // When the web process ends for any reason but the host's own, the page is
  // loaded again; when it ends again before that page has loaded, or within
  // kQuickSuccession after, `gaveUp` runs instead and the view stays as it
  // is.
  static constexpr std::chrono::seconds kQuickSuccession{30};
  void whenThePageCannotComeBack(std::function<void()> gaveUp) { gaveUp_ = std::move(gaveUp); }

 protected:
  void registerSchemeHook(std::string_view scheme, SchemeHandler handler) override;
  void registerRequestSchemeHook(std::string_view scheme, std::size_t bodyLimit, RequestBodyRule bodyRule,
                                 RequestSchemeHandler handler) override;
  TaskRunner& workersHook() override { return *workers_; }
  void addDocumentStartScriptHook(std::string_view source, const std::vector<std::string>& originPatterns) override;
  void addMessageChannelHook(std::string_view name, MessageHandler handler) override;
  void restrictNavigationToHook(std::string_view origin) override { allowedOrigin_ = origin; }
  void navigateHook(std::string_view uri) override;
  std::string uriHook() const override;

 private:
  static gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self) noexcept;
  static gboolean onContextMenu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event,
                                WebKitHitTestResult* hit, gpointer self) noexcept;
  static void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                     gpointer self) noexcept;
  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) noexcept;
  void decidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) const;
  void webProcessEnded(WebKitWebProcessTerminationReason reason);

  glib::GObjectPtr<WebKitWebContext> context_;
  glib::GObjectPtr<WebKitUserContentManager> contentManager_;
  glib::GObjectPtr<WebKitWebView> view_;
  std::string allowedOrigin_;
  // Since the page was loaded again after its web process ended: a reload
  // under way, then the time it finished.
  bool reloading_ = false;
  std::optional<std::chrono::steady_clock::time_point> cameBackAt_;
  std::function<void()> gaveUp_;
  // Replies not given yet; the web view gives them as it goes.
  std::shared_ptr<OpenReplies> openReplies_;
  // Declared last, destroyed first: what is still queued is answered while
  // the view exists. Scheme handlers hold it weakly, as the web context may
  // outlive this object.
  std::shared_ptr<WorkerPool> workers_;
};

// The context menu keeps only the editing entries (cut, copy, paste, select
// all, the input method entries): what a planner offers in a text field or
// on selected text. Separators stay only between kept entries. Open to tests.
bool keepsContextMenuAction(WebKitContextMenuAction action);
void trimContextMenu(WebKitContextMenu* menu);

}  // namespace kestova::shell::gtk
