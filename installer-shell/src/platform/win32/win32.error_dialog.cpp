/*
 * Shows a startup failure by handing its text unchanged to show_failure_dialog.
 */
#include "platform/error_dialog.h"

#include "platform/win32/win32.missing_runtime.h"

namespace installer::platform {

void show_startup_failure(const std::string& text) { show_failure_dialog(text); }

}  // namespace installer::platform
