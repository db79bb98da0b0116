#include "file_server.hpp"

#include <array>
#include <bit>
#include <cstring>

#include "ascii.hpp"

namespace kestova {

namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool isSchemeChar(char c, bool first) {
  bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Everything after "scheme://authority", or nothing when `url` does not
// start with a scheme and "//".
std::optional<std::string_view> pathAfterAuthority(std::string_view url) {
  std::size_t colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  for (std::size_t i = 0; i < colon; ++i) {
    if (!isSchemeChar(url[i], i == 0)) return std::nullopt;
  }
  std::size_t authorityStart = colon + 3;
  std::size_t slash = url.find('/', authorityStart);
  return slash == std::string_view::npos ? std::string_view{} : url.substr(slash);
}

// The raw path of a URL: the private origin, when the URL names it, comes
// off the front. A URL of any other origin never reaches this handler (the
// web view routes only our scheme here); should one arrive, its own
// scheme and authority come off the same way, so what remains is still only
// a path into the set and can name nothing else.
std::string_view rawPathOf(std::string_view url, std::string_view privateOrigin) {
  if (!privateOrigin.empty() && url.size() >= privateOrigin.size() &&
      ascii::equalsNoCase(url.substr(0, privateOrigin.size()), privateOrigin) &&
      (url.size() == privateOrigin.size() || url[privateOrigin.size()] == '/')) {
    return url.substr(privateOrigin.size());
  }
  if (auto path = pathAfterAuthority(url)) return *path;
  return url;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at `i`, or 0 with `bad` set to the
// length of the maximal invalid subpart to replace by one U+FFFD.
std::size_t utf8SequenceAt(const unsigned char* s, std::size_t n, std::size_t i, std::size_t& bad) {
  unsigned char b = s[i];
  if (b < 0x80) return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b == 0xE0) {
    need = 2, lo = 0xA0;
  } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
    need = 2;
  } else if (b == 0xED) {
    need = 2, hi = 0x9F;
  } else if (b == 0xF0) {
    need = 3, lo = 0x90;
  } else if (b >= 0xF1 && b <= 0xF3) {
    need = 3;
  } else if (b == 0xF4) {
    need = 3, hi = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  std::size_t j = i + 1;
  for (std::size_t k = 0; k < need; ++k, ++j) {
    if (j >= n || s[j] < lo || s[j] > hi) {
      bad = j - i;
      return 0;
    }
    lo = 0x80, hi = 0xBF;
  }
  return j - i;
}

// Index of the first byte with its high bit set, in a word read from memory
// that has at least one.
int firstHighByte(std::uint64_t highBits) {
  if constexpr (std::endian::native == std::endian::little) return std::countr_zero(highBits) / 8;
  return std::countl_zero(highBits) / 8;
}

// The same rules as utf8SequenceAt, unrolled: every served page passes
// through here, so it runs at close to memory speed over ASCII and CJK text.
// A page mixes the two in short runs, so an ASCII run is crossed a word at a
// time and left right at its first high byte, not one byte at a time.
bool isValidUtf8(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const end = p + bytes.size();
  while (p < end) {
    const std::uint8_t c = *p;
    if (c < 0x80) {
      while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        const std::uint64_t high = word & 0x8080808080808080ULL;
        if (high != 0) {
          p += firstHighByte(high);
          break;
        }
        p += 8;
      }
      while (p < end && *p < 0x80) ++p;
    } else if (c >= 0xE1 && c <= 0xEC) {
      // CJK text is almost all of this form: take runs of it in one loop.
      do {
        if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return false;
        p += 3;
      } while (p < end && *p >= 0xE1 && *p <= 0xEC);
    } else if (c >= 0xC2 && c <= 0xDF) {
      if (end - p < 2 || (p[1] & 0xC0) != 0x80) return false;
      p += 2;
    } else if ((c & 0xF0) == 0xE0) {
      if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return false;
      if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] > 0x9F)) return false;
      p += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      if (end - p < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) return false;
      if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] > 0x8F)) return false;
      p += 4;
    } else {
      return false;
    }
  }
  return true;
}

// Valid runs go to `out` whole rather than a sequence at a time.
template <typename Out>
void appendLossyUtf8(std::span<const std::uint8_t> bytes, Out& out) {
  std::size_t runStart = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad = 0;
    std::size_t len = utf8SequenceAt(bytes.data(), bytes.size(), i, bad);
    if (len == 0) {
      out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(runStart),
                 bytes.begin() + static_cast<std::ptrdiff_t>(i));
      out.insert(out.end(), kReplacement.begin(), kReplacement.end());
      i += bad;
      runStart = i;
    } else {
      i += len;
    }
  }
  out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(runStart), bytes.end());
}

