/*
 * Checks how serveEmbeddedFile answers requests from the fixture EmbeddedFileSet, and the helpers
 * requestPathOf, fileKeyFor and contentTypeFor. A URL loses its scheme, host, query and fragment,
 * and is percent-decoded with ill-formed UTF-8 repaired. The result gives candidate paths that
 * fileKeyFor turns into set keys, and the first candidate whose stream decodes is answered with a
 * type picked by contentTypeFor. When no candidate matches, the tests expect index.html, and
 * without index.html a 500. Expected bodies are read from the fixture folder on disk, so the
 * packed set and the folder have to agree.
 */
#include "file_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "test_support.hpp"

namespace kestova {
namespace {

using test::bytesOf;
using test::fixtureFiles;
using test::readBytes;

// Set by the build; every expected body is read from here rather than from the set.
const std::filesystem::path kFixture = KESTOVA_FIXTURE_DIR;
// Passed as the origin to each call; it comes back as Access-Control-Allow-Origin and is cut off
// the URLs below.
constexpr std::string_view kOrigin = "kestova://app.localhost";

std::vector<std::uint8_t> fixtureFile(std::string_view relative) { return readBytes(kFixture / relative); }

// The header list must be exactly these two, in this order, with Content-Type repeating the
// contentType field; any added header fails every test that calls this.
void expectHeaders(const HttpResponse& response) {
  std::vector<std::pair<std::string, std::string>> expected = {{"Access-Control-Allow-Origin", std::string(kOrigin)},
                                                               {"Content-Type", response.contentType}};
  EXPECT_EQ(response.headers, expected);
}

// A bare GET with no headers and an empty body.
HttpRequest get(std::string url) { return {"GET", std::move(url), {}, {}}; }

// Every case expects status 200 and the same two headers; only body and type vary.
TEST(ServeEmbeddedFile, AnswersEveryKindOfRequestFromTheSet) {
  // The fixture's about.html carries one byte that is not UTF-8.
  const auto aboutAsText = bytesOf("<!DOCTYPE html>\n<html><body>bad byte: \xEF\xBF\xBD end</body></html>\n");
  // cjk.html: a Chinese word cut short in the middle of its last character.
  const auto cjkAsText = bytesOf("<!DOCTYPE html>\n<p>\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBF\xBD</p><p>\xE4\xBD\xA0\xE5\xA5\xBD</p>\n");
  struct Case {
    std::string url;
    std::string_view servedFile;  // fixture file whose bytes make the body
    std::string_view contentType;
  };
  const std::string o(kOrigin);
  // Worked examples: "/docs" names no file, so its index.html candidate is served; "/missing.png"
  // falls to index.html, whose doctype signature outranks the name, while "/missing.svg" keeps
  // image/svg+xml because ".svg" is judged by name first. "%2D" decodes to "-" before lookup,
  // "Assets" misses because keys are case-sensitive, and "README.TXT" gets text/html because a
  // capital ending is not in the name table. Foreign hosts are stripped too, so they still map
  // onto the set.
  const Case cases[] = {
      // The root and the markup, with and without query and fragment.
      {o + "/", "index.html", "text/html"},
      {o, "index.html", "text/html"},
      {"", "index.html", "text/html"},
      {o + "/index.html", "index.html", "text/html"},
      {o + "/index.html?x=1#top", "index.html", "text/html"},
      {o + "/index.html#top?x=1", "index.html", "text/html"},
      {o + "/?lang=zh", "index.html", "text/html"},
      // Files by their own paths.
      {o + "/assets/app-T1.js", "assets/app-T1.js", "text/javascript"},
      {o + "/sw.js", "sw.js", "text/javascript"},
      {o + "/assets/style.css", "assets/style.css", "text/css"},
      {o + "/manifest.json", "manifest.json", "application/json"},
      {o + "/favicon.ico", "favicon.ico", "image/vnd.microsoft.icon"},
      {o + "/assets/icons/a.png", "assets/icons/a.png", "image/png"},
      {o + "/assets/logo.svg", "assets/logo.svg", "image/svg+xml"},
      {o + "/docs/index.html", "docs/index.html", "text/html"},
      // Separators: doubled, ".", backslash, and "/" or "\" percent-encoded.
      {o + "//assets///app-T1.js", "assets/app-T1.js", "text/javascript"},
      {o + "/./assets/./app-T1.js", "assets/app-T1.js", "text/javascript"},
      {o + "/assets\\app-T1.js", "assets/app-T1.js", "text/javascript"},
      {o + "/assets%2Fapp-T1.js", "assets/app-T1.js", "text/javascript"},
      {o + "/assets%2fapp-T1.js", "assets/app-T1.js", "text/javascript"},
      {o + "/assets%5Capp-T1.js", "assets/app-T1.js", "text/javascript"},
      {o + "/assets%5capp-T1.js", "assets/app-T1.js", "text/javascript"},
      {o + "/assets/app%2DT1.js", "assets/app-T1.js", "text/javascript"},
      // The ".html" and "/index.html" candidates.
      {o + "/about", "about.html", "text/html"},
      {o + "/cjk.html", "cjk.html", "text/html"},
      {o + "/docs", "docs/index.html", "text/html"},
      {o + "/docs/", "docs/index.html", "text/html"},
      // Paths that name no file end in the markup; the markup's own
      // signature outranks a ".png" name, ".svg" is decided by name.
      {o + "/word", "index.html", "text/html"},
      {o + "/assets/", "index.html", "text/html"},
      {o + "/missing.png", "index.html", "text/html"},
      {o + "/missing.svg", "index.html", "image/svg+xml"},
      {o + "/missing.js", "index.html", "text/html"},
      {o + "/Assets/app-T1.js", "index.html", "text/html"},
      {o + "/assets/app-T1.js%3Fx", "index.html", "text/html"},
      // Invalid UTF-8 and broken escapes.
      {o + "/%FF", "index.html", "text/html"},
      {o + "/assets/%C0%AFapp-T1.js", "index.html", "text/html"},
      {o + "/100%", "index.html", "text/html"},
      {o + "/%zz%4", "index.html", "text/html"},
      // ".." never climbs: not out of the set, nor to a sibling inside it.
      {o + "/docs/../assets/app-T1.js", "index.html", "text/html"},
      {o + "/assets/icons/../../sw.js", "index.html", "text/html"},
      {o + "/../../etc/passwd", "index.html", "text/html"},
      {o + "/%2E%2E/%2E%2E/etc/passwd", "index.html", "text/html"},
      {o + "/assets%5C..%5Capp-T1.js", "index.html", "text/html"},
      // Drive and share prefixes match nothing.
      {o + "/C:/assets/app-T1.js", "index.html", "text/html"},
      {o + "/c:assets/app-T1.js", "index.html", "text/html"},
      {o + "/C%3A%5Cassets%5Capp-T1.js", "index.html", "text/html"},
      {o + "/%5C%5Cserver%5Cshare%5Cassets%5Capp-T1.js", "index.html", "text/html"},
      {o + "///server/share/assets/app-T1.js", "index.html", "text/html"},
      {o + "/%5C%5C%3F%5CC:%5Cassets%5Capp-T1.js", "index.html", "text/html"},
      // Names: a listed ending in capitals, an unlisted ending, no signature.
      {o + "/README.TXT", "README.TXT", "text/html"},
      {o + "/notes.unknownending", "notes.unknownending", "text/html"},
      // The origin is case-insensitive; a URL that is only a path is a path;
      // any other origin's scheme and host come off too, so only the set's
      // own files can ever be answered.
      {"KESTOVA://APP.LOCALHOST/assets/app-T1.js", "assets/app-T1.js", "text/javascript"},
      {"/assets/app-T1.js", "assets/app-T1.js", "text/javascript"},
      {"https://example.com/assets/app-T1.js", "assets/app-T1.js", "text/javascript"},
      {"kestova://app.localhost.example.com/sw.js", "sw.js", "text/javascript"},
      {"file:///etc/passwd", "index.html", "text/html"},
  };
  EmbeddedFileSet set = fixtureFiles();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    HttpResponse response = serveEmbeddedFile(set, kOrigin, get(c.url));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.contentType, c.contentType);
    expectHeaders(response);
    // Markup bodies come back with ill-formed UTF-8 replaced, so about.html and cjk.html are
    // compared with their repaired text; every other body must equal the file's bytes on disk.
    EXPECT_EQ(response.body, c.servedFile == "about.html" ? aboutAsText
                             : c.servedFile == "cjk.html" ? cjkAsText
                                                          : fixtureFile(c.servedFile));
  }
}

