// An add-on service of the host: something with a name that the builder
// registers and the host sets up when it is built.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestova::shell {

class AddOnService {
 public:
  virtual ~AddOnService() = default;
  virtual std::string_view name() const = 0;
  // Scripts to run at document start on every page of the private origin,
  // after the bridge's own, in this order.
  virtual std::vector<std::string> pageScripts() const { return {}; }
};

}  // namespace kestova::shell
