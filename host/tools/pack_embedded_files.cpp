// pack_embedded_files: packs every file of a folder into generated sources.
//
//   pack_embedded_files --folder DIR --out-dir OUT --name NAME
//                       [--function kestova::embeddedFiles] [--cache DIR]
//
// Writes OUT/NAME.blob (the Brotli streams, one per distinct content, back to
// back), OUT/NAME.S (pulls the blob in with .incbin, one symbol per stream)
// and OUT/NAME.cpp (the sorted file table and the script hash tables, and the
// function returning the EmbeddedFileSet). Each output is rewritten only when
// its content changes, so an unchanged folder leaves the build with nothing
// to recompile. Compressed streams are cached by content hash, so only new
// contents pay for quality 11.
#include <brotli/decode.h>
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kQuality = 11;
constexpr int kWindowBits = 22;

struct PackError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using Bytes = std::vector<std::uint8_t>;

Bytes readWholeFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw PackError("cannot read " + file.string() + ": " + std::strerror(errno));
  }
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    throw PackError("cannot read " + file.string() + ": read error");
  }
  return bytes;
}

std::optional<Bytes> readIfPresent(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes through a temporary file and a rename, so an interrupted build never
// leaves a half-written output that looks current.
void writeAtomically(const fs::path& file, std::string_view content) {
  // A name of its own per writer: two builds of one target may pack at once.
  static std::atomic<unsigned> counter{0};
  fs::path temp = file;
  temp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) throw PackError("cannot write " + temp.string() + ": " + std::strerror(errno));
  }
  std::error_code ec;
  fs::rename(temp, file, ec);
  if (ec) throw PackError("cannot write " + file.string() + ": " + ec.message());
}

// Returns whether the file was (re)written.
bool writeIfChanged(const fs::path& file, std::string_view content) {
  if (auto old = readIfPresent(file);
      old && old->size() == content.size() && std::equal(old->begin(), old->end(), content.begin(),
                                                          [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); })) {
    return false;
  }
  writeAtomically(file, content);
  return true;
}

std::string_view asText(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Bytes sha256(std::string_view data) {
  Bytes digest(32);
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 || length != 32) {
    throw PackError("SHA-256 failed");
  }
  return digest;
}

std::string hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string base64(const Bytes& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::string withoutCarriageReturnsBeforeLineFeeds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// The hash source of a script: "'sha256-" + Base64(SHA-256) + "'". Line
// endings are hashed as LF, whatever the file itself keeps.
std::string hashSource(std::string_view script) {
  return "'sha256-" + base64(sha256(withoutCarriageReturnsBeforeLineFeeds(script))) + "'";
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - std::min(at, text.size()) < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lowerAscii(text[at + i]) != prefix[i]) return false;
  }
  return true;
}

bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The texts of the inline scripts (those without a src attribute) of an HTML
// document. A small tokenizer is enough here: it knows comments, quoted
// attribute values and that a script's text runs to the next "</script".
std::vector<std::string_view> inlineScripts(std::string_view html) {
  std::vector<std::string_view> scripts;
  std::size_t pos = 0;
  while (pos < html.size()) {
    std::size_t lt = html.find('<', pos);
    if (lt == std::string_view::npos) break;
    if (html.substr(lt, 4) == "<!--") {
      std::size_t end = html.find("-->", lt + 4);
      if (end == std::string_view::npos) break;
      pos = end + 3;
      continue;
    }
    if (!startsWithNoCase(html, lt, "<script") ||
        (lt + 7 < html.size() && !isHtmlSpace(html[lt + 7]) && html[lt + 7] != '>' && html[lt + 7] != '/')) {
      pos = lt + 1;
      continue;
    }
    // Attributes up to the tag's closing ">".
    std::size_t i = lt + 7;
    bool hasSrc = false;
    while (i < html.size() && html[i] != '>') {
      if (isHtmlSpace(html[i]) || html[i] == '/') {
        ++i;
        continue;
      }
      std::size_t nameStart = i;
      while (i < html.size() && !isHtmlSpace(html[i]) && html[i] != '=' && html[i] != '>' && html[i] != '/') ++i;
      std::string name;
      for (std::size_t k = nameStart; k < i; ++k) name += lowerAscii(html[k]);
      if (name == "src") hasSrc = true;
      while (i < html.size() && isHtmlSpace(html[i])) ++i;
      if (i < html.size() && html[i] == '=') {
        ++i;
        while (i < html.size() && isHtmlSpace(html[i])) ++i;
        if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
          char quote = html[i];
          std::size_t close = html.find(quote, i + 1);
          i = close == std::string_view::npos ? html.size() : close + 1;
        } else {
          while (i < html.size() && !isHtmlSpace(html[i]) && html[i] != '>') ++i;
        }
      }
    }
    if (i >= html.size()) break;
    std::size_t textStart = i + 1;
    std::size_t textEnd = textStart;
    while (true) {
      textEnd = html.find('<', textEnd);
      if (textEnd == std::string_view::npos || startsWithNoCase(html, textEnd, "</script")) break;
      ++textEnd;
    }
    if (textEnd == std::string_view::npos) textEnd = html.size();
    if (!hasSrc) scripts.push_back(html.substr(textStart, textEnd - textStart));
    pos = textEnd;
  }
  return scripts;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