// The answer depends on the URL alone: a POST with a body, a Range header and a HEAD with a
// conditional header all get the full 200 body, never a partial or empty one.
TEST(ServeEmbeddedFile, MethodHeadersAndBodyChangeNothing) {
  EmbeddedFileSet set = fixtureFiles();
  const std::string url = std::string(kOrigin) + "/assets/icons/a.png";
  // Reference answer whose type and headers each variant must repeat.
  HttpResponse plain = serveEmbeddedFile(set, kOrigin, get(url));
  const HttpRequest variants[] = {
      {"POST", url, {{"Content-Type", "application/json"}}, bytesOf("{\"a\":1}")},
      {"GET", url, {{"Range", "bytes=0-3"}}, {}},
      {"HEAD", url, {{"Range", "bytes=10-"}, {"If-None-Match", "\"x\""}}, {}},
  };
  for (const auto& request : variants) {
    SCOPED_TRACE(request.method);
    HttpResponse response = serveEmbeddedFile(set, kOrigin, request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.contentType, plain.contentType);
    EXPECT_EQ(response.headers, plain.headers);
    EXPECT_EQ(response.body, fixtureFile("assets/icons/a.png"));
  }
}

TEST(ServeEmbeddedFile, DamagedFileFallsThroughToTheNextCandidate) {
  EmbeddedFileSet original = fixtureFiles();
  std::vector<EmbeddedFile> files(original.files().begin(), original.files().end());
  auto script = std::find_if(files.begin(), files.end(), [](auto& f) { return f.path == "/assets/app-T1.js"; });
  ASSERT_NE(script, files.end());
  // Keeping half the stored bytes leaves a stream cut short, which must not decode.
  script->stored = script->stored.first(script->stored.size() / 2);
  // Rebuilt with the original hash lists, so only this one entry differs.
  EmbeddedFileSet set(files, original.scriptHashes(), original.inlineScriptHashes());
  HttpResponse response = serveEmbeddedFile(set, kOrigin, get(std::string(kOrigin) + "/assets/app-T1.js"));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, fixtureFile("index.html"));
  EXPECT_EQ(response.contentType, "text/html");
}

