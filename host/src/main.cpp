// The program entry: puts the host together and hands the main thread to it.
#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "embedded_files.hpp"
#include "notification/notification_service.hpp"
#include "settings.hpp"
#include "shell/shell.hpp"

namespace kestova {
namespace {

constexpr std::size_t kSettingsStackSize = std::size_t{8} << 20;
constexpr const char* kSettingsThreadName = "generated settings creation";
constexpr int kStartupFailure = 101;
// The notification script's on-Windows switch. Only there does the page keep
// reminders to its in-page tone; here the desktop's notifications show them.
#ifdef _WIN32
constexpr bool kOnWindows = true;
#else
constexpr bool kOnWindows = false;
#endif

[[noreturn]] void failStartup(const std::string& report) {
  std::fputs(report.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::exit(kStartupFailure);
}

// Written by the settings thread before it ends, read by the main thread
// only after the join, so it needs no lock.
using ResultSlot = std::shared_ptr<std::optional<SettingsOutcome>>;

struct SettingsThreadStart {
  EmbeddedFileSet files;
  ResultSlot slot;
};

SettingsOutcome settingsThreadMain(EmbeddedFileSet files) { return buildHostSettings(std::move(files)); }

void* settingsThreadBody(void* raw) {
  std::unique_ptr<SettingsThreadStart> start(static_cast<SettingsThreadStart*>(raw));
  // Linux keeps at most 15 bytes of a thread's name; reports use the full one.
  char shortName[16] = {};
  std::memcpy(shortName, kSettingsThreadName, sizeof shortName - 1);
  pthread_setname_np(pthread_self(), shortName);

  SettingsOutcome outcome = settingsThreadMain(std::move(start->files));
  if (auto* failure = std::get_if<SettingsFailure>(&outcome)) {
    std::fprintf(stderr, "thread '%s' failed: %s\n", kSettingsThreadName, failure->cause.c_str());
  }
  *start->slot = std::move(outcome);
  return nullptr;
}

struct ThreadAttributes {
  pthread_attr_t attr;
  ThreadAttributes() { pthread_attr_init(&attr); }
  ~ThreadAttributes() { pthread_attr_destroy(&attr); }
};

[[noreturn]] void runApplication() {
  shell::HostBuilder builder;
  builder.registerService(std::make_unique<NotificationService>(kOnWindows));

  EmbeddedFileSet files = embeddedFiles();

  ResultSlot slot = std::make_shared<std::optional<SettingsOutcome>>();
  auto start = std::make_unique<SettingsThreadStart>(SettingsThreadStart{std::move(files), slot});
  pthread_t thread{};
  {
    ThreadAttributes attributes;
    int error = pthread_attr_setstacksize(&attributes.attr, kSettingsStackSize);
    if (error == 0) error = pthread_create(&thread, &attributes.attr, settingsThreadBody, start.get());
    if (error != 0) {
      failStartup("unable to create thread with 8MiB stack: " + std::string(std::strerror(error)) + " (os error " +
                  std::to_string(error) + ")");
    }
    start.release();  // the thread owns it now
  }
  pthread_join(thread, nullptr);

  std::optional<SettingsOutcome> outcome = std::move(*slot);
  slot.reset();
  if (!outcome || std::holds_alternative<SettingsFailure>(*outcome)) {
    failStartup("failed to create generated settings");
  }

  shell::BuildError error = shell::runHost(std::move(builder), std::get<HostSettings>(std::move(*outcome)));
  failStartup("error while running application: " + error.message);
}

}  // namespace
}  // namespace kestova

// Arguments are ignored: the program has no command line.
int main() { kestova::runApplication(); }
