// The window shell on WebKitGTK 4.1 and GTK 3.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bridge/page_script.h"
#include "core/config.h"
#include "platform/linux/window/page_sink.h"
#include "platform/linux/window/script_dialogs.h"
#include "platform/linux/window/view_rules.h"
#include "platform/window_shell.h"

namespace updater::platform {

namespace {

// Whether this session can reach a GPU: a DRM render node it may open.
bool gpu_render_node_reachable() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) == 0 && ::access(entry.path().c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

// Without a GPU, OpenGL is the software rasterizer, and two of WebKit's GPU paths then cost far more CPU
// than they save, for a few bars and figures:
//  - Skia's GPU painting of the page's tiles: several times the CPU of Skia's own CPU painting;
//  - the DMA-BUF renderer, which without a GPU composites each frame through the rasterizer into shared
//    memory for this process to copy: a load of the home screen's document cost the web engine 1.2 to
//    1.9 CPU seconds with it and 0.4 to 0.9 without, on X11 (on Wayland there is no other path).
// Compositing itself stays on: turning it off as well saved nothing more. Set before the web view is
// made and the web process starts, which inherits them; a value the user set is kept.
void render_on_cpu_without_gpu() {
  if (gpu_render_node_reachable()) return;
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

// The page's scripts run in short bursts (a render, an answer of the host), never long enough for the
// optimizing compilers to pay back: during an install JavaScriptCore's top tiers compiled its promise
// built-ins and the run's code on their own threads, about a quarter of the web engine's CPU in the
// update run for code that then ran a few milliseconds. The interpreter and the baseline compiler are
// kept. Read by the web process when it starts; a value the user set is kept.
void keep_script_compilers_light() {
  g_setenv("JSC_useFTLJIT", "0", FALSE);
  g_setenv("JSC_useDFGJIT", "0", FALSE);
}

// The page is a handful of screens served from inside the program and a REST API: the memory caches
// of a browser (pages kept for going back, decoded resources kept for other pages) only hold memory
// here, and media, WebGL and Web Audio are never used. Off, so the web engine neither keeps nor starts
// what the page does not need.
void limit_engine(WebKitWebContext* context, WebKitWebView* view) {
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  g_object_set(webkit_web_view_get_settings(view), "enable-page-cache", FALSE, "enable-webgl", FALSE, "enable-webaudio",
               FALSE, "enable-media", FALSE, "enable-mediasource", FALSE, "enable-media-stream", FALSE,
               "enable-encrypted-media", FALSE, nullptr);
}

class WebKitShell final : public WindowShell {
 public:
  explicit WebKitShell(WindowConfig config) : config_(std::move(config)) {}
  ~WebKitShell() override;

  bool build(std::string& error);

  BridgeSink& sink() override { return *sink_; }
  void set_message_handler(MessageHandler handler) override { on_message_ = std::move(handler); }
  void on_close_requested(const std::string& label, std::function<void()> handler) override;
  void run(std::function<void()> setup) override;

 private:
  static void serve_asset(WebKitURISchemeRequest* request, gpointer self);
  static void message_received(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static gboolean delete_event(GtkWidget*, GdkEvent*, gpointer self);
  static void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  void trust_extra_certificate();
  static WebKitWebView* automation_view(WebKitAutomationSession*, gpointer self);
  static gboolean start(gpointer self);
  static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static GtkWidget* open_new_window(WebKitWebView*, WebKitNavigationAction* action, gpointer self);

  WindowConfig config_;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  std::unique_ptr<gtk::PageSink> sink_;
  gtk::ViewRules rules_;
  gtk::ScriptDialogs dialogs_;
  MessageHandler on_message_;
  std::function<void()> on_close_;
  std::function<void()> setup_;
};

WebKitShell::~WebKitShell() {
  if (content_ != nullptr) g_object_unref(content_);
  if (context_ != nullptr) g_object_unref(context_);
}

bool WebKitShell::build(std::string& error) {
  if (!gtk_init_check(nullptr, nullptr)) {
    error = "não foi possível abrir a tela (display) para a janela";
    return false;
  }
  if (config_.assets == nullptr || config_.assets->find(assets::kIndexKey) == nullptr) {
    error = "asset index.html ausente";
    return false;
  }

  render_on_cpu_without_gpu();
  keep_script_compilers_light();

  // The profile (local storage holds the sign-in token) lives in the user's data folder and survives runs.
  const std::string data_dir = (config_.profile_dir / "webview").string();
  const std::string cache_dir = (config_.profile_dir / "cache").string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                   "base-cache-directory", cache_dir.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  trust_extra_certificate();

  // The UI's origin is a secure context (crypto.subtle, local storage) that may fetch the REST API with CORS.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, config_.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, config_.scheme.c_str());
  webkit_web_context_register_uri_scheme(context_, config_.scheme.c_str(), &WebKitShell::serve_asset, this, nullptr);

  if (config_.allow_automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(&WebKitShell::automation_started), this);
  }

  content_ = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(config_.page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);
  const std::string signal = std::string("script-message-received::") + kPageMessageHandler;
  g_signal_connect(content_, signal.c_str(), G_CALLBACK(&WebKitShell::message_received), this);
  if (!webkit_user_content_manager_register_script_message_handler(content_, kPageMessageHandler)) {
    error = "canal de mensagens da página indisponível";
    return false;
  }

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content_,
                                       "is-controlled-by-automation", config_.allow_automation ? TRUE : FALSE, nullptr));
  limit_engine(context_, view_);
  // The dark theme's background from the first frame, before the page has painted anything.
  const GdkRGBA background = {((config::kWindowBackground >> 16) & 0xff) / 255.0, ((config::kWindowBackground >> 8) & 0xff) / 255.0,
                              (config::kWindowBackground & 0xff) / 255.0, 1.0};
  webkit_web_view_set_background_color(view_, &background);
  sink_ = std::make_unique<gtk::PageSink>(view_);
  g_signal_connect(view_, "create", G_CALLBACK(&WebKitShell::open_new_window), this);
  if (config_.report_first_paint) g_signal_connect(view_, "load-changed", G_CALLBACK(&WebKitShell::load_changed), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), config_.title.c_str());
  // A window that cannot be resized takes the size its content asks for; the view asks for the inner size.
  gtk_widget_set_size_request(GTK_WIDGET(view_), config_.width, config_.height);
  gtk_window_set_default_size(GTK_WINDOW(window_), config_.width, config_.height);
  gtk_window_set_resizable(GTK_WINDOW(window_), config_.resizable ? TRUE : FALSE);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(&WebKitShell::delete_event), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  rules_.ui_origin = config_.start_url;
  rules_.diagnostic = [this](std::string_view line) { sink_->diagnostic(line); };
  gtk::apply_view_rules(GTK_WINDOW(window_), view_, rules_);
  dialogs_.title = config_.title;
  if (config_.allow_automation) dialogs_.report = rules_.diagnostic;
  gtk::use_launcher_script_dialogs(GTK_WINDOW(window_), view_, dialogs_);
  return true;
}

