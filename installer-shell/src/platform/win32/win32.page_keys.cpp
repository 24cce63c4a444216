/*
 * Decides which keys and context menus of the web view reach the page. answer_page_key asks
 * page_key_action about each key press and either lets it through or marks it handled, posting a
 * window command for some. filter_context_menus registers answer_context_menu, which leaves a menu
 * only in editable fields and strips it to the items keeps_context_menu_item accepts. A menu that
 * cannot be read or trimmed is not shown.
 */
#include "platform/win32/win32.page_keys.h"

#include "platform/page_keys.h"
#include "platform/win32/win32.com.h"

namespace installer::platform {

HRESULT answer_page_key(HWND window, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
  COREWEBVIEW2_KEY_EVENT_KIND kind{};
  UINT key = 0;
  // With S_OK and Handled left alone, the key goes on to the web view as usual.
  if (FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key))) return S_OK;
  // Keys pressed with Alt held, such as Alt+F4, come as SYSTEM_KEY_DOWN, so both kinds count. Key
  // releases pass through.
  const bool down = kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN || kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN;
  if (!down) return S_OK;
  // GetKeyState sets the high bit while a key is down, which makes the SHORT negative.
  const KeyPress press{key, GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_MENU) < 0, GetKeyState(VK_SHIFT) < 0};
  switch (page_key_action(press)) {
    case KeyAction::pass:
      return S_OK;
    case KeyAction::block:
      break;
    case KeyAction::close:
      // The close request's veto applies, as for the caption's close.
      PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case KeyAction::window_menu:
      // The same command Alt+Space gives a window. It is posted, so the menu's own message loop
      // does not run inside this event handler.
      PostMessageW(window, WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE);
      break;
  }
  // Reached by each action except pass, which has returned above.
  args->put_Handled(TRUE);
  return S_OK;
}

namespace {

bool in_editable_field(ICoreWebView2ContextMenuRequestedEventArgs* args) {
  ComPtr<ICoreWebView2ContextMenuTarget> target;
  BOOL editable = FALSE;
  // Any failed step counts as not editable, so the menu is withheld.
  return SUCCEEDED(args->get_ContextMenuTarget(target.put())) && target &&
         SUCCEEDED(target->get_IsEditable(&editable)) && editable != FALSE;
}

// Removes every item the rule drops; false when one could not be read or
// removed, so the menu may still hold it.
bool keep_edit_items(ICoreWebView2ContextMenuItemCollection& items) {
  UINT32 count = 0;
  if (FAILED(items.get_Count(&count))) return false;
  // Runs from the last item down, since a removal shifts the items behind it: with 3 items it
  // visits 2, 1, 0. With a count of 0 the test fails before the index is used.
  for (UINT32 index = count; index-- > 0;) {
    ComPtr<ICoreWebView2ContextMenuItem> item;
    CoString name;
    const bool named =
        SUCCEEDED(items.GetValueAtIndex(index, item.put())) && item && SUCCEEDED(item->get_Name(name.put()));
    // An item whose name cannot be read is not kept; it falls through to the removal.
    if (named && keeps_context_menu_item(name.utf8(), true)) continue;
    if (FAILED(items.RemoveValueAtIndex(index))) return false;
  }
  return true;
}

}  // namespace

HRESULT answer_context_menu(ICoreWebView2ContextMenuRequestedEventArgs* args) {
  if (in_editable_field(args)) {
    ComPtr<ICoreWebView2ContextMenuItemCollection> items;
    UINT32 left = 0;
    // The menu appears only if trimming went through and left at least one item; otherwise an
    // empty one could open.
    if (SUCCEEDED(args->get_MenuItems(items.put())) && items && keep_edit_items(*items.get()) &&
        SUCCEEDED(items->get_Count(&left)) && left > 0) {
      return S_OK;
    }
  }
  // Handled by the host, which shows nothing.
  args->put_Handled(TRUE);
  return S_OK;
}

bool filter_context_menus(ICoreWebView2* webview) {
  ComPtr<ICoreWebView2_11> menus;
  // A runtime without this interface has no menu event to hook, and the caller learns that from
  // false.
  if (FAILED(webview->QueryInterface(IID_ICoreWebView2_11, reinterpret_cast<void**>(menus.put()))) || !menus) {
    return false;
  }
  // The token is needed only to remove the handler, which is not done here, so it is dropped.
  EventRegistrationToken token{};
  return SUCCEEDED(menus->add_ContextMenuRequested(
      make_handler<ICoreWebView2ContextMenuRequestedEventHandler>(
          IID_ICoreWebView2ContextMenuRequestedEventHandler,
          [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) { return answer_context_menu(args); })
          .get(),
      &token));
}

}  // namespace installer::platform
