// Running work on the GTK thread (the default main context) from any thread.
#pragma once

#include <glib.h>

#include <functional>
#include <memory>

namespace installer::platform {

// Queues `work` for the GTK thread. Work queued after the window's loop has
// ended never runs. (g_main_context_invoke would run it at once on the
// calling thread whenever no loop holds the context, as after the loop has
// ended: a worker thread would then touch GTK.)
inline void on_gtk_thread(std::function<void()> work) {
  using Work = std::function<void()>;
  auto queued = std::make_unique<Work>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Work*>(data))();
        return G_SOURCE_REMOVE;
      },
      queued.release(), [](gpointer data) { const std::unique_ptr<Work> done(static_cast<Work*>(data)); });
}

}  // namespace installer::platform
