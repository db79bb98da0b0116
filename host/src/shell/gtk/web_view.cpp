#include "shell/gtk/web_view.hpp"

#include <cstdint>
#include <deque>
#include <set>
#include <utility>
#include <vector>

#include "glib/callback_guard.hpp"
#include "navigation_rules.hpp"
#include "shell/gtk/uri_scheme_io.hpp"

namespace kestova::shell::gtk {

using glib::adopt;
using glib::boxUserData;
using glib::FreeWith;
using glib::GObjectPtr;
using glib::guarded;
using glib::guardedOr;
using glib::retain;
using glib::UserData;

namespace {

// Four at a time: the first load asks for the module, the style sheet and a
// few images together, and a notification on its way takes one.
constexpr int kWorkers = 4;

}  // namespace

// A reply the web view still owes; it gives it when the view goes.
class OpenReply {
 public:
  virtual ~OpenReply() = default;
  virtual void viewGone() noexcept = 0;
};

// Main thread only.
struct OpenReplies {
  std::set<OpenReply*> open;
};

namespace {

// Registers itself while it lives, so the view can give its answer first.
class Registered {
 public:
  Registered(OpenReply* reply, const std::shared_ptr<OpenReplies>& open) : reply_(reply), open_(open) {
    open->open.insert(reply);
  }
  ~Registered() {
    if (auto open = open_.lock()) open->open.erase(reply_);
  }
  Registered(const Registered&) = delete;
  Registered& operator=(const Registered&) = delete;

 private:
  OpenReply* reply_;
  std::weak_ptr<OpenReplies> open_;
};

class GtkMessageReply final : public MessageReply, public OpenReply {
 public:
  GtkMessageReply(WebKitScriptMessageReply* reply, JSCContext* context, const std::shared_ptr<OpenReplies>& open)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(static_cast<JSCContext*>(g_object_ref(context))),
        registered_(this, open) {}
  // Let go of unanswered, the web view would settle the page's promise with
  // undefined, as if the command had succeeded.
  ~GtkMessageReply() override { rejectOnce("the host gave no answer"); }
  void viewGone() noexcept override { rejectOnce("the window closed"); }

 protected:
  void resolveHook(std::string_view json) override {
    if (answered_) return;
    std::string text(json);
    g_autoptr(JSCValue) value = jsc_value_new_from_json(context_.get(), text.c_str());
    if (!value) value = jsc_value_new_null(context_.get());
    answered_ = true;
    webkit_script_message_reply_return_value(reply_.get(), value);
  }
  void rejectHook(std::string_view text) override {
    if (answered_) return;
    std::string message(text);
    answered_ = true;
    webkit_script_message_reply_return_error_message(reply_.get(), message.c_str());
  }

 private:
  void rejectOnce(const char* text) noexcept {
    if (answered_) return;
    answered_ = true;
    webkit_script_message_reply_return_error_message(reply_.get(), text);
  }

  std::unique_ptr<WebKitScriptMessageReply, FreeWith<webkit_script_message_reply_unref>> reply_;
  GObjectPtr<JSCContext> context_;
  Registered registered_;
  bool answered_ = false;
};

class GtkSchemeReply final : public SchemeReply, public OpenReply {
 public:
  GtkSchemeReply(WebKitURISchemeRequest* request, const std::shared_ptr<OpenReplies>& open)
      : request_(adopt(static_cast<WebKitURISchemeRequest*>(g_object_ref(request)))), registered_(this, open) {}
  ~GtkSchemeReply() override { fail(); }
  void viewGone() noexcept override { fail(); }

 protected:
  void respondHook(const HttpResponse& response) override {
    if (answered_) return;
    answerWithResponse(request_.get(), response);
    answered_ = true;
  }

 private:
  // The request then fails as a network error would.
  void fail() noexcept {
    if (answered_) return;
    answered_ = true;
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "no answer");
    webkit_uri_scheme_request_finish_error(request_.get(), error);
  }

