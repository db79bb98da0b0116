// The product's name and identifier, known before the settings exist: the
// settings are built from them, and the desktop's notifications and the
// window's messages name the product with them.
#pragma once

#include <string_view>

namespace kestova {

inline constexpr std::string_view kProductName = "Kestova";
// Reverse-domain form: names the profile folder and the program to the
// desktop (notifications, the single running copy).
inline constexpr std::string_view kProductIdentifier = "com.kestova.app";

}  // namespace kestova
