// The screenshot run's capture through GTK and cairo.
#include "platform/linux/linux.capture.h"

#include <cairo.h>
#include <fcntl.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

#include "platform/files.h"
#include "platform/linux/linux.handle.h"

namespace installer::platform {
namespace {

// The outcome of one capture: nothing, or the failure's text.
using Done = std::function<void(std::expected<void, std::string>)>;

// A capture in flight: the file created before the snapshot was asked for,
// and the caller's completion.
struct PendingCapture {
  FileDescriptor file;
  Done done;
};

std::string glib_error_text(const GError* error, std::string_view fallback) {
  if (error == nullptr) return std::string(fallback);
  return std::string(error->message) + " (" + g_quark_to_string(error->domain) + " error " +
         std::to_string(error->code) + ")";
}

cairo_status_t write_all(void* closure, const unsigned char* data, unsigned int length) {
  const int fd = *static_cast<int*>(closure);
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    data += written;
    length -= static_cast<unsigned int>(written);
  }
  return CAIRO_STATUS_SUCCESS;
}

// Encodes the snapshot into the file and closes it; any failure is a text.
std::expected<void, std::string> write_png(cairo_surface_t* surface, FileDescriptor& file) {
  int fd = file.get();
  errno = 0;
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface, &write_all, &fd);
  if (status != CAIRO_STATUS_SUCCESS) {
    const int code = errno;
    if (status == CAIRO_STATUS_WRITE_ERROR && code != 0) return std::unexpected(system_error_text(code));
    return std::unexpected(std::string(cairo_status_to_string(status)) + " (cairo status " +
                           std::to_string(static_cast<int>(status)) + ")");
  }
  if (::fsync(fd) != 0 && errno != EINVAL) return std::unexpected(system_error_text(errno));
  // Closing ourselves: a write error may only surface here.
  if (::close(file.release()) != 0) return std::unexpected(system_error_text(errno));
  return {};
}

void snapshot_ready(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCapture> pending(static_cast<PendingCapture*>(data));
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (surface == nullptr) {
    const std::string text = glib_error_text(error, "the web view gave no snapshot");
    if (error != nullptr) g_error_free(error);
    pending->done(std::unexpected(text));
    return;
  }
  auto written = write_png(surface, pending->file);
  cairo_surface_destroy(surface);
  pending->done(std::move(written));
}

// Runs on the GTK thread: the capture task itself.
void start_capture(WebKitWebView* view, const std::string& target, Done done) {
  FileDescriptor file(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!file) {
    done(std::unexpected(system_error_text(errno)));
    return;
  }
  if (view == nullptr) {
    done(std::unexpected(std::string("the web view is gone")));
    return;
  }
  auto* pending = new PendingCapture{std::move(file), std::move(done)};
  webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                               &snapshot_ready, pending);
}

void invoke_later(guint delay_ms, std::function<void()> work) {
  auto* heap = new std::function<void()>(std::move(work));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, delay_ms,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Each failure is exactly one line on stderr.
void write_line(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

std::expected<void, std::string> GtkPageCapture::capture_and_exit(const std::string& png_path) {
  invoke_later(0, [this, target = png_path] {
    start_capture(*view_, target, [this](std::expected<void, std::string> outcome) {
      if (!outcome) write_line(outcome.error());
      exit(outcome ? 0 : 1);
    });
  });
  return {};
}

void GtkPageCapture::exit(int code) {
  if (exit_code_) return;
  exit_code_ = code;
  gtk_main_quit();
}

void GtkPageCapture::arm_time_limit(std::chrono::seconds limit) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
  invoke_later(static_cast<guint>(ms), [this, limit] {
    if (exit_code_) return;
    write_line(capture_timed_out_text(limit));
    exit(1);
  });
}

}  // namespace installer::platform
