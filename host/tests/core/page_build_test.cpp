// The set the program carries is exactly the page build it was made from.
#include <gtest/gtest.h>

#include <map>

#include "embedded_files.hpp"
#include "file_server.hpp"
#include "test_support.hpp"

namespace kestova {
namespace {

// The folder the page build lives in; every expected file and byte is read from here.
const std::filesystem::path kPage = KESTOVA_PAGE_DIR;

// Content type a file should be served with, by its ending: "/app.js" has ".js" and so gives
// "text/javascript"; an ending not in the table gives "", which the caller treats as nothing to
// check.
std::string expectedType(const std::string& path) {
  static const std::map<std::string, std::string> kByEnding = {
      {".html", "text/html"}, {".js", "text/javascript"},           {".css", "text/css"},
      {".json", "application/json"}, {".ico", "image/vnd.microsoft.icon"}, {".png", "image/png"},
      {".svg", "image/svg+xml"}};
  auto it = kByEnding.find(std::filesystem::path(path).extension().string());
  return it == kByEnding.end() ? "" : it->second;
}

TEST(PageBuild, EveryFileIsServedUnderItsOwnPathWithItsType) {
  EmbeddedFileSet set = embeddedFiles();
  auto paths = test::filesUnder(kPage);
  ASSERT_FALSE(paths.empty());
  // Equal counts, plus every folder file being found in the set below, means the set holds exactly
  // the folder's files.
  EXPECT_EQ(set.files().size(), paths.size()) << "the embedded set and " << kPage << " differ: rebuild the host";
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    // Drops the leading "/", since joining an absolute path would replace kPage instead of
    // appending to it.
    auto plain = test::readBytes(kPage / path.substr(1));
    auto bytes = set.getFile(path);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, plain);
    HttpResponse response = serveEmbeddedFile(set, "kestova://app.localhost", {"GET", "kestova://app.localhost" + path, {}, {}});
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, plain);
    if (auto type = expectedType(path); !type.empty()) {
      EXPECT_EQ(response.contentType, type);
    }
  }
}

TEST(PageBuild, RootIsTheMarkupAndScriptsAreHashed) {
  EmbeddedFileSet set = embeddedFiles();
  HttpResponse root = serveEmbeddedFile(set, "kestova://app.localhost", {"GET", "kestova://app.localhost/", {}, {}});
  EXPECT_EQ(root.status, 200);
  EXPECT_EQ(root.contentType, "text/html");
  EXPECT_EQ(root.body, test::readBytes(kPage / "index.html"));

  std::size_t scripts = 0;
  for (const auto& path : test::filesUnder(kPage)) scripts += path.ends_with(".js");
  EXPECT_EQ(set.scriptHashes().size(), scripts);
  // Each hash source is "'sha256-" (8 characters) plus the Base64 of a 32-byte digest (44) plus
  // "'" (1), 53 in all.
  for (auto hash : set.scriptHashes()) EXPECT_EQ(hash.size(), 53u);
  auto csp = set.cspHashes("/index.html");
  // The hashes for the root markup must begin with every script hash, in the same order.
  EXPECT_TRUE(std::equal(set.scriptHashes().begin(), set.scriptHashes().end(), csp.begin()));
}

}  // namespace
}  // namespace kestova
