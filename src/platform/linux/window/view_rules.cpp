/*
 * Keeps the WebKitGTK view to the launcher's own pages. apply_view_rules connects handlers that
 * swallow reload, zoom and history keys on the window, and Ctrl with the wheel, pinches and the
 * mouse's back and forward buttons on the view. It also strips context menus down to cut, copy and
 * paste in editable fields, and routes each navigation action through main_frame_navigation: shown
 * in the view, opened in the default browser, or refused and logged.
 */
#include "platform/linux/window/view_rules.h"

#include <gdk/gdkkeysyms.h>

#include "platform/navigation_rule.h"

namespace updater::platform::gtk {

namespace {

// Passed to decide_policy; freed by the destroy notify when the handler goes.
struct Bound {
  GtkWindow* window;
  const ViewRules* rules;
};

bool is_reload_zoom_or_history_key(const GdkEventKey* key) {
  // Masking to the default modifiers drops Caps Lock and Num Lock, so Ctrl+R still counts with
  // Caps Lock on.
  const guint mods = key->state & gtk_accelerator_get_default_mod_mask();
  const bool ctrl = (mods & GDK_CONTROL_MASK) != 0;
  const bool alt = (mods & GDK_MOD1_MASK) != 0;
  // Lowering the keyval makes Ctrl+Shift+R match GDK_KEY_r as well.
  switch (gdk_keyval_to_lower(key->keyval)) {
    case GDK_KEY_F5:
    case GDK_KEY_Reload:
    case GDK_KEY_Refresh:
    case GDK_KEY_Back:
    case GDK_KEY_Forward:
    case GDK_KEY_ZoomIn:
    case GDK_KEY_ZoomOut:
      return true;
    // These act only with Ctrl: Ctrl+R reloads, and Ctrl with plus, equal, minus or 0 zooms.
    case GDK_KEY_r:
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_minus:
    case GDK_KEY_0:
    case GDK_KEY_KP_Add:
    case GDK_KEY_KP_Subtract:
    case GDK_KEY_KP_0:
      return ctrl;
    // Alt+Left and Alt+Right go back and forward; the arrows alone still reach the page.
    case GDK_KEY_Left:
    case GDK_KEY_Right:
    case GDK_KEY_KP_Left:
    case GDK_KEY_KP_Right:
      return alt;
    default:
      return false;
  }
}

// The window sees keys before the view does: these never reach the engine.
gboolean key_event(GtkWidget*, GdkEventKey* key, gpointer) {
  // TRUE stops the event at the window, for both press and release.
  return is_reload_zoom_or_history_key(key) ? TRUE : FALSE;
}

// Seen before the view's own handlers: Ctrl with the wheel, pinches and the mouse's back and forward
// buttons never reach the engine.
gboolean pointer_event(GtkWidget*, GdkEvent* event, gpointer) {
  switch (event->type) {
    case GDK_SCROLL:
      return (event->scroll.state & GDK_CONTROL_MASK) != 0 ? TRUE : FALSE;
    case GDK_TOUCHPAD_PINCH:
      return TRUE;
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
      // Buttons 8 and 9 are the mouse's back and forward buttons.
      return event->button.button == 8 || event->button.button == 9 ? TRUE : FALSE;
    default:
      return FALSE;
  }
}

bool is_text_editing_action(WebKitContextMenuAction action) {
  return action == WEBKIT_CONTEXT_MENU_ACTION_CUT || action == WEBKIT_CONTEXT_MENU_ACTION_COPY ||
         action == WEBKIT_CONTEXT_MENU_ACTION_PASTE;
}

// A menu the page shows itself (a face's) never gets here: the page took the right click first.
gboolean context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
  // Outside an editable field TRUE suppresses the menu entirely.
  if (!webkit_hit_test_result_context_is_editable(hit)) return TRUE;
  // The list is copied because removing items changes the menu's own list during the walk.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* l = items; l != nullptr; l = l->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(l->data);
    if (!is_text_editing_action(webkit_context_menu_item_get_stock_action(item))) webkit_context_menu_remove(menu, item);
  }
  g_list_free(items);
  // If nothing is left, for example a field whose menu had no cut, copy or paste, no menu is
  // shown.
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  // Other decision types, such as responses and new windows, keep WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  const auto* bound = static_cast<const Bound*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  // A missing request or URI is judged as the empty string.
  const Navigation verdict = main_frame_navigation(uri != nullptr ? uri : "", bound->rules->ui_origin);
  if (verdict == Navigation::show) return FALSE;
  webkit_policy_decision_ignore(decision);
  if (verdict == Navigation::open_in_browser) {
    open_in_default_browser(bound->window, uri, bound->rules->diagnostic);
  } else {
    bound->rules->diagnostic(std::string("window: navigation refused: ") + (uri != nullptr ? uri : "(none)"));
  }
  return TRUE;
}

}  // namespace

void open_in_default_browser(GtkWindow* window, const char* uri, const std::function<void(std::string_view)>& diagnostic) {
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(window, uri, GDK_CURRENT_TIME, &error)) {
    diagnostic(std::string("window: cannot open ") + uri + ": " + (error != nullptr ? error->message : "?"));
    if (error != nullptr) g_error_free(error);
  }
}

void apply_view_rules(GtkWindow* window, WebKitWebView* view, const ViewRules& rules) {
  auto* bound = new Bound{window, &rules};
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(decide_policy), bound,
                        [](gpointer data, GClosure*) { delete static_cast<Bound*>(data); }, static_cast<GConnectFlags>(0));
  g_signal_connect(view, "context-menu", G_CALLBACK(context_menu), nullptr);
  g_signal_connect(window, "key-press-event", G_CALLBACK(key_event), nullptr);
  g_signal_connect(window, "key-release-event", G_CALLBACK(key_event), nullptr);
  g_signal_connect(view, "event", G_CALLBACK(pointer_event), nullptr);
  // Also turns off the swipe gestures for going back and forward.
  g_object_set(webkit_web_view_get_settings(view), "enable-back-forward-navigation-gestures", FALSE, nullptr);
  // Nothing in the launcher takes a drop; without a drop target the engine neither opens a dropped
  // file or address nor hands it to the page.
  gtk_drag_dest_unset(GTK_WIDGET(view));
}

}  // namespace updater::platform::gtk
