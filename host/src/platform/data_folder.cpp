#include "platform/data_folder.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "product.hpp"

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
// How often a lock held by another copy is tried again while waiting for it.
constexpr std::chrono::milliseconds kLockRetry{25};

std::string failure(const std::filesystem::path& folder, std::string_view what, int error) {
  return "the data folder " + folder.string() + " " + std::string(what) + ": " + std::strerror(error);
}

// Creates `path` and its missing parents, each private to the user; sets
// `created` when `path` itself is new. A folder that already exists is left
// as it is.
int createFolders(const std::filesystem::path& path, bool& created) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
  if (errno != ENOENT) return errno;
  if (path.has_parent_path() && path.parent_path() != path) {
    bool parentCreated = false;
    if (int error = createFolders(path.parent_path(), parentCreated)) return error;
  }
  if (::mkdir(path.c_str(), kPrivate) != 0) return errno == EEXIST ? 0 : errno;
  created = true;
  return 0;
}

}  // namespace

std::optional<std::filesystem::path> profileFolder(std::string_view identifier) {
  if (auto dataHome = absoluteFromEnvironment("XDG_DATA_HOME")) return *dataHome / identifier;
  if (auto home = absoluteFromEnvironment("HOME")) return *home / ".local" / "share" / identifier;
  return std::nullopt;
}

std::optional<std::string> prepareDataFolder(const std::filesystem::path& folder) {
  bool created = false;
  if (int error = createFolders(folder, created)) return failure(folder, "cannot be created", error);
  // A new folder is exactly 0700 whatever the umask; one an earlier version
  // made readable to others loses group and other access, and keeps what
  // its owner chose for itself (a folder the user made read-only stays so).
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return failure(folder, "cannot be read", errno);
  const mode_t mode = info.st_mode & 07777;
  const mode_t wanted = created ? kPrivate : (mode & S_IRWXU);
  if (mode != wanted && ::chmod(folder.c_str(), wanted) != 0) {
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

DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::variant<DataFolderLock, std::string> lockDataFolder(const std::filesystem::path& folder,
                                                         std::chrono::milliseconds patience) {
  const std::filesystem::path file = folder / kLockFileName;
  auto unusable = [&](std::string_view reason) {
    return "the lock file " + file.string() + " cannot be used: " + std::string(reason);
  };
  // The lock file stays inside the folder: a link in its place, dangling or
  // not, is not followed, so nothing is created or locked where it points.
  // Read-only, as a lock needs no write access: a lock file that has become
  // read-only still serves. Non-blocking, so a FIFO in its place cannot hold
  // up the start. Close-on-exec: a lock is held by the open file, and a
  // child process that inherited it (the web view's processes) would keep
  // holding it after this one has ended.
  int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                  S_IRUSR | S_IWUSR);
  if (fd < 0) {
    const int error = errno;
    struct stat link {};
    if (error == ELOOP && ::lstat(file.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      return unusable("it is a symbolic link");
    }
    return unusable(std::strerror(error));
  }
  struct stat info {};
  const int statError = ::fstat(fd, &info) == 0 ? 0 : errno;
  if (statError != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return unusable(statError != 0 ? std::strerror(statError) : "it is not a regular file");
  }
  // flock rather than a record lock: it belongs to this open file, so it
  // also keeps out a second lock taken inside the same process. Tried
  // again now and then rather than waited for in flock itself, which
  // cannot be bounded in time.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  int error = 0;
  for (;;) {
    error = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kLockRetry);
  }
  if (error != 0) {
    ::close(fd);
    if (error == EWOULDBLOCK) {
      return "another copy of " + std::string(kProductName) + " is using the data folder " + folder.string();
    }
    return unusable(std::strerror(error));
  }
  return DataFolderLock(fd);
}

}  // namespace kestova::platform
