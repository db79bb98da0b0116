#include "shell/gtk/web_view.hpp"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "navigation_rules.hpp"
#include "shell/gtk/callback_guard.hpp"

namespace kestova::shell::gtk {

class GtkSchemeReply;

// Replies of request schemes still open. Main thread only.
struct OpenSchemeReplies {
  std::set<GtkSchemeReply*> open;
};

namespace {


struct ScriptReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};

class GtkMessageReply final : public MessageReply {
 public:
  GtkMessageReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(static_cast<JSCContext*>(g_object_ref(context))) {}

 protected:
  void resolveHook(std::string_view json) override {
    std::string text(json);
    g_autoptr(JSCValue) value = jsc_value_new_from_json(context_.get(), text.c_str());
    if (!value) value = jsc_value_new_null(context_.get());
    webkit_script_message_reply_return_value(reply_.get(), value);
  }
  void rejectHook(std::string_view text) override {
    webkit_script_message_reply_return_error_message(reply_.get(), std::string(text).c_str());
  }

 private:
  std::unique_ptr<WebKitScriptMessageReply, ScriptReplyUnref> reply_;
  GObjectPtr<JSCContext> context_;
};

GObjectPtr<WebKitWebsiteDataManager> dataManagerFor(const WindowSettings& window,
                                                    const std::optional<std::filesystem::path>& folder) {
  if (window.incognito) return adopt(webkit_website_data_manager_new_ephemeral());
  if (!folder) return adopt(webkit_website_data_manager_new(nullptr));
  // The whole profile, cache included, stays beneath the one folder.
  std::string data = folder->string();
  std::string cache = (*folder / "cache").string();
  return adopt(webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                               cache.c_str(), nullptr));
}

// What one registered scheme needs when a request comes in.
struct SchemeEntry {
  std::weak_ptr<SchemeRequestPool> requests;
  std::shared_ptr<const SchemeHandler> handler;
  RequestBody body;
};

void onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) noexcept {
  guarded(
      "taking a scheme request",
      [&] {
        auto* entry = static_cast<SchemeEntry*>(data);
        auto requests = entry->requests.lock();
        if (!requests) {
          answerWithError(request, "the web view is gone");
          return;
        }
        requests->serve(request, entry->handler, entry->body);
      },
      // serve() queues the request only as its last step: when anything
      // threw, the request is still ours to answer.
      [&] { answerWithError(request, "the host could not take the request"); });
}

}  // namespace

class GtkSchemeReply final : public SchemeReply {
 public:
  GtkSchemeReply(WebKitURISchemeRequest* request, const std::shared_ptr<OpenSchemeReplies>& open)
      : request_(adopt(static_cast<WebKitURISchemeRequest*>(g_object_ref(request)))), open_(open) {
    open->open.insert(this);
  }

  ~GtkSchemeReply() override {
    if (auto open = open_.lock()) open->open.erase(this);
    if (!answered_) fail();
  }

  // The request then fails as a network error would.
  void fail() noexcept {
    if (answered_) return;
    answered_ = true;
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "no answer");
    webkit_uri_scheme_request_finish_error(request_.get(), error);
  }

 protected:
  void respondHook(const HttpResponse& response) override {
    if (answered_) return;
    answered_ = true;
    answerWithResponse(request_.get(), response);
  }

 private:
  GObjectPtr<WebKitURISchemeRequest> request_;
  std::weak_ptr<OpenSchemeReplies> open_;
  bool answered_ = false;
};

