/*
 * Builds the host's fixed settings record from compiled-in texts and constants. The version text
 * and the development server address are parsed first with the file's own small parsers; if either
 * does not parse, a SettingsFailure naming that text is returned and nothing else is built.
 * Otherwise the record gets one window labelled "main", package data carrying the parsed version,
 * permission manifests for each built-in service, and an access list whose grants name that same
 * window label. The compiled-in window icon is added last.
 */
#include "settings.hpp"

#include <charconv>
#include <utility>

#include "product.hpp"

namespace kestova {
namespace {

// A test-only build of the program compiles this file with
// KESTOVA_BROKEN_SETTINGS so that the real failure path of the settings
// thread can be driven from outside: the version text then does not parse.
#ifdef KESTOVA_BROKEN_SETTINGS
constexpr std::string_view kVersionText = "1.0";
#else
constexpr std::string_view kVersionText = "1.0.0";
#endif
constexpr std::string_view kDevServerText = "http://localhost:5180/";

// Rejects empty text and leading zeros ("07"), while "0" itself passes. from_chars must consume
// every character, so "1a" fails, and a value above the uint64 range fails with an out-of-range
// error.
std::optional<std::uint64_t> parseNumber(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Allows ASCII letters, digits, '-' and '.', with no dot at either end and no empty part between
// dots. For example, "rc.1" passes while "rc..1" and ".rc" fail.
bool isIdentifierText(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.';
    if (!ok) return false;
  }
  return text.front() != '.' && text.back() != '.' && text.find("..") == std::string_view::npos;
}

// Keeps the given order and any duplicates; for example "notify" becomes "allow-notify".
std::vector<std::string> allowEach(const std::vector<std::string>& commands) {
  std::vector<std::string> set;
  set.reserve(commands.size());
  for (const auto& command : commands) set.push_back("allow-" + command);
  return set;
}

// The commands are stored as given; only the default set is turned into "allow-" permission
// identifiers.
PermissionManifest manifest(std::string service, std::vector<std::string> commands,
                            std::vector<std::string> defaultCommands) {
  return PermissionManifest{std::move(service), std::move(commands), allowEach(defaultCommands)};
}

}  // namespace

// Build metadata is split off at the first '+' before the pre-release is split at the first '-'.
// This way a '-' inside the build part stays there: "1.0.0-rc.1+b-2" gives build "b-2",
// pre-release "rc.1" and numbers 1, 0, 0.
std::optional<SemanticVersion> parseSemanticVersion(std::string_view text) {
  SemanticVersion version;
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    if (!isIdentifierText(text.substr(plus + 1))) return std::nullopt;
    version.build = std::string(text.substr(plus + 1));
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    if (!isIdentifierText(text.substr(dash + 1))) return std::nullopt;
    version.preRelease = std::string(text.substr(dash + 1));
    text = text.substr(0, dash);
  }
  auto first = text.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  auto second = text.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  auto major = parseNumber(text.substr(0, first));
  auto minor = parseNumber(text.substr(first + 1, second - first - 1));
  auto patch = parseNumber(text.substr(second + 1));
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::string ServerAddress::text() const {
  return scheme + "://" + host + ":" + std::to_string(port) + path;
}

std::optional<ServerAddress> parseServerAddress(std::string_view text) {
  ServerAddress address;
  auto schemeEnd = text.find("://");
  if (schemeEnd == std::string_view::npos) return std::nullopt;
  address.scheme = std::string(text.substr(0, schemeEnd));
  if (address.scheme != "http" && address.scheme != "https") return std::nullopt;
  std::string_view rest = text.substr(schemeEnd + 3);
  auto pathStart = rest.find('/');
  std::string_view authority = rest.substr(0, pathStart);
  // Without any '/' after the authority, the path becomes "/".
  address.path = pathStart == std::string_view::npos ? "/" : std::string(rest.substr(pathStart));
  address.port = address.scheme == "https" ? 443 : 80;
  // The last ':' separates the port. An empty port, port 0 or a port above 65535 rejects the whole
  // address rather than falling back to the scheme's port.
  if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    auto port = parseNumber(authority.substr(colon + 1));
    if (!port || *port == 0 || *port > 65535) return std::nullopt;
    address.port = static_cast<std::uint16_t>(*port);
    authority = authority.substr(0, colon);
  }
  if (!isIdentifierText(authority)) return std::nullopt;
  address.host = std::string(authority);
  return address;
}

