// The host as the program builds it (the same shell code, settings and
// embedded files), reporting when the page is ready.
#include <cstdio>

#include "bench/app/page_ready.hpp"
#include "notification/notification_service.hpp"
#include "settings.hpp"
#include "shell/gtk/gtk_host.hpp"
#include "shell/shell.hpp"

int main() {
  auto outcome = kestova::buildHostSettings(kestova::embeddedFiles());
  static kestova::HostSettings settings = std::get<kestova::HostSettings>(std::move(outcome));
  kestova::shell::HostBuilder builder;
  builder.registerService(std::make_unique<kestova::NotificationService>(true));
  auto built = kestova::shell::buildHost(std::move(builder), settings);
  if (auto* error = std::get_if<kestova::shell::BuildError>(&built)) {
    std::fprintf(stderr, "%s\n", error->message.c_str());
    return 101;
  }
  auto& host = std::get<std::unique_ptr<kestova::shell::Host>>(built);
  kestova::bench::pollUntilReady(kestova::shell::gtk::nativeWebView(*host));
  return host->run();
}