  GObjectPtr<WebKitURISchemeRequest> request_;
  Registered registered_;
  bool answered_ = false;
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

std::string webViewUriOf(WebKitURISchemeRequest* request) {
  if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
    if (const char* uri = webkit_web_view_get_uri(view)) return uri;
  }
  return {};
}

constexpr const char* kCouldNotAnswer = "the host could not answer the request";

// One request of a served scheme: the handler runs on a worker, the answer
// goes to the web view on the main thread. Whatever happens on the way, the
// request is answered: when nothing else did, the destructor does, with 500.
class ServeTask final : public WorkerTask {
 public:
  ServeTask(WebKitURISchemeRequest* request, std::shared_ptr<const SchemeHandler> handler)
      : request_(adopt(static_cast<WebKitURISchemeRequest*>(g_object_ref(request)))),
        handler_(std::move(handler)),
        http_(readSchemeRequest(request)) {
    context_.webViewUri = webViewUriOf(request);
  }
  ~ServeTask() override {
    if (!answered_) answerWithError(request_.get(), kCouldNotAnswer);
  }

  void work() override {
    // Reported as the handler's own failure, apart from the pool's.
    guarded("serving a scheme request", [&] {
      response_ = (*handler_)(http_, context_);
      served_ = true;
    });
  }
  void finish(bool workDone) override {
    if (!workDone || !served_) return;
    answerWithResponse(request_.get(), std::move(response_));
    answered_ = true;
  }

 private:
  GObjectPtr<WebKitURISchemeRequest> request_;
  std::shared_ptr<const SchemeHandler> handler_;
  HttpRequest http_;
  SchemeRequestContext context_;
  HttpResponse response_;
  bool served_ = false;
  bool answered_ = false;
};

// What one served scheme needs when a request comes in.
struct SchemeEntry {
  std::weak_ptr<WorkerPool> workers;
  std::shared_ptr<const SchemeHandler> handler;
};

void onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) noexcept {
  guarded(
      "taking a scheme request",
      [&] {
        auto* entry = static_cast<SchemeEntry*>(data);
        auto workers = entry->workers.lock();
        if (!workers) {
          answerWithError(request, "the web view is gone");
          return;
        }
        workers->submit(std::make_unique<ServeTask>(request, entry->handler));
      },
      // Until the task exists the request is still ours to answer; once it
      // does, the task answers it, even when it goes unqueued.
      [&] { answerWithError(request, "the host could not take the request"); });
}

// One request of a request scheme while its body is read on a worker. The
// worker touches only `stream` (which nothing else reads meanwhile) and the
// plain fields; `state` and the references are the main thread's.
struct PendingRequest {
  HttpRequest http;
  bool bodyTooLong = false;
  bool bodyFailed = false;
  SchemeRequestContext context;
  std::unique_ptr<GtkSchemeReply> reply;
  GObjectPtr<GInputStream> stream;
  // Reading until the body has come back from the worker; Unread when it
  // could not be read, or its task went without finishing, or the scheme's
  // rule failed the request before its body was asked for.
  enum class State { Reading, Read, Unread } state = State::Reading;
};

// The requests of one request scheme in the order they came. Each goes to
// the handler only after every one that came before it, whichever body is
// read first, so the handler takes the page's commands in the order the
// page sent them. Main thread.
class ArrivalOrder {
 public:
  explicit ArrivalOrder(std::shared_ptr<const RequestSchemeHandler> handler) : handler_(std::move(handler)) {}

  void arrived(std::shared_ptr<PendingRequest> pending) { waiting_.push_back(std::move(pending)); }

