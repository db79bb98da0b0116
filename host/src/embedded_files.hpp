// The page's files, compiled into the program as Brotli streams.
//
// The tables behind an EmbeddedFileSet are generated at build time by the
// pack tool (host/tools) and live in read-only data for the whole process, so
// the set is only a handful of spans: copying it copies no file, and any
// number of threads may read it at once without a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestova {

// One file of the page build: its path ("/index.html", "/assets/..."),
// compared byte for byte, and its bytes as one Brotli stream.
struct EmbeddedFile {
  std::string_view path;
  std::span<const std::uint8_t> stored;
  std::size_t plainSize;
};

using InlineScriptHashes = std::pair<std::string_view, std::span<const std::string_view>>;

class EmbeddedFileSet {
 public:
  // `files` must be sorted by path (byte order) and free of duplicates; the
  // generated tables are. `inlineScriptHashes` maps an HTML file's path to
  // the hash sources of its inline scripts.
  EmbeddedFileSet(std::span<const EmbeddedFile> files, std::span<const std::string_view> scriptHashes,
                  std::span<const InlineScriptHashes> inlineScriptHashes);

  // The plain bytes of the file whose path equals `path` exactly; nothing
  // when there is no such file or its stream is damaged or cut short.
  // Every call decompresses into a fresh buffer that the caller owns.
  std::optional<std::vector<std::uint8_t>> getFile(std::string_view path) const;

  // The file with exactly this path, without decompressing it.
  const EmbeddedFile* find(std::string_view path) const;

  // Content-security-policy hash sources for an HTML file: every script
  // file's hash, then the file's own inline scripts' hashes.
  std::vector<std::string> cspHashes(std::string_view htmlPath) const;

  std::span<const EmbeddedFile> files() const { return files_; }
  std::span<const std::string_view> scriptHashes() const { return scriptHashes_; }
  std::span<const InlineScriptHashes> inlineScriptHashes() const { return inlineScriptHashes_; }

 private:
  std::span<const EmbeddedFile> files_;
  std::span<const std::string_view> scriptHashes_;
  std::span<const InlineScriptHashes> inlineScriptHashes_;
};

// The set packed from the page build (defined in the generated library
// kestova_embedded).
EmbeddedFileSet embeddedFiles();

}  // namespace kestova