void WebKitShell::on_close_requested(const std::string& label, std::function<void()> handler) {
  if (label == config_.label) on_close_ = std::move(handler);
}

void WebKitShell::run(std::function<void()> setup) {
  setup_ = std::move(setup);
  gtk_widget_show_all(window_);
  g_idle_add(&WebKitShell::start, this);
  gtk_main();
}

gboolean WebKitShell::start(gpointer data) {
  auto* self = static_cast<WebKitShell*>(data);
  if (self->setup_) self->setup_();
  webkit_web_view_load_uri(self->view_, self->config_.start_url.c_str());
  return G_SOURCE_REMOVE;
}

// Pages the UI opens in a new window (payment pages) go to the user's browser; the launcher keeps its one
// window.
GtkWidget* WebKitShell::open_new_window(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* self = static_cast<WebKitShell*>(data);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri != nullptr && (g_str_has_prefix(uri, "https://") || g_str_has_prefix(uri, "http://"))) {
    gtk::open_in_default_browser(GTK_WINDOW(self->window_), uri, self->rules_.diagnostic);
  }
  return nullptr;
}

// The first frame after the load has painted once two animation frames have passed.
void WebKitShell::load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  static const char* kTwoFrames = "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return 1;";
  webkit_web_view_call_async_javascript_function(
      view, kTwoFrames, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        if (JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error)) g_object_unref(v);
        if (error != nullptr) g_error_free(error);
        std::fputs("first-paint\n", stdout);
        std::fflush(stdout);
      },
      nullptr);
}

void WebKitShell::serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<WebKitShell*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto served = self->config_.assets->serve(path != nullptr ? path : "/", [self](std::string_view line) {
    self->sink_->diagnostic(line);
  });
  if (!served) {
    GError* err = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset %s not found", path != nullptr ? path : "/");
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  auto* owned = new std::vector<std::uint8_t>(std::move(served->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer v) { delete static_cast<std::vector<std::uint8_t>*>(v); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
  // Explicit headers, so the page's fetch() sees the content type too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", served->content_type.c_str());
  soup_message_headers_replace(headers, "Content-Length", std::to_string(g_bytes_get_size(bytes)).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void WebKitShell::message_received(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* self = static_cast<WebKitShell*>(data);
  const char* uri = webkit_web_view_get_uri(self->view_);
  if (uri == nullptr || !self->config_.may_use_bridge || !self->config_.may_use_bridge(uri)) {
    self->sink_->diagnostic(std::string("bridge: message from a page outside the bridge's origins dropped: ") +
                            (uri != nullptr ? uri : "(none)"));
    return;
  }
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value) || !self->on_message_) return;
  char* text = jsc_value_to_string(value);
  self->on_message_(text, self->config_.label);
  g_free(text);
}

gboolean WebKitShell::delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WebKitShell*>(data);
  if (!self->on_close_) return FALSE;
  self->on_close_();
  return TRUE;  // the handler decides; the window's own closing is cancelled
}

// Test builds: the page may call a service whose certificate was made for the test run (UPDATER_CA_BUNDLE).
// Only that certificate, and only for the service's own hosts, is accepted; everything else is checked as
// always against the system's authorities.
void WebKitShell::trust_extra_certificate() {
  const std::string file = config::extra_ca_bundle();
  if (file.empty()) return;
  GError* err = nullptr;
  GTlsCertificate* cert = g_tls_certificate_new_from_file(file.c_str(), &err);
  if (cert == nullptr) {
    std::fprintf(stderr, "UPDATER_CA_BUNDLE %s: %s\n", file.c_str(), err != nullptr ? err->message : "unreadable");
    if (err != nullptr) g_error_free(err);
    return;
  }
  for (const auto& host : config::service_hosts()) webkit_web_context_allow_tls_certificate_for_host(context_, cert, host.c_str());
  g_object_unref(cert);
}

void WebKitShell::automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "updater");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&WebKitShell::automation_view), data);
}

WebKitWebView* WebKitShell::automation_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<WebKitShell*>(data)->view_;
}

}  // namespace

std::unique_ptr<WindowShell> create_window_shell(const WindowConfig& config, std::string& error) {
  auto shell = std::make_unique<WebKitShell>(config);
  if (!shell->build(error)) return nullptr;
  return shell;
}

}  // namespace updater::platform
