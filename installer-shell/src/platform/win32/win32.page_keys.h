// The page's key table and context-menu rule on WebView2: keys that the
// web view hands the host before the page sees them, and the menu it is
// about to show.
#pragma once

#include <windows.h>
#include <WebView2.h>

namespace installer::platform {

// Browser keys stop here; Alt+F4 and Alt+Space, which the web view would
// swallow, go to `window` as the system's own commands.
HRESULT answer_page_key(HWND window, ICoreWebView2AcceleratorKeyPressedEventArgs* args);

// Keeps the edit items of a menu opened in an editable field; any other
// menu, and one left empty, is not shown.
HRESULT answer_context_menu(ICoreWebView2ContextMenuRequestedEventArgs* args);

// Has `webview` ask answer_context_menu before each menu, where the
// runtime has that event (version 1.0.1185 on). False when it has not: the
// runtime's default menus must then stay off, as they hold browser items.
bool filter_context_menus(ICoreWebView2* webview);

}  // namespace installer::platform
