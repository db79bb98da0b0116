// The Windows resources as the resource compiler writes them: the compiled
// .res file, read entry by entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A path that cannot be opened yields an empty vector, so the checks that follow fail on size or
// content instead of reading anything.
Bytes readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Little-endian: the bytes 0x34, 0x12 give 0x1234. `at()` throws std::out_of_range past the end,
// so a short file fails the test instead of reading beyond the buffer.
std::uint16_t u16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8); }
// Two little-endian halves: the low one at `at`, the high one at `at + 2`.
std::uint32_t u32(const Bytes& b, std::size_t at) { return u16(b, at) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16; }
// Big-endian, as PNG stores its integers, unlike the .res and version fields read with u16 and
// u32.
std::uint32_t u32be(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b.at(at)) << 24 | b.at(at + 1) << 16 | b.at(at + 2) << 8 | b.at(at + 3);
}
// Rounds up to the next multiple of four: 5 becomes 8, and 8 stays 8.
std::size_t align4(std::size_t at) { return (at + 3) & ~std::size_t{3}; }

// A UTF-16 text of ASCII characters, ended by a zero; `at` moves past it.
std::string utf16z(const Bytes& b, std::size_t& at) {
  std::string text;
  // Each UTF-16 unit is cut to one char, so only ASCII text comes out unchanged.
  for (std::uint16_t c; (c = u16(b, at)) != 0; at += 2) text += static_cast<char>(c);
  // Steps over the zero as well, so `at` ends on the first byte after the text.
  at += 2;
  return text;
}

// One resource: the numeric type and name ids, the language from its header, and a copy of its
// data.
struct ResEntry {
  std::uint16_t type;
  std::uint16_t name;
  std::uint16_t language;
  Bytes data;
};

// The .res layout: a run of entries, each a header (sizes, type, name,
// flags, language) followed by its data, both padded to four bytes. Types
// and names here are all numeric (0xFFFF followed by the number).
std::vector<ResEntry> parseRes(const Bytes& file) {
  std::vector<ResEntry> entries;
  std::size_t at = 0;
  // 32 bytes is the header with numeric type and name, so trailing bytes shorter than a header are
  // ignored.
  while (at + 32 <= file.size()) {
    std::uint32_t dataSize = u32(file, at);
    std::uint32_t headerSize = u32(file, at + 4);
    // 0xFFFF says the type is a number, and the number follows in the next two bytes (at + 10);
    // the same holds for the name at + 12.
    EXPECT_EQ(u16(file, at + 8), 0xFFFF) << "named type at " << at;
    EXPECT_EQ(u16(file, at + 12), 0xFFFF) << "named resource at " << at;
    // The language sits at at + 22: past the two sizes, the type and name pairs, four more bytes
    // and the two-byte flags.
    ResEntry entry{u16(file, at + 10), u16(file, at + 14), u16(file, at + 8 + 8 + 4 + 2), {}};
    // The data begins at the header's own stated size, not at a fixed 32, so a longer header is
    // still stepped over.
    entry.data.assign(file.begin() + at + headerSize, file.begin() + at + headerSize + dataSize);
    if (dataSize > 0) entries.push_back(std::move(entry));  // the leading empty entry marks the format
    // The next entry starts on the next four-byte boundary: a 32-byte header with 13 bytes of data
    // at 0 leads to 48, not 45.
    at = align4(at + headerSize + dataSize);
  }
  return entries;
}

// One node of the version block: length, value, key, children.
struct VersionNode {
  std::string key;
  // 1 means the value is text, counted in UTF-16 units; otherwise it is counted in bytes.
  std::uint16_t type;
  Bytes value;
  std::vector<VersionNode> children;
};

VersionNode parseVersionNode(const Bytes& b, std::size_t at) {
  // The node's first field is its whole length, children included, so `end` bounds the child loop.
  std::size_t end = at + u16(b, at);
  std::uint16_t valueLength = u16(b, at + 2);
  VersionNode node;
  node.type = u16(b, at + 4);
  std::size_t p = at + 6;
  node.key = utf16z(b, p);
  p = align4(p);
  // A text value of length 6 takes 12 bytes; a binary value of length 52 takes 52.
  std::size_t valueBytes = node.type == 1 ? valueLength * 2u : valueLength;
  node.value.assign(b.begin() + p, b.begin() + p + valueBytes);
  p = align4(p + valueBytes);
  // Children follow the padded value; each one's own length field gives where the next begins,
  // rounded up to four bytes.
  while (p < end) {
    node.children.push_back(parseVersionNode(b, p));
    p = align4(p + u16(b, p));
  }
  return node;
}

