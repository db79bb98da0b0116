#include "platform/data_folder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <variant>

extern char** environ;

#ifndef KESTOVA_TEST_TIME_SCALE
#define KESTOVA_TEST_TIME_SCALE 1
#endif

namespace kestova::platform {
namespace {

// Sets (or, for nullopt, removes) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ProfileFolder, FollowsTheXdgDataFolder) {
  struct Case {
    std::optional<std::string> dataHome;
    std::optional<std::string> home;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"/data/home", "/home/u", "/data/home/com.kestova.app"},
      {std::nullopt, "/home/u", "/home/u/.local/share/com.kestova.app"},
      {"", "/home/u", "/home/u/.local/share/com.kestova.app"},
      {"relative/data", "/home/u", "/home/u/.local/share/com.kestova.app"},
      {std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "", std::nullopt},
      {std::nullopt, "relative-home", std::nullopt},
      {"/data/home", std::nullopt, "/data/home/com.kestova.app"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dataHome.value_or("<unset>") + " | " + c.home.value_or("<unset>"));
    ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
    ScopedEnv home("HOME", c.home);
    auto folder = profileFolder("com.kestova.app");
    ASSERT_EQ(folder.has_value(), c.expected.has_value());
    if (folder) {
      EXPECT_EQ(folder->string(), *c.expected);
    }
  }
}

// A fresh folder of the test's own, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestova-folder-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    // Give write access back first, or the removal itself fails.
    for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

mode_t modeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(PrepareDataFolder, CreatesTheFolderAndItsParentsPrivate) {
  TempFolder temp;
  const mode_t oldMask = ::umask(0);  // the mode must not depend on the umask
  const auto folder = temp.path() / "data" / "share" / "com.kestova.app";
  EXPECT_EQ(prepareDataFolder(folder), std::nullopt);
  ::umask(oldMask);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(temp.path() / "data"), 0700u);
  EXPECT_TRUE(std::filesystem::is_empty(folder)) << "the write check leaves nothing behind";
}

TEST(PrepareDataFolder, AnExistingFolderKeepsItsDataAndBecomesPrivate) {
  TempFolder temp;
  const auto folder = temp.path() / "com.kestova.app";
  std::filesystem::create_directory(folder);
  ::chmod(folder.c_str(), 0755);
  std::ofstream(folder / "kept") << "the user's data";
  EXPECT_EQ(prepareDataFolder(folder), std::nullopt);
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_TRUE(std::filesystem::exists(folder / "kept"));
}

TEST(PrepareDataFolder, UnusableFoldersAreNamedWithTheReason) {
  TempFolder temp;
  // The superuser writes into read-only folders: only the other cases
  // fail for it.
  const bool permissionsApply = ::geteuid() != 0;
  const auto readOnlyParent = temp.path() / "read-only";
  std::filesystem::create_directory(readOnlyParent);
  ::chmod(readOnlyParent.c_str(), 0500);
  const auto readOnlyProfile = temp.path() / "read-only-profile";
  std::filesystem::create_directory(readOnlyProfile);
  ::chmod(readOnlyProfile.c_str(), 0500);
  const auto aFile = temp.path() / "a-file";
  std::ofstream(aFile) << "not a folder";

  struct Case {
    std::filesystem::path folder;
    std::string reason;
    bool byPermissions;
  };
  const Case cases[] = {
      {readOnlyParent / "com.kestova.app", "Permission denied", true},
      {readOnlyParent / "deeper" / "com.kestova.app", "Permission denied", true},
      {readOnlyProfile, "Permission denied", true},
      {aFile, "Not a directory", false},
      {aFile / "com.kestova.app", "Not a directory", false},
  };
  for (const auto& c : cases) {
    if (c.byPermissions && !permissionsApply) continue;
    SCOPED_TRACE(c.folder.string());
    auto problem = prepareDataFolder(c.folder);
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find(c.folder.string()), std::string::npos) << *problem;
    EXPECT_NE(problem->find(c.reason), std::string::npos) << *problem;
  }
}

