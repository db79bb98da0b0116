// The page bridge on the window's web view: the document-start scripts, the
// bridge origin's scheme and the message channel, answered by the bridge.
#pragma once

#include <memory>
#include <string>

#include "settings.hpp"
#include "shell/shell.hpp"
#include "shell/window.hpp"

namespace kestova::shell {

// Connects the bridge and the builder's services to `view`, for pages of
// `pageOrigin`. The result holds the services and the bridge and must live
// as long as the host (Host::keepAlive); `view` must outlive every call
// into it, which the host's order of teardown ensures.
std::shared_ptr<void> connectBridge(WebView& view, HostBuilder builder, const HostSettings& settings,
                                    const std::string& pageOrigin);

}  // namespace kestova::shell
