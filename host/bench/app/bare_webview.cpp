// The smallest WebKitGTK program that shows the same page the way the host
// does: one window, one web view with its own profile folder, and the
// private scheme answered by the same file server on a pool of four
// workers, each answer handed back to the main loop. The yardstick for the
// host's start-up time and memory: what the host does beyond this (its
// settings thread, services, injected scripts, policies) is what the ratio
// shows.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "embedded_files.hpp"
#include "file_server.hpp"

namespace {

constexpr std::string_view kOrigin = "kestova://app.localhost";

const kestova::EmbeddedFileSet gFiles = kestova::embeddedFiles();

struct Task {
  WebKitURISchemeRequest* request;  // one reference, dropped on the main thread
  std::string url;
  kestova::HttpResponse response;
};

gboolean finish(gpointer data) {
  std::unique_ptr<Task> task(static_cast<Task*>(data));
  auto* body = new std::vector<std::uint8_t>(std::move(task->response.body));
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(task->response.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, task->response.contentType.c_str());
  webkit_uri_scheme_request_finish_with_response(task->request, response);
  g_object_unref(task->request);
  return G_SOURCE_REMOVE;
}

void work(gpointer data, gpointer) {
  auto* task = static_cast<Task*>(data);
  task->response = kestova::serveEmbeddedFile(gFiles, kOrigin, {"GET", task->url, {}, {}});
  g_idle_add(finish, task);
}

void answer(WebKitURISchemeRequest* request, gpointer pool) {
  auto* task = new Task{static_cast<WebKitURISchemeRequest*>(g_object_ref(request)),
                        webkit_uri_scheme_request_get_uri(request), {}};
  g_thread_pool_push(static_cast<GThreadPool*>(pool), task, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GThreadPool* pool = g_thread_pool_new(work, nullptr, 4, FALSE, nullptr);
  const char* dataHome = g_get_user_data_dir();
  g_autofree char* data = g_build_filename(dataHome, "bare-webview", nullptr);
  g_autofree char* cache = g_build_filename(dataHome, "bare-webview", "cache", nullptr);
  g_autoptr(WebKitWebsiteDataManager) manager =
      webkit_website_data_manager_new("base-data-directory", data, "base-cache-directory", cache, nullptr);
  g_autoptr(WebKitWebContext) context = webkit_web_context_new_with_website_data_manager(manager);
  webkit_web_context_register_uri_scheme(context, "kestova", answer, pool, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "kestova");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 720);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "kestova://app.localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  g_thread_pool_free(pool, FALSE, TRUE);
  return 0;
}
