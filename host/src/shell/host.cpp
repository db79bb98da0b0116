#include <algorithm>
#include <cstdlib>
#include <utility>

#include "file_server.hpp"
#include "navigation_rules.hpp"
#include "shell/bridge_connection.hpp"
#include "shell/shell.hpp"

namespace kestova::shell {

int Host::run() {
  const int code = runHook();
  if (whenClosed_) std::exchange(whenClosed_, nullptr)();
  // Notifications the page was told were taken still go to the desktop,
  // and what cannot in time is said rather than lost without a word.
  auto unfinished = [this] {
    return std::any_of(services_.begin(), services_.end(),
                       [](const AddOnService* service) { return service->unfinished() > 0; });
  };
  if (unfinished()) runUntilHook([&] { return !unfinished(); }, std::chrono::steady_clock::now() + kFinishing);
  for (AddOnService* service : services_) {
    if (service->unfinished() > 0) service->giveUpUnfinished();
  }
  return code;
}

void HostBuilder::registerService(std::unique_ptr<AddOnService> service) {
  std::erase_if(services_, [&](const auto& existing) { return existing->name() == service->name(); });
  services_.push_back(std::move(service));
}

std::vector<AddOnService*> HostBuilder::services() const {
  std::vector<AddOnService*> list;
  for (const auto& service : services_) list.push_back(service.get());
  return list;
}

namespace {

// The private scheme carries one origin. A request for any other authority
// under it gets no file of ours; the page may read the refusal.
HttpResponse notUnderThePrivateOrigin() {
  HttpResponse response;
  response.status = 404;
  response.contentType = "text/plain";
  response.headers = {{"Access-Control-Allow-Origin", std::string(kPrivateOrigin)}, {"Content-Type", "text/plain"}};
  constexpr std::string_view text = "not found";
  response.body.assign(text.begin(), text.end());
  return response;
}

const WindowSettings* mainWindowOf(const HostSettings& settings) {
  auto it = std::find_if(settings.windows.begin(), settings.windows.end(),
                         [](const WindowSettings& w) { return w.label == "main" && w.create; });
  return it == settings.windows.end() ? nullptr : &*it;
}

}  // namespace

std::variant<std::unique_ptr<Host>, BuildError> buildHost(HostBuilder builder, const HostSettings& settings) {
  const WindowSettings* windowSettings = mainWindowOf(settings);
  if (!windowSettings) return BuildError{"the settings hold no window \"main\" to create"};

  auto created = createPlatformHost(settings);
  if (auto* error = std::get_if<BuildError>(&created)) return std::move(*error);
  auto host = std::move(std::get<std::unique_ptr<Host>>(created));

  Window& window = host->window();
  window.configure(*windowSettings, settings.windowIcon);
  WebView& view = window.webView();

  // The file set is a few spans over read-only tables: each worker reads it
  // without a lock.
  view.registerScheme(kPrivateScheme, [files = settings.embeddedFiles](const HttpRequest& request,
                                                                       const SchemeRequestContext&) {
    if (!isUnderOrigin(request.url, kPrivateOrigin)) return notUnderThePrivateOrigin();
    return serveEmbeddedFile(files, kPrivateOrigin, request);
  });

#ifdef KESTOVA_DEV_SERVER
  const std::string pageOrigin = settings.devServerUrl.scheme + "://" + settings.devServerUrl.host + ":" +
                                 std::to_string(settings.devServerUrl.port);
  const std::string firstPage = settings.devServerUrl.text();
#else
  const std::string pageOrigin(kPrivateOrigin);
  const std::string firstPage = pageOrigin + "/";
#endif
  host->finishWorkOf(builder.services());
  host->keepAlive(connectBridge(view, std::move(builder), settings, pageOrigin));
  view.restrictNavigationTo(pageOrigin);
  view.navigate(firstPage);
  if (windowSettings->visible) window.show();
  return host;
}

BuildError runHost(HostBuilder builder, HostSettings settings) {
  // The host refers to the settings for its whole life, which here is the
  // life of the process.
  static std::optional<HostSettings> kept;
  kept.emplace(std::move(settings));
  ClaimOutcome claim = claimInstance(*kept);
  if (auto* error = std::get_if<BuildError>(&claim)) return std::move(*error);
  if (std::holds_alternative<HandedOver>(claim)) std::exit(0);
  auto built = buildHost(std::move(builder), *kept);
  if (auto* error = std::get_if<BuildError>(&built)) return std::move(*error);
  Host& host = *std::get<std::unique_ptr<Host>>(built);
  // The claim lives as long as this call, which the process's end cuts short.
  host.whenClosed([&held = *std::get<std::unique_ptr<InstanceClaim>>(claim)] { held.letGo(); });
  int code = host.run();
  std::exit(code);
}

}  // namespace kestova::shell
