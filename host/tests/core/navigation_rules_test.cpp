// What the window may show and what goes to the user's browser, for the
// addresses a page can ask for.
#include "navigation_rules.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestova {
namespace {

constexpr std::string_view kOrigin = "kestova://app.localhost";

TEST(NavigationRules, MainFrameAndNewWindow) {
  struct Case {
    std::string uri;
    bool mainFrame;
    bool browser;
  };
  const Case cases[] = {
      // The private origin and what lies beneath it.
      {"kestova://app.localhost", true, false},
      {"kestova://app.localhost/", true, false},
      {"kestova://app.localhost/index.html?tab=today#top", true, false},
      {"kestova://app.localhost?x=1", true, false},
      {"kestova://app.localhost#top", true, false},
      {"KESTOVA://APP.LOCALHOST/assets/index.js", true, false},
      // Look-alikes are other origins.
      {"kestova://app.localhost.evil/", false, false},
      {"kestova://app.localhost:8080/", false, false},
      {"kestova://app.localhost@evil.example/", false, false},
      {"kestova://evil@app.localhost/", false, false},
      {"kestova://other.localhost/", false, false},
      {"kestova-ipc://ipc.localhost/", false, false},
      // The page's own object addresses (its downloads) only.
      {"blob:kestova://app.localhost/6f1c-42", true, false},
      {"blob:kestova://app.localhost.evil/6f1c-42", false, false},
      {"blob:https://example.org/6f1c-42", false, false},
      // The web goes to the browser, never into the window.
      {"http://example.org/download", false, true},
      {"https://example.org/feedback?a=1&b=2", false, true},
      {"HTTPS://example.org/", false, true},
      {"http://app.localhost/", false, true},
      {"https:", false, true},
      // Nothing else goes anywhere.
      {"javascript:alert(1)", false, false},
      {"file:///etc/passwd", false, false},
      {"data:text/html,<p>hi</p>", false, false},
      {"about:blank", false, false},
      {"httpx://example.org/", false, false},
      {" https://example.org/", false, false},
      {"//example.org/", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(mainFrameMayShow(c.uri, kOrigin), c.mainFrame);
    EXPECT_EQ(newWindowOpensInBrowser(c.uri), c.browser);
  }
}

TEST(NavigationRules, NoOriginShowsNothing) {
  EXPECT_FALSE(mainFrameMayShow("kestova://app.localhost/", ""));
  EXPECT_FALSE(mainFrameMayShow("", ""));
}

}  // namespace
}  // namespace kestova