// With no index.html the fallback itself fails: status 500, a text/plain body naming the decoded
// request path, and the same two headers.
TEST(ServeEmbeddedFile, WithoutIndexHtmlAnswers500WithTheRequestPath) {
  EmbeddedFileSet original = fixtureFiles();
  std::vector<EmbeddedFile> files;
  std::copy_if(original.files().begin(), original.files().end(), std::back_inserter(files),
               [](auto& f) { return f.path != "/index.html"; });
  // Hash lists are left empty; nothing here looks at them.
  EmbeddedFileSet set(files, {}, {});
  struct Case {
    std::string url;
    std::string_view body;
  };
  const std::string o(kOrigin);
  // The path in the message is the one requestPathOf gives: "/" becomes "index.html",
  // "/nothing/here/?q#f" loses query, fragment and trailing slash, and the invalid %FF byte turns
  // into the replacement sequence.
  const Case cases[] = {
      {o + "/", "asset not found: index.html"},
      {o + "/nothing/here/?q#f", "asset not found: nothing/here"},
      {o + "/%E4%BD%A0%FF.png", "asset not found: \xE4\xBD\xA0\xEF\xBF\xBD.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    HttpResponse response = serveEmbeddedFile(set, kOrigin, get(c.url));
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.contentType, "text/plain");
    expectHeaders(response);
    EXPECT_EQ(response.body, bytesOf(c.body));
  }
  // The other files are still served.
  EXPECT_EQ(serveEmbeddedFile(set, kOrigin, get(o + "/sw.js")).status, 200);
}

