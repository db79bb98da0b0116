/*
 * Turns parsed notify options into the platform's desktop notification. The sound name is mapped
 * through a fixed table, the body is escaped as markup and the title loses its NUL bytes. The
 * product's name and identifier fill the sender fields.
 */
#include "notification/notification_content.hpp"

#include <array>
#include <utility>

#include "product.hpp"

namespace kestova::notification {
namespace {

// Matches the stem alone or the stem followed by 2 to 9 or 10: "Alarm" and "Alarm7" match, but
// "Alarm1", "Alarm11" and "Alarm07" do not.
bool isNumbered(std::string_view sound, std::string_view stem) {
  if (sound == stem) return true;
  // substr clamps its length, so a sound shorter than the stem compares unequal instead of
  // throwing.
  if (sound.substr(0, stem.size()) != stem) return false;
  std::string_view number = sound.substr(stem.size());
  if (number.size() == 1) return number[0] >= '2' && number[0] <= '9';
  return number == "10";
}

}  // namespace

std::optional<std::string_view> freedesktopSoundFor(const std::optional<std::string>& sound) {
  if (!sound) return std::nullopt;
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kNamed = {{
      {"Default", "message"},
      {"IM", "message-new-instant"},
      {"Mail", "message-new-email"},
      {"Reminder", "alarm-clock-elapsed"},
      {"SMS", "message-new-sms"},
  }};
  // The match is exact and case-sensitive, so "mail" stays silent.
  for (const auto& [name, freedesktop] : kNamed) {
    if (*sound == name) return freedesktop;
  }
  if (isNumbered(*sound, "Alarm")) return "alarm-clock-elapsed";
  if (isNumbered(*sound, "Call")) return "phone-incoming-call";
  return std::nullopt;
}

std::string escapeMarkup(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Read as unsigned, bytes above 0x7f never go negative: UTF-8 passes through unchanged and the
    // digit lookup stays in range.
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\0': break;
      case '\t':
      case '\n':
      case '\r': out.push_back(c); break;
      default:
        // Byte 0x1b, for example, becomes "&#x1b;": its high nibble 1 and its low nibble b are
        // each looked up in kDigits.
        if (byte < 0x20 || byte == 0x7f) {
          out += "&#x";
          out.push_back(kDigits[byte >> 4]);
          out.push_back(kDigits[byte & 0xF]);
          out.push_back(';');
        } else {
          out.push_back(c);
        }
    }
  }
  return out;
}

platform::DesktopNotification desktopNotificationFor(const NotificationOptions& options) {
  platform::DesktopNotification shown;
  shown.appName = std::string(kProductName);
  shown.desktopEntry = std::string(kProductIdentifier);
  std::string title = options.title.value_or("");
  // The title is not escaped; only its NUL bytes are dropped.
  std::erase(title, '\0');
  shown.summary = std::move(title);
  shown.bodyMarkup = escapeMarkup(options.body.value_or(""));
  // Silence leaves soundName unset.
  if (auto sound = freedesktopSoundFor(options.sound)) shown.soundName = std::string(*sound);
  return shown;
}

}  // namespace kestova::notification
