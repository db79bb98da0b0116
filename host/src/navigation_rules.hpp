// What the window may show and what leaves it for the user's browser. Plain
// text rules, so the shell only asks and the cases are tested without a
// display.
#pragma once

#include <string_view>

namespace kestova {

// `uri` is `origin` itself or a path, query or fragment beneath it. Scheme
// and host compare without regard to ASCII case; anything else after the
// origin (a longer host, a port, user info) is another origin.
bool isUnderOrigin(std::string_view uri, std::string_view origin);

// The main frame shows only the page's own origin, and the object addresses
// ("blob:" + origin + ...) the page makes for its downloads.
bool mainFrameMayShow(std::string_view uri, std::string_view origin);

// A link that asks for a new window: web addresses (http, https) open in
// the user's default browser; everything else goes nowhere.
bool newWindowOpensInBrowser(std::string_view uri);

}  // namespace kestova