// An empty value gives "", and a text value is read up to its zero.
std::string textValue(const VersionNode& node) {
  std::size_t at = 0;
  return node.value.empty() ? "" : utf16z(node.value, at);
}

constexpr std::uint16_t kIcon = 3, kGroupIcon = 14, kVersion = 16, kManifest = 24, kEnglishUS = 1033;

class Resources : public testing::Test {
 protected:
  // Parsed once for the whole suite; every test reads the shared `entries_`, from the path the
  // build passes as KESTOVA_RES_FILE.
  static void SetUpTestSuite() { entries_ = parseRes(readAll(KESTOVA_RES_FILE)); }
  // The first entry of that type and name, or nullptr, which the tests assert against before using
  // it.
  const ResEntry* find(std::uint16_t type, std::uint16_t name) {
    for (const auto& e : entries_)
      if (e.type == type && e.name == name) return &e;
    return nullptr;
  }
  static inline std::vector<ResEntry> entries_;
};

TEST_F(Resources, ExactlyTheseEntriesAllInEnglishUS) {
  std::vector<std::pair<int, int>> ids;
  for (const auto& e : entries_) {
    ids.emplace_back(e.type, e.name);
    EXPECT_EQ(e.language, kEnglishUS) << e.type << "/" << e.name;
  }
  std::vector<std::pair<int, int>> expected = {{kIcon, 1},      {kIcon, 2},      {kIcon, 3},      {kIcon, 4},
                                               {kIcon, 5},      {kIcon, 6},      {kGroupIcon, 32512},
                                               {kVersion, 1},   {kManifest, 1}};
  // Sorted on both sides, so the entries' order in the file does not matter, but any extra,
  // missing or repeated entry does.
  std::sort(ids.begin(), ids.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids, expected);
}

TEST_F(Resources, IconGroupHoldsTheSixRenderedImages) {
  const ResEntry* group = find(kGroupIcon, 32512);
  ASSERT_NE(group, nullptr);
  const Bytes& g = group->data;
  // The group header is three 16-bit fields (reserved, kind, count); then come six entries of 14
  // bytes each, 90 bytes in all.
  ASSERT_GE(g.size(), 6u);
  EXPECT_EQ(u16(g, 0), 0);
  EXPECT_EQ(u16(g, 2), 1);  // icons, not cursors
  ASSERT_EQ(u16(g, 4), 6);
  ASSERT_EQ(g.size(), 6u + 6 * 14);
  const int sizes[] = {32, 16, 24, 48, 64, 256};
  for (int i = 0; i < 6; ++i) {
    // Entry i starts at 6 + i * 14: the fourth entry (i = 3) at 48, for 48 px, pointing at icon 4
    // and icon-48.png.
    std::size_t at = 6 + i * 14;
    int size = sizes[i];
    SCOPED_TRACE("entry " + std::to_string(i + 1) + ", " + std::to_string(size) + " px");
    // One byte holds at most 255, so a width or height of 256 is written as 0.
    EXPECT_EQ(g[at], size == 256 ? 0 : size);
    EXPECT_EQ(g[at + 1], size == 256 ? 0 : size);
    EXPECT_EQ(u16(g, at + 6), 32);  // bits per pixel
    EXPECT_EQ(u16(g, at + 12), i + 1);
    const ResEntry* image = find(kIcon, static_cast<std::uint16_t>(i + 1));
    ASSERT_NE(image, nullptr);
    // The byte count the group gives for each image must match the icon entry it points at.
    EXPECT_EQ(u32(g, at + 8), image->data.size());
    Bytes png = readAll(std::string(KESTOVA_ICON_DIR) + "/icon-" + std::to_string(size) + ".png");
    // The icon entry holds the PNG file byte for byte, and the PNG's own header gives the size the
    // group names.
    EXPECT_EQ(image->data, png);
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(u32be(png, 0), 0x89504E47u);
    EXPECT_EQ(u32be(png, 16), static_cast<std::uint32_t>(size));  // IHDR width
    EXPECT_EQ(u32be(png, 20), static_cast<std::uint32_t>(size));  // IHDR height
  }
}