constexpr int kTimeScale = KESTOVA_TEST_TIME_SCALE;

bool locked(const std::variant<DataFolderLock, std::string>& outcome) {
  return std::holds_alternative<DataFolderLock>(outcome);
}

TEST(DataFolderLock, ASecondHolderIsToldWhoseFolderItIs) {
  TempFolder temp;
  const auto folder = temp.path() / "com.kestova.app";
  ASSERT_EQ(prepareDataFolder(folder), std::nullopt);
  {
    auto first = lockDataFolder(folder);
    ASSERT_TRUE(locked(first)) << std::get<std::string>(first);
    auto second = lockDataFolder(folder);
    ASSERT_FALSE(locked(second));
    EXPECT_EQ(std::get<std::string>(second), "another copy of Kestova is using the data folder " + folder.string());
  }
  // Let go of with its holder.
  EXPECT_TRUE(locked(lockDataFolder(folder)));
}

// Whatever stands where the lock file should be, nothing outside the folder
// is created or locked, and the line names the lock file and what is wrong
// with it.
TEST(DataFolderLock, NeverLeavesTheFolderAndNamesTheLockFile) {
  TempFolder temp;
  const auto folder = temp.path() / "com.kestova.app";
  const auto outside = temp.path() / "outside";
  ASSERT_EQ(prepareDataFolder(folder), std::nullopt);
  std::filesystem::create_directory(outside);
  const auto lockFile = folder / kLockFileName;
  const auto kept = outside / "kept";
  std::ofstream(kept) << "someone else's";

  struct Case {
    const char* what;
    std::function<void()> make;
    std::string reason;
  };
  const Case cases[] = {
      {"a dangling link", [&] { std::filesystem::create_symlink(outside / "created", lockFile); },
       "it is a symbolic link"},
      {"a link to a file elsewhere", [&] { std::filesystem::create_symlink(kept, lockFile); }, "it is a symbolic link"},
      {"a folder", [&] { std::filesystem::create_directory(lockFile); }, "Is a directory"},
      // Opened as a lock file, a FIFO would wait for a writer for good.
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(lockFile.c_str(), 0600), 0); }, "it is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(lockFile);
    c.make();
    auto outcome = lockDataFolder(folder);
    ASSERT_FALSE(locked(outcome));
    EXPECT_EQ(std::get<std::string>(outcome), "the lock file " + lockFile.string() + " cannot be used: " + c.reason);
    EXPECT_FALSE(std::filesystem::exists(outside / "created"));
    int fd = ::open(kept.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the file elsewhere is locked";
    ::close(fd);
  }
  std::filesystem::remove_all(lockFile);
  EXPECT_TRUE(locked(lockDataFolder(folder))) << "the place is free again";
}

// A lock file that has become read-only still keeps a second copy out: a
// lock needs no write access. The superuser writes through permissions, so
// for it the file is a read-only mount, in a process of its own.
TEST(DataFolderLock, AReadOnlyLockFileStillLocks) {
  TempFolder temp;
  const auto folder = temp.path() / "com.kestova.app";
  ASSERT_EQ(prepareDataFolder(folder), std::nullopt);
  const auto lockFile = folder / kLockFileName;
  ASSERT_TRUE(locked(lockDataFolder(folder)));  // leaves the file behind
  ASSERT_TRUE(std::filesystem::is_regular_file(lockFile));

  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    auto say = [&](char what) {
      (void)!::write(report[1], &what, 1);
      ::_exit(0);
    };
    if (::geteuid() == 0) {
      if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount(lockFile.c_str(), lockFile.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
          ::mount(nullptr, lockFile.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        say('m');
      }
    } else if (::chmod(lockFile.c_str(), 0400) != 0) {
      say('m');
    }
    int writable = ::open(lockFile.c_str(), O_RDWR);
    if (writable >= 0) say('w');
    auto first = lockDataFolder(folder);
    if (!locked(first)) say('1');
    auto second = lockDataFolder(folder);
    if (locked(second) ||
        std::get<std::string>(second) != "another copy of Kestova is using the data folder " + folder.string()) {
      say('2');
    }
    say('y');
  }
  ::close(report[1]);
  char answer = 0;
  ASSERT_EQ(::read(report[0], &answer, 1), 1);
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_NE(answer, 'm') << "the lock file could not be made read-only";
  ASSERT_NE(answer, 'w') << "the lock file is still writable";
  EXPECT_NE(answer, '1') << "a read-only lock file could not be locked";
  EXPECT_NE(answer, '2') << "a second holder got past the read-only lock file";
  EXPECT_EQ(answer, 'y');
}

