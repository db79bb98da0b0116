// The smallest WebKitGTK program that shows the same page from memory: one
// window, one web view, a scheme answered synchronously on the main thread.
// The yardstick for the host's start-up time and memory.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "bench/app/page_ready.hpp"
#include "embedded_files.hpp"
#include "file_server.hpp"

namespace {

kestova::EmbeddedFileSet gFiles = kestova::embeddedFiles();

void answer(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  auto bytes = gFiles.getFile(path);
  if (!bytes) bytes = gFiles.getFile("/index.html");
  std::string type = kestova::contentTypeFor(path.substr(1), *bytes);
  auto* kept = new std::vector<std::uint8_t>(std::move(*bytes));
  g_autoptr(GBytes) data = g_bytes_new_with_free_func(
      kept->data(), kept->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, kept);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(data);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(data)), type.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const char* dataHome = g_get_user_data_dir();
  g_autofree char* data = g_build_filename(dataHome, "bare-webview", nullptr);
  g_autofree char* cache = g_build_filename(dataHome, "bare-webview", "cache", nullptr);
  g_autoptr(WebKitWebsiteDataManager) manager =
      webkit_website_data_manager_new("base-data-directory", data, "base-cache-directory", cache, nullptr);
  g_autoptr(WebKitWebContext) context = webkit_web_context_new_with_website_data_manager(manager);
  webkit_web_context_register_uri_scheme(context, "kestova", answer, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "kestova");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 720);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "kestova://app.localhost/");
  gtk_widget_show_all(window);
  kestova::bench::pollUntilReady(WEBKIT_WEB_VIEW(view));
  gtk_main();
  return 0;
}