TEST_F(Resources, VersionBlock) {
  const ResEntry* version = find(kVersion, 1);
  ASSERT_NE(version, nullptr);
  VersionNode root = parseVersionNode(version->data, 0);
  EXPECT_EQ(root.key, "VS_VERSION_INFO");
  // The root's value is a fixed 52-byte block whose 32-bit fields the table below checks by
  // offset.
  ASSERT_EQ(root.value.size(), 52u);
  const Bytes& f = root.value;
  EXPECT_EQ(u32(f, 0), 0xFEEF04BDu);
  struct Field {
    const char* name;
    std::size_t offset;
    std::uint32_t expected;
  };
  const Field fields[] = {
      {"file version, high", 8, 0x00010000},  {"file version, low", 12, 0},
      {"product version, high", 16, 0x00010000}, {"product version, low", 20, 0},
      {"flags mask", 24, 0x3F},             {"flags", 28, 0},
      {"operating system", 32, 0x40004},    {"file type", 36, 1},
      {"subtype", 40, 0},                   {"date, high", 44, 0},
      {"date, low", 48, 0},
  };
  for (const Field& field : fields) EXPECT_EQ(u32(f, field.offset), field.expected) << field.name;

  // The string table comes first and the translation list second; the checks below rely on that
  // order.
  ASSERT_EQ(root.children.size(), 2u);
  const VersionNode& strings = root.children[0];
  EXPECT_EQ(strings.key, "StringFileInfo");
  ASSERT_EQ(strings.children.size(), 1u);
  const VersionNode& table = strings.children[0];
  EXPECT_EQ(table.key, "000004b0");
  std::map<std::string, std::string> values;
  // Each entry's text is read to its zero, and the map comparison fails on any extra or missing
  // key.
  for (const auto& entry : table.children) values[entry.key] = textValue(entry);
  EXPECT_EQ(values, (std::map<std::string, std::string>{{"CompanyName", "kestova"},
                                                        {"FileDescription", "Kestova"},
                                                        {"FileVersion", "1.0.0"},
                                                        {"ProductName", "Kestova"},
                                                        {"ProductVersion", "1.0.0"}}));
  const VersionNode& vars = root.children[1];
  EXPECT_EQ(vars.key, "VarFileInfo");
  ASSERT_EQ(vars.children.size(), 1u);
  EXPECT_EQ(vars.children[0].key, "Translation");
  ASSERT_EQ(vars.children[0].value.size(), 4u);
  // The two words match the table key "000004b0": 0x0000 then 0x04B0.
  EXPECT_EQ(u16(vars.children[0].value, 0), 0x0000);
  EXPECT_EQ(u16(vars.children[0].value, 2), 0x04B0);
}

TEST_F(Resources, ManifestHasTheOneDependency) {
  const ResEntry* manifest = find(kManifest, 1);
  ASSERT_NE(manifest, nullptr);
  std::string text(manifest->data.begin(), manifest->data.end());
  // The manifest must equal the source file byte for byte; the searches below then check its
  // content.
  EXPECT_EQ(manifest->data, readAll(KESTOVA_MANIFEST_FILE));
  for (const char* part : {"manifestVersion=\"1.0\"", "name=\"Microsoft.Windows.Common-Controls\"", "type=\"win32\"",
                           "version=\"6.0.0.0\"", "processorArchitecture=\"*\"",
                           "publicKeyToken=\"6595b64144ccf1df\"", "language=\"*\""}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  // None of these may appear anywhere in the manifest.
  for (const char* absent : {"requestedExecutionLevel", "dpiAware", "supportedOS"}) {
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  }
  // One dependency only.
  EXPECT_EQ(text.find("<dependency>"), text.rfind("<dependency>"));
}

}  // namespace
