#include "embedded_files.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace kestova {

namespace {

constexpr std::size_t kStep = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// Decodes one whole Brotli stream; nothing when it is damaged, cut short or
// followed by stray bytes.
std::optional<std::vector<std::uint8_t>> decompress(const EmbeddedFile& file) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  // The recorded plain size is the first capacity, so a healthy stream fills
  // the buffer without a single reallocation.
  std::vector<std::uint8_t> out;
  out.resize(std::max(file.plainSize, file.stored.size()));
  std::size_t written = 0;
  const std::uint8_t* next_in = file.stored.data();
  std::size_t consumed = 0;
  while (true) {
    std::size_t availIn = std::min(kStep, file.stored.size() - consumed);
    const std::uint8_t* stepIn = next_in;
    // Grow only when the buffer is full: with a true plain size that never
    // happens, and the last step simply gets less than 4,096 bytes of room.
    if (written == out.size()) out.resize(std::max(out.size() * 2, written + kStep));
    const std::size_t room = std::min(kStep, out.size() - written);
    std::size_t availOut = room;
    std::uint8_t* nextOut = out.data() + written;
    BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &availIn, &next_in, &availOut, &nextOut, nullptr);
    consumed += static_cast<std::size_t>(next_in - stepIn);
    written += room - availOut;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      if (consumed != file.stored.size()) return std::nullopt;
      out.resize(written);
      return out;
    }
    if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && consumed == file.stored.size()) return std::nullopt;
  }
}

}  // namespace

EmbeddedFileSet::EmbeddedFileSet(std::span<const EmbeddedFile> files, std::span<const std::string_view> scriptHashes,
                                 std::span<const InlineScriptHashes> inlineScriptHashes)
    : files_(files), scriptHashes_(scriptHashes), inlineScriptHashes_(inlineScriptHashes) {}

const EmbeddedFile* EmbeddedFileSet::find(std::string_view path) const {
  auto it = std::lower_bound(files_.begin(), files_.end(), path,
                             [](const EmbeddedFile& file, std::string_view p) { return file.path < p; });
  if (it == files_.end() || it->path != path) return nullptr;
  return &*it;
}

std::optional<std::vector<std::uint8_t>> EmbeddedFileSet::getFile(std::string_view path) const {
  const EmbeddedFile* file = find(path);
  if (!file) return std::nullopt;
  return decompress(*file);
}

std::vector<std::string> EmbeddedFileSet::cspHashes(std::string_view htmlPath) const {
  std::vector<std::string> hashes(scriptHashes_.begin(), scriptHashes_.end());
  for (const auto& [path, inline_] : inlineScriptHashes_) {
    if (path == htmlPath) hashes.insert(hashes.end(), inline_.begin(), inline_.end());
  }
  return hashes;
}

}  // namespace kestova
