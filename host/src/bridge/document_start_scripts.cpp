/*
 * Assembles the document-start script list: each helper returns fresh strings, and
 * documentStartScripts moves them into one vector behind the bridge scripts, so the order of its
 * steps is the order in which the scripts run.
 */
#include "bridge/document_start_scripts.hpp"

#include "injected/sources.hpp"

namespace kestova::bridge {

std::string fillPlaceholder(std::string_view source, std::string_view name, std::string_view value) {
  const std::string mark = "@" + std::string(name) + "@";
  std::string out;
  out.reserve(source.size());
  for (std::size_t at = 0;;) {
    std::size_t found = source.find(mark, at);
    if (found == std::string_view::npos) {
      out.append(source.substr(at));
      return out;
    }
    out.append(source.substr(at, found - at)).append(value);
    // Searching resumes past the replaced mark, so a value that contains the mark is not expanded
    // again: name "K" and value "@K@" turn "a@K@b" into "a@K@b".
    at = found + mark.size();
  }
}

std::vector<std::string> bridgeScripts(std::string_view key) {
  return {std::string(injected::source("internals.js")),
          fillPlaceholder(injected::source("core.js"), "KESTOVA_BRIDGE_KEY", key)};
}

std::vector<std::string> builtInServiceScripts() { return {std::string(injected::source("path_values.js"))}; }

std::vector<std::string> globalScripts() {
  return {std::string(injected::source("host.js")), std::string(injected::source("host_notification.js"))};
}

std::vector<std::string> documentStartScripts(std::string_view key, const std::vector<std::string>& serviceScripts,
                                              bool withGlobalBridge) {
  std::vector<std::string> all = bridgeScripts(key);
  for (auto& script : builtInServiceScripts()) all.push_back(std::move(script));
  // Add-on scripts are copied, not moved, because the caller keeps its vector.
  all.insert(all.end(), serviceScripts.begin(), serviceScripts.end());
  if (withGlobalBridge) {
    for (auto& script : globalScripts()) all.push_back(std::move(script));
  }
  return all;
}

}  // namespace kestova::bridge
