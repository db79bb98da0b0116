// The bridge's checks in their order, on tables of commands: what the page's
// promise gets for each, and what never gets an answer.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "bridge/bridge.hpp"
#include "bridge/bridge_key.hpp"
#include "bridge/command.hpp"
#include "bridge/document_start_scripts.hpp"
#include "kept_reply.hpp"
#include "notification/notification_service.hpp"

namespace kestova::bridge {
namespace {

// The page origin the bridge is built with; ownPage uses it for both the Origin header and, with a
// trailing slash, the web view URI.
constexpr std::string_view kOrigin = "kestova://app.localhost";
// Sixty-four characters, the length makeBridgeKey yields; the key cases below differ from it by
// value, by one character too few or too many, or by absence.
const std::string kKey = std::string(64, 'a');

// Every grant is for the window labelled main, and the version set here is what plugin:app|version
// answers, as the JSON string "1.0.0".
BridgeSettings grantedSettings() {
  BridgeSettings settings;
  settings.version = "1.0.0";
  settings.accessList = {
      {"main", "plugin:app|version"},
      {"main", "plugin:notification|notify"},
      {"main", "plugin:notification|request_permission"},
      {"main", "plugin:notification|is_permission_granted"},
  };
  return settings;
}

// A request whose Origin header and web view URI both sit on kOrigin, which the origin table shows
// is what lets a command reach the grants; other tests make foreign sources by changing one field.
CommandSource ownPage() {
  CommandSource source;
  source.channel = CommandSource::Channel::Request;
  source.originHeader = std::string(kOrigin);
  source.webViewUri = std::string(kOrigin) + "/";
  return source;
}

// Commands built here carry this run's key and are not flagged as over the size limit; tests that
// need another key or the flag change those fields afterwards.
BridgeCommand call(std::string name, std::string args = "{}") {
  return BridgeCommand{std::move(name), std::move(args), false, kKey};
}

// The way a command's answer comes: at once on the main thread, from the
// pool, or later through the reply it takes on the main thread.
enum class Way { AtOnce, OnPool, Later };

// Runs pool work at once; tells which way the answer came.
struct Settled {
  bool dropped = false;
  Way way = Way::AtOnce;
  BridgeAnswer answer;
};

// Reduces each outcome of handle to one record that tables can compare: Dropped sets the flag, an
// immediate answer is copied, a Later is answered with a KeptReply over settled.answer, and a pool
// task is run right here on the calling thread instead of a pool.
Settled settle(const Handling& handling) {
  Settled settled;
  if (std::holds_alternative<Dropped>(handling)) {
    settled.dropped = true;
  } else if (auto* answer = std::get_if<BridgeAnswer>(&handling)) {
    settled.answer = *answer;
  } else if (auto* later = std::get_if<Later>(&handling)) {
    settled.way = Way::Later;
    // The expectations read settled.answer straight after this, so for these commands the reply is
    // filled before answer returns.
    later->answer(std::make_unique<test::KeptReply>(settled.answer));
  } else {
    settled.way = Way::OnPool;
    // Any remaining alternative is taken to be a PoolTask; std::get throws bad_variant_access if
    // the variant held something else.
    settled.answer = std::get<PoolTask>(handling)();
  }
  return settled;
}

class BridgeTest : public ::testing::Test {
 protected:
  // The callback stands in for the desktop: it records each notification the service shows and
  // reports it shown by returning true.
  BridgeTest()
      : notifications(false, [this](platform::DesktopNotification shown) {
          this->shown.push_back(std::move(shown));
          return true;
        }),
        bridge(settings, kKey, std::string(kOrigin), {&notifications}) {}

  Settled run(const BridgeCommand& command, const CommandSource& source = ownPage()) {
    return settle(bridge.handle(command, source));
  }

