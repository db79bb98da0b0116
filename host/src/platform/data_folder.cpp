#include "platform/data_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kestova::platform {

namespace {

std::optional<std::filesystem::path> absoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  // A relative value would depend on the working folder of the moment, and
  // with it the place of the user's stored data: ignore it.
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

constexpr mode_t kPrivate = S_IRWXU;

std::string failure(const std::filesystem::path& folder, std::string_view what, int error) {
  return "the data folder " + folder.string() + " " + std::string(what) + ": " + std::strerror(error);
}

// Creates `path` and its missing parents, each private to the user. A
// folder that already exists is left as it is.
int createFolders(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
  if (errno != ENOENT) return errno;
  if (path.has_parent_path() && path.parent_path() != path) {
    if (int error = createFolders(path.parent_path())) return error;
  }
  if (::mkdir(path.c_str(), kPrivate) != 0 && errno != EEXIST) return errno;
  return 0;
}

}  // namespace

std::optional<std::filesystem::path> profileFolder(std::string_view identifier) {
  if (auto dataHome = absoluteFromEnvironment("XDG_DATA_HOME")) return *dataHome / identifier;
  if (auto home = absoluteFromEnvironment("HOME")) return *home / ".local" / "share" / identifier;
  return std::nullopt;
}

std::optional<std::string> prepareDataFolder(const std::filesystem::path& folder) {
  if (int error = createFolders(folder)) return failure(folder, "cannot be created", error);
  // Exactly 0700, whatever the umask, and also for a folder an earlier
  // version made readable to others.
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return failure(folder, "cannot be read", errno);
  if ((info.st_mode & 07777) != kPrivate && ::chmod(folder.c_str(), kPrivate) != 0) {
    return failure(folder, "cannot be made private", errno);
  }
  // The web view keeps its data in memory when it cannot write: only a real
  // write tells that what the user types will still be there next time.
  std::string probe = (folder / ".write-check-XXXXXX").string();
  int fd = ::mkstemp(probe.data());
  if (fd < 0) return failure(folder, "is not writable", errno);
  int error = 0;
  if (::write(fd, "k", 1) != 1) error = errno ? errno : EIO;
  if (::close(fd) != 0 && error == 0) error = errno;
  ::unlink(probe.c_str());
  if (error) return failure(folder, "is not writable", error);
  return std::nullopt;
}

}  // namespace kestova::platform
