#include "shell/bridge_connection.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <deque>
#include <utility>
#include <vector>

#include "bridge/bridge.hpp"
#include "bridge/bridge_key.hpp"
#include "bridge/command.hpp"
#include "bridge/page_scripts.hpp"

namespace kestova::shell {
namespace {

// Dropped commands are held unanswered, so their promises stay pending; a
// page that sends many only ever costs this many.
constexpr std::size_t kHeldUnanswered = 32;

// Settles one page promise, whichever way the command came.
class Answerer {
 public:
  virtual ~Answerer() = default;
  virtual void answer(const bridge::BridgeAnswer& answer) = 0;
};

class RequestAnswerer final : public Answerer {
 public:
  RequestAnswerer(std::unique_ptr<SchemeReply> reply, std::string pageOrigin)
      : reply_(std::move(reply)), pageOrigin_(std::move(pageOrigin)) {}
  void answer(const bridge::BridgeAnswer& answer) override { reply_->respond(bridge::responseFor(answer, pageOrigin_)); }

 private:
  std::unique_ptr<SchemeReply> reply_;
  std::string pageOrigin_;
};

class MessageAnswerer final : public Answerer {
 public:
  explicit MessageAnswerer(std::unique_ptr<MessageReply> reply) : reply_(std::move(reply)) {}
  void answer(const bridge::BridgeAnswer& answer) override {
    if (answer.ok) {
      reply_->resolve(answer.payload);
    } else {
      reply_->reject(answer.payload);
    }
  }

 private:
  std::unique_ptr<MessageReply> reply_;
};

std::vector<const bridge::CommandService*> commandServices(const HostBuilder& builder) {
  std::vector<const bridge::CommandService*> services;
  for (const AddOnService* service : builder.services()) {
    if (auto* commands = dynamic_cast<const bridge::CommandService*>(service)) services.push_back(commands);
  }
  return services;
}

std::optional<std::string> headerOf(const HttpRequest& request, std::string_view name) {
  for (const auto& [key, value] : request.headers) {
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
      return value;
    }
  }
  return std::nullopt;
}

class BridgeConnection {
 public:
  BridgeConnection(WebView& view, HostBuilder builder, const HostSettings& settings, std::string pageOrigin)
      : view_(view),
        builder_(std::move(builder)),
        pageOrigin_(std::move(pageOrigin)),
        bridge_(bridge::BridgeSettings::from(settings), bridge::makeBridgeKey(), pageOrigin_,
                commandServices(builder_)) {
    std::vector<std::string> serviceScripts;
    for (const AddOnService* service : builder_.services()) {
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
        [this](HttpRequest request, bool bodyTooLong, const SchemeRequestContext& context,
               std::unique_ptr<SchemeReply> reply) {
          const bridge::CommandSource source{bridge::CommandSource::Channel::Request, headerOf(request, "Origin"),
                                             context.webViewUri};
          settle(bridge_.handle(bridge::commandFromRequest(request, bodyTooLong), source),
                 std::make_unique<RequestAnswerer>(std::move(reply), pageOrigin_));
        });

    view_.addMessageChannel(bridge::kMessageChannel, [this](std::string json, std::unique_ptr<MessageReply> reply) {
      const bridge::CommandSource source{bridge::CommandSource::Channel::Message, std::nullopt, view_.uri()};
      settle(bridge_.handle(bridge::commandFromMessage(json), source),
             std::make_unique<MessageAnswerer>(std::move(reply)));
    });
  }

 private:
  // Main thread.
  void settle(bridge::Handling handling, std::unique_ptr<Answerer> answerer) {
    if (auto* dropped = std::get_if<bridge::Dropped>(&handling)) {
      std::fprintf(stderr, "%s\n", dropped->line.c_str());
      std::fflush(stderr);
      held_.push_back(std::move(answerer));
      if (held_.size() > kHeldUnanswered) held_.pop_front();
      return;
    }
    if (auto* answer = std::get_if<bridge::BridgeAnswer>(&handling)) {
      answerer->answer(*answer);
      return;
    }
    // The worker sees only the task and a pointer; the answerer and its
    // references come back to the main thread with the answer.
    Answerer* waiting = answerer.release();
    view_.runInBackground([task = std::get<bridge::PoolTask>(std::move(handling)), waiting]() -> std::function<void()> {
      bridge::BridgeAnswer answer = task();
      return [waiting, answer = std::move(answer)] { std::unique_ptr<Answerer>(waiting)->answer(answer); };
    });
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
