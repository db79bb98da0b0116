#include "shell/bridge_connection.hpp"

#include <cstdio>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "bridge/bridge.hpp"
#include "bridge/bridge_key.hpp"
#include "bridge/command.hpp"
#include "bridge/document_start_scripts.hpp"
#include "glib/callback_guard.hpp"

namespace kestova::shell {
namespace {

// Dropped commands are held unanswered, so their promises stay pending; a
// page that sends many only ever costs this many.
constexpr std::size_t kHeldUnanswered = 32;

// What a promise gets when the host lets go of its command without an
// answer: an older dropped command pushed out by newer ones, or one the
// host could not finish (memory ran out on its way). Never a success.
constexpr std::string_view kNoAnswerText = "the host let go of the command without an answer";

// Settles one page promise, whichever way the command came. One dropped
// unanswered rejects its promise with kNoAnswerText.
class Answerer {
 public:
  virtual ~Answerer() = default;
  void answer(const bridge::BridgeAnswer& answer) {
    answered_ = true;
    deliver(answer);
  }

 protected:
  virtual void deliver(const bridge::BridgeAnswer& answer) = 0;
  // For the destructors of the two kinds: the last answer. Should even this
  // fail, the reply itself still rejects the promise as it goes.
  void rejectIfUnanswered() noexcept {
    if (answered_) return;
    answered_ = true;
    glib::guarded("rejecting a command left without an answer",
                  [&] { deliver(bridge::BridgeAnswer::failure(std::string(kNoAnswerText))); });
  }

 private:
  bool answered_ = false;
};

class RequestAnswerer final : public Answerer {
 public:
  RequestAnswerer(std::unique_ptr<SchemeReply> reply, std::string pageOrigin)
      : reply_(std::move(reply)), pageOrigin_(std::move(pageOrigin)) {}
  ~RequestAnswerer() override { rejectIfUnanswered(); }

 protected:
  void deliver(const bridge::BridgeAnswer& answer) override { reply_->respond(bridge::responseFor(answer, pageOrigin_)); }

 private:
  std::unique_ptr<SchemeReply> reply_;
  std::string pageOrigin_;
};

class MessageAnswerer final : public Answerer {
 public:
  explicit MessageAnswerer(std::unique_ptr<MessageReply> reply) : reply_(std::move(reply)) {}
  ~MessageAnswerer() override { rejectIfUnanswered(); }

 protected:
  void deliver(const bridge::BridgeAnswer& answer) override {
    if (answer.ok) {
      reply_->resolve(answer.payload);
    } else {
      reply_->reject(answer.payload);
    }
  }

 private:
  std::unique_ptr<MessageReply> reply_;
};

// The page's reply to a command that answers later: through the answerer,
// which rejects the promise should the reply be dropped unanswered.
class ReplyThrough final : public bridge::AnswerReply {
 public:
  explicit ReplyThrough(std::unique_ptr<Answerer> answerer) : answerer_(std::move(answerer)) {}

 protected:
  void give(const bridge::BridgeAnswer& answer) override { answerer_->answer(answer); }

 private:
  std::unique_ptr<Answerer> answerer_;
};

// A command that runs on the worker pool. The worker sees only the command;
// the answerer, with its references into the web view, stays with the task
// and is used and released on the main thread.
class CommandTask final : public WorkerTask {
 public:
  CommandTask(bridge::PoolTask command, std::string name, std::unique_ptr<Answerer> answerer)
      : command_(std::move(command)), name_(std::move(name)), answerer_(std::move(answerer)) {}

  void work() override { answer_ = command_(); }

  void finish(bool workDone) override {
    if (workDone && answer_) {
      answerer_->answer(*answer_);
    } else {
      answerer_->answer(bridge::BridgeAnswer::failure("the host could not finish the command " + name_));
    }
  }

