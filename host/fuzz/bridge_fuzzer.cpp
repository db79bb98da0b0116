// Fuzzes the bridge from the text that reaches the host to the answer the
// page gets: a request to the bridge origin or a posted message is read into
// a command, which passes the key, origin and access checks and then runs,
// or is refused. The notification service is the real one, except that what
// it would show is only counted.
//
// An input is one byte saying where the command comes from, then its text:
//   bit 0      0: a request to the bridge origin, 1: a posted message
//   bits 1-2   the request's Origin header: none, the page origin, a
//              look-alike, "null"
//   bits 3-4   what the sending web view shows: two addresses under the
//              page origin, two elsewhere
//   bits 5-7   the sending window and a request's body: 0-4 "main" and the
//              body as it came, 5 another window, 6 the body cut off by the
//              reader, 7 the body padded with spaces one byte past the size
//              limit, or (when its length is a multiple of 8) up to it.
//              Padded bodies are slow to read, so they stay rare.
// A request's text is its URL, its header lines ("Name: value") and, after
// an empty line, its body; a message's text is the message itself. "@KEY@"
// anywhere stands for this run's key, so inputs get past the first check.
//
// Whatever the input: nothing crashes, a request's body is read only when it
// carries the key and left unread exactly when its command is dropped, a
// command without the key is dropped with one printable line, every other command gets exactly the answer or
// refusal its name, origin and window call for, and nothing runs that was
// not granted.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/bridge.hpp"
#include "bridge/command.hpp"
#include "kept_reply.hpp"
#include "notification/notification_service.hpp"

namespace {

using kestova::bridge::BridgeAnswer;
using kestova::bridge::BridgeCommand;
using kestova::bridge::CommandSource;

constexpr std::string_view kOrigin = "kestova://app.localhost";
const std::string kKey(64, 'k');

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// What the page's bridge script does to a command name for the request's
// path (encodeURIComponent, byte by byte).
std::string encodeComponent(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos;
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kDigits[c >> 4]);
      out.push_back(kDigits[c & 0xF]);
    }
  }
  return out;
}

struct Source {
  CommandSource source;
  bool own = false;  // whether the bridge must take it for a page of its own origin
};

Source sourceFor(std::uint8_t flags) {
  static const std::optional<std::string> kHeaders[] = {
      std::nullopt, std::string(kOrigin), "kestova://app.localhost.evil", "null"};
  struct View {
    const char* uri;
    bool own;
  };
  static const View kViews[] = {
      {"kestova://app.localhost/", true},
      {"KESTOVA://App.Localhost/index.html?x=1#y", true},
      {"kestova://app.localhost.evil/", false},
      {"http://elsewhere.localhost/kestova://app.localhost/", false},
  };
  Source out;
  const bool message = flags & 1;
  const int header = (flags >> 1) & 3;
  const View& view = kViews[(flags >> 3) & 3];
  out.source.channel = message ? CommandSource::Channel::Message : CommandSource::Channel::Request;
  if (!message) out.source.originHeader = kHeaders[header];
  out.source.webViewUri = view.uri;
  out.source.windowLabel = (flags >> 5) == 5 ? "popup" : "main";
  out.own = (message || header == 1) && view.own;
  return out;
}

// URL line, header lines, empty line, body.
kestova::HttpRequest requestFrom(std::string_view text) {
  kestova::HttpRequest request;
  request.method = "POST";
  std::size_t end = text.find('\n');
  request.url = std::string(text.substr(0, end));
  while (end != std::string_view::npos) {
    text.remove_prefix(end + 1);
    end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.empty()) {
      if (end != std::string_view::npos) text.remove_prefix(end + 1);
      else text = {};
      break;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    if (end == std::string_view::npos) text = {};
  }
  request.body.assign(text.begin(), text.end());
  return request;
}

bool sameCommand(const BridgeCommand& a, const BridgeCommand& b) {
  return a.name == b.name && a.argsJson == b.argsJson && a.argsTooLong == b.argsTooLong && a.key == b.key;
}

// `bodyUse` gets what the host would do with a request's body before reading
// it; a message has none.
BridgeCommand readCommand(std::uint8_t flags, const std::string& text, const kestova::bridge::Bridge& bridge,
                          std::optional<kestova::RequestBodyUse>& bodyUse) {
  if (flags & 1) {
    BridgeCommand command = kestova::bridge::commandFromMessage(text);
    // The bridge script posts the message as JSON text; posted as the value
    // itself it must read the same.
    nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    // (The parser stops at a NUL; text without one that parses is valid
    // UTF-8, so it goes into a JSON string as it is.)
    if (!value.is_discarded() && !value.is_string() && text.find('\0') == std::string::npos) {
      const std::string asText = nlohmann::json(text).dump();
      require(sameCommand(kestova::bridge::commandFromMessage(asText), command), "a message reads the same as text");
    }
    return command;
  }

  kestova::HttpRequest request = requestFrom(text);
  bodyUse = bridge.bodyUseFor(request);
  const int body = flags >> 5;
  const std::size_t limit = kestova::bridge::kMaxArgumentBytes;
  // Padding with spaces keeps a JSON body the same value.
  if (body == 7 && request.body.size() <= limit) request.body.resize(request.body.size() % 8 ? limit + 1 : limit, ' ');
  const bool cutOff = body == 6;
  BridgeCommand command = kestova::bridge::commandFromRequest(request, cutOff);
  require(command.argsTooLong == (cutOff || request.body.size() > limit), "too long exactly past the limit");
  require(command.argsTooLong ? command.argsJson.empty()
                              : command.argsJson == std::string(request.body.begin(), request.body.end()),
          "the body is the arguments");

  // Whatever name the page sends, encoded as its script encodes it, arrives
  // as it was.
  kestova::HttpRequest again;
  again.url = std::string(kestova::bridge::kBridgeOrigin) + "/" + encodeComponent(command.name) + "?x#y";
  require(kestova::bridge::commandFromRequest(again, false).name == command.name, "a name survives its encoding");
  return command;
}