struct WalkedFile {
  std::string path;  // "/"-separated, with a leading "/"
  Bytes bytes;
};

// Depth first, each folder's entries in byte order of their names.
void walk(const fs::path& folder, const std::string& prefix, std::vector<WalkedFile>& out) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  if (ec) throw PackError("cannot list " + folder.string() + ": " + ec.message());
  std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
    return a.path().filename().string() < b.path().filename().string();
  });
  for (const auto& entry : entries) {
    std::string name = entry.path().filename().string();
    std::string path = prefix + "/" + name;
    if (entry.is_directory(ec)) {
      walk(entry.path(), path, out);
    } else if (entry.is_regular_file(ec)) {
      out.push_back({path, readWholeFile(entry.path())});
    } else {
      throw PackError("not a regular file: " + entry.path().string());
    }
  }
}

std::optional<Bytes> decompress(const Bytes& stream, std::size_t expectedSize) {
  Bytes out(expectedSize);
  std::size_t size = out.size();
  if (BrotliDecoderDecompress(stream.size(), stream.data(), &size, out.data()) != BROTLI_DECODER_RESULT_SUCCESS ||
      size != expectedSize) {
    return std::nullopt;
  }
  return out;
}

Bytes compress(const Bytes& plain) {
  Bytes out(BrotliEncoderMaxCompressedSize(plain.size()) + 64);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(kQuality, kWindowBits, BROTLI_MODE_GENERIC, plain.size(), plain.data(), &size, out.data())) {
    throw PackError("Brotli compression failed");
  }
  out.resize(size);
  return out;
}

struct Blob {
  const Bytes* plain;
  std::string contentHash;
  Bytes stored;
  std::size_t offset = 0;
};

// Compresses every blob, in parallel, reusing cached streams that still
// decode to the same bytes.
void compressAll(std::vector<Blob>& blobs, const std::optional<fs::path>& cache) {
  std::atomic<std::size_t> next{0};
  std::vector<std::string> errors(blobs.size());
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < blobs.size();) {
      Blob& blob = blobs[i];
      try {
        fs::path cached;
        if (cache) {
          cached = *cache / (blob.contentHash + "-q11w22.br");
          if (auto stream = readIfPresent(cached)) {
            if (auto plain = decompress(*stream, blob.plain->size()); plain && *plain == *blob.plain) {
              blob.stored = std::move(*stream);
              continue;
            }
          }
        }
        blob.stored = compress(*blob.plain);
        if (cache) writeAtomically(cached, asText(blob.stored));
      } catch (const std::exception& e) {
        errors[i] = e.what();
      }
    }
  };
  unsigned workers = std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 8);
  workers = std::min<unsigned>(workers, static_cast<unsigned>(blobs.size()));
  std::vector<std::thread> threads;
  for (unsigned i = 1; i < workers; ++i) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();
  for (const auto& e : errors) {
    if (!e.empty()) throw PackError(e);
  }
}

