// Running work on the GTK thread (the default main context) from any thread.
#pragma once

#include <glib.h>

#include <functional>
#include <memory>

namespace platform {

// Queues `work` for the GTK thread. Work queued after the window's loop has
// ended never runs; it is released with the main context.
inline void on_gtk_thread(std::function<void()> work) {
  using Work = std::function<void()>;
  auto queued = std::make_unique<Work>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Work*>(data))();
        return G_SOURCE_REMOVE;
      },
      queued.release(), [](gpointer data) { const std::unique_ptr<Work> done(static_cast<Work*>(data)); });
}

}  // namespace platform
