// The host's compiled-in settings: the product, its one window "main" and the
// bridge's access data. Everything is fixed when the program is built; the
// record is built once on the settings thread and read-only afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "embedded_files.hpp"

namespace kestova {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string preRelease;  // after "-", empty when none
  std::string build;       // after "+", empty when none
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// "major.minor.patch[-pre][+build]", numbers without leading zeros.
std::optional<SemanticVersion> parseSemanticVersion(std::string_view text);

// An absolute http(s) address with a host name, e.g. the development server.
struct ServerAddress {
  std::string scheme;
  std::string host;
  std::uint16_t port = 0;
  std::string path;  // "/" at least
  std::string text() const;  // scheme://host:port/path
  friend bool operator==(const ServerAddress&, const ServerAddress&) = default;
};

std::optional<ServerAddress> parseServerAddress(std::string_view text);

struct LogicalPosition {
  double x = 0;
  double y = 0;
};

enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class ScrollBarStyle { Default, FluentOverlay };

// Every key of a window's settings. Keys that have no effect on this
// platform are kept as data so the record reads the same everywhere.
struct WindowSettings {
  std::string label;
  bool create = true;
  std::string url;
  std::string title;
  double width = 0;
  double height = 0;
  std::optional<double> minWidth;
  std::optional<double> minHeight;
  std::optional<double> maxWidth;
  std::optional<double> maxHeight;
  std::optional<double> x;
  std::optional<double> y;
  bool center = false;
  std::optional<double> preventOverflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool focus = true;
  bool focusable = true;
  bool visible = true;
  bool decorations = true;
  bool transparent = false;
  bool shadow = true;
  bool alwaysOnTop = false;
  bool alwaysOnBottom = false;
  bool visibleOnAllWorkspaces = false;
  bool contentProtected = false;
  bool skipTaskbar = false;
  std::optional<std::string> theme;
  std::optional<std::string> backgroundColor;
  std::optional<std::string> windowEffects;
  std::optional<std::string> windowClassname;
  std::optional<std::string> parent;
  std::optional<std::string> userAgent;
  bool dragDropEnabled = true;
  bool zoomHotkeysEnabled = false;
  bool javascriptDisabled = false;
  bool incognito = false;
  bool useHttpsScheme = false;
  std::optional<bool> devtools;
  std::optional<std::string> additionalBrowserArgs;
  std::optional<std::string> proxyUrl;
  bool browserExtensionsEnabled = false;
  std::optional<std::string> backgroundThrottling;
  std::optional<std::string> dataDirectory;
  bool generalAutofillEnabled = true;
  TitleBarStyle titleBarStyle = TitleBarStyle::Visible;
  bool hiddenTitle = false;
  bool acceptFirstMouse = false;
  std::optional<LogicalPosition> trafficLightPosition;
  std::optional<std::string> tabbingIdentifier;
  bool allowLinkPreview = true;
  bool disableInputAccessoryView = false;
  std::optional<std::string> dataStoreIdentifier;
  ScrollBarStyle scrollBarStyle = ScrollBarStyle::Default;
  std::optional<std::string> activityName;
  std::optional<std::string> createdByActivityName;
  std::optional<std::string> requestedBySceneIdentifier;
};

// 32 x 32 RGBA, 8 bits a channel, rows top to bottom; refers to compiled-in
// pixels that live as long as the process.
struct WindowIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string packageName;  // the package name
};

// One grant of the access list: this window may send this command from a
// page of the host's own origin.
struct AccessGrant {
  std::string windowLabel;
  std::string command;  // full name, "plugin:app|version"
  friend bool operator==(const AccessGrant&, const AccessGrant&) = default;
};

// A service's permission set: an allow and a deny permission per command and
// the default set. Reference data; the access check reads only the grants.
// It names only commands this host answers.
struct PermissionManifest {
  std::string service;
  std::vector<std::string> commands;
  std::vector<std::string> defaultSet;  // permission identifiers ("allow-<command>" or "<service>:default")
};

struct HostSettings {
  std::string name;
  std::string version;
  SemanticVersion parsedVersion;
  std::string identifier;
  std::vector<WindowSettings> windows;
  bool withGlobalBridge = false;
  std::optional<std::string> contentSecurityPolicy;
  std::vector<AccessGrant> accessList;
  std::vector<PermissionManifest> permissionManifests;
  WindowIcon windowIcon;
  PackageInfo packageInfo;
  EmbeddedFileSet embeddedFiles;
  ServerAddress devServerUrl;
  std::string pageBuildDir;
  std::vector<std::string> bundleIcons;
};

// Why the settings could not be built.
struct SettingsFailure {
  std::string cause;
};

using SettingsOutcome = std::variant<HostSettings, SettingsFailure>;

// Assembles the record from the compiled-in values. Reads nothing from
// outside the program. Fails only if a fixed text does not parse.
SettingsOutcome buildHostSettings(EmbeddedFileSet files);

// The compiled-in window icon (generated at build time from the 32 x 32
// image of the icon group).
WindowIcon compiledWindowIcon();

}  // namespace kestova