// Checks the version first and the development server address second, so the failure message names
// whichever fixed text fails first.
SettingsOutcome buildHostSettings(EmbeddedFileSet files) {
  auto parsedVersion = parseSemanticVersion(kVersionText);
  if (!parsedVersion) {
    return SettingsFailure{"the version \"" + std::string(kVersionText) + "\" is not a semantic version"};
  }
  auto devServer = parseServerAddress(kDevServerText);
  if (!devServer) {
    return SettingsFailure{"the development server address \"" + std::string(kDevServerText) + "\" does not parse"};
  }

  // This is the only entry in `windows`. Its label must match the window label used in every
  // access grant below.
  WindowSettings main;
  main.label = "main";
  main.create = true;
  main.url = "index.html";
  main.title = std::string(kProductName);
  main.width = 1024;
  main.height = 720;
  main.minWidth = 360;
  main.minHeight = 480;
  main.center = false;
  main.resizable = true;
  main.maximizable = true;
  main.minimizable = true;
  main.closable = true;
  main.fullscreen = false;
  main.maximized = false;
  main.focus = true;
  main.focusable = true;
  main.visible = true;
  main.decorations = true;
  main.transparent = false;
  main.shadow = true;
  main.alwaysOnTop = false;
  main.alwaysOnBottom = false;
  main.visibleOnAllWorkspaces = false;
  main.contentProtected = false;
  main.skipTaskbar = false;
  main.dragDropEnabled = true;
  main.zoomHotkeysEnabled = false;
  main.javascriptDisabled = false;
  main.incognito = false;
  main.useHttpsScheme = false;
  main.browserExtensionsEnabled = false;
  main.generalAutofillEnabled = true;
  main.titleBarStyle = TitleBarStyle::Visible;
  main.hiddenTitle = false;
  main.acceptFirstMouse = false;
  main.allowLinkPreview = true;
  main.disableInputAccessoryView = false;
  main.scrollBarStyle = ScrollBarStyle::Default;

  HostSettings settings{
      .name = std::string(kProductName),
      .version = std::string(kVersionText),
      .parsedVersion = *parsedVersion,
      .identifier = std::string(kProductIdentifier),
      .windows = {std::move(main)},
      .withGlobalBridge = true,
      .contentSecurityPolicy = std::nullopt,
      .accessList = {},
      .permissionManifests = {},
      .windowIcon = {},
      .packageInfo = {},
      .embeddedFiles = std::move(files),
      .devServerUrl = std::move(*devServer),
      .pageBuildDir = "../dist",
      .bundleIcons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                      "icons/icon.ico"},
  };

  // The package version comes from the parsed version, not from the version text.
  settings.packageInfo = PackageInfo{
      .name = std::string(kProductName),
      .version = *parsedVersion,
      .authors = "",
      .description = std::string(kProductName) + " — 作息打卡、番茄钟、阅读计划、里程碑追踪",
      .packageName = "kestova",
  };

  // The host answers one command of the application service and three of
  // the notification service; the other built-in services have a manifest
  // and a default set, but no command of theirs is defined here.
  settings.permissionManifests = {
      manifest("app", {"version"}, {"version"}),
      manifest("event", {}, {}),
      manifest("image", {}, {}),
      manifest("menu", {}, {}),
      manifest("path", {}, {}),
      manifest("resources", {}, {}),
      manifest("tray", {}, {}),
      manifest("webview", {}, {}),
      manifest("window", {}, {}),
      PermissionManifest{"core", {},
                         {"app:default", "event:default", "image:default", "menu:default", "path:default",
                          "resources:default", "tray:default", "webview:default", "window:default"}},
      manifest("notification", {"notify", "request_permission", "is_permission_granted"},
               {"notify", "request_permission", "is_permission_granted"}),
  };
  // Each grant pairs the window label with a full command name. These four are exactly the
  // commands listed in the "app" and "notification" manifests above.
  settings.accessList = {
      {"main", "plugin:app|version"},
      {"main", "plugin:notification|notify"},
      {"main", "plugin:notification|request_permission"},
      {"main", "plugin:notification|is_permission_granted"},
  };

  settings.windowIcon = compiledWindowIcon();
  return settings;
}

}  // namespace kestova