// Another process's lock is waited for, up to the patience given: a start
// while a copy is closing runs once that copy has ended, and one beside a
// copy that runs on still says whose folder it is.
TEST(DataFolderLock, WaitsForTheHolderToEndAsLongAsItsPatience) {
  TempFolder temp;
  const auto folder = temp.path() / "com.kestova.app";
  ASSERT_EQ(prepareDataFolder(folder), std::nullopt);

  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    auto lock = lockDataFolder(folder);
    const char answer = locked(lock) ? 'y' : 'n';
    (void)!::write(ready[1], &answer, 1);
    char ignored;
    (void)!::read(release[0], &ignored, 1);  // until the test lets it end
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(answer, 'y');

  // Held throughout: told after the patience, not before.
  constexpr auto shortPatience = std::chrono::milliseconds(200);
  const auto began = std::chrono::steady_clock::now();
  auto refused = lockDataFolder(folder, shortPatience);
  EXPECT_GE(std::chrono::steady_clock::now() - began, shortPatience);
  ASSERT_FALSE(locked(refused));
  EXPECT_EQ(std::get<std::string>(refused), "another copy of Kestova is using the data folder " + folder.string());

  // Let go of while waiting: taken.
  std::optional<std::variant<DataFolderLock, std::string>> waited;
  std::thread waiter([&] { waited.emplace(lockDataFolder(folder, std::chrono::seconds(30) * kTimeScale)); });
  ::close(release[1]);
  int status = 0;
  EXPECT_EQ(::waitpid(holder, &status, 0), holder);
  waiter.join();
  ASSERT_TRUE(waited.has_value());
  EXPECT_TRUE(locked(*waited)) << std::get<std::string>(*waited);
}

// The lock ends with the process that holds it, even when it is killed, and
// a program that process starts never holds it (the web view's processes
// can outlive a crashed host for a moment).
TEST(DataFolderLock, GoesWithItsProcessAndNeverToAChild) {
  TempFolder temp;
  const auto folder = temp.path() / "com.kestova.app";
  ASSERT_EQ(prepareDataFolder(folder), std::nullopt);

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::close(ready[0]);
    auto lock = lockDataFolder(folder);
    const char answer = locked(lock) ? 'y' : 'n';
    (void)!::write(ready[1], &answer, 1);
    for (;;) ::pause();  // until killed
  }
  ::close(ready[1]);
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(answer, 'y');
  EXPECT_FALSE(locked(lockDataFolder(folder))) << "held by the other process";
  ::kill(holder, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  std::optional<std::variant<DataFolderLock, std::string>> after(lockDataFolder(folder));
  ASSERT_TRUE(locked(*after)) << std::get<std::string>(*after);

  // A program started while the lock is held, which runs on until its input
  // closes, has no part in it once this process lets go.
  int input[2];
  ASSERT_EQ(::pipe(input), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, input[1]);
  char cat[] = "cat";
  char* argv[] = {cat, nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawnp(&child, "cat", &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  after.reset();
  EXPECT_TRUE(locked(lockDataFolder(folder))) << "the child holds it";
  ::close(input[1]);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
}

}  // namespace
}  // namespace kestova::platform
