#include "platform/data_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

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

}  // namespace
}  // namespace kestova::platform
