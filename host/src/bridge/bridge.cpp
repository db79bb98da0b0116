/*
 * Turns one bridge command into a Handling. Bridge::handle checks the key with sameKey first, then
 * the sender's origin and the access grants. It then splits "plugin:<service>|<command>" and finds
 * the ServiceCommand through find. The command found either runs at once, is wrapped as a
 * PoolTask, or is started as Later. Each of these paths reads the command's one argument through
 * readArgument, whose parse is capped in size and depth, and turns any exception into rejection
 * text through failureOfCommand. responseFor turns a BridgeAnswer into the HTTP reply that only
 * the page origin may read.
 */
#include "bridge/bridge.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "ascii.hpp"
#include "bridge/bridge_key.hpp"
#include "navigation_rules.hpp"

namespace kestova::bridge {
namespace {

constexpr std::string_view kServicePrefix = "plugin:";
constexpr std::size_t kLoggedNameLength = 120;

// The name comes from whoever sent the command: keep the line one line.
std::string printable(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // Only the first 120 bytes are kept. Each byte outside printable ASCII becomes \xNN in
  // lower-case hex, and so do the backslash and the quote that would break the quoted name; a
  // newline (0x0a) turns into \x0a.
  for (unsigned char c : text.substr(0, kLoggedNameLength)) {
    if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') {
      out.push_back(static_cast<char>(c));
    } else {
      out += "\\x";
      out.push_back(kDigits[c >> 4]);
      out.push_back(kDigits[c & 0xF]);
    }
  }
  if (text.size() > kLoggedNameLength) out += "...";
  return out;
}

std::string argumentsTooLongReason() {
  return "the arguments are longer than the " + std::to_string(kMaxArgumentBytes) + " bytes a command may carry";
}

std::string argumentsTooDeepReason() {
  return "the arguments are nested deeper than " + std::to_string(kMaxArgumentDepth) + " levels";
}

// Parsing itself keeps no stack per level; what comes after (copies,
// comparisons, output) does. So the depth is checked as the parser goes, and
// the rest of a too deep text is parsed and thrown away.
nlohmann::json parseArguments(const std::string& text, bool& tooDeep) {
  using Event = nlohmann::json::parse_event_t;
  // Called for each parse event with the current depth. Once an object or array opens at depth
  // kMaxArgumentDepth or more, tooDeep stays true, and every later callback returns false so
  // nlohmann::json keeps none of those values.
  nlohmann::json::parser_callback_t limit = [&tooDeep](int depth, Event event, nlohmann::json&) {
    if ((event == Event::object_start || event == Event::array_start) &&
        static_cast<std::size_t>(depth) >= kMaxArgumentDepth) {
      tooDeep = true;
    }
    return !tooDeep;
  };
  // With exceptions off, malformed text yields a discarded value instead of throwing; readArgument
  // tests tooDeep before is_discarded.
  return nlohmann::json::parse(text, limit, /*allow_exceptions=*/false);
}

// The command's one argument, read from the arguments object; or, when it
// cannot be read, the page's rejection.
std::variant<nlohmann::json, BridgeAnswer> readArgument(const ServiceCommand& command, const std::string& fullName,
                                                         const BridgeCommand& call) {
  nlohmann::json argument;
  // A command that reads no argument gets null whatever the body holds, even one that is too long
  // or not JSON.
  if (!command.argument.empty()) {
    if (call.argsTooLong) return BridgeAnswer::failure(invalidArgsText(command.argument, fullName, argumentsTooLongReason()));
    bool tooDeep = false;
    // An empty body counts as an empty object, so the argument is simply absent and stays null.
    nlohmann::json object = call.argsJson.empty() ? nlohmann::json::object() : parseArguments(call.argsJson, tooDeep);
    if (tooDeep) return BridgeAnswer::failure(invalidArgsText(command.argument, fullName, argumentsTooDeepReason()));
    if (object.is_discarded()) {
      return BridgeAnswer::failure(invalidArgsText(command.argument, fullName, "the arguments are not valid JSON"));
    }
    if (!object.is_object()) {
      return BridgeAnswer::failure(
          invalidArgsText(command.argument, fullName, std::string("expected an object of named arguments, got ") + object.type_name()));
    }
    // A missing member leaves the argument null, and other members of the object are ignored.
    if (auto it = object.find(command.argument); it != object.end()) argument = std::move(*it);
  }
  return argument;
}

// What the command threw, as the page's rejection text. Inside a catch only.
BridgeAnswer failureOfCommand(const ServiceCommand& command, const std::string& fullName) {
  // Rethrows the exception being handled so that its type picks the text. ArgumentError gets the
  // invalid args wording, any other std::exception passes its own what() to the page, and anything
  // else gets a generic text naming the full command.
  try {
    throw;
  } catch (const ArgumentError& error) {
    return BridgeAnswer::failure(invalidArgsText(command.argument, fullName, error.what()));
  } catch (const std::exception& error) {
    return BridgeAnswer::failure(error.what());
  } catch (...) {
    return BridgeAnswer::failure("the command " + fullName + " failed");
  }
}

// Reads the command's argument and runs it; every way of failing becomes the
// page's rejection text.
BridgeAnswer runCommand(const ServiceCommand& command, const std::string& fullName, const BridgeCommand& call) {
  auto argument = readArgument(command, fullName, call);
  // A refused argument is answered with its rejection, and the command never runs.
  if (auto* refused = std::get_if<BridgeAnswer>(&argument)) return std::move(*refused);
  try {
    return BridgeAnswer::success(command.run(std::get<nlohmann::json>(argument)));
  } catch (...) {
    return failureOfCommand(command, fullName);
  }
}

// The same for a command that answers later, up to the point where it takes
// the page's reply.
Handling startCommand(const ServiceCommand& command, const std::string& fullName, const BridgeCommand& call) {
  auto argument = readArgument(command, fullName, call);
  if (auto* refused = std::get_if<BridgeAnswer>(&argument)) return std::move(*refused);
  try {
    // Only the Answer is made here; the reply is handed to it afterwards on the main thread. An
    // exception thrown while making it becomes the rejection.
    return Later{command.runLater(std::get<nlohmann::json>(argument))};
  } catch (...) {
    return failureOfCommand(command, fullName);
  }
}

}  // namespace