namespace {

// One request of a request scheme while its body is read on a worker. The
// worker touches only `stream` (which nothing else reads meanwhile) and the
// plain fields; the references are released on the main thread.
struct PendingSchemeRequest {
  HttpRequest http;
  bool bodyTooLong = false;
  SchemeRequestContext context;
  std::unique_ptr<GtkSchemeReply> reply;
  GObjectPtr<GInputStream> stream;
};

void readBodyUpTo(PendingSchemeRequest& pending, std::size_t limit) {
  std::uint8_t chunk[16384];
  for (;;) {
    gssize n = g_input_stream_read(pending.stream.get(), chunk, sizeof chunk, nullptr, nullptr);
    if (n <= 0) return;
    if (pending.http.body.size() + static_cast<std::size_t>(n) > limit) {
      // The rest is not read at all.
      pending.bodyTooLong = true;
      pending.http.body.clear();
      pending.http.body.shrink_to_fit();
      return;
    }
    pending.http.body.insert(pending.http.body.end(), chunk, chunk + n);
  }
}

struct RequestSchemeEntry {
  std::weak_ptr<OpenSchemeReplies> open;
  std::weak_ptr<BackgroundPool> background;
  std::shared_ptr<const RequestSchemeHandler> handler;
  std::size_t bodyLimit;
};

void takeRequest(WebKitURISchemeRequest* request, RequestSchemeEntry& entry, bool& replyMade) {
  auto open = entry.open.lock();
  auto background = entry.background.lock();
  if (!open || !background) {
    answerWithError(request, "the web view is gone");
    replyMade = true;
    return;
  }
  // From here on the reply answers the request whatever happens: dropped
  // by a failure below, it fails the request.
  auto reply = std::make_unique<GtkSchemeReply>(request, open);
  replyMade = true;
  auto pending = std::make_unique<PendingSchemeRequest>();
  pending->reply = std::move(reply);
  pending->http = readSchemeRequest(request, RequestBody::Ignored);
  if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
    if (const char* uri = webkit_web_view_get_uri(view)) pending->context.webViewUri = uri;
  }
  pending->stream = adopt(webkit_uri_scheme_request_get_http_body(request));
  auto handler = entry.handler;
  auto deliver = [handler](std::unique_ptr<PendingSchemeRequest> done) {
    done->stream.reset();
    (*handler)(std::move(done->http), done->bodyTooLong, done->context, std::move(done->reply));
  };
  if (!pending->stream) {
    deliver(std::move(pending));
    return;
  }
  const std::size_t limit = entry.bodyLimit;
  PendingSchemeRequest* raw = pending.release();
  background->submit([raw, limit, deliver]() -> std::function<void()> {
    guarded("reading a request body", [&] { readBodyUpTo(*raw, limit); },
            [&] {
              raw->bodyTooLong = true;
              raw->http.body.clear();
            });
    return [raw, deliver] { deliver(std::unique_ptr<PendingSchemeRequest>(raw)); };
  });
}

void onRequestSchemeRequest(WebKitURISchemeRequest* request, gpointer data) noexcept {
  bool replyMade = false;
  guarded(
      "taking a request", [&] { takeRequest(request, *static_cast<RequestSchemeEntry*>(data), replyMade); },
      // Once the reply exists it answers the request itself.
      [&] {
        if (!replyMade) answerWithError(request, "the host could not take the request");
      });
}

gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                         gpointer handler) noexcept {
  return guardedOr("taking a posted message", TRUE, [&] {
    g_autofree char* json = jsc_value_to_json(value, 0);
    auto answer = std::make_unique<GtkMessageReply>(reply, jsc_value_get_context(value));
    (*static_cast<MessageHandler*>(handler))(json ? json : "null", std::move(answer));
    return TRUE;
  });
}

}  // namespace

bool keepsContextMenuAction(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
      return true;
    default:
      return false;
  }
}

GtkWebView::GtkWebView(const WindowSettings& window, const std::optional<std::filesystem::path>& profileFolder)
    : openReplies_(std::make_shared<OpenSchemeReplies>()) {
  context_ = adopt(webkit_web_context_new_with_website_data_manager(dataManagerFor(window, profileFolder).get()));
  contentManager_ = adopt(webkit_user_content_manager_new());
  view_ = retain(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                              "user-content-manager", contentManager_.get(), nullptr)));
  WebKitSettings* viewSettings = webkit_web_view_get_settings(view_.get());
  webkit_settings_set_enable_javascript(viewSettings, !window.javascriptDisabled);
  if (window.devtools) webkit_settings_set_enable_developer_extras(viewSettings, *window.devtools);
  if (window.userAgent) webkit_settings_set_user_agent(viewSettings, window.userAgent->c_str());
  g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_.get(), "context-menu", G_CALLBACK(onContextMenu), this);
}

GtkWebView::~GtkWebView() {
  g_signal_handlers_disconnect_by_data(view_.get(), this);
  // Work still on its way answers first, while the view exists; whatever is
  // left unanswered after that fails now rather than outlive the view.
  background_.reset();
  auto open = std::move(openReplies_->open);
  for (GtkSchemeReply* reply : open) reply->fail();
}