// A C++ string literal that holds exactly these bytes.
std::string cppLiteral(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7f && c != '"' && c != '\\' && c != '?') {
      out += c;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", b);
      out += buf;
    }
  }
  return out + "\"sv";
}

std::string asmString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

struct Options {
  fs::path folder;
  fs::path outDir;
  std::string name;
  std::string function = "kestova::embeddedFiles";
  std::optional<fs::path> cache;
};

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (i + 1 >= argc) throw PackError("missing value after " + std::string(arg));
    std::string value = argv[++i];
    if (arg == "--folder") options.folder = value;
    else if (arg == "--out-dir") options.outDir = value;
    else if (arg == "--name") options.name = value;
    else if (arg == "--function") options.function = value;
    else if (arg == "--cache") options.cache = fs::path(value);
    else throw PackError("unknown option " + std::string(arg));
  }
  if (options.folder.empty() || options.outDir.empty() || options.name.empty()) {
    throw PackError("usage: pack_embedded_files --folder DIR --out-dir OUT --name NAME [--function NAME] [--cache DIR]");
  }
  for (char c : options.name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') throw PackError("--name must be an identifier");
  }
  return options;
}

int run(const Options& options) {
  std::error_code ec;
  if (!fs::is_directory(options.folder, ec)) {
    throw PackError("the folder to embed does not exist: " + options.folder.string() +
                    " (build the page first: make page)");
  }
  std::vector<WalkedFile> walked;
  walk(options.folder, "", walked);
  if (walked.empty()) {
    throw PackError("the folder to embed holds no file: " + options.folder.string() + " (build the page first: make page)");
  }

  // Identical contents share one stream.
  std::vector<Blob> blobs;
  std::vector<std::size_t> blobOf(walked.size());
  std::map<std::string, std::size_t> blobByHash;
  for (std::size_t i = 0; i < walked.size(); ++i) {
    std::string contentHash = hex(sha256(asText(walked[i].bytes)));
    auto [it, added] = blobByHash.try_emplace(contentHash, blobs.size());
    if (added) blobs.push_back({&walked[i].bytes, contentHash, {}, 0});
    blobOf[i] = it->second;
  }
  fs::create_directories(options.outDir);
  if (options.cache) fs::create_directories(*options.cache);
  compressAll(blobs, options.cache);

  std::string blobFile;
  for (auto& blob : blobs) {
    blob.offset = blobFile.size();
    blobFile += asText(blob.stored);
  }

  std::vector<std::string> scriptHashes;
  std::vector<std::pair<std::string, std::vector<std::string>>> inlineHashes;
  for (const auto& file : walked) {
    if (endsWith(file.path, ".js")) scriptHashes.push_back(hashSource(asText(file.bytes)));
    if (endsWith(file.path, ".html")) {
      std::vector<std::string> hashes;
      for (auto script : inlineScripts(asText(file.bytes))) hashes.push_back(hashSource(script));
      if (!hashes.empty()) inlineHashes.emplace_back(file.path, std::move(hashes));
    }
  }
  std::sort(inlineHashes.begin(), inlineHashes.end());

  const std::string symbolPrefix = "kestova_blob_" + options.name + "_";
  const fs::path blobPath = fs::absolute(options.outDir / (options.name + ".blob"));

  std::ostringstream as;
  as << "/* Generated by pack_embedded_files from " << options.folder.string() << "; do not edit. */\n"
     << "\t.section .rodata." << options.name << ",\"a\",@progbits\n";
  for (std::size_t b = 0; b < blobs.size(); ++b) {
    std::string sym = symbolPrefix + std::to_string(b);
    as << "\t.balign 16\n\t.globl " << sym << "\n\t.hidden " << sym << "\n\t.type " << sym << ", @object\n"
       << sym << ":\n\t.incbin " << asmString(blobPath.string()) << ", " << blobs[b].offset << ", "
       << blobs[b].stored.size() << "\n\t.size " << sym << ", " << blobs[b].stored.size() << "\n";
  }
  as << "\t.section .note.GNU-stack,\"\",@progbits\n";

  // The file table is sorted by path, so lookup is a binary search.
  std::vector<std::size_t> order(walked.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return walked[a].path < walked[b].path; });

  std::string qualified = options.function;
  std::string ns;
  std::string fn = qualified;
  if (auto sep = qualified.rfind("::"); sep != std::string::npos) {
    ns = qualified.substr(0, sep);
    fn = qualified.substr(sep + 2);
  }
  std::ostringstream cpp;
  cpp << "// Generated by pack_embedded_files from " << options.folder.string() << "; do not edit.\n"
      << "#include <cstdint>\n#include <string_view>\n\n#include \"embedded_files.hpp\"\n\n"
      << "using namespace std::string_view_literals;\n\nextern \"C\" {\n";
  for (std::size_t b = 0; b < blobs.size(); ++b) {
    cpp << "extern const std::uint8_t " << symbolPrefix << b << "[" << blobs[b].stored.size() << "];\n";
  }
  cpp << "}\n\nnamespace {\n\nconstexpr kestova::EmbeddedFile kFiles[] = {\n";
  for (std::size_t i : order) {
    std::size_t b = blobOf[i];
    cpp << "    {" << cppLiteral(walked[i].path) << ", {" << symbolPrefix << b << ", " << blobs[b].stored.size()
        << "}, " << walked[i].bytes.size() << "},\n";
  }
  cpp << "};\n\n";
  if (!scriptHashes.empty()) {
    cpp << "constexpr std::string_view kScriptHashes[] = {\n";
    for (const auto& h : scriptHashes) cpp << "    " << cppLiteral(h) << ",\n";
    cpp << "};\n\n";
  }
  for (std::size_t k = 0; k < inlineHashes.size(); ++k) {
    cpp << "constexpr std::string_view kInline" << k << "[] = {\n";
    for (const auto& h : inlineHashes[k].second) cpp << "    " << cppLiteral(h) << ",\n";
    cpp << "};\n";
  }
  if (!inlineHashes.empty()) {
    cpp << "\nconstexpr kestova::InlineScriptHashes kInlineScriptHashes[] = {\n";
    for (std::size_t k = 0; k < inlineHashes.size(); ++k) {
      cpp << "    {" << cppLiteral(inlineHashes[k].first) << ", kInline" << k << "},\n";
    }
    cpp << "};\n";
  }
  cpp << "\n}  // namespace\n\n";
  if (!ns.empty()) cpp << "namespace " << ns << " {\n\n";
  cpp << "kestova::EmbeddedFileSet " << fn << "() {\n  return kestova::EmbeddedFileSet(kFiles, "
      << (scriptHashes.empty() ? "{}" : "kScriptHashes") << ", "
      << (inlineHashes.empty() ? "{}" : "kInlineScriptHashes") << ");\n}\n";
  if (!ns.empty()) cpp << "\n}  // namespace " << ns << "\n";

  // The blob first: the assembly file that names it must never be newer.
  bool changed = writeIfChanged(options.outDir / (options.name + ".blob"), blobFile);
  changed |= writeIfChanged(options.outDir / (options.name + ".S"), as.str());
  changed |= writeIfChanged(options.outDir / (options.name + ".cpp"), cpp.str());

  // Drop cached streams of contents the folder no longer has.
  if (options.cache) {
    std::set<std::string> wanted;
    for (const auto& blob : blobs) wanted.insert(blob.contentHash + "-q11w22.br");
    for (fs::directory_iterator it(*options.cache, ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      if (!wanted.count(name) && name.find(".tmp") == std::string::npos) fs::remove(it->path(), ec);
    }
  }

  std::size_t plainTotal = 0;
  for (const auto& f : walked) plainTotal += f.bytes.size();
  if (changed) {
    std::cout << "pack_embedded_files: " << walked.size() << " files, " << plainTotal << " bytes in " << blobs.size()
              << " blobs of " << blobFile.size() << " bytes\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(parseOptions(argc, argv));
  } catch (const std::exception& e) {
    std::cerr << "pack_embedded_files: error: " << e.what() << "\n";
    return 1;
  }
}
