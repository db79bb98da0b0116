// What a service offers the bridge: a table of commands, each with the one
// argument it reads (if any), the thread it runs on and its body.
#pragma once

#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestova::bridge {

// Thrown by a command body when its argument cannot be read as it expects;
// the bridge turns it into the "invalid args" text.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class RunsOn {
  MainThread,  // answers at once, before the next command is looked at
  WorkerPool,  // runs on the host's pool and answers when it finishes
};

struct ServiceCommand {
  std::string_view name;      // "version", without service or prefix
  std::string_view argument;  // the one named argument it reads; empty when none
  RunsOn runsOn = RunsOn::MainThread;
  // Gets the argument's value (null when absent) and returns the command's
  // JSON result. Throws ArgumentError for an unreadable argument and any
  // other exception for a failure inside the service (its text goes to the
  // page). Must be safe to run on any thread when it runs on the pool.
  std::function<nlohmann::json(const nlohmann::json& argument)> run;
};

class CommandService {
 public:
  virtual ~CommandService() = default;
  // "notification" for "plugin:notification|notify".
  virtual std::string_view serviceName() const = 0;
  virtual std::span<const ServiceCommand> commands() const = 0;
};

}  // namespace kestova::bridge
