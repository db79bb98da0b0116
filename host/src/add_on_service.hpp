// An add-on service of the host: what the host builder registers, the
// bridge dispatches commands to, and the window's pages get scripts from.
// The one interface for all three.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tasks.hpp"

namespace kestova {

// Thrown by a command body when its argument cannot be read as it expects;
// the bridge turns it into the "invalid args" text.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The answer of a command that answers later (ServiceCommand::runLater), on
// the main thread. The first call settles the page's promise; dropped without
// one, the promise is rejected.
class CommandReply {
 public:
  virtual ~CommandReply() = default;
  virtual void resolve(const nlohmann::json& result) = 0;
  virtual void reject(const std::string& text) = 0;
};

enum class RunsOn {
  MainThread,  // answers at once, before the next command is looked at
  WorkerPool,  // runs on the host's pool and answers when it finishes
};

struct ServiceCommand {
  std::string_view name;      // "notify", without service or prefix
  std::string_view argument;  // the one named argument it reads; empty when none
  RunsOn runsOn = RunsOn::MainThread;
  // Gets the argument's value (null when absent) and returns the command's
  // JSON result. Throws ArgumentError for an unreadable argument and any
  // other exception for a failure inside the service (its text goes to the
  // page). Must be safe to run on any thread when it runs on the pool.
  std::function<nlohmann::json(const nlohmann::json& argument)> run = nullptr;
  // Instead of `run`, for a command on the main thread whose answer may have
  // to wait: reads the argument and throws as `run` does; what it returns
  // then takes the page's reply and settles it, at once or later.
  using Answer = std::function<void(std::unique_ptr<CommandReply> reply)>;
  std::function<Answer(const nlohmann::json& argument)> runLater = nullptr;
};

class AddOnService {
 public:
  virtual ~AddOnService() = default;
  // "notification": the builder knows the service by it, and its commands
  // are "plugin:notification|<command>".
  virtual std::string_view name() const = 0;
  // Scripts to run at document start on every page of the private origin,
  // after the bridge's own, in this order.
  virtual std::vector<std::string> pageScripts() const { return {}; }
  virtual std::span<const ServiceCommand> commands() const { return {}; }
  // Main thread, once, when the host is built and before any command: the
  // host's worker pool, for work of the service's own. It lives until the
  // window's web view goes, and the service outlives it.
  virtual void start(TaskRunner& workers) { (void)workers; }
  // Main thread, once the window has closed: how many things the service
  // has taken from the page and not yet done (notifications not yet handed
  // to the desktop). The host runs on until there are none, for a short
  // while at most.
  virtual std::size_t unfinished() const { return 0; }
  // Main thread, when that while is over with some still unfinished, just
  // before the program ends: says on standard error what will not be done.
  virtual void giveUpUnfinished() {}
};

}  // namespace kestova
