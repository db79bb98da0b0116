// The host's side of the page bridge: every command passes the checks in
// this order, and only then reaches a service.
//
//   1. key     a command without this run's key is dropped unanswered
//   2. origin  is the sender a page of the private origin?
//   3. access  the access list's grants for the window and command
//   4. "plugin:<service>|<command>": granted -> the service, or "not found"
//      when it has no such command; not granted -> "not allowed by ACL"
//   5. any other name: an application command; the host has none, so
//      "not found" from the private origin, "not allowed by ACL" elsewhere
//
// Plain C++: the shell hands it commands and delivers what comes back.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "add_on_service.hpp"
#include "bridge/command.hpp"
#include "http.hpp"
#include "settings.hpp"

namespace kestova::bridge {

// Where a command came from, as far as the host can tell.
struct CommandSource {
  // The request's Origin header; a request without one is not from the
  // private origin. Messages carry none and are judged by the address alone.
  enum class Channel { Request, Message } channel = Channel::Request;
  std::optional<std::string> originHeader;
  std::string webViewUri;  // what the sending web view shows
  std::string windowLabel = "main";
  std::string webViewLabel = "main";
};

// How one command settles the page's promise.
struct BridgeAnswer {
  bool ok = false;
  std::string payload;  // the result as JSON text when ok, else the rejection text
  static BridgeAnswer success(const nlohmann::json& result);
  static BridgeAnswer failure(std::string text);
  friend bool operator==(const BridgeAnswer&, const BridgeAnswer&) = default;
};

// Never answered; `line` is what goes to standard error.
struct Dropped {
  std::string line;
};

// Work for the pool; its answer goes back to the page when it finishes.
using PoolTask = std::function<BridgeAnswer()>;

// A command that answers later: give it the page's reply, on the main
// thread.
struct Later {
  ServiceCommand::Answer answer;
};

using Handling = std::variant<Dropped, BridgeAnswer, PoolTask, Later>;

// A reply to a command that answers later, given as a BridgeAnswer.
class AnswerReply : public CommandReply {
 public:
  void resolve(const nlohmann::json& result) final { give(BridgeAnswer::success(result)); }
  void reject(const std::string& text) final { give(BridgeAnswer::failure(text)); }

 protected:
  virtual void give(const BridgeAnswer& answer) = 0;
};

// The exact texts the page sees.
std::string notAllowedText(std::string_view command);
std::string notFoundText(std::string_view command);
std::string invalidArgsText(std::string_view argument, std::string_view command, std::string_view reason);

// The request's Origin is the page origin itself (when the channel carries
// one), and the sending web view shows an address under it.
bool isFromOrigin(const CommandSource& source, std::string_view pageOrigin);

bool isGranted(const std::vector<AccessGrant>& accessList, std::string_view windowLabel, std::string_view command);

// What the bridge reads of the host's settings.
struct BridgeSettings {
  std::vector<AccessGrant> accessList;
  std::string version;
  static BridgeSettings from(const HostSettings& settings) { return {settings.accessList, settings.version}; }
};

class Bridge {
 public:
  // `pageOrigin` is the origin the window's pages come from; the services
  // must outlive the bridge and the pool tasks it hands out.
  Bridge(BridgeSettings settings, std::string key, std::string pageOrigin,
         std::vector<const AddOnService*> services);

  Handling handle(const BridgeCommand& command, const CommandSource& source) const;

  // Whether the body of a request to the bridge origin may be read, from its
  // headers alone. A request without this run's key is never read (handle
  // drops it). One with the key comes from the bridge script, which sends
  // its arguments as JSON text and says so; a body that says otherwise is
  // not one the bridge can read, and its request fails. (WebKit cannot hand
  // over a body that holds a Blob or a File; see RequestBodyRule.)
  RequestBodyUse bodyUseFor(const HttpRequest& request) const;

  const std::string& key() const { return key_; }
  const std::string& pageOrigin() const { return pageOrigin_; }

 private:
  const ServiceCommand* find(std::string_view service, std::string_view command) const;

  BridgeSettings settings_;
  std::string key_;
  std::string pageOrigin_;
  std::vector<ServiceCommand> appCommands_;
  std::vector<const AddOnService*> services_;
};

// The answer as the bridge origin sends it back: 200 with the JSON result,
// or 400 with the rejection text; only the page origin may read it.
HttpResponse responseFor(const BridgeAnswer& answer, std::string_view pageOrigin);

}  // namespace kestova::bridge
