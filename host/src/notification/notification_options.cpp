/*
 * Checks the JSON options of a notify command field by field and builds a NotificationOptions from
 * them. On the first mismatch it throws ArgumentError with the field's name, what the field should
 * hold and the JSON type it got. The readers share one rule through field(): a missing key and a
 * null value both count as absent and leave the member empty. Keys that are not asked for are
 * never looked at.
 */
#include "notification/notification_options.hpp"

#include <limits>
#include <string_view>

#include "add_on_service.hpp"

namespace kestova::notification {
namespace {

using nlohmann::json;

// The message ends with the JSON type name, as in "field `title` must be a text, got number".
[[noreturn]] void fieldError(std::string_view field, std::string_view expected, const json& value) {
  throw ArgumentError("field `" + std::string(field) + "` must be " + std::string(expected) + ", got " +
                              value.type_name());
}

const json* field(const json& options, const char* name) {
  auto it = options.find(name);
  // Null becomes absent here, so every caller treats {"title": null} like no title at all.
  return it == options.end() || it->is_null() ? nullptr : &*it;
}

void readText(const json& options, const char* name, std::optional<std::string>& out) {
  if (const json* value = field(options, name)) {
    if (!value->is_string()) fieldError(name, "a text", *value);
    out = value->get<std::string>();
  }
}

void readFlag(const json& options, const char* name, std::optional<bool>& out) {
  if (const json* value = field(options, name)) {
    if (!value->is_boolean()) fieldError(name, "true or false", *value);
    out = value->get<bool>();
  }
}

void readObject(const json& options, const char* name, std::optional<json>& out) {
  if (const json* value = field(options, name)) {
    if (!value->is_object()) fieldError(name, "an object", *value);
    // The object is copied whole, and its contents are not checked.
    out = *value;
  }
}

}  // namespace

NotificationOptions readNotificationOptions(const json& options) {
  if (!options.is_object()) {
    throw ArgumentError(std::string("expected an object of notification fields, got ") + options.type_name());
  }
  NotificationOptions read;
  if (const json* id = field(options, "id")) {
    constexpr auto low = std::numeric_limits<std::int32_t>::min();
    constexpr auto high = std::numeric_limits<std::int32_t>::max();
    // For example, -1 fits, 3000000000 is past the upper bound and fails, and 1.5 is not an
    // integer and fails.
    bool fits = (id->is_number_integer() && id->get<std::int64_t>() >= low && id->get<std::int64_t>() <= high) ||
                (id->is_number_unsigned() && id->get<std::uint64_t>() <= static_cast<std::uint64_t>(high));
    if (!fits) fieldError("id", "a 32-bit whole number", *id);
    // A value that fits the range narrows from int64 without loss.
    read.id = static_cast<std::int32_t>(id->get<std::int64_t>());
  }
  readText(options, "channelId", read.channelId);
  readText(options, "title", read.title);
  readText(options, "body", read.body);
  readObject(options, "schedule", read.schedule);
  readText(options, "largeBody", read.largeBody);
  readText(options, "summary", read.summary);
  readText(options, "actionTypeId", read.actionTypeId);
  readText(options, "group", read.group);
  readFlag(options, "groupSummary", read.groupSummary);
  readText(options, "sound", read.sound);
  if (const json* lines = field(options, "inboxLines")) {
    if (!lines->is_array()) fieldError("inboxLines", "a list of texts", *lines);
    // The first item that is not a text fails the whole field, and the exception discards
    // everything read so far.
    for (const json& line : *lines) {
      if (!line.is_string()) fieldError("inboxLines", "a list of texts", line);
      read.inboxLines.push_back(line.get<std::string>());
    }
  }
  readText(options, "icon", read.icon);
  readText(options, "largeIcon", read.largeIcon);
  readText(options, "iconColor", read.iconColor);
  if (const json* attachments = field(options, "attachments")) {
    if (!attachments->is_array()) fieldError("attachments", "a list of {id, url}", *attachments);
    for (const json& item : *attachments) {
      if (!item.is_object()) fieldError("attachments", "a list of {id, url}", item);
      const json* id = field(item, "id");
      const json* url = field(item, "url");
      // A missing id or url is reported as null, the type of the default json().
      if (!id || !id->is_string()) fieldError("attachments", "a list of {id, url} with a text id", id ? *id : json());
      if (!url || !url->is_string()) fieldError("attachments", "a list of {id, url} with a text url", url ? *url : json());
      // Both members were checked as texts above, so these get calls receive strings.
      read.attachments.push_back(Attachment{id->get<std::string>(), url->get<std::string>()});
    }
  }
  readObject(options, "extra", read.extra);
  readFlag(options, "ongoing", read.ongoing);
  readFlag(options, "autoCancel", read.autoCancel);
  readFlag(options, "silent", read.silent);
  // The order of the reads decides which bad field is reported when several are wrong.
  return read;
}

}  // namespace kestova::notification