void GtkWebView::registerSchemeHook(std::string_view scheme, SchemeHandler handler, RequestBody body) {
  std::string name(scheme);
  auto entry = boxUserData<SchemeEntry>(
      SchemeEntry{requests_, std::make_shared<const SchemeHandler>(std::move(handler)), body});
  webkit_web_context_register_uri_scheme(context_.get(), name.c_str(), onSchemeRequest, entry.release(),
                                         &UserData<SchemeEntry>::destroy);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context_.get()),
                                                        name.c_str());
}

void GtkWebView::registerRequestSchemeHook(std::string_view scheme, std::size_t bodyLimit,
                                           RequestSchemeHandler handler) {
  std::string name(scheme);
  auto entry = boxUserData<RequestSchemeEntry>(RequestSchemeEntry{
      openReplies_, background_, std::make_shared<const RequestSchemeHandler>(std::move(handler)), bodyLimit});
  webkit_web_context_register_uri_scheme(context_.get(), name.c_str(), onRequestSchemeRequest, entry.release(),
                                         &UserData<RequestSchemeEntry>::destroy);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context_.get()),
                                                        name.c_str());
}

void GtkWebView::runInBackgroundHook(BackgroundWork work) {
  if (background_) {
    background_->submit(std::move(work));
  } else if (auto next = work()) {
    next();
  }
}

void GtkWebView::addDocumentStartScriptHook(std::string_view source, const std::vector<std::string>& originPatterns) {
  std::string code(source);
  std::vector<const char*> allow;
  for (const auto& pattern : originPatterns) allow.push_back(pattern.c_str());
  allow.push_back(nullptr);
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new(code.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.data(), nullptr);
  webkit_user_content_manager_add_script(contentManager_.get(), script);
}

void GtkWebView::addMessageChannelHook(std::string_view name, MessageHandler handler) {
  std::string channel(name);
  auto kept = boxUserData<MessageHandler>(std::move(handler));
  webkit_user_content_manager_register_script_message_handler_with_reply(contentManager_.get(), channel.c_str(),
                                                                        nullptr);
  std::string signal = "script-message-with-reply-received::" + channel;
  g_signal_connect_data(contentManager_.get(), signal.c_str(), G_CALLBACK(onScriptMessage), kept.release(),
                        &UserData<MessageHandler>::destroyClosure, GConnectFlags{});
}

void GtkWebView::navigateHook(std::string_view uri) { webkit_web_view_load_uri(view_.get(), std::string(uri).c_str()); }

std::string GtkWebView::uriHook() const {
  const char* uri = webkit_web_view_get_uri(view_.get());
  return uri ? uri : "";
}

gboolean GtkWebView::onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self) noexcept {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  // After a failure nothing loads (a second decision is a no-op).
  guarded(
      "deciding a navigation", [&] { static_cast<const GtkWebView*>(self)->decidePolicy(view, decision, type); },
      [&] { webkit_policy_decision_ignore(decision); });
  return TRUE;
}

void GtkWebView::decidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                              WebKitPolicyDecisionType type) const {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view address = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Nothing opens a second window of ours.
    webkit_policy_decision_ignore(decision);
    if (newWindowOpensInBrowser(address)) {
      GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
      gtk_show_uri_on_window(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, uri, GDK_CURRENT_TIME,
                             nullptr);
    }
    return;
  }
  if (mainFrameMayShow(address, allowedOrigin_)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
}

void trimContextMenu(WebKitContextMenu* menu) {
  // Walk a copy of the list: removing an item changes the menu's own.
  g_autoptr(GList) items = g_list_copy(webkit_context_menu_get_items(menu));
  bool lastKeptIsSeparator = true;  // no separator at the top
  for (GList* node = items; node; node = node->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
    const bool separator = webkit_context_menu_item_is_separator(item);
    const bool keep =
        separator ? !lastKeptIsSeparator : keepsContextMenuAction(webkit_context_menu_item_get_stock_action(item));
    if (!keep) {
      webkit_context_menu_remove(menu, item);
      continue;
    }
    lastKeptIsSeparator = separator;
  }
  // Nor one at the bottom.
  if (GList* last = g_list_last(webkit_context_menu_get_items(menu))) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(last->data);
    if (webkit_context_menu_item_is_separator(item)) webkit_context_menu_remove(menu, item);
  }
}

gboolean GtkWebView::onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                   gpointer) noexcept {
  return guardedOr("trimming the context menu", TRUE, [&] {
    trimContextMenu(menu);
    // An empty menu is not shown at all.
    return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
  });
}

}  // namespace kestova::shell::gtk