  // Members are initialized in declaration order, so settings and notifications exist before the
  // constructor hands them to bridge; declaring bridge above them would give it unconstructed
  // members.
  BridgeSettings settings = grantedSettings();
  std::vector<platform::DesktopNotification> shown;
  NotificationService notifications;
  Bridge bridge;
};

// One row of the command table: the expected ok flag and payload of the answer, and the way it
// must arrive.
struct CommandCase {
  std::string name;
  std::string args;
  bool ok;
  std::string payload;
  Way way;
};

// From the own page, names starting with plugin: are checked against the grants and refused as not
// allowed by ACL when unlisted; other names are application commands and, with none defined, come
// back not found. The refusal echoes the name exactly, so the trailing-space row and the empty
// name both leave two spaces in the message.
TEST_F(BridgeTest, EachCommandFromThePageGetsItsAnswerOrItsRefusal) {
  const std::vector<CommandCase> cases = {
      // the four grants
      {"plugin:app|version", "{}", true, "\"1.0.0\"", Way::AtOnce},
      {"plugin:notification|notify", R"({"options":{"title":"t","body":"b"}})", true, "null", Way::Later},
      {"plugin:notification|request_permission", "{}", true, "\"granted\"", Way::OnPool},
      {"plugin:notification|is_permission_granted", "", true, "true", Way::OnPool},
      // other service commands, of known and unknown services
      {"plugin:app|name", "{}", false, "Command plugin:app|name not allowed by ACL", Way::AtOnce},
      {"plugin:notification|add_channel", "{}", false, "Command plugin:notification|add_channel not allowed by ACL", Way::AtOnce},
      {"plugin:window|set_title", "{}", false, "Command plugin:window|set_title not allowed by ACL", Way::AtOnce},
      {"plugin:nothing|at_all", "{}", false, "Command plugin:nothing|at_all not allowed by ACL", Way::AtOnce},
      {"plugin:", "{}", false, "Command plugin: not allowed by ACL", Way::AtOnce},
      // the grant names the full command: case and spacing count
      {"plugin:App|version", "{}", false, "Command plugin:App|version not allowed by ACL", Way::AtOnce},
      {"plugin:app|version ", "{}", false, "Command plugin:app|version  not allowed by ACL", Way::AtOnce},
      // names without the prefix are application commands, and there are none
      {"version", "{}", false, "Command version not found", Way::AtOnce},
      {"app|version", "{}", false, "Command app|version not found", Way::AtOnce},
      {"notify", "{}", false, "Command notify not found", Way::AtOnce},
      {"", "{}", false, "Command  not found", Way::AtOnce},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settled settled = run(call(c.name, c.args));
    EXPECT_FALSE(settled.dropped);
    EXPECT_EQ(settled.answer, (BridgeAnswer{c.ok, c.payload}));
    EXPECT_EQ(settled.way, c.way);
  }
  // Of all the rows only notify shows anything, once, and its title field becomes the
  // notification's summary.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].summary, "t");
}

// A grant alone is not enough: names granted here that no service answers, including one with no
// command after the service, come back not found instead of an ACL refusal.
TEST_F(BridgeTest, AGrantedNameThatNoServiceAnswersIsNotFound) {
  BridgeSettings wider = grantedSettings();
  wider.accessList.push_back({"main", "plugin:app|missing"});
  wider.accessList.push_back({"main", "plugin:ghost|command"});
  wider.accessList.push_back({"main", "plugin:app"});
  Bridge granting(wider, kKey, std::string(kOrigin), {&notifications});
  for (std::string name : {"plugin:app|missing", "plugin:ghost|command", "plugin:app"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(settle(granting.handle(call(name), ownPage())).answer, BridgeAnswer::failure("Command " + name + " not found"));
  }
}

// The key is checked first: a missing, empty, shorter, longer or different key is dropped for a
// granted command, an ungranted one and an application command alike, and a foreign origin with no
// key gets Dropped rather than an ACL refusal.
TEST_F(BridgeTest, ACommandWithoutThisRunsKeyIsDroppedBeforeAnyOtherCheck) {
  CommandSource foreign = ownPage();
  foreign.originHeader = "http://example.com";
  foreign.webViewUri = "http://example.com/";
  struct KeyCase {
    std::optional<std::string> key;
    CommandSource source;
  };
  const std::vector<KeyCase> cases = {
      {std::nullopt, ownPage()},
      {"", ownPage()},
      {std::string(63, 'a'), ownPage()},
      {std::string(64, 'b'), ownPage()},
      {kKey + "a", ownPage()},
      {std::nullopt, foreign},
  };
  for (const auto& c : cases) {
    for (std::string name : {"plugin:app|version", "plugin:app|name", "version"}) {
      SCOPED_TRACE(name + " key " + c.key.value_or("(none)"));
      BridgeCommand command = call(name);
      command.key = c.key;
      auto handling = bridge.handle(command, c.source);
      ASSERT_TRUE(std::holds_alternative<Dropped>(handling));
      // The Dropped record's line has to name the key as the reason.
      EXPECT_NE(std::get<Dropped>(handling).line.find("key"), std::string::npos);
    }
  }
  // and the host goes on answering
  EXPECT_EQ(run(call("plugin:app|version")).answer, BridgeAnswer::success("1.0.0"));
}

TEST_F(BridgeTest, TheDroppedLineStaysOneLineWhateverTheName) {
  // A name with a newline, a carriage return, a terminal escape and 500 more characters; the line
  // built from it must hold none of those characters and stay under 300, so the name can neither
  // split nor flood it.
  BridgeCommand command = call(std::string("evil\nname\r\x1b[2J") + std::string(500, 'x'));
  command.key.reset();
  auto line = std::get<Dropped>(bridge.handle(command, ownPage())).line;
  EXPECT_EQ(line.find_first_of("\n\r\x1b"), std::string::npos);
  EXPECT_LT(line.size(), 300u);
}

// A Request needs an Origin header exactly equal to kOrigin and a web view URI on that origin; a
// Message has no header and goes by the URI alone. Suffix look-alikes of the host or the Origin, a
// null Origin, another authority and an empty URI all fail. From anywhere but the own page an
// application command is refused by the ACL, not reported missing.
TEST_F(BridgeTest, OnlyPagesOfThePrivateOriginReachTheGrants) {
  struct OriginCase {
    const char* what;
    CommandSource::Channel channel;
    std::optional<std::string> header;
    std::string uri;
    bool own;
  };
  using Channel = CommandSource::Channel;
  const std::vector<OriginCase> cases = {
      {"own page", Channel::Request, "kestova://app.localhost", "kestova://app.localhost/index.html?x#y", true},
      {"own page by message", Channel::Message, std::nullopt, "kestova://app.localhost/", true},
      {"request without Origin", Channel::Request, std::nullopt, "kestova://app.localhost/", false},
      {"other Origin", Channel::Request, "http://example.com", "kestova://app.localhost/", false},
      {"Origin null", Channel::Request, "null", "kestova://app.localhost/", false},
      {"view elsewhere", Channel::Request, "kestova://app.localhost", "http://example.com/", false},
      {"look-alike host", Channel::Request, "kestova://app.localhost", "kestova://app.localhost.evil/", false},
      {"look-alike Origin", Channel::Request, "kestova://app.localhost.evil", "kestova://app.localhost/", false},
      {"other authority", Channel::Message, std::nullopt, "kestova://other.localhost/", false},
      {"view empty", Channel::Message, std::nullopt, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The last two fields are both set to main; windowLabel is one of them, as the next test
    // shows.
    CommandSource source{c.channel, c.header, c.uri, "main", "main"};
    EXPECT_EQ(run(call("plugin:app|version"), source).answer,
              c.own ? BridgeAnswer::success("1.0.0") : BridgeAnswer::failure("Command plugin:app|version not allowed by ACL"));
    // An application command needs a grant from anywhere else, and there are none.
    EXPECT_EQ(run(call("ping"), source).answer,
              BridgeAnswer::failure(c.own ? "Command ping not found" : "Command ping not allowed by ACL"));
  }
}

// Same page and key, but a window label other than main: the grants, all listed for main, no
// longer apply.
TEST_F(BridgeTest, GrantsBelongToTheWindowMain) {
  CommandSource source = ownPage();
  source.windowLabel = "other";
  EXPECT_EQ(run(call("plugin:app|version"), source).answer,
            BridgeAnswer::failure("Command plugin:app|version not allowed by ACL"));
}

// Every refusal names the argument options and the command, then the reason. A null options counts
// as missing, 4294967296 is 2^32 and so outside any 32-bit range, 1.5 is not whole, and an
// attachment without url reports its url as null. No row shows a notification, so reading the
// arguments fails before anything runs.
TEST_F(BridgeTest, UnreadableArgumentsRunNothingAndNameTheArgument) {
  const std::string prefix = "invalid args `options` for command `plugin:notification|notify`: ";
  struct ArgsCase {
    std::string args;
    std::string reason;
  };
  const std::vector<ArgsCase> cases = {
      {"{", "the arguments are not valid JSON"},
      {"[1]", "expected an object of named arguments, got array"},
      {"{}", "missing the required argument `options`"},
      {R"({"options":null})", "missing the required argument `options`"},
      {R"({"options":"hello"})", "expected an object of notification fields, got string"},
      {R"({"options":{"title":5}})", "field `title` must be a text, got number"},
      {R"({"options":{"body":["a"]}})", "field `body` must be a text, got array"},
      {R"({"options":{"id":4294967296}})", "field `id` must be a 32-bit whole number, got number"},
      {R"({"options":{"id":1.5}})", "field `id` must be a 32-bit whole number, got number"},
      {R"({"options":{"silent":"yes"}})", "field `silent` must be true or false, got string"},
      {R"({"options":{"inboxLines":["a",2]}})", "field `inboxLines` must be a list of texts, got number"},
      {R"({"options":{"attachments":[{"id":"a"}]}})", "field `attachments` must be a list of {id, url} with a text url, got null"},
      {R"({"options":{"schedule":3}})", "field `schedule` must be an object, got number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(run(call("plugin:notification|notify", c.args)).answer, BridgeAnswer::failure(prefix + c.reason));
  }
  EXPECT_TRUE(shown.empty());
}

TEST_F(BridgeTest, ArgumentsOverTheLimitAreAnArgumentError) {
  BridgeCommand command = call("plugin:notification|notify", "");
  // With the flag set, the size error comes from the flag alone, since the arguments here are
  // empty, and it quotes the 1048576-byte limit.
  command.argsTooLong = true;
  EXPECT_EQ(run(command).answer,
            BridgeAnswer::failure("invalid args `options` for command `plugin:notification|notify`: the arguments are "
                                  "longer than the 1048576 bytes a command may carry"));
  EXPECT_TRUE(shown.empty());
  // A command that reads no argument is not bothered by what came with it.
  command.name = "plugin:app|version";
  // The same flagged command naming version still succeeds: the limit matters only to a command
  // that reads arguments.
  EXPECT_EQ(run(command).answer, BridgeAnswer::success("1.0.0"));
}

// A value nested deep enough, well within the size limit, takes more stack
// to copy than any thread has: the host must refuse it, not fall over.
TEST_F(BridgeTest, ArgumentsNestedTooDeepAreAnArgumentError) {
  // `levels` arrays and objects in all, counting the arguments object.
  auto nested = [](const char* field, std::size_t levels) {
    // For extra and 5 levels this gives {"options":{"extra":{"a":[[]]}}}: three objects plus
    // levels minus 3 nested arrays. Levels must be at least 3, because levels - 3 is unsigned.
    return std::string(R"({"options":{")") + field + R"(":{"a":)" + std::string(levels - 3, '[') +
           std::string(levels - 3, ']') + "}}}";
  };
  const std::string tooDeep = "invalid args `options` for command `plugin:notification|notify`: the arguments are "
                              "nested deeper than " + std::to_string(kMaxArgumentDepth) + " levels";
  struct DepthCase {
    const char* field;
    std::size_t levels;
    bool ok;
  };
  // Exactly kMaxArgumentDepth levels is accepted, and one more is refused whether the deep value
  // sits in the ignored extra field or in schedule. 500000 levels is about 1000000 bracket bytes,
  // still below 1048576, so only the depth check can stop it.
  const std::vector<DepthCase> cases = {
      {"extra", kMaxArgumentDepth, true},
      {"extra", kMaxArgumentDepth + 1, false},
      {"schedule", kMaxArgumentDepth + 1, false},
      {"extra", 500000, false},
      {"schedule", 500000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.levels));
    std::string args = nested(c.field, c.levels);
    // Keeps each row under the size limit, so any refusal must come from depth, not size.
    ASSERT_LE(args.size(), kMaxArgumentBytes);
    EXPECT_EQ(run(call("plugin:notification|notify", args)).answer,
              c.ok ? BridgeAnswer::success(nullptr) : BridgeAnswer::failure(tooDeep));
  }
  // Only the row at the exact depth limit shows a notification.
  EXPECT_EQ(shown.size(), 1u);
}

// Null optional fields read as absent, unknown fields are ignored, and an id of -5 is accepted; a
// null body becomes empty markup and a null sound leaves soundName empty.
TEST_F(BridgeTest, OptionalFieldsMayBeNullAndUnknownOnesAreIgnored) {
  auto settled = run(call("plugin:notification|notify",
                          R"({"options":{"title":"t","body":null,"sound":null,"whatever":[1,2],"id":-5,
                              "attachments":[{"id":"a","url":"u"}],"extra":{"k":1},"icon":"i.png"}})"));
  EXPECT_EQ(settled.answer, BridgeAnswer::success(nullptr));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].bodyMarkup, "");
  EXPECT_FALSE(shown[0].soundName);
}

// The body is read only of a request with this run's key that says it holds
// JSON, as the bridge script's all do; without the key it is never looked at
// (the command is dropped), and with the key and anything else the request
// fails. The method and the rest play no part.
TEST_F(BridgeTest, OnlyAKeyedJsonBodyIsRead) {
  // Header names match in any case; the media type is compared whole and case-insensitively, with
  // parameters and surrounding spaces ignored, so application/jsonx is refused.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> headers;
    RequestBodyUse use;
  };
  // Same length as kKey, so its Skip row fails on value, not on length.
  const std::string wrongKey(64, 'b');
  const Case cases[] = {
      {"the bridge script's own", {{"Kestova-Bridge-Key", kKey}, {"Content-Type", "application/json"}}, RequestBodyUse::Read},
      {"names in any case, parameters, spaces",
       {{"kestova-bridge-key", kKey}, {"content-type", " Application/JSON ; charset=utf-8"}}, RequestBodyUse::Read},
      {"no key", {{"Content-Type", "application/json"}}, RequestBodyUse::Skip},
      {"another key", {{"Kestova-Bridge-Key", wrongKey}, {"Content-Type", "application/json"}}, RequestBodyUse::Skip},
      {"the key cut short", {{"Kestova-Bridge-Key", kKey.substr(1)}, {"Content-Type", "application/json"}},
       RequestBodyUse::Skip},
      {"no key and a form holding a file", {{"Content-Type", "multipart/form-data; boundary=x"}}, RequestBodyUse::Skip},
      {"the key and no type (a Blob, a File, bytes)", {{"Kestova-Bridge-Key", kKey}}, RequestBodyUse::Fail},
      {"the key and a form", {{"Kestova-Bridge-Key", kKey}, {"Content-Type", "multipart/form-data; boundary=x"}},
       RequestBodyUse::Fail},
      {"the key and text", {{"Kestova-Bridge-Key", kKey}, {"Content-Type", "text/plain;charset=UTF-8"}},
       RequestBodyUse::Fail},
      {"the key and a look-alike type", {{"Kestova-Bridge-Key", kKey}, {"Content-Type", "application/jsonx"}},
       RequestBodyUse::Fail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HttpRequest request;
    request.method = "POST";
    // The path is plugin:app|version percent-encoded; only the headers vary between rows.
    request.url = "kestova-ipc://ipc.localhost/plugin%3Aapp%7Cversion";
    request.headers = c.headers;
    EXPECT_EQ(bridge.bodyUseFor(request), c.use);
    // Whatever is skipped is what the bridge then drops.
    EXPECT_EQ(settle(bridge.handle(commandFromRequest(request, false), ownPage())).dropped,
              c.use == RequestBodyUse::Skip);
  }
}

// The name is the percent-decoded URL path, with query and fragment dropped; the key comes from a
// lower-case header name, and the body is kept verbatim as the arguments. Passing true marks the
// arguments too long and keeps none. With no key header the key is absent, a host other than
// ipc.localhost gives an empty name, and a malformed escape is left as written.
TEST(BridgeRequest, CommandNameKeyAndBodyComeFromTheRequest) {
  HttpRequest request;
  request.method = "POST";
  request.url = "kestova-ipc://ipc.localhost/plugin%3Anotification%7Cnotify?ignored#too";
  request.headers = {{"Origin", "kestova://app.localhost"}, {"kestova-bridge-key", "k1"}};
  std::string body = R"({"options":{}})";
  request.body.assign(body.begin(), body.end());
  BridgeCommand command = commandFromRequest(request, false);
  EXPECT_EQ(command.name, "plugin:notification|notify");
  EXPECT_EQ(command.key, "k1");
  EXPECT_EQ(command.argsJson, body);
  EXPECT_FALSE(command.argsTooLong);

  EXPECT_TRUE(commandFromRequest(request, true).argsTooLong);
  EXPECT_TRUE(commandFromRequest(request, true).argsJson.empty());

  request.headers = {};
  EXPECT_FALSE(commandFromRequest(request, false).key);
  request.url = "kestova-ipc://ipc.localhost.evil/plugin%3Aapp%7Cversion";
  EXPECT_EQ(commandFromRequest(request, false).name, "");
  request.url = "kestova-ipc://ipc.localhost/bad%zzescape%4";
  EXPECT_EQ(commandFromRequest(request, false).name, "bad%zzescape%4");
}

TEST(BridgeRequest, PostedMessagesCarryTheSameThree) {
  // A message is a JSON object with cmd, key and args strings, or that same object posted as one
  // JSON string; args is JSON text unescaped once. Anything else, including fields of the wrong
  // type or unparseable text, gives no key, so the bridge drops it.
  BridgeCommand command = commandFromMessage(R"({"cmd":"plugin:app|version","key":"k","args":"{\"a\":1}"})");
  EXPECT_EQ(command.name, "plugin:app|version");
  EXPECT_EQ(command.key, "k");
  EXPECT_EQ(command.argsJson, R"({"a":1})");
  // posted as text, as the bridge script does
  BridgeCommand posted = commandFromMessage(R"("{\"cmd\":\"plugin:app|version\",\"key\":\"k\",\"args\":\"{}\"}")");
  EXPECT_EQ(posted.name, "plugin:app|version");
  EXPECT_EQ(posted.key, "k");
  EXPECT_EQ(posted.argsJson, "{}");
  for (std::string odd : {"", "null", "\"text\"", "\"[1]\"", "[1]", R"({"cmd":1,"key":2,"args":3})", "{"}) {
    SCOPED_TRACE(odd);
    EXPECT_FALSE(commandFromMessage(odd).key);
  }
  // Arguments one byte over kMaxArgumentBytes mark the message too long.
  std::string huge = R"({"cmd":"plugin:notification|notify","key":"k","args":")" +
                     std::string(kMaxArgumentBytes + 1, 'x') + "\"}";
  EXPECT_TRUE(commandFromMessage(huge).argsTooLong);
}

// A success becomes status 200 with the JSON payload as body, and a failure status 400 with the
// message as text/plain. Both carry Access-Control-Allow-Origin set to the page origin and a
// Content-Type header equal to contentType.
TEST(BridgeResponse, OnlyThePageOriginMayReadTheAnswer) {
  auto ok = responseFor(BridgeAnswer::success("1.0.0"), kOrigin);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.contentType, "application/json");
  EXPECT_EQ(std::string(ok.body.begin(), ok.body.end()), "\"1.0.0\"");
  auto refused = responseFor(BridgeAnswer::failure("Command x not found"), kOrigin);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.contentType.rfind("text/plain", 0), 0u);
  EXPECT_EQ(std::string(refused.body.begin(), refused.body.end()), "Command x not found");
  for (const auto* response : {&ok, &refused}) {
    std::set<std::string> names;
    for (const auto& [name, value] : response->headers) {
      names.insert(name);
      if (name == "Access-Control-Allow-Origin") {
        EXPECT_EQ(value, kOrigin);
      }
      if (name == "Content-Type") {
        EXPECT_EQ(value, response->contentType);
      }
    }
    EXPECT_TRUE(names.count("Access-Control-Allow-Origin") && names.count("Content-Type"));
  }
}

