// The compiled-in settings against the product's fixed values.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "notification/notification_service.hpp"
#include "settings.hpp"
#include "shell/shell.hpp"

namespace kestova {
namespace {

// A failed build is reported with its cause first; std::get then throws std::bad_variant_access,
// which ends the test as an exception.
HostSettings built() {
  auto outcome = buildHostSettings(embeddedFiles());
  if (auto* failure = std::get_if<SettingsFailure>(&outcome)) {
    ADD_FAILURE() << failure->cause;
  }
  return std::get<HostSettings>(std::move(outcome));
}

TEST(HostSettings, ProductFields) {
  HostSettings s = built();
  EXPECT_EQ(s.name, "Kestova");
  EXPECT_EQ(s.version, "1.0.0");
  EXPECT_EQ(s.parsedVersion, (SemanticVersion{1, 0, 0, "", ""}));
  EXPECT_EQ(s.identifier, "com.kestova.app");
  EXPECT_EQ(s.identifier.size(), 15u);
  EXPECT_TRUE(s.withGlobalBridge);
  EXPECT_FALSE(s.contentSecurityPolicy.has_value());
  // The parsed parts of the dev server address, not its text.
  EXPECT_EQ(s.devServerUrl, (ServerAddress{"http", "localhost", 5180, "/"}));
  EXPECT_EQ(s.pageBuildDir, "../dist");
  EXPECT_EQ(s.bundleIcons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                     "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(s.packageInfo.name, "Kestova");
  // The package version is the parsed product version, not a second parse.
  EXPECT_EQ(s.packageInfo.version, s.parsedVersion);
  EXPECT_EQ(s.packageInfo.authors, "");
  EXPECT_EQ(s.packageInfo.description, "Kestova — 作息打卡、番茄钟、阅读计划、里程碑追踪");
  EXPECT_EQ(s.packageInfo.packageName, "kestova");
  // The settings hold as many embedded files as embeddedFiles() gives, and that count is not zero.
  EXPECT_EQ(s.embeddedFiles.files().size(), embeddedFiles().files().size());
  EXPECT_FALSE(s.embeddedFiles.files().empty());
}

TEST(HostSettings, AccessListAndManifests) {
  HostSettings s = built();
  // A vector compare, so the grants' order is checked as well as their content.
  EXPECT_EQ(s.accessList, (std::vector<AccessGrant>{{"main", "plugin:app|version"},
                                                   {"main", "plugin:notification|notify"},
                                                   {"main", "plugin:notification|request_permission"},
                                                   {"main", "plugin:notification|is_permission_granted"}}));
  // The size is asserted first, since index 9 is read below; the service order must match the list
  // exactly.
  ASSERT_EQ(s.permissionManifests.size(), 11u);
  std::vector<std::string> services;
  for (const auto& m : s.permissionManifests) services.push_back(m.service);
  EXPECT_EQ(services, (std::vector<std::string>{"app", "event", "image", "menu", "path", "resources", "tray",
                                                "webview", "window", "core", "notification"}));
  // The core manifest has no commands of its own; its default set names the defaults of the nine
  // services before it, but not notification's.
  const auto& core = s.permissionManifests[9];
  EXPECT_EQ(core.commands, std::vector<std::string>{});
  EXPECT_EQ(core.defaultSet, (std::vector<std::string>{"app:default", "event:default", "image:default",
                                                       "menu:default", "path:default", "resources:default",
                                                       "tray:default", "webview:default", "window:default"}));
  // The manifests name exactly the commands the access list grants (the
  // ones the host answers), and each default set allows its commands.
  std::vector<std::string> named;
  // For each non-core manifest, a command "version" of "app" yields the name "plugin:app|version"
  // and the permission "allow-version", in command order.
  for (const auto& m : s.permissionManifests) {
    if (m.service == "core") continue;
    std::vector<std::string> allowAll;
    for (const auto& command : m.commands) {
      named.push_back("plugin:" + m.service + "|" + command);
      allowAll.push_back("allow-" + command);
    }
    EXPECT_EQ(m.defaultSet, allowAll) << m.service;
  }
  std::vector<std::string> granted;
  for (const auto& grant : s.accessList) granted.push_back(grant.command);
  // Both lists are sorted, so only their content counts; equality means each granted command is
  // named exactly once, and nothing else is named.
  std::sort(named.begin(), named.end());
  std::sort(granted.begin(), granted.end());
  EXPECT_EQ(named, granted);
}

TEST(HostSettings, MainWindow) {
  HostSettings s = built();
  // Asserted, because the checks below read windows[0].
  ASSERT_EQ(s.windows.size(), 1u);
  const WindowSettings& w = s.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Kestova");
  EXPECT_EQ(w.width, 1024);
  EXPECT_EQ(w.height, 720);
  EXPECT_EQ(w.minWidth, 360);
  EXPECT_EQ(w.minHeight, 480);
  // A braced list in a range-for deduces one std::initializer_list, so each field in it must be of
  // the same type; each must hold no value.
  for (const auto& unset : {w.maxWidth, w.maxHeight, w.x, w.y, w.preventOverflow}) EXPECT_FALSE(unset.has_value());
  for (const auto& unset : {w.theme, w.backgroundColor, w.windowEffects, w.windowClassname, w.parent, w.userAgent,
                            w.additionalBrowserArgs, w.proxyUrl, w.backgroundThrottling, w.dataDirectory,
                            w.tabbingIdentifier, w.dataStoreIdentifier, w.activityName, w.createdByActivityName,
                            w.requestedBySceneIdentifier}) {
    EXPECT_FALSE(unset.has_value());
  }
  EXPECT_FALSE(w.devtools.has_value());
  EXPECT_FALSE(w.trafficLightPosition.has_value());
  struct Flag {
    const char* key;
    bool actual;
    bool expected;
  };
  // Each flag keeps its key so a failing compare names the field.
  const Flag flags[] = {
      {"center", w.center, false},
      {"resizable", w.resizable, true},
      {"maximizable", w.maximizable, true},
      {"minimizable", w.minimizable, true},
      {"closable", w.closable, true},
      {"fullscreen", w.fullscreen, false},
      {"maximized", w.maximized, false},
      {"focus", w.focus, true},
      {"focusable", w.focusable, true},
      {"visible", w.visible, true},
      {"decorations", w.decorations, true},
      {"transparent", w.transparent, false},
      {"shadow", w.shadow, true},
      {"alwaysOnTop", w.alwaysOnTop, false},
      {"alwaysOnBottom", w.alwaysOnBottom, false},
      {"visibleOnAllWorkspaces", w.visibleOnAllWorkspaces, false},
      {"contentProtected", w.contentProtected, false},
      {"skipTaskbar", w.skipTaskbar, false},
      {"dragDropEnabled", w.dragDropEnabled, true},
      {"zoomHotkeysEnabled", w.zoomHotkeysEnabled, false},
      {"javascriptDisabled", w.javascriptDisabled, false},
      {"incognito", w.incognito, false},
      {"useHttpsScheme", w.useHttpsScheme, false},
      {"browserExtensionsEnabled", w.browserExtensionsEnabled, false},
      {"generalAutofillEnabled", w.generalAutofillEnabled, true},
      {"hiddenTitle", w.hiddenTitle, false},
      {"acceptFirstMouse", w.acceptFirstMouse, false},
      {"allowLinkPreview", w.allowLinkPreview, true},
      {"disableInputAccessoryView", w.disableInputAccessoryView, false},
  };
  for (const Flag& flag : flags) EXPECT_EQ(flag.actual, flag.expected) << flag.key;
  EXPECT_EQ(w.titleBarStyle, TitleBarStyle::Visible);
  EXPECT_EQ(w.scrollBarStyle, ScrollBarStyle::Default);
}

// The window icon is the icon group's 32 x 32 image, decoded at build time.
TEST(HostSettings, WindowIconIsTheGroupsImageDecoded) {
  HostSettings s = built();
  EXPECT_EQ(s.windowIcon.width, 32u);
  EXPECT_EQ(s.windowIcon.height, 32u);
  // 32 × 32 pixels at four bytes each gives 4096.
  ASSERT_EQ(s.windowIcon.rgba.size(), 4096u);
  // A logo on a round badge: opaque in the middle, see-through in the corner.
  auto alphaAt = [&](int x, int y) { return s.windowIcon.rgba[(y * 32 + x) * 4 + 3]; };
  EXPECT_EQ(alphaAt(16, 16), 255);
  EXPECT_EQ(alphaAt(0, 0), 0);
}

TEST(SemanticVersionText, Parsing) {
  struct Case {
    const char* text;
    std::optional<SemanticVersion> expected;
  };
  // Rejected forms: two parts, four parts, a leading zero, a letter, empty text, a hyphen with
  // nothing after it, and a leading minus.
  const Case cases[] = {
      {"1.0.0", SemanticVersion{1, 0, 0, "", ""}},
      {"10.20.30", SemanticVersion{10, 20, 30, "", ""}},
      {"1.2.3-beta.1+build.5", SemanticVersion{1, 2, 3, "beta.1", "build.5"}},
      {"1.0", std::nullopt},
      {"1.0.0.0", std::nullopt},
      {"01.0.0", std::nullopt},
      {"1.x.0", std::nullopt},
      {"", std::nullopt},
      {"1.0.0-", std::nullopt},
      {"-1.0.0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseSemanticVersion(c.text), c.expected) << c.text;
}

TEST(ServerAddressText, Parsing) {
  struct Case {
    const char* text;
    std::optional<ServerAddress> expected;
  };
  // A missing path becomes "/", https without a port gets 443, and port 0, a port over 65535, an
  // empty host, no scheme and ftp are all rejected.
  const Case cases[] = {
      {"http://localhost:5180/", ServerAddress{"http", "localhost", 5180, "/"}},
      {"http://localhost:5180", ServerAddress{"http", "localhost", 5180, "/"}},
      {"https://example.org/a/b", ServerAddress{"https", "example.org", 443, "/a/b"}},
      {"http://localhost:0/", std::nullopt},
      {"http://localhost:70000/", std::nullopt},
      {"http://:5180/", std::nullopt},
      {"localhost:5180", std::nullopt},
      {"ftp://localhost/", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseServerAddress(c.text), c.expected) << c.text;
  // Text that parses writes back the same text.
  EXPECT_EQ(parseServerAddress("http://localhost:5180/")->text(), "http://localhost:5180/");
}

// A service with only a name, plus a tag that tells apart two services of the same name.
class NamedService final : public AddOnService {
 public:
  NamedService(std::string name, int tag) : name_(std::move(name)), tag(tag) {}
  std::string_view name() const override { return name_; }
  std::string name_;
  int tag;
};

TEST(HostBuilderServices, SameNameReplacesTheOlderAndOrderIsRegistration) {
  shell::HostBuilder builder;
  builder.registerService(std::make_unique<NamedService>("a", 1));
  builder.registerService(std::make_unique<NamedService>("b", 2));
  // A second "a" drops the first one and goes after "b", so the order follows each name's latest
  // registration: b, then a with tag 3.
  builder.registerService(std::make_unique<NamedService>("a", 3));
  auto services = builder.services();
  ASSERT_EQ(services.size(), 2u);
  EXPECT_EQ(services[0]->name(), "b");
  EXPECT_EQ(services[1]->name(), "a");
  // The cast holds because every service registered up to this point is a NamedService.
  EXPECT_EQ(static_cast<const NamedService*>(services[1])->tag, 3);

  // The notification service registers under the name "notification" and, being newest, comes
  // last.
  builder.registerService(std::make_unique<NotificationService>(true));
  EXPECT_EQ(builder.services().back()->name(), "notification");
}

}  // namespace
}  // namespace kestova
