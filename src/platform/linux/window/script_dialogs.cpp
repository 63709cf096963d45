/*
 * Replaces WebKit's script dialogs with modal GTK message dialogs. use_launcher_script_dialogs
 * binds the window and settings to the view's script-dialog signal. script_dialog builds a dialog
 * for each request, keeps the request referenced in a heap Open record and returns at once;
 * answered later sets the page's result, closes the request and frees both the record and the
 * dialog. When report is set, each dialog shown and each answer is also written as a JSON line.
 */
#include "platform/linux/window/script_dialogs.h"

#include <nlohmann/json.hpp>

namespace updater::platform::gtk {

namespace {

constexpr const char* kOk = "OK";
constexpr const char* kCancel = "Cancelar";

// Per-view binding handed to the signal; freed by the closure's destroy notify.
struct Bound {
  GtkWindow* window;
  const ScriptDialogs* dialogs;
};

// One dialog on screen: WebKit's request, held until the player answers.
struct Open {
  WebKitScriptDialog* request;
  WebKitScriptDialogType type;
  GtkWidget* entry;
  const ScriptDialogs* dialogs;
};

const char* type_name(WebKitScriptDialogType type) {
  switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      return "alert";
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      return "confirm";
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      return "prompt";
    default:
      return "other";
  }
}

// Compact JSON; invalid UTF-8 in a message is replaced instead of throwing.
std::string json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// OK accepts; "Cancelar", Escape and the close button cancel (an alert has only OK).
void answered(GtkDialog* box, gint response, gpointer data) {
  auto* open = static_cast<Open*>(data);
  // Any response other than OK, including the one GTK sends when the dialog is closed, counts as
  // cancel.
  const bool ok = response == GTK_RESPONSE_OK;
  if (open->type == WEBKIT_SCRIPT_DIALOG_CONFIRM) webkit_script_dialog_confirm_set_confirmed(open->request, ok ? TRUE : FALSE);
  // A cancelled prompt gives the page null: no text is set.
  if (open->type == WEBKIT_SCRIPT_DIALOG_PROMPT && ok) {
    webkit_script_dialog_prompt_set_text(open->request, gtk_entry_get_text(GTK_ENTRY(open->entry)));
  }
  if (open->dialogs->report) {
    open->dialogs->report("dialog answered: " + json_text({{"type", type_name(open->type)}, {"button", ok ? kOk : kCancel}}));
  }
  // Closing the request lets the page's script go on; the reference taken in script_dialog is then
  // dropped before the record and dialog are freed.
  webkit_script_dialog_close(open->request);
  webkit_script_dialog_unref(open->request);
  delete open;
  gtk_widget_destroy(GTK_WIDGET(box));
}

gboolean script_dialog(WebKitWebView*, WebKitScriptDialog* request, gpointer data) {
  const auto* bound = static_cast<const Bound*>(data);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(request);
  // The UI asks nothing before it is left; a page that did would only keep the player in the window.
  if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    // Returning TRUE marks the request as handled, so WebKit shows no dialog of its own.
    webkit_script_dialog_confirm_set_confirmed(request, TRUE);
    return TRUE;
  }
  const char* message = webkit_script_dialog_get_message(request);
  // DESTROY_WITH_PARENT ties the dialog to the window; an alert gets the info icon, the others the
  // question icon.
  GtkWidget* box = gtk_message_dialog_new(bound->window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
                                          GTK_BUTTONS_NONE, "%s", message != nullptr ? message : "");
  gtk_window_set_title(GTK_WINDOW(box), bound->dialogs->title.c_str());
  nlohmann::json buttons = nlohmann::json::array();
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT) {
    gtk_dialog_add_button(GTK_DIALOG(box), kCancel, GTK_RESPONSE_CANCEL);
    buttons.push_back(kCancel);
  }
  gtk_dialog_add_button(GTK_DIALOG(box), kOk, GTK_RESPONSE_OK);
  buttons.push_back(kOk);
  // OK is the default, so Enter accepts; with activates-default set below, Enter in a prompt's
  // entry accepts too.
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);

  // The request is referenced because the answer comes after this handler returns; answered
  // releases it.
  auto* open = new Open{webkit_script_dialog_ref(request), type, nullptr, bound->dialogs};
  const char* default_text = "";
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    const char* given = webkit_script_dialog_prompt_get_default_text(request);
    default_text = given != nullptr ? given : "";
    open->entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(open->entry), default_text);
    gtk_entry_set_activates_default(GTK_ENTRY(open->entry), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))), open->entry);
  }
  g_signal_connect(box, "response", G_CALLBACK(answered), open);
  gtk_widget_show_all(box);
  if (bound->dialogs->report) {
    bound->dialogs->report("dialog: " + json_text({{"type", type_name(type)},
                                                   {"title", bound->dialogs->title},
                                                   {"message", message != nullptr ? message : ""},
                                                   {"default", default_text},
                                                   {"buttons", buttons}}));
  }
  // TRUE with the dialog still open leaves the request pending until answered closes it.
  return TRUE;
}

}  // namespace

void use_launcher_script_dialogs(GtkWindow* window, WebKitWebView* view, const ScriptDialogs& dialogs) {
  // Freed by the destroy notify when the handler is disconnected or the view is finalised.
  auto* bound = new Bound{window, &dialogs};
  g_signal_connect_data(view, "script-dialog", G_CALLBACK(script_dialog), bound,
                        [](gpointer data, GClosure*) { delete static_cast<Bound*>(data); }, static_cast<GConnectFlags>(0));
}

}  // namespace updater::platform::gtk
