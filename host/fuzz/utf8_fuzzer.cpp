// The file server's two UTF-8 checks, the word-at-a-time one that every
// served page passes through and the plain one a sequence at a time that
// the repair uses, give the same answer on every input; and the repair
// leaves valid text as it is and turns anything else into valid text.
//
// The checks are private to the file server, so its source is compiled
// into this program itself; the rest of the core comes from the library
// (the linker takes nothing from it that this unit already defines).
#include "file_server.cpp"

#include <cstdio>
#include <cstdlib>

namespace {

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

bool plainCheck(std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t bad = 0;
    std::size_t length = kestova::utf8SequenceAt(bytes.data(), bytes.size(), i, bad);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  const bool plain = plainCheck(bytes);
  require(kestova::isValidUtf8(bytes) == plain, "the word-at-a-time check agrees with the plain one");
  // Word reads start wherever an ASCII run does: the same text one byte
  // further on, against a copy starting on a word boundary.
  if (size > 0) {
    std::vector<std::uint8_t> aligned(bytes.begin() + 1, bytes.end());
    require(kestova::isValidUtf8(bytes.subspan(1)) == kestova::isValidUtf8(aligned), "the answer does not hang on alignment");
  }

  std::vector<std::uint8_t> repaired;
  kestova::appendLossyUtf8(bytes, repaired);
  if (plain) {
    require(repaired.size() == size && std::equal(repaired.begin(), repaired.end(), bytes.begin()),
            "valid text is kept as it is");
  } else {
    require(plainCheck(repaired) && kestova::isValidUtf8(repaired), "repaired text is valid");
    require(repaired.size() >= 3, "a repair leaves at least one replacement character");
  }
  return 0;
}
