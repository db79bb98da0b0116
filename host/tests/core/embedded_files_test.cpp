#include "embedded_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "test_support.hpp"

namespace kestova {
namespace {

using test::fixtureFiles;
using test::readBytes;

const std::filesystem::path kFixture = KESTOVA_FIXTURE_DIR;

TEST(EmbeddedFileSet, EveryFileOfTheFolderComesBackByteForByte) {
  EmbeddedFileSet set = fixtureFiles();
  auto paths = test::filesUnder(kFixture);
  EXPECT_EQ(set.files().size(), paths.size());
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    auto bytes = set.getFile(path);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, readBytes(kFixture / path.substr(1)));
    EXPECT_EQ(set.find(path)->plainSize, bytes->size());
  }
  // Stored bytes keep their own line endings.
  auto worker = set.getFile("/sw.js");
  ASSERT_TRUE(worker);
  EXPECT_NE(std::search(worker->begin(), worker->end(), std::begin("\r\n"), std::begin("\r\n") + 2), worker->end());
}

TEST(EmbeddedFileSet, LookupIsByExactPathOnly) {
  EmbeddedFileSet set = fixtureFiles();
  for (std::string_view path : {"index.html", "/Index.html", "/INDEX.HTML", "/", "", "/index.html/", "//index.html",
                                "/./index.html", "/assets", "/assets/", "/index.htm"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(set.getFile(path).has_value());
    EXPECT_EQ(set.find(path), nullptr);
  }
}

TEST(EmbeddedFileSet, IdenticalFilesShareOneStream) {
  EmbeddedFileSet set = fixtureFiles();
  const EmbeddedFile* a = set.find("/assets/icons/a.png");
  const EmbeddedFile* b = set.find("/assets/icons/b.png");
  const EmbeddedFile* c = set.find("/assets/icons/c.png");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->stored.data(), b->stored.data());
  EXPECT_EQ(a->stored.size(), b->stored.size());
  EXPECT_NE(a->stored.data(), c->stored.data());
  EXPECT_EQ(set.getFile("/assets/icons/a.png"), set.getFile("/assets/icons/b.png"));
}

// A copy of one entry whose stream has been tampered with.
struct DamagedEntry {
  std::vector<std::uint8_t> stream;
  EmbeddedFile file;
  EmbeddedFileSet set() const { return EmbeddedFileSet({&file, 1}, {}, {}); }
};

TEST(EmbeddedFileSet, DamagedOrCutShortStreamGivesNothing) {
  EmbeddedFileSet set = fixtureFiles();
  for (const EmbeddedFile& original : set.files()) {
    SCOPED_TRACE(std::string(original.path));
    std::vector<std::uint8_t> whole(original.stored.begin(), original.stored.end());
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
      DamagedEntry entry{{whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)}, original};
      entry.file.stored = entry.stream;
      EXPECT_FALSE(entry.set().getFile(original.path).has_value()) << "cut at " << cut;
    }
    DamagedEntry trailing{whole, original};
    trailing.stream.push_back(0);
    trailing.file.stored = trailing.stream;
    EXPECT_FALSE(trailing.set().getFile(original.path).has_value()) << "stray byte after the stream";
  }
  // A stream that is not Brotli at all.
  std::vector<std::uint8_t> garbage(64, 0xFF);
  EmbeddedFile file{"/x", garbage, 64};
  EXPECT_FALSE(EmbeddedFileSet({&file, 1}, {}, {}).getFile("/x").has_value());
}

TEST(EmbeddedFileSet, ScriptHashesAreTakenOverLfText) {
  EmbeddedFileSet set = fixtureFiles();
  // Digests worked out apart from the pack tool (openssl dgst over the LF text).
  const std::vector<std::string_view> expected = {
      "'sha256-gKKkSAoN/jDuQmf3sqwxiQwat9TEfkCa83uxW9ricqo='",  // /assets/app-T1.js
      "'sha256-wMMglinpMFbeidRZICRKE3G/Ee9JqHqpTqHmRDXpkAg='",  // /sw.js, stored with CR LF
  };
  ASSERT_EQ(std::vector<std::string_view>(set.scriptHashes().begin(), set.scriptHashes().end()), expected);
  for (auto hash : set.scriptHashes()) {
    EXPECT_EQ(hash.size(), 53u);
    EXPECT_TRUE(hash.starts_with("'sha256-") && hash.ends_with("='"));
  }
  // The hash of /sw.js's CR LF bytes as stored is not what the set holds.
  EXPECT_NE(set.scriptHashes()[1], "'sha256-lGKBvlsq9M/huMBOz5hvmqAZfj2Xxp0mJIV07e7hEQo='");
}

TEST(EmbeddedFileSet, CspHashesAddTheInlineScriptsOfThatPage) {
  EmbeddedFileSet set = fixtureFiles();
  std::vector<std::string> scripts(set.scriptHashes().begin(), set.scriptHashes().end());
  EXPECT_EQ(set.cspHashes("/index.html"), scripts);
  EXPECT_EQ(set.cspHashes("/nothing.html"), scripts);

  // inline.html: one script with src (not inline), one inside a comment (not
  // a script), one with CR LF endings and one upper-case tag.
  ASSERT_EQ(set.inlineScriptHashes().size(), 1u);
  EXPECT_EQ(set.inlineScriptHashes()[0].first, "/inline.html");
  std::vector<std::string> withInline = scripts;
  withInline.push_back("'sha256-InoTIwyRi2nz+IJSYGpc1Nma46LESvjbd0eUri8GG0c='");
  withInline.push_back("'sha256-LLhrrck8rRjNXzY1Zj/3eo5HT36lApJFqdraMPjK4dY='");
  EXPECT_EQ(set.cspHashes("/inline.html"), withInline);
}

}  // namespace
}  // namespace kestova