BridgeAnswer BridgeAnswer::success(const nlohmann::json& result) {
  // Compact output without ASCII escaping; invalid UTF-8 inside strings is replaced instead of
  // making dump throw.
  return BridgeAnswer{true, result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

BridgeAnswer BridgeAnswer::failure(std::string text) { return BridgeAnswer{false, std::move(text)}; }

std::string notAllowedText(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string notFoundText(std::string_view command) { return "Command " + std::string(command) + " not found"; }

std::string invalidArgsText(std::string_view argument, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(argument) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

// A Request needs an Origin header exactly equal to the page origin. A Message carries none, so
// only the web view's address is checked for it.
bool isFromOrigin(const CommandSource& source, std::string_view pageOrigin) {
  if (source.channel == CommandSource::Channel::Request) {
    if (!source.originHeader || *source.originHeader != pageOrigin) return false;
  }
  return kestova::isUnderOrigin(source.webViewUri, pageOrigin);
}

// A grant matches only when both the window label and the full command name are exactly equal.
bool isGranted(const std::vector<AccessGrant>& accessList, std::string_view windowLabel, std::string_view command) {
  return std::any_of(accessList.begin(), accessList.end(), [&](const AccessGrant& grant) {
    return grant.windowLabel == windowLabel && grant.command == command;
  });
}

Bridge::Bridge(BridgeSettings settings, std::string key, std::string pageOrigin,
               std::vector<const AddOnService*> services)
    : settings_(std::move(settings)), key_(std::move(key)), pageOrigin_(std::move(pageOrigin)), services_(std::move(services)) {
  // The only application command. It reads no argument and answers the configured version; handle
  // reaches it as plugin:app|version, under the same grant check as service commands.
  appCommands_.push_back(ServiceCommand{
      .name = "version",
      .argument = {},
      .runsOn = RunsOn::MainThread,
      .run = [this](const nlohmann::json&) { return nlohmann::json(settings_.version); },
  });
}

// Returns a pointer into the table it searched, so that table must outlive the pointer. The first
// service with a matching name decides, even if a later one with the same name has the command.
const ServiceCommand* Bridge::find(std::string_view service, std::string_view command) const {
  auto in = [&](std::span<const ServiceCommand> table) -> const ServiceCommand* {
    auto it = std::find_if(table.begin(), table.end(), [&](const ServiceCommand& c) { return c.name == command; });
    return it == table.end() ? nullptr : &*it;
  };
  if (service == "app") return in(appCommands_);
  for (const AddOnService* candidate : services_) {
    if (candidate->name() == service) return in(candidate->commands());
  }
  return nullptr;
}

Handling Bridge::handle(const BridgeCommand& command, const CommandSource& source) const {
  // Checked first, so a command without the key gets only a log line and no answer. The name is
  // escaped because it comes from the sender.
  if (!command.key || !sameKey(*command.key, key_)) {
    return Dropped{"bridge: dropped the command \"" + printable(command.name) +
                   "\": it does not carry this run's bridge key"};
  }

  const bool fromOwnOrigin = isFromOrigin(source, pageOrigin_);
  const std::string& name = command.name;

  if (name.starts_with(kServicePrefix)) {
    // Grants hold for pages of the private origin only.
    if (!fromOwnOrigin || !isGranted(settings_.accessList, source.windowLabel, name)) {
      return BridgeAnswer::failure(notAllowedText(name));
    }
    // For plugin:notification|notify, rest is notification|notify; it is split at the first bar
    // into service notification and command notify.
    std::string_view rest = std::string_view(name).substr(kServicePrefix.size());
    std::size_t bar = rest.find('|');
    if (bar == std::string_view::npos) return BridgeAnswer::failure(notFoundText(name));
    const ServiceCommand* target = find(rest.substr(0, bar), rest.substr(bar + 1));
    if (!target) return BridgeAnswer::failure(notFoundText(name));
    // runLater is tested before runsOn, so such a command always starts on the main thread.
    if (target->runLater) return startCommand(*target, name, command);
    if (target->runsOn == RunsOn::MainThread) return runCommand(*target, name, command);
    // The task holds copies of the name and the command and a pointer into the service's table, so
    // that table must outlive the task.
    return PoolTask([target, name, command] { return runCommand(*target, name, command); });
  }

  // Application commands: there is no application access list, and the
  // application's command table is empty.
  return BridgeAnswer::failure(fromOwnOrigin ? notFoundText(name) : notAllowedText(name));
}

// For a Content-Type of " application/JSON ; charset=utf-8", the part before ';' is trimmed of
// spaces and tabs to application/JSON, which matches regardless of case, so the body is Read. A
// missing header gives an empty type and Fail.
RequestBodyUse Bridge::bodyUseFor(const HttpRequest& request) const {
  const auto key = headerValue(request, kKeyHeader);
  if (!key || !sameKey(*key, key_)) return RequestBodyUse::Skip;
  std::string_view type = headerValue(request, "Content-Type").value_or("");
  type = type.substr(0, type.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  return ascii::equalsNoCase(type, "application/json") ? RequestBodyUse::Read : RequestBodyUse::Fail;
}

// Every answer carries exactly these three headers. A failure goes out as plain UTF-8 text with
// status 400, and no-store keeps answers out of any cache.
HttpResponse responseFor(const BridgeAnswer& answer, std::string_view pageOrigin) {
  HttpResponse response;
  response.status = answer.ok ? 200 : 400;
  response.contentType = answer.ok ? "application/json" : "text/plain; charset=utf-8";
  response.headers = {
      {"Content-Type", response.contentType},
      {"Access-Control-Allow-Origin", std::string(pageOrigin)},
      {"Cache-Control", "no-store"},
  };
  response.body.assign(answer.payload.begin(), answer.payload.end());
  return response;
}

}  // namespace kestova::bridge
