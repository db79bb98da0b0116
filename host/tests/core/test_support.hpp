/*
 * Helpers the core tests share: reading a file's bytes, turning text into bytes, and listing a
 * folder's regular files as root-relative paths, the form the tests look files up by in the
 * embedded set.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "embedded_files.hpp"

namespace kestova::test {

// The set packed from tests/core/fixture.
EmbeddedFileSet fixtureFiles();

inline std::vector<std::uint8_t> readBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened gives an empty vector, not an error.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Every regular file under `folder`, as "/"-separated paths with a leading "/".
inline std::vector<std::string> filesUnder(const std::filesystem::path& folder) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      // generic_string uses "/" separators on every platform, so the path matches the form the set
      // is looked up by.
      paths.push_back("/" + std::filesystem::relative(entry.path(), folder).generic_string());
    }
  }
  return paths;
}

}  // namespace kestova::test
