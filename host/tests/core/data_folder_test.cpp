#include "platform/data_folder.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <variant>

extern char** environ;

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