std::span<const std::uint8_t> asBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::string contentTypeByName(std::string_view requestPath) {
  std::size_t dot = requestPath.rfind('.');
  std::string_view ending = dot == std::string_view::npos ? requestPath : requestPath.substr(dot + 1);
  struct Entry {
    std::string_view ending;
    std::string_view type;
  };
  static constexpr std::array<Entry, 16> kTable{{
      {"bin", "application/octet-stream"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  }};
  for (const auto& entry : kTable) {
    if (entry.ending == ending) return std::string(entry.type);
  }
  return "text/html";
}

bool startsWith(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view signature) {
  if (bytes.size() < at + signature.size()) return false;
  return std::memcmp(bytes.data() + at, signature.data(), signature.size()) == 0;
}

bool looksLikeHtml(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && (bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\f' || bytes[i] == '\r' || bytes[i] == ' ')) {
    ++i;
  }
  static constexpr std::array<std::string_view, 17> kPatterns{
      "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1",    "<DIV", "<FONT", "<TABLE",
      "<A",             "<STYLE", "<TITLE", "<B",     "<BODY",   "<BR", "<P",   "<!--"};
  for (std::string_view pattern : kPatterns) {
    if (bytes.size() < i + pattern.size() + 1) continue;
    bool match = true;
    for (std::size_t k = 0; k < pattern.size() && match; ++k) {
      match = ascii::toLower(static_cast<char>(bytes[i + k])) == ascii::toLower(pattern[k]);
    }
    std::uint8_t next = bytes[i + pattern.size()];
    if (match && (next == '>' || next == ' ')) return true;
  }
  return false;
}

// The type of a fixed file signature at the start of `bytes`, if any.
std::optional<std::string_view> sniffSignature(std::span<const std::uint8_t> b) {
  using namespace std::string_view_literals;
  if (startsWith(b, 0, "\x89PNG"sv)) return "image/png";
  if (startsWith(b, 0, "\x00\x00\x01\x00"sv)) return "image/vnd.microsoft.icon";
  if (looksLikeHtml(b)) return "text/html";
  if (startsWith(b, 0, "\xFF\xD8\xFF"sv)) return "image/jpeg";
  if (startsWith(b, 0, "GIF87a"sv) || startsWith(b, 0, "GIF89a"sv)) return "image/gif";
  if (startsWith(b, 0, "RIFF"sv) && startsWith(b, 8, "WEBP"sv)) return "image/webp";
  if (startsWith(b, 0, "RIFF"sv) && startsWith(b, 8, "WAVE"sv)) return "audio/wav";
  if (startsWith(b, 0, "RIFF"sv) && startsWith(b, 8, "AVI "sv)) return "video/x-msvideo";
  // "BM" alone is too common a text start; the header's reserved words are zero.
  if (startsWith(b, 0, "BM"sv) && startsWith(b, 6, "\x00\x00\x00\x00"sv) && b.size() >= 26) return "image/bmp";
  if (startsWith(b, 0, "II*\x00"sv) || startsWith(b, 0, "MM\x00*"sv)) return "image/tiff";
  if (startsWith(b, 0, "8BPS"sv)) return "image/vnd.adobe.photoshop";
  if (startsWith(b, 4, "ftyp"sv)) {
    if (startsWith(b, 8, "avif"sv) || startsWith(b, 8, "avis"sv)) return "image/avif";
    if (startsWith(b, 8, "heic"sv) || startsWith(b, 8, "heix"sv) || startsWith(b, 8, "mif1"sv)) return "image/heic";
    if (startsWith(b, 8, "M4A "sv)) return "audio/mp4";
    if (startsWith(b, 8, "qt  "sv)) return "video/quicktime";
    return "video/mp4";
  }
  if (startsWith(b, 0, "wOFF"sv)) return "font/woff";
  if (startsWith(b, 0, "wOF2"sv)) return "font/woff2";
  if (startsWith(b, 0, "\x00\x01\x00\x00\x00"sv)) return "font/ttf";
  if (startsWith(b, 0, "OTTO"sv)) return "font/otf";
  if (startsWith(b, 0, "%PDF-"sv)) return "application/pdf";
  if (startsWith(b, 0, "{\\rtf"sv)) return "application/rtf";
  if (startsWith(b, 0, "PK\x03\x04"sv)) return "application/zip";
  if (startsWith(b, 0, "\x1F\x8B\x08"sv)) return "application/gzip";
  if (startsWith(b, 0, "BZh"sv)) return "application/x-bzip2";
  if (startsWith(b, 0, "\xFD" "7zXZ\x00"sv)) return "application/x-xz";
  if (startsWith(b, 0, "7z\xBC\xAF\x27\x1C"sv)) return "application/x-7z-compressed";
  if (startsWith(b, 0, "Rar!\x1A\x07"sv)) return "application/vnd.rar";
  if (startsWith(b, 0, "ID3"sv) || startsWith(b, 0, "\xFF\xFB"sv) || startsWith(b, 0, "\xFF\xF3"sv) ||
      startsWith(b, 0, "\xFF\xF2"sv)) {
    return "audio/mpeg";
  }
  if (startsWith(b, 0, "OggS"sv)) return "audio/ogg";
  if (startsWith(b, 0, "fLaC"sv)) return "audio/flac";
  if (startsWith(b, 0, "\x1A\x45\xDF\xA3"sv)) return "video/webm";
  if (startsWith(b, 0, "\x00" "asm"sv)) return "application/wasm";
  if (startsWith(b, 0, "\x7F" "ELF"sv)) return "application/x-executable";
  if (startsWith(b, 0, "MZ"sv)) return "application/vnd.microsoft.portable-executable";
  return std::nullopt;
}

void setHeaders(HttpResponse& response, std::string_view privateOrigin) {
  // Built in place: a braced list would copy every string once more.
  response.headers.clear();
  response.headers.reserve(2);
  response.headers.emplace_back("Access-Control-Allow-Origin", privateOrigin);
  response.headers.emplace_back("Content-Type", response.contentType);
}

}  // namespace

