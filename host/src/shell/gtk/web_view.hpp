// The window's web view on WebKitGTK: its own web context (profile folder,
// private schemes), user scripts, message channels and navigation rules.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "settings.hpp"
#include "shell/gtk/background_pool.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/scheme_request_pool.hpp"
#include "shell/window.hpp"

namespace kestova::shell::gtk {

struct OpenSchemeReplies;

class GtkWebView final : public WebView {
 public:
  // The profile lives beneath `profileFolder` (already created and checked);
  // without one the web view keeps its own default, and an incognito window
  // keeps nothing at all.
  GtkWebView(const WindowSettings& window, const std::optional<std::filesystem::path>& profileFolder);
  ~GtkWebView() override;

  WebKitWebView* native() const { return view_.get(); }

 protected:
  void registerSchemeHook(std::string_view scheme, SchemeHandler handler, RequestBody body) override;
  void registerRequestSchemeHook(std::string_view scheme, std::size_t bodyLimit, RequestSchemeHandler handler) override;
  void runInBackgroundHook(BackgroundWork work) override;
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
  void decidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) const;

  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> contentManager_;
  GObjectPtr<WebKitWebView> view_;
  std::string allowedOrigin_;
  // Requests of request schemes not answered yet; the web view answers them
  // as it goes.
  std::shared_ptr<OpenSchemeReplies> openReplies_;
  // Declared last, destroyed first: what is still queued is answered while
  // the view exists. Scheme handlers hold it weakly, as the web context may
  // outlive this object.
  std::shared_ptr<SchemeRequestPool> requests_ = std::make_shared<SchemeRequestPool>();
  std::shared_ptr<BackgroundPool> background_ = std::make_shared<BackgroundPool>();
};

// The context menu keeps only the editing entries (cut, copy, paste, select
// all, the input method entries): what a planner offers in a text field or
// on selected text. Separators stay only between kept entries. Open to tests.
bool keepsContextMenuAction(WebKitContextMenuAction action);
void trimContextMenu(WebKitContextMenu* menu);

}  // namespace kestova::shell::gtk