// Sixty-four lowercase hex digits carry 256 bits; two calls differ, and sameKey rejects both a
// different key and one a character shorter.
TEST(BridgeKey, TwoHundredFiftySixRandomBitsInHex) {
  std::string first = makeBridgeKey();
  std::string second = makeBridgeKey();
  EXPECT_EQ(first.size(), 64u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(first, second);
  EXPECT_TRUE(sameKey(first, first));
  EXPECT_FALSE(sameKey(first, second));
  EXPECT_FALSE(sameKey(first, first.substr(1)));
}

// The order is fixed: host internals first, then the bridge script with KEY filled in, and later
// the notification script. Every @KESTOVA_ placeholder is replaced, and the bridge script uses the
// host's origin, key header and message channel constants. The false in the fourth script and the
// true in onWindows' first page script follow the service's first constructor argument. With no
// page scripts and the last flag false, only three scripts remain.
TEST(PageScripts, InTheirOrderWithTheKeyAndSwitchFilledIn) {
  NotificationService notifications(false, [](platform::DesktopNotification) { return true; });
  auto scripts = documentStartScripts("0123abcd", notifications.pageScripts(), true);
  ASSERT_EQ(scripts.size(), 6u);
  auto defines = [](const std::string& script, std::string_view what) { return script.find(what) != std::string::npos; };
  EXPECT_TRUE(defines(scripts[0], "'__HOST_INTERNALS__'"));
  EXPECT_TRUE(defines(scripts[1], "const KEY = '0123abcd';"));
  EXPECT_TRUE(defines(scripts[2], "plugins.path"));
  EXPECT_TRUE(defines(scripts[3], "'false' === 'true'"));
  EXPECT_TRUE(defines(scripts[4], "'__HOST__'"));
  EXPECT_TRUE(defines(scripts[5], "'notification'"));
  for (const auto& script : scripts) {
    EXPECT_EQ(script.find("@KESTOVA_"), std::string::npos);
  }
  // The bridge script names the same origin, header and channel as the host.
  EXPECT_TRUE(defines(scripts[1], std::string(kBridgeOrigin) + "/"));
  EXPECT_TRUE(defines(scripts[1], "'" + std::string(kKeyHeader) + "'"));
  EXPECT_TRUE(defines(scripts[1], "'" + std::string(kMessageChannel) + "'"));

  NotificationService onWindows(true, [](platform::DesktopNotification) { return true; });
  EXPECT_TRUE(defines(onWindows.pageScripts().at(0), "'true' === 'true'"));
  EXPECT_EQ(documentStartScripts("k", {}, false).size(), 3u);
}

}  // namespace
}  // namespace kestova::bridge
