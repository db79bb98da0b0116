// Where the web view keeps its profile (local storage, cache, cookies).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kestova::platform {

// $XDG_DATA_HOME (when absolute) or else $HOME/.local/share (when $HOME is
// absolute), joined with `identifier`; nothing when neither can be
// determined, and the web view then keeps its own default.
std::optional<std::filesystem::path> profileFolder(std::string_view identifier);

// Makes `folder` ready for the user's data before anything is stored there:
// creates it and its missing parents, private to the user (mode 0700), takes
// group and other access away from an existing `folder`, and writes and
// removes a file in it. Nothing when the folder can be used; otherwise a
// message naming the folder and the system's reason.
std::optional<std::string> prepareDataFolder(const std::filesystem::path& folder);

// The file inside the data folder that one running copy holds locked.
inline constexpr std::string_view kLockFileName = "kestova.lock";

// One running copy per data folder: an advisory lock on kLockFileName in it,
// held as long as this lives. The system lets go of it when the process
// ends, however it ends; child processes (the web view's own) never hold it.
class DataFolderLock {
 public:
  explicit DataFolderLock(int fd) : fd_(fd) {}
  DataFolderLock(DataFolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  DataFolderLock& operator=(DataFolderLock&&) = delete;
  DataFolderLock(const DataFolderLock&) = delete;
  ~DataFolderLock();

 private:
  int fd_;
};

// Takes the lock of `folder` (ready from prepareDataFolder), creating
// kLockFileName in it when it is not there. A lock another process holds is
// waited for up to `patience` (a copy that is closing lets go of it within
// its finishing time). Otherwise one line: that another copy is using the
// folder, naming the folder; or, naming the lock file, why that file cannot
// be used. A symbolic link in the lock file's place is never followed, and
// the file need not be writable.
std::variant<DataFolderLock, std::string> lockDataFolder(const std::filesystem::path& folder,
                                                         std::chrono::milliseconds patience = {});

}  // namespace kestova::platform