// Only the leading "/" and one trailing "/" come off, so "//" leaves "" and "/a/b//" leaves
// "a/b/"; "index.html" is given only for "/" or an empty path. A "%" without two hex digits after
// it stays literal: "%%41" keeps the first "%" and decodes "%41" into "A".
TEST(RequestPath, CutsDecodesAndRepairsTheUrl) {
  const std::string o(kOrigin);
  // Ill-formed UTF-8 is repaired per bad run: a cut-short sequence gives one replacement, an
  // overlong pair two, an encoded surrogate three, and a cut-short four-byte start before "x" one
  // plus the "x". "%00" is expected as one NUL byte, built with an explicit length because a plain
  // literal would end at it.
  const std::pair<std::string, std::string_view> cases[] = {
      {o, "index.html"},
      {o + "/", "index.html"},
      {o + "//", ""},
      {o + "/a/b/", "a/b"},
      {o + "/a/b//", "a/b/"},
      {o + "/a?b/c#d", "a"},
      {o + "/%E4%BD%A0%E5%A5%BD", "\xE4\xBD\xA0\xE5\xA5\xBD"},
      {o + "/%FF", "\xEF\xBF\xBD"},
      {o + "/%E4%BD", "\xEF\xBF\xBD"},                                 // cut short: one replacement
      {o + "/%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                     // overlong
      {o + "/%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},     // surrogate
      {o + "/%F0%9F%98x", "\xEF\xBF\xBDx"},
      {o + "/%F0%9F%98%80", "\xF0\x9F\x98\x80"},
      {o + "/a%2Fb%5Cc", "a/b\\c"},
      {o + "/%25", "%"},
      {o + "/%", "%"},
      {o + "/%4", "%4"},
      {o + "/%%41", "%A"},
      {o + "/%00", std::string_view("\0", 1)},
  };
  for (const auto& [url, expected] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(requestPathOf(url, kOrigin), expected);
  }
}

// Keys come out with "/" separators and a leading "/", with "." segments and repeated or trailing
// separators dropped. ".." is kept as a literal segment, so "a/../b" stays "/a/../b" and cannot
// equal a real file's key, matching the serving cases where ".." paths end on index.html. Drive
// prefixes become "C:/" and share prefixes keep their backslashes with no leading "/"; a slash
// then a backslash also reads as a share, so none of these match a key like "/index.html".
TEST(FileKey, ReadsTheCandidateAsAWindowsPath) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"index.html", "/index.html"},
      {"assets/index-ROctPZA_.js", "/assets/index-ROctPZA_.js"},
      {"./assets/index-ROctPZA_.js", "/assets/index-ROctPZA_.js"},
      {"assets//index-ROctPZA_.js", "/assets/index-ROctPZA_.js"},
      {"assets\\index-ROctPZA_.js", "/assets/index-ROctPZA_.js"},
      {"/assets/./x/", "/assets/x"},
      {"", "/"},
      {".", "/"},
      {"..", "/.."},
      {"../index.html", "/../index.html"},
      {"a/../b", "/a/../b"},
      {"...", "/..."},
      {"C:/index.html", "C:/index.html"},
      {"c:\\index.html", "c:/index.html"},
      {"C:index.html", "C:/index.html"},
      {"C:", "C:/"},
      {"a/C:/index.html", "/a/C:/index.html"},
      {"\\\\server\\share\\index.html", "\\\\server\\share/index.html"},
      {"//server/share/index.html", "\\\\server\\share/index.html"},
      {"/\\server", "\\\\server/"},
      {"\\\\?\\C:\\index.html", "\\\\?\\C:/index.html"},
  };
  for (const auto& [candidate, key] : cases) {
    SCOPED_TRACE(candidate);
    EXPECT_EQ(fileKeyFor(candidate), key);
  }
}