std::string requestPathOf(std::string_view url, std::string_view privateOrigin) {
  // A plain loop: find_first_of calls memchr over the two marks for every
  // character of the URL.
  std::size_t cut = 0;
  while (cut < url.size() && url[cut] != '?' && url[cut] != '#') ++cut;
  url = url.substr(0, cut);
  std::string_view raw = rawPathOf(url, privateOrigin);
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  std::string decoded = percentDecode(raw);
  std::string path;
  path.reserve(decoded.size());
  appendLossyUtf8(asBytes(decoded), path);
  if (path.empty()) return "index.html";
  if (path.front() == '/') path.erase(0, 1);
  return path;
}

std::string fileKeyFor(std::string_view candidate) {
  std::string prefix;
  std::string_view rest = candidate;
  if (rest.size() >= 2 && ascii::isLetter(rest[0]) && rest[1] == ':') {
    prefix = rest.substr(0, 2);
    rest.remove_prefix(2);
  } else if (rest.size() >= 2 && isSeparator(rest[0]) && isSeparator(rest[1])) {
    // "\\server\share" (or with "/"; "\\?\" and "\\.\" read the same way).
    rest.remove_prefix(2);
    prefix = "\\\\";
    for (int part = 0; part < 2 && !rest.empty(); ++part) {
      std::size_t end = 0;
      while (end < rest.size() && !isSeparator(rest[end])) ++end;
      if (part == 1) prefix += '\\';
      prefix += rest.substr(0, end);
      rest.remove_prefix(end);
      if (!rest.empty()) rest.remove_prefix(1);
    }
  }
  std::string key = prefix;
  std::size_t segments = 0;
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    std::string_view segment = rest.substr(0, end);
    rest.remove_prefix(end);
    if (!rest.empty()) rest.remove_prefix(1);
    if (segment.empty() || segment == ".") continue;
    key += '/';
    key += segment;
    ++segments;
  }
  if (segments == 0) key += '/';
  return key;
}

std::optional<ResolvedFile> resolveRequestPath(const EmbeddedFileSet& files, std::string_view requestPath) {
  // Each candidate is made only when the one before it is missing: nearly
  // every request is answered by the first.
  std::string candidate(requestPath);
  for (std::string_view ending : {std::string_view{}, std::string_view{".html"}, std::string_view{"/index.html"}}) {
    candidate.resize(requestPath.size());
    candidate += ending;
    std::string key = fileKeyFor(candidate);
    if (auto bytes = files.getFile(key)) return ResolvedFile{std::move(key), std::move(*bytes)};
  }
  std::string key = fileKeyFor("index.html");
  if (auto bytes = files.getFile(key)) return ResolvedFile{std::move(key), std::move(*bytes)};
  return std::nullopt;
}

std::string contentTypeFor(std::string_view requestPath, std::span<const std::uint8_t> bytes) {
  if (endsWith(requestPath, ".svg")) return contentTypeByName(requestPath);
  if (auto sniffed = sniffSignature(bytes); sniffed && *sniffed != "text/plain") return std::string(*sniffed);
  return contentTypeByName(requestPath);
}

HttpResponse serveEmbeddedFile(const EmbeddedFileSet& files, std::string_view privateOrigin, const HttpRequest& request) {
  HttpResponse response;
  std::string requestPath = requestPathOf(request.url, privateOrigin);
  auto resolved = resolveRequestPath(files, requestPath);
  if (!resolved) {
    response.status = 500;
    response.contentType = "text/plain";
    std::string text = "asset not found: " + requestPath;
    response.body.assign(text.begin(), text.end());
    setHeaders(response, privateOrigin);
    return response;
  }
  if (endsWith(resolved->key, ".html") && !isValidUtf8(resolved->bytes)) {
    std::vector<std::uint8_t> text;
    text.reserve(resolved->bytes.size() + 16);
    appendLossyUtf8(resolved->bytes, text);
    resolved->bytes = std::move(text);
  }
  response.status = 200;
  response.contentType = contentTypeFor(requestPath, resolved->bytes);
  response.body = std::move(resolved->bytes);
  setHeaders(response, privateOrigin);
  return response;
}

}  // namespace kestova