  // Hands on, oldest first, every request whose body is done with, up to
  // the first still being read. One whose body could not be read is never
  // handed on: its reply goes unused and the request fails as a network
  // error, so nothing runs and the page's bridge sends the command again
  // by message.
  void handOn() noexcept {
    if (handingOn_) return;  // the loop below goes on
    handingOn_ = true;
    while (!waiting_.empty() && waiting_.front()->state != PendingRequest::State::Reading) {
      std::shared_ptr<PendingRequest> next = std::move(waiting_.front());
      waiting_.pop_front();
      if (next->state != PendingRequest::State::Read) continue;
      guarded("handing a request on", [&] {
        next->stream.reset();
        (*handler_)(std::move(next->http), next->bodyTooLong, next->context, std::move(next->reply));
      });
    }
    handingOn_ = false;
  }

 private:
  std::shared_ptr<const RequestSchemeHandler> handler_;
  std::deque<std::shared_ptr<PendingRequest>> waiting_;
  bool handingOn_ = false;
};

// Reads the body on a worker; then the request takes its turn to go to the
// handler.
class BodyReadTask final : public WorkerTask {
 public:
  BodyReadTask(std::shared_ptr<PendingRequest> pending, std::size_t limit, std::shared_ptr<ArrivalOrder> order)
      : pending_(std::move(pending)), limit_(limit), order_(std::move(order)) {}
  // Whatever kept finish from running, the request's turn must not wait
  // for it: later ones would wait for good.
  ~BodyReadTask() override { settle(PendingRequest::State::Unread); }

  void work() override {
    const BodyRead outcome = readRequestBody(pending_->stream.get(), limit_, pending_->http.body);
    pending_->bodyTooLong = outcome == BodyRead::TooLong;
    pending_->bodyFailed = outcome == BodyRead::Failed;
  }
  void finish(bool workDone) override {
    settle(workDone && !pending_->bodyFailed ? PendingRequest::State::Read : PendingRequest::State::Unread);
  }

 private:
  void settle(PendingRequest::State state) noexcept {
    if (pending_->state != PendingRequest::State::Reading) return;
    pending_->state = state;
    order_->handOn();
  }

  std::shared_ptr<PendingRequest> pending_;
  std::size_t limit_;
  std::shared_ptr<ArrivalOrder> order_;
};

struct RequestSchemeEntry {
  std::weak_ptr<OpenReplies> open;
  std::weak_ptr<WorkerPool> workers;
  std::shared_ptr<ArrivalOrder> order;
  std::size_t bodyLimit;
  RequestBodyRule bodyRule;
};

void takeRequest(WebKitURISchemeRequest* request, RequestSchemeEntry& entry, bool& replyMade) {
  auto open = entry.open.lock();
  auto workers = entry.workers.lock();
  if (!open || !workers) {
    answerWithError(request, "the web view is gone");
    replyMade = true;
    return;
  }
  // From here on the reply answers the request whatever happens: dropped
  // by a failure below, it fails the request.
  auto reply = std::make_unique<GtkSchemeReply>(request, open);
  replyMade = true;
  auto pending = std::make_shared<PendingRequest>();
  pending->reply = std::move(reply);
  pending->http = readSchemeRequest(request);
  pending->context.webViewUri = webViewUriOf(request);
  // Asked before WebKit is asked for the body, which for some bodies it
  // cannot give without ending the program.
  const RequestBodyUse use = entry.bodyRule(pending->http);
  if (use == RequestBodyUse::Read) pending->stream = adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!pending->stream) {
    // Its turn comes after those before it all the same.
    pending->state = use == RequestBodyUse::Fail ? PendingRequest::State::Unread : PendingRequest::State::Read;
    entry.order->arrived(std::move(pending));
    entry.order->handOn();
    return;
  }
  // Made before the request takes its place, so a place once taken always
  // has its task to give it up.
  auto task = std::make_unique<BodyReadTask>(pending, entry.bodyLimit, entry.order);
  entry.order->arrived(std::move(pending));
  workers->submit(std::move(task));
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

struct MessageChannel {
  MessageHandler handler;
  std::weak_ptr<OpenReplies> open;
};

gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                         gpointer data) noexcept {
  return guardedOr("taking a posted message", TRUE, [&] {
    auto* channel = static_cast<MessageChannel*>(data);
    auto open = channel->open.lock();
    if (!open) {
      webkit_script_message_reply_return_error_message(reply, "the window closed");
      return TRUE;
    }
    g_autofree char* json = jsc_value_to_json(value, 0);
    auto answer = std::make_unique<GtkMessageReply>(reply, jsc_value_get_context(value), open);
    channel->handler(json ? json : "null", std::move(answer));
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
    : openReplies_(std::make_shared<OpenReplies>()), workers_(std::make_shared<WorkerPool>(kWorkers)) {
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
  g_signal_connect(view_.get(), "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
  g_signal_connect(view_.get(), "load-changed", G_CALLBACK(onLoadChanged), this);
}

GtkWebView::~GtkWebView() {
  g_signal_handlers_disconnect_by_data(view_.get(), this);
  // Work still on its way answers first, while the view exists; whatever is
  // left unanswered after that is given its answer now rather than outlive
  // the view.
  workers_.reset();
  auto open = std::move(openReplies_->open);
  for (OpenReply* reply : open) reply->viewGone();
}

void GtkWebView::registerSchemeHook(std::string_view scheme, SchemeHandler handler) {
  std::string name(scheme);
  auto entry =
      boxUserData<SchemeEntry>(SchemeEntry{workers_, std::make_shared<const SchemeHandler>(std::move(handler))});
  webkit_web_context_register_uri_scheme(context_.get(), name.c_str(), onSchemeRequest, entry.release(),
                                         &UserData<SchemeEntry>::destroy);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context_.get()),
                                                        name.c_str());
}

void GtkWebView::registerRequestSchemeHook(std::string_view scheme, std::size_t bodyLimit, RequestBodyRule bodyRule,
                                           RequestSchemeHandler handler) {
  std::string name(scheme);
  auto entry = boxUserData<RequestSchemeEntry>(RequestSchemeEntry{
      openReplies_, workers_,
      std::make_shared<ArrivalOrder>(std::make_shared<const RequestSchemeHandler>(std::move(handler))), bodyLimit,
      std::move(bodyRule)});
  webkit_web_context_register_uri_scheme(context_.get(), name.c_str(), onRequestSchemeRequest, entry.release(),
                                         &UserData<RequestSchemeEntry>::destroy);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context_.get()),
                                                        name.c_str());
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
  auto kept = boxUserData<MessageChannel>(MessageChannel{std::move(handler), openReplies_});
  webkit_user_content_manager_register_script_message_handler_with_reply(contentManager_.get(), channel.c_str(),
                                                                        nullptr);
  std::string signal = "script-message-with-reply-received::" + channel;
  g_signal_connect_data(contentManager_.get(), signal.c_str(), G_CALLBACK(onScriptMessage), kept.release(),
                        &UserData<MessageChannel>::destroyClosure, GConnectFlags{});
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

void GtkWebView::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self) noexcept {
  guarded("bringing the page back", [&] { static_cast<GtkWebView*>(self)->webProcessEnded(reason); });
}

void GtkWebView::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) noexcept {
  glib::guarded("following the page's load", [&] {
    auto* view = static_cast<GtkWebView*>(self);
    if (event == WEBKIT_LOAD_FINISHED && view->reloading_) {
      view->reloading_ = false;
      view->cameBackAt_ = std::chrono::steady_clock::now();
    }
  });
}

void GtkWebView::webProcessEnded(WebKitWebProcessTerminationReason reason) {
  // Ended by the host itself: nothing to bring back.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const bool soonAfter = cameBackAt_ && std::chrono::steady_clock::now() - *cameBackAt_ < kQuickSuccession;
  if (reloading_ || soonAfter) {
    // Loading it again would only end the same way, over and over.
    reloading_ = false;
    if (gaveUp_) gaveUp_();
    return;
  }
  reloading_ = true;
  // The page keeps its data in local storage: a reload finds what was saved.
  webkit_web_view_reload(view_.get());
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
