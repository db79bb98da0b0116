// The `options` argument of "plugin:notification|notify", read field by
// field. Every field is optional; fields the host does not know are ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestova::notification {

struct Attachment {
  std::string id;
  std::string url;
};

struct NotificationOptions {
  std::optional<std::int32_t> id;
  std::optional<std::string> channelId;
  std::optional<std::string> title;
  std::optional<std::string> body;
  std::optional<nlohmann::json> schedule;  // an object
  std::optional<std::string> largeBody;
  std::optional<std::string> summary;
  std::optional<std::string> actionTypeId;
  std::optional<std::string> group;
  std::optional<bool> groupSummary;
  std::optional<std::string> sound;
  std::vector<std::string> inboxLines;
  std::optional<std::string> icon;  // kept; the desktop notification shows no image
  std::optional<std::string> largeIcon;
  std::optional<std::string> iconColor;
  std::vector<Attachment> attachments;
  std::optional<nlohmann::json> extra;  // an object
  std::optional<bool> ongoing;
  std::optional<bool> autoCancel;
  std::optional<bool> silent;
};

// Throws ArgumentError naming the field and what was wrong with it.
// A field that is null counts as absent.
NotificationOptions readNotificationOptions(const nlohmann::json& options);

}  // namespace kestova::notification
