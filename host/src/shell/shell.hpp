// Our desktop window shell: what the program entry needs to put the host
// together and hand the main thread to it.
//
// The public functions here and in window.hpp are small and non-virtual and
// call protected platform hooks; shell/gtk/ fills the hooks with GTK3 and
// WebKitGTK and is the only code that includes their headers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "add_on_service.hpp"
#include "settings.hpp"
#include "shell/window.hpp"

namespace kestova::shell {

// The page's private origin on this platform. Local storage is kept per
// origin, so this text is the identity of the user's data: never change it.
inline constexpr std::string_view kPrivateScheme = "kestova";
inline constexpr std::string_view kPrivateOrigin = "kestova://app.localhost";

// Collects what the host is made of before it runs.
class HostBuilder {
 public:
  HostBuilder() = default;
  HostBuilder(HostBuilder&&) = default;
  HostBuilder& operator=(HostBuilder&&) = default;

  // A service whose name is already registered replaces the older one; the
  // list keeps registration order.
  void registerService(std::unique_ptr<AddOnService> service);
  std::vector<AddOnService*> services() const;

 private:
  std::vector<std::unique_ptr<AddOnService>> services_;
};

// A built host: its one window, ready to run.
class Host {
 public:
  virtual ~Host() = default;
  Window& window() { return windowHook(); }
  // Runs the event loop on the calling thread until the window has closed,
  // and on after that while the services finish what they took from the
  // page, for kFinishing at most; then each says what it leaves undone.
  // The loop's exit code.
  int run();
  static constexpr std::chrono::milliseconds kFinishing{2000};
  // Keeps `part` (services, the bridge) as long as the host: it goes after
  // the window and its web view, which may still call into it while they
  // close.
  void keepAlive(std::shared_ptr<void> part) { kept_.push_back(std::move(part)); }
  // The services whose work run() lets finish; kept alive by a part.
  void finishWorkOf(std::vector<AddOnService*> services) { services_ = std::move(services); }
  // Called by run() as soon as the window has closed, before the services
  // finish: what the running copy lets go of then.
  void whenClosed(std::function<void()> then) { whenClosed_ = std::move(then); }

 protected:
  virtual Window& windowHook() = 0;
  virtual int runHook() = 0;
  // Runs the loop until `done` holds, or `deadline` has passed.
  virtual void runUntilHook(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) = 0;

 private:
  std::vector<std::shared_ptr<void>> kept_;
  std::vector<AddOnService*> services_;
  std::function<void()> whenClosed_;
};

struct BuildError {
  std::string message;
};

// Builds the host: services, window, web view, the private origin's scheme
// handler, document-start scripts, and the first navigation. The host holds
// its data folder's lock for its life: a folder that another copy holds is
// an error that says so. The settings must outlive the host.
std::variant<std::unique_ptr<Host>, BuildError> buildHost(HostBuilder builder, const HostSettings& settings);

// Claims the instance, builds the host and runs it. When the loop ends the
// process exits with the loop's exit code, and with 0 at once when another
// copy already runs and can be reached (it then shows its window); returns
// only when the host could not be built or its loop could not start (among
// them: another copy that could not be reached holds the data folder), with
// the platform's description of the error.
[[nodiscard]] BuildError runHost(HostBuilder builder, HostSettings settings);

// The program's claim on the session bus: one running copy per identifier.
// Held until the window closes; a host built while it is held puts its
// window under it, and a later start asks that window to come forward. It
// needs the bus; that two copies never write the same stored data rests on
// the data folder's lock (buildHost), which holds without one.
class InstanceClaim {
 public:
  virtual ~InstanceClaim() = default;
  // Once the window has closed there is nothing left to bring forward: the
  // identifier goes back to the bus, and a later start becomes the running
  // copy (it waits for the data folder until this one has ended).
  void letGo() { letGoHook(); }

 protected:
  virtual void letGoHook() = 0;
};

// Another copy holds the claim and has been asked to show its window.
struct HandedOver {};

using ClaimOutcome = std::variant<std::unique_ptr<InstanceClaim>, HandedOver, BuildError>;

// Claims the profile named by the settings' identifier, or hands over to
// the copy that holds it. An error when the windowing system cannot start.
ClaimOutcome claimInstance(const HostSettings& settings);

// The platform part of buildHost: a host with an empty window and web view.
std::variant<std::unique_ptr<Host>, BuildError> createPlatformHost(const HostSettings& settings);

}  // namespace kestova::shell