// The order under test: a lower-case ".svg" ending wins outright, then byte signatures, then the
// name table matched exactly and case-sensitively; anything left is text/html, while ".bin" is
// listed and gives application/octet-stream.
TEST(ContentType, SvgByNameThenSignatureThenName) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view path;
    std::string_view bytes;
    std::string_view type;
  };
  // Markup is recognised after leading whitespace and with tag names in any case, but only when
  // ">" or a space follows the name, so "<p" at the end, "<pre>" and "<html\n>" miss, and
  // "x<html>" misses because the tag must come first. "BM" alone is not taken as the bitmap
  // signature, only the longer header is, and empty bytes leave the name to decide.
  const Case cases[] = {
      // ".svg" is decided by name, whatever the bytes.
      {"a.svg", "\x89PNG\r\n\x1a\n"sv, "image/svg+xml"},
      {"a.svg", "<!DOCTYPE html>"sv, "image/svg+xml"},
      {"a.SVG", "<svg></svg>"sv, "text/html"},
      // Signatures outrank names.
      {"a.js", "\x89PNG\r\n\x1a\n"sv, "image/png"},
      {"a.css", "\x00\x00\x01\x00\x04\x00"sv, "image/vnd.microsoft.icon"},
      {"a.png", "<!DOCTYPE html>\n<html>"sv, "text/html"},
      {"a.png", "<!doctype html>"sv, "text/html"},
      {"a.json", " \t\r\n\f<html>"sv, "text/html"},
      {"x", "<HEAD "sv, "text/html"},
      {"x", "<script>"sv, "text/html"},
      {"x", "<iframe "sv, "text/html"},
      {"x", "<h1>"sv, "text/html"},
      {"x", "<div>"sv, "text/html"},
      {"x", "<font "sv, "text/html"},
      {"x", "<table>"sv, "text/html"},
      {"x", "<a href"sv, "text/html"},
      {"x", "<style>"sv, "text/html"},
      {"x", "<title>"sv, "text/html"},
      {"x", "<b>"sv, "text/html"},
      {"x", "<body>"sv, "text/html"},
      {"x", "<br>"sv, "text/html"},
      {"x", "<p>"sv, "text/html"},
      {"x", "<!-- c -->"sv, "text/html"},
      // Markup needs ">" or a space right after the tag name.
      {"a.js", "<p"sv, "text/javascript"},
      {"a.js", "<pre>"sv, "text/javascript"},
      {"a.js", "<html\n>"sv, "text/javascript"},
      {"a.js", "<abbr>"sv, "text/javascript"},
      {"a.css", "x<html>"sv, "text/css"},
      // Other fixed signatures.
      {"a.bin", "\xFF\xD8\xFF\xE0"sv, "image/jpeg"},
      {"a.bin", "GIF87a"sv, "image/gif"},
      {"a.bin", "GIF89a"sv, "image/gif"},
      {"a.bin", "RIFF\x10\x00\x00\x00WEBPVP8 "sv, "image/webp"},
      {"a.bin", "RIFF\x10\x00\x00\x00WAVEfmt "sv, "audio/wav"},
      {"a.bin", "BM\x36\x00\x0c\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00"sv, "image/bmp"},
      {"a.txt", "BMW cars"sv, "text/plain"},
      {"a.bin", "wOFF\x00\x01"sv, "font/woff"},
      {"a.bin", "wOF2\x00\x01"sv, "font/woff2"},
      {"a.bin", "\x00\x01\x00\x00\x00\x0f"sv, "font/ttf"},
      {"a.bin", "OTTO\x00\x0a"sv, "font/otf"},
      {"a.bin", "%PDF-1.7"sv, "application/pdf"},
      {"a.bin", "PK\x03\x04\x14\x00"sv, "application/zip"},
      {"a.bin", "\x1F\x8B\x08\x00"sv, "application/gzip"},
      {"a.bin", "ID3\x04\x00"sv, "audio/mpeg"},
      {"a.bin", "OggS\x00\x02"sv, "audio/ogg"},
      {"a.bin", "\x00\x00\x00\x18" "ftypmp42"sv, "video/mp4"},
      {"a.bin", "\x00\x00\x00\x1c" "ftypavif"sv, "image/avif"},
      {"a.bin", "\x00" "asm\x01\x00\x00\x00"sv, "application/wasm"},
      {"a.bin", "\x7F" "ELF\x02\x01"sv, "application/x-executable"},
      {"a.bin", "MZ\x90\x00"sv, "application/vnd.microsoft.portable-executable"},
      // No signature: the name table, exact and lower case.
      {"a.bin", "plain"sv, "application/octet-stream"},
      {"a.css", "plain"sv, "text/css"},
      {"a.less", "plain"sv, "text/css"},
      {"a.sass", "plain"sv, "text/css"},
      {"a.styl", "plain"sv, "text/css"},
      {"a.csv", "plain"sv, "text/csv"},
      {"a.html", "plain"sv, "text/html"},
      {"a.ico", "plain"sv, "image/vnd.microsoft.icon"},
      {"a.js", "plain"sv, "text/javascript"},
      {"a.mjs", "plain"sv, "text/javascript"},
      {"a.json", "plain"sv, "application/json"},
      {"a.jsonld", "plain"sv, "application/ld+json"},
      {"a.mp4", "plain"sv, "video/mp4"},
      {"a.rtf", "plain"sv, "application/rtf"},
      {"a.txt", "plain"sv, "text/plain"},
      {"a.JS", "plain"sv, "text/html"},
      {"a.Css", "plain"sv, "text/html"},
      {"a.webp", "plain"sv, "text/html"},
      {"js", "plain"sv, "text/javascript"},   // no ".": the whole path is the ending
      {"a.d/js", "plain"sv, "text/html"},      // the ending runs from the last "."
      {"a.", "plain"sv, "text/html"},
      {"a.js", ""sv, "text/javascript"},
  };
  for (const auto& c : cases) {
    // The trace carries the expected type as well, because the same path appears in many cases.
    SCOPED_TRACE(std::string(c.path) + " / " + std::string(c.type));
    std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(contentTypeFor(c.path, bytes), c.type);
  }
}

}  // namespace
}  // namespace kestova
