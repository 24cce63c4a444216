// Baseline for the screenshot benchmark: the least a WebKitGTK program does
// to picture a page. An offscreen 1280 x 860 web view loads a static page
// from a file, waits until its fonts and pictures are ready, writes a PNG
// snapshot and exits. Built only for the benchmark.
// Usage: bare_webkit_snapshot <page.html> <picture.png> <data folder>
#include <cairo.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

struct Run {
  std::string picture;
  int status = 1;
};

// Posted by the page once every face and picture is ready.
constexpr const char* kReadyScript =
    "document.fonts.ready"
    ".then(() => Promise.all([...document.images].map((i) => i.decode())))"
    ".then(() => window.webkit.messageHandlers.ready.postMessage(''),"
    "      (e) => window.webkit.messageHandlers.ready.postMessage(String(e)));";

void snapshot_ready(GObject* view, GAsyncResult* result, gpointer data) {
  auto* run = static_cast<Run*>(data);
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (surface == nullptr) {
    std::fprintf(stderr, "%s\n", error ? error->message : "no snapshot");
    if (error) g_error_free(error);
  } else {
    run->status = cairo_surface_write_to_png(surface, run->picture.c_str()) == CAIRO_STATUS_SUCCESS ? 0 : 1;
    cairo_surface_destroy(surface);
  }
  gtk_main_quit();
}

void page_ready(WebKitUserContentManager* content, WebKitJavascriptResult*, gpointer run) {
  auto* view = static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(content), "view"));
  webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                               &snapshot_ready, run);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <page.html> <picture.png> <data folder>\n", argv[0]);
    return 2;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "cannot open display\n");
    return 1;
  }
  Run run{argv[2]};
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", argv[3], "base-cache-directory", argv[3], nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(kReadyScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler(content, "ready");
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_set_data(G_OBJECT(content), "view", view);
  g_signal_connect(content, "script-message-received::ready", G_CALLBACK(&page_ready), &run);

  GtkWidget* window = gtk_offscreen_window_new();
  gtk_widget_set_size_request(GTK_WIDGET(view), 1280, 860);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);

  GFile* page = g_file_new_for_commandline_arg(argv[1]);
  gchar* uri = g_file_get_uri(page);
  webkit_web_view_load_uri(view, uri);
  g_free(uri);
  g_object_unref(page);
  gtk_main();
  return run.status;
}