 private:
  bridge::PoolTask command_;
  std::string name_;
  std::unique_ptr<Answerer> answerer_;
  std::optional<bridge::BridgeAnswer> answer_;
};

class BridgeConnection {
 public:
  BridgeConnection(WebView& view, HostBuilder builder, const HostSettings& settings, std::string pageOrigin)
      : view_(view),
        builder_(std::move(builder)),
        pageOrigin_(std::move(pageOrigin)),
        bridge_(bridge::BridgeSettings::from(settings), bridge::makeBridgeKey(), pageOrigin_, servicesOf(builder_)) {
    std::vector<std::string> serviceScripts;
    for (AddOnService* service : builder_.services()) {
      service->start(view_.workers());
      for (std::string& script : service->pageScripts()) serviceScripts.push_back(std::move(script));
    }
    // The top frame of the page origin only: no other page, and no frame
    // inside ours, ever holds the key.
    const std::vector<std::string> patterns = {pageOrigin_ + "/*"};
    for (const std::string& script :
         bridge::documentStartScripts(bridge_.key(), serviceScripts, settings.withGlobalBridge)) {
      view_.addDocumentStartScript(script, patterns);
    }

    view_.registerRequestScheme(
        bridge::kBridgeScheme, bridge::kMaxArgumentBytes,
        [this](const HttpRequest& request) { return bridge_.bodyUseFor(request); },
        [this](HttpRequest request, bool bodyTooLong, const SchemeRequestContext& context,
               std::unique_ptr<SchemeReply> reply) {
          // Made first: from here on, whatever fails answers the request.
          auto answerer = std::make_unique<RequestAnswerer>(std::move(reply), pageOrigin_);
          std::optional<std::string> origin;
          if (auto header = headerValue(request, "Origin")) origin = std::string(*header);
          const bridge::CommandSource source{bridge::CommandSource::Channel::Request, std::move(origin),
                                             context.webViewUri};
          settle(bridge::commandFromRequest(request, bodyTooLong), source, std::move(answerer));
        });

    view_.addMessageChannel(bridge::kMessageChannel, [this](std::string json, std::unique_ptr<MessageReply> reply) {
      auto answerer = std::make_unique<MessageAnswerer>(std::move(reply));
      const bridge::CommandSource source{bridge::CommandSource::Channel::Message, std::nullopt, view_.uri()};
      settle(bridge::commandFromMessage(json), source, std::move(answerer));
    });
  }

 private:
  static std::vector<const AddOnService*> servicesOf(const HostBuilder& builder) {
    std::vector<const AddOnService*> services;
    for (const AddOnService* service : builder.services()) services.push_back(service);
    return services;
  }

  // Main thread.
  void settle(const bridge::BridgeCommand& command, const bridge::CommandSource& source,
              std::unique_ptr<Answerer> answerer) {
    bridge::Handling handling = bridge_.handle(command, source);
    if (auto* dropped = std::get_if<bridge::Dropped>(&handling)) {
      std::fprintf(stderr, "%s\n", dropped->line.c_str());
      std::fflush(stderr);
      held_.push_back(std::move(answerer));
      // The oldest goes, and its promise is rejected: let go of silently,
      // the web view would settle it as a success.
      if (held_.size() > kHeldUnanswered) held_.pop_front();
      return;
    }
    if (auto* answer = std::get_if<bridge::BridgeAnswer>(&handling)) {
      answerer->answer(*answer);
      return;
    }
    if (auto* later = std::get_if<bridge::Later>(&handling)) {
      later->answer(std::make_unique<ReplyThrough>(std::move(answerer)));
      return;
    }
    view_.workers().submit(std::make_unique<CommandTask>(std::get<bridge::PoolTask>(std::move(handling)),
                                                         command.name, std::move(answerer)));
  }

  WebView& view_;
  HostBuilder builder_;
  std::string pageOrigin_;
  bridge::Bridge bridge_;
  std::deque<std::unique_ptr<Answerer>> held_;
};

}  // namespace

std::shared_ptr<void> connectBridge(WebView& view, HostBuilder builder, const HostSettings& settings,
                                    const std::string& pageOrigin) {
  return std::make_shared<BridgeConnection>(view, std::move(builder), settings, pageOrigin);
}

}  // namespace kestova::shell