bool oneLogLine(const std::string& line) {
  if (line.empty() || line.size() > 600) return false;
  for (unsigned char c : line) {
    if (c < 0x20 || c >= 0x7f) return false;
  }
  return true;
}

const std::string kNotifyPrefix = "invalid args `options` for command `plugin:notification|notify`: ";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::size_t shown = 0;
  static kestova::NotificationService notifications(false, [](kestova::platform::DesktopNotification) {
    ++shown;
    return true;
  });
  static const kestova::bridge::Bridge bridge(
      kestova::bridge::BridgeSettings{{{"main", "plugin:app|version"},
                                       {"main", "plugin:notification|notify"},
                                       {"main", "plugin:notification|request_permission"},
                                       {"main", "plugin:notification|is_permission_granted"}},
                                      "1.0.0"},
      kKey, std::string(kOrigin), {&notifications});
  if (size == 0) return 0;

  const std::uint8_t flags = data[0];
  const std::string text = replaceAll(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), "@KEY@", kKey);
  std::optional<kestova::RequestBodyUse> bodyUse;
  const BridgeCommand command = readCommand(flags, text, bridge, bodyUse);
  const Source from = sourceFor(flags);
  const std::size_t shownBefore = shown;

  kestova::bridge::Handling handling = bridge.handle(command, from.source);
  if (bodyUse) {
    // Decided from the headers before anything reads the body: a body is
    // left unread exactly when its command is then dropped, and read only
    // of a request with the key.
    require((*bodyUse == kestova::RequestBodyUse::Skip) == std::holds_alternative<kestova::bridge::Dropped>(handling),
            "a body is skipped exactly when its command is dropped");
    require(*bodyUse != kestova::RequestBodyUse::Read || (command.key && *command.key == kKey),
            "only a body with the key is read");
  }
  if (!command.key || *command.key != kKey) {
    require(std::holds_alternative<kestova::bridge::Dropped>(handling), "a command without the key is dropped");
    require(oneLogLine(std::get<kestova::bridge::Dropped>(handling).line), "the dropped line is one printable line");
    return 0;
  }
  require(!std::holds_alternative<kestova::bridge::Dropped>(handling), "a command with the key is never dropped");
  const bool onPool = std::holds_alternative<kestova::bridge::PoolTask>(handling);
  const bool later = std::holds_alternative<kestova::bridge::Later>(handling);
  BridgeAnswer answer;
  if (onPool) {
    answer = std::get<kestova::bridge::PoolTask>(handling)();
  } else if (later) {
    std::get<kestova::bridge::Later>(handling).answer(std::make_unique<kestova::test::KeptReply>(answer));
  } else {
    answer = std::get<BridgeAnswer>(handling);
  }

  const std::string& name = command.name;
  const bool granted = from.own && from.source.windowLabel == "main" &&
                       (name == "plugin:app|version" || name == "plugin:notification|notify" ||
                        name == "plugin:notification|request_permission" ||
                        name == "plugin:notification|is_permission_granted");
  if (!name.starts_with("plugin:")) {
    require(!onPool && !later, "refusals answer at once");
    require(answer == BridgeAnswer::failure(from.own ? kestova::bridge::notFoundText(name)
                                                     : kestova::bridge::notAllowedText(name)),
            "an application command is not found, or not allowed from elsewhere");
  } else if (!granted) {
    require(!onPool && !later, "refusals answer at once");
    require(answer == BridgeAnswer::failure(kestova::bridge::notAllowedText(name)), "no grant, not allowed by ACL");
  } else if (name == "plugin:app|version") {
    require(!onPool && answer == BridgeAnswer::success("1.0.0"), "the version, at once");
  } else if (name == "plugin:notification|request_permission") {
    require(onPool && answer == BridgeAnswer::success("granted"), "permission granted");
  } else if (name == "plugin:notification|is_permission_granted") {
    require(onPool && answer == BridgeAnswer::success(true), "permission is granted");
  } else {
    require(!onPool, "notify is taken on the main thread, in the order the commands come");
    if (answer.ok) {
      require(later, "a notify that can be read answers through its reply");
      require(answer == BridgeAnswer::success(nullptr), "notify answers null");
      require(shown == shownBefore + 1, "a notify that succeeds shows one notification");
    } else {
      require(answer.payload.starts_with(kNotifyPrefix), "a notify that fails names its argument");
      if (command.argsTooLong) {
        require(answer.payload.find("longer than") != std::string::npos, "too long arguments say so");
      }
    }
  }
  require(shown == shownBefore + (answer.ok && name == "plugin:notification|notify"), "nothing else shows anything");

  if (answer.ok) {
    require(!nlohmann::json::parse(answer.payload, nullptr, false).is_discarded(), "a result is JSON");
  }
  kestova::HttpResponse response = kestova::bridge::responseFor(answer, kOrigin);
  require(response.status == (answer.ok ? 200 : 400), "200 for results, 400 for rejections");
  bool readable = false;
  for (const auto& [header, value] : response.headers) {
    if (header == "Access-Control-Allow-Origin") readable = value == kOrigin;
  }
  require(readable, "only the page origin may read the answer");
  return 0;
}
