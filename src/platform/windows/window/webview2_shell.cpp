#include "platform/windows/window/webview2_shell.h"

#include <shlwapi.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>

#include "bridge/page_script.h"
#include "core/config.h"
#include "core/host_log.h"
#include "platform/navigation_rule.h"
#include "platform/path_display.h"
#include "platform/process.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/window/com.h"
#include "platform/windows/window/environment_options.h"
#include "platform/windows/window/page_sink.h"
#include "platform/windows/window/script_dialog.h"

namespace updater::platform::windows {

namespace {

constexpr UINT kStartMessage = WM_APP + 2;
// Posted by the page once two animation frames have passed after the load (test builds that report it).
constexpr const wchar_t* kFirstPaintMessage = L"__updater_first_paint__";
// Microsoft's Evergreen bootstrapper, which installs the runtime for the current user.
constexpr const char* kRuntimeInstaller = "https://go.microsoft.com/fwlink/p/?LinkId=2124703";

std::string hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

// A string the SDK handed out, freed.
std::string take_text(LPWSTR text) {
  std::string out = text != nullptr ? to_utf8(text) : std::string();
  ::CoTaskMemFree(text);
  return out;
}

// The path of an address "scheme://host/path?query#fragment", as the asset store looks it up.
std::string path_of(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return "/";
  const auto start = url.find('/', scheme_end + 3);
  if (start == std::string_view::npos) return "/";
  const auto end = url.find_first_of("?#", start);
  return std::string(url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

// A web engine that fails this often is not brought back again: the player is told instead.
constexpr std::size_t kFailuresBeforeGivingUp = 3;
constexpr auto kFailureWindow = std::chrono::minutes(1);

bool is_web_address(std::string_view url) {
  return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
}

// Windows 10 functions, looked up at run time: imported directly, they would keep the program from
// loading at all on an older Windows, which could then not be told why.
struct Windows10 {
  using SetAwareness = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  using GetDpi = UINT(WINAPI*)(HWND);
  using AdjustRect = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  SetAwareness set_dpi_awareness = nullptr;
  GetDpi dpi_for_window = nullptr;
  AdjustRect adjust_rect_for_dpi = nullptr;

  static const Windows10& get() {
    static const Windows10 fns = [] {
      Windows10 f;
      const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
      const auto find = [user32](const char* name) { return reinterpret_cast<void*>(::GetProcAddress(user32, name)); };
      f.set_dpi_awareness = reinterpret_cast<SetAwareness>(find("SetProcessDpiAwarenessContext"));
      f.dpi_for_window = reinterpret_cast<GetDpi>(find("GetDpiForWindow"));
      f.adjust_rect_for_dpi = reinterpret_cast<AdjustRect>(find("AdjustWindowRectExForDpi"));
      return f;
    }();
    return fns;
  }
  bool present() const { return set_dpi_awareness != nullptr && dpi_for_window != nullptr && adjust_rect_for_dpi != nullptr; }
};

std::string runtime_download_hint() {
  return std::string(" Instale-o pelo endereço ") + kRuntimeInstaller + " e abra o launcher de novo.";
}

// Whether the loader's answer lets the window go on; the reason for the player when not.
bool runtime_usable(HRESULT result, std::string& error) {
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
    write_log("WebView2 Runtime não encontrado (" + hex(result) + "): a janela precisa do Microsoft Edge WebView2 Runtime");
    error = "o Microsoft Edge WebView2 Runtime não está instalado neste computador." + runtime_download_hint();
    return false;
  }
  if (result == HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)) {
    error = "WebView2Loader.dll não encontrado ao lado do programa; reinstale o launcher";
    return false;
  }
  if (FAILED(result)) {
    error = "o WebView2 não pôde ser iniciado (" + hex(result) + ")";
    return false;
  }
  return true;
}

// The installed runtime, found and recent enough for the shell; the reason for the player when not.
bool runtime_found(const WebView2Runtime& runtime, std::string& error) {
  std::wstring version;
  if (!runtime_usable(runtime.find(version), error)) return false;
  int order = 0;
  const HRESULT compared = runtime.compare(version, kMinimumRuntimeVersion, order);
  if (SUCCEEDED(compared) && order >= 0) return true;
  const std::string found = to_utf8(version), needed = to_utf8(kMinimumRuntimeVersion);
  write_log("WebView2 Runtime antigo demais (" + found + "): a janela precisa da versão " + needed + " ou mais recente");
  error = "o Microsoft Edge WebView2 Runtime deste computador (versão " + found + ") é antigo demais para o launcher, que precisa da versão " +
          needed + " ou mais recente." + runtime_download_hint();
  return false;
}

class WebView2Shell final : public WindowShell {
 public:
  WebView2Shell(WindowConfig config, WebView2Runtime runtime) : config_(std::move(config)), runtime_(std::move(runtime)) {}
  ~WebView2Shell() override;

  bool build(std::string& error);

  BridgeSink& sink() override { return *sink_; }
  void set_message_handler(MessageHandler handler) override { on_message_ = std::move(handler); }
  void on_close_requested(const std::string& label, std::function<void()> handler) override {
    if (label == config_.label) on_close_ = std::move(handler);
  }
  void run(std::function<void()> setup) override;

 private:
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  bool handle(UINT message, WPARAM wparam, LPARAM lparam);
  bool create_window(std::string& error);
  HRESULT create_environment();
  HRESULT environment_created(HRESULT result, ICoreWebView2Environment* environment);
  HRESULT controller_created(HRESULT result, ICoreWebView2Controller* controller);
  void apply_settings();
  void watch_view();
  void start_if_ready();
  void open_in_browser(const std::string& uri);
  HRESULT navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT process_failed(ICoreWebView2ProcessFailedEventArgs* args);
  HRESULT script_dialog(ICoreWebView2ScriptDialogOpeningEventArgs* args);
  HRESULT context_menu(ICoreWebView2ContextMenuRequestedEventArgs* args);
  bool failing_too_often();
  void recreate_view();
  void focus_view();
  [[noreturn]] void fail(const std::string& what, HRESULT result);
  void fit_view();
  void drain();
  HRESULT serve(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT message_received(ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT new_window(ICoreWebView2NewWindowRequestedEventArgs* args);

  WindowConfig config_;
  WebView2Runtime runtime_;
  bool com_initialized_ = false;
  HWND window_ = nullptr;
  std::unique_ptr<WindowSink> sink_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  MessageHandler on_message_;
  std::function<void()> on_close_;
  std::function<void()> setup_;
  std::wstring user_data_folder_;
  bool loop_running_ = false;
  bool set_up_ = false;          // `setup` has run (once for the process, whatever the views)
  bool script_added_ = false;    // the page script of the current view is in place
  bool navigated_ = false;       // the current view has been sent to the UI
  bool painted_ = false;
  std::deque<std::chrono::steady_clock::time_point> failures_;  // the web engine's, within kFailureWindow
};

WebView2Shell::~WebView2Shell() {
  if (controller_) controller_->Close();
  view_ = {};
  controller_ = {};
  environment_ = {};
  if (window_ != nullptr) {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
  if (com_initialized_) ::CoUninitialize();
}

bool WebView2Shell::build(std::string& error) {
  if (config_.assets == nullptr || config_.assets->find(assets::kIndexKey) == nullptr) {
    error = "asset index.html ausente";
    return false;
  }
  if (!Windows10::get().present()) {
    error = "o launcher precisa do Windows 10 ou mais recente";
    return false;
  }
  if (!runtime_found(runtime_, error)) return false;
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com)) {
    error = "COM não pôde ser iniciado para a janela (" + hex(com) + ")";
    return false;
  }
  com_initialized_ = true;
  if (!create_window(error)) return false;
  sink_ = std::make_unique<WindowSink>(window_);
  // The profile (local storage holds the sign-in token) lives in the user's data folder and survives runs.
  user_data_folder_ = (config_.profile_dir / L"webview").wstring();
  return runtime_usable(create_environment(), error);
}

// Asked at the start, and again when the browser process has gone.
HRESULT WebView2Shell::create_environment() {
  EnvironmentSettings settings;
  settings.scheme = to_wide(config_.scheme);
  for (const auto& origin : bridge_origins()) settings.allowed_origins.push_back(to_wide(origin));
  // The WebView2 WebDriver attaches to the runtime's debugging port.
  if (config_.allow_automation) settings.browser_arguments = L"--remote-debugging-port=9222";
  auto options = make_environment_options(settings);
  auto done = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [this](HRESULT result, ICoreWebView2Environment* environment) { return environment_created(result, environment); });
  return runtime_.create_environment(user_data_folder_, options.get(), done.get());
}

bool WebView2Shell::create_window(std::string& error) {
  // Sizes are given in logical pixels and scaled to each monitor's DPI. The manifest asks for the same
  // awareness; this covers a program that lost it (the call then fails, harmlessly).
  const Windows10& win10 = Windows10::get();
  win10.set_dpi_awareness(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = &WebView2Shell::window_proc;
  cls.hInstance = instance;
  cls.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
  cls.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  // The UI's own background until the view has painted, never a white flash.
  const unsigned rgb = config::kWindowBackground;
  cls.hbrBackground = ::CreateSolidBrush(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
  cls.lpszClassName = kWindowClass;
  if (::RegisterClassExW(&cls) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    error = "a classe da janela não pôde ser registrada (os error " + std::to_string(::GetLastError()) + ")";
    return false;
  }
  DWORD style = WS_OVERLAPPEDWINDOW;
  if (!config_.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  window_ = ::CreateWindowExW(0, kWindowClass, to_wide(config_.title).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (window_ == nullptr) {
    error = "a janela não pôde ser criada (os error " + std::to_string(::GetLastError()) + ")";
    return false;
  }
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // The inner size at the window's DPI, the frame around it.
  const UINT dpi = win10.dpi_for_window(window_) != 0 ? win10.dpi_for_window(window_) : 96;
  RECT outer{0, 0, ::MulDiv(config_.width, static_cast<int>(dpi), 96), ::MulDiv(config_.height, static_cast<int>(dpi), 96)};
  win10.adjust_rect_for_dpi(&outer, style, FALSE, 0, dpi);
  ::SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

void WebView2Shell::run(std::function<void()> setup) {
  setup_ = std::move(setup);
  ::ShowWindow(window_, SW_SHOWNORMAL);
  ::PostMessageW(window_, kStartMessage, 0, 0);
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

LRESULT CALLBACK WebView2Shell::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<WebView2Shell*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr && self->handle(message, wparam, lparam)) return 0;
  return ::DefWindowProcW(window, message, wparam, lparam);
}

// True when the message is handled here; DefWindowProcW gets the others.
bool WebView2Shell::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kStartMessage:
      loop_running_ = true;
      start_if_ready();
      return true;
    case kDrainMessage:
      drain();
      return true;
    case kFlushMessage:
      ::SetTimer(window_, kFlushTimer, static_cast<UINT>(wparam), nullptr);
      return true;
    case WM_TIMER:
      if (wparam != kFlushTimer) return false;
      ::KillTimer(window_, kFlushTimer);
      sink_->flush_progress();
      return true;
    case WM_SIZE:
      fit_view();
      return true;
    case WM_MOVE:
      // Drop-downs and tooltips of the page are windows of their own, placed from the window's position.
      if (controller_) controller_->NotifyParentWindowPositionChanged();
      return false;
    case WM_ACTIVATE:
      // Keys go to the page from the start and after Alt+Tab, without a click first; the default
      // handling would give the focus back to the frame window.
      if (LOWORD(wparam) == WA_INACTIVE || !controller_) return false;
      focus_view();
      return true;
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return true;
    }
    case WM_CLOSE:
      if (!on_close_) return false;
      on_close_();  // the handler decides; the window's own closing is cancelled
      return true;
    case WM_DESTROY:
      window_ = nullptr;
      ::PostQuitMessage(0);
      return true;
    default:
      return false;
  }
}

HRESULT WebView2Shell::environment_created(HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || environment == nullptr) fail("o ambiente do WebView2 não pôde ser criado", result);
  environment_ = ComPtr<ICoreWebView2Environment>::share(environment);
  auto done = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [this](HRESULT r, ICoreWebView2Controller* controller) { return controller_created(r, controller); });
  const HRESULT created = environment_->CreateCoreWebView2Controller(window_, done.get());
  if (FAILED(created)) fail("a área do WebView2 não pôde ser criada", created);
  return S_OK;
}

HRESULT WebView2Shell::controller_created(HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || controller == nullptr) fail("a área do WebView2 não pôde ser criada", result);
  controller_ = ComPtr<ICoreWebView2Controller>::share(controller);
  const HRESULT got = controller_->get_CoreWebView2(view_.put());
  if (FAILED(got) || !view_) fail("o WebView2 não entregou a página", got);
  fit_view();
  apply_settings();
  watch_view();
  if (::GetActiveWindow() == window_) focus_view();
  return S_OK;
}

void WebView2Shell::focus_view() {
  if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

// A launcher, not a browser: no browser keys (reload, print, find, back), zoom, status bar, autofill
// or dropped files, and the page's dialogs are the launcher's own. Test builds that WebDriver drives keep
// the developer tools and the browser's keys and menus.
void WebView2Shell::apply_settings() {
  const BOOL tools = config_.allow_automation ? TRUE : FALSE;
  const unsigned rgb = config::kWindowBackground;
  if (auto c2 = controller_.as<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2)) {
    c2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{255, static_cast<BYTE>((rgb >> 16) & 0xFF), static_cast<BYTE>((rgb >> 8) & 0xFF),
                                                      static_cast<BYTE>(rgb & 0xFF)});
  }
  if (auto c4 = controller_.as<ICoreWebView2Controller4>(IID_ICoreWebView2Controller4)) c4->put_AllowExternalDrop(FALSE);
  ComPtr<ICoreWebView2Settings> settings;
  if (FAILED(view_->get_Settings(settings.put())) || !settings) return;
  settings->put_AreDevToolsEnabled(tools);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  settings->put_AreDefaultScriptDialogsEnabled(FALSE);
  settings->put_AreHostObjectsAllowed(FALSE);
  // Text fields keep their menu (cut, copy, paste), filtered in context_menu; without that event, none.
  const bool menus_filtered = view_.as<ICoreWebView2_11>(IID_ICoreWebView2_11).get() != nullptr;
  settings->put_AreDefaultContextMenusEnabled(menus_filtered || config_.allow_automation ? TRUE : FALSE);
  if (auto s3 = settings.as<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3)) s3->put_AreBrowserAcceleratorKeysEnabled(tools);
  if (auto s4 = settings.as<ICoreWebView2Settings4>(IID_ICoreWebView2Settings4)) {
    s4->put_IsPasswordAutosaveEnabled(FALSE);
    s4->put_IsGeneralAutofillEnabled(FALSE);
  }
  if (auto s5 = settings.as<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5)) s5->put_IsPinchZoomEnabled(FALSE);
  if (auto s6 = settings.as<ICoreWebView2Settings6>(IID_ICoreWebView2Settings6)) s6->put_IsSwipeNavigationEnabled(FALSE);
}

// The view's settings, the asset scheme, the page channel and the page script, before the first load.
void WebView2Shell::watch_view() {
  EventRegistrationToken token;
  view_->AddWebResourceRequestedFilter(to_wide(config_.scheme + "://*").c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  view_->add_WebResourceRequested(
      make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
          IID_ICoreWebView2WebResourceRequestedEventHandler,
          [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) { return serve(args); })
          .get(),
      &token);
  view_->add_WebMessageReceived(
      make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
          IID_ICoreWebView2WebMessageReceivedEventHandler,
          [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) { return message_received(args); })
          .get(),
      &token);
  view_->add_NewWindowRequested(
      make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
          IID_ICoreWebView2NewWindowRequestedEventHandler,
          [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) { return new_window(args); })
          .get(),
      &token);
  view_->add_NavigationStarting(
      make_handler<ICoreWebView2NavigationStartingEventHandler>(
          IID_ICoreWebView2NavigationStartingEventHandler,
          [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) { return navigation_starting(args); })
          .get(),
      &token);
  view_->add_ProcessFailed(
      make_handler<ICoreWebView2ProcessFailedEventHandler>(
          IID_ICoreWebView2ProcessFailedEventHandler,
          [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) { return process_failed(args); })
          .get(),
      &token);
  view_->add_ScriptDialogOpening(
      make_handler<ICoreWebView2ScriptDialogOpeningEventHandler>(
          IID_ICoreWebView2ScriptDialogOpeningEventHandler,
          [this](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) { return script_dialog(args); })
          .get(),
      &token);
  if (auto v11 = view_.as<ICoreWebView2_11>(IID_ICoreWebView2_11); v11 && !config_.allow_automation) {
    v11->add_ContextMenuRequested(
        make_handler<ICoreWebView2ContextMenuRequestedEventHandler>(
            IID_ICoreWebView2ContextMenuRequestedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) { return context_menu(args); })
            .get(),
        &token);
  }
  if (config_.report_first_paint) {
    view_->add_NavigationCompleted(
        make_handler<ICoreWebView2NavigationCompletedEventHandler>(
            IID_ICoreWebView2NavigationCompletedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
              const std::wstring script = std::wstring(L"requestAnimationFrame(()=>requestAnimationFrame(()=>"
                                                       L"window.chrome.webview.postMessage('") +
                                          kFirstPaintMessage + L"')));";
              return view_->ExecuteScript(script.c_str(), nullptr);
            })
            .get(),
        &token);
  }
  // Runs in every frame; the script's own first check keeps it to the top frame and the bridge's origins.
  // Only a document created after the script is in place gets it: the first navigation waits for that.
  script_added_ = false;
  navigated_ = false;
  const ComPtr<ICoreWebView2> view = view_;
  const HRESULT added = view_->AddScriptToExecuteOnDocumentCreated(
      to_wide(config_.page_script).c_str(),
      make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
          IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
          [this, view](HRESULT result, LPCWSTR) {
            if (view.get() != view_.get()) return S_OK;  // a view given up since
            if (FAILED(result)) fail("o script da página não pôde ser instalado no WebView2", result);
            script_added_ = true;
            start_if_ready();
            return S_OK;
          })
          .get());
  if (FAILED(added)) fail("o script da página não pôde ser instalado no WebView2", added);
}

// The page loads once the loop runs, the view exists and its page script is in place, whichever comes
// last; `setup` runs just before the first load of the process.
void WebView2Shell::start_if_ready() {
  if (navigated_ || !loop_running_ || !view_ || !script_added_) return;
  navigated_ = true;
  if (!set_up_) {
    set_up_ = true;
    if (setup_) setup_();
  } else {
    // A view made again after a failure: what was meant for the page that went is not for the new one.
    sink_->take_script();
  }
  view_->Navigate(to_wide(config_.start_url).c_str());
  // Scripts handed over before the view existed.
  ::PostMessageW(window_, kDrainMessage, 0, 0);
}

void WebView2Shell::fail(const std::string& what, HRESULT result) {
  const std::string reason = what + " (" + hex(result) + ")";
  write_log("erro ao executar aplicação: " + reason);
  show_window_failure(reason);
  exit_process(1);
}

void WebView2Shell::fit_view() {
  if (!controller_ || window_ == nullptr) return;
  RECT bounds;
  ::GetClientRect(window_, &bounds);
  controller_->put_Bounds(bounds);
}

void WebView2Shell::drain() {
  if (!view_) return;  // taken once the view exists (start_if_ready)
  const std::string script = sink_->take_script();
  if (!script.empty()) view_->ExecuteScript(to_wide(script).c_str(), nullptr);
}

HRESULT WebView2Shell::serve(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  LPWSTR uri = nullptr;
  if (FAILED(args->get_Request(request.put())) || !request || FAILED(request->get_Uri(&uri))) return S_OK;
  const std::string path = path_of(take_text(uri));
  auto served = config_.assets->serve(path, [this](std::string_view line) { sink_->diagnostic(line); });
  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (!served) {
    environment_->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"Content-Type: text/plain", response.put());
  } else {
    auto stream = ComPtr<IStream>::adopt(
        ::SHCreateMemStream(served->bytes.data(), static_cast<UINT>(served->bytes.size())));
    const std::wstring headers = L"Content-Type: " + to_wide(served->content_type);
    environment_->CreateWebResourceResponse(stream.get(), 200, L"OK", headers.c_str(), response.put());
  }
  if (response) args->put_Response(response.get());
  return S_OK;
}

HRESULT WebView2Shell::message_received(ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR source_text = nullptr;
  const std::string source = SUCCEEDED(args->get_Source(&source_text)) ? take_text(source_text) : std::string();
  if (source.empty() || !config_.may_use_bridge || !config_.may_use_bridge(source)) {
    sink_->diagnostic("bridge: message from a page outside the bridge's origins dropped: " +
                      (source.empty() ? std::string("(none)") : source));
    return S_OK;
  }
  LPWSTR text = nullptr;
  if (FAILED(args->TryGetWebMessageAsString(&text))) return S_OK;  // not a string: not the bridge's
  if (config_.report_first_paint && !painted_ && text != nullptr && std::wstring_view(text) == kFirstPaintMessage) {
    ::CoTaskMemFree(text);
    painted_ = true;
    std::fputs("first-paint\n", stdout);
    std::fflush(stdout);
    return S_OK;
  }
  const std::string message = take_text(text);
  if (on_message_) on_message_(message, config_.label);
  return S_OK;
}

// Pages the UI opens in a new window (payment pages) go to the user's browser; the launcher keeps its one
// window.
HRESULT WebView2Shell::new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
  args->put_Handled(TRUE);
  LPWSTR uri_text = nullptr;
  if (SUCCEEDED(args->get_Uri(&uri_text))) open_in_browser(take_text(uri_text));
  return S_OK;
}

// The player's browser for web addresses; nothing at all for any other kind (files, other programs'
// schemes).
void WebView2Shell::open_in_browser(const std::string& uri) {
  if (!is_web_address(uri)) {
    sink_->diagnostic("window: address not opened: " + uri);
    return;
  }
  runtime_.open_in_browser(to_wide(uri));
}

// The main frame shows the UI only: a link or a script that would take it elsewhere (the API's or a file
// host's origin, which the bridge would trust) opens the address in the player's browser instead.
HRESULT WebView2Shell::navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR uri_text = nullptr;
  if (FAILED(args->get_Uri(&uri_text))) {
    args->put_Cancel(TRUE);
    return S_OK;
  }
  const std::string uri = take_text(uri_text);
  switch (main_frame_navigation(uri, config_.start_url)) {
    case Navigation::show:
      return S_OK;
    case Navigation::open_in_browser:
      args->put_Cancel(TRUE);
      open_in_browser(uri);
      return S_OK;
    case Navigation::refuse:
      break;
  }
  args->put_Cancel(TRUE);
  sink_->diagnostic("window: address not opened: " + uri);
  return S_OK;
}

// Three failures of the web engine within a minute: the window is not made again and again.
bool WebView2Shell::failing_too_often() {
  const auto now = std::chrono::steady_clock::now();
  failures_.push_back(now);
  while (!failures_.empty() && now - failures_.front() > kFailureWindow) failures_.pop_front();
  if (failures_.size() < kFailuresBeforeGivingUp) return false;
  std::error_code ec;
  const std::string log = platform::path_display_text(log_file_path(std::filesystem::current_path(ec)));
  write_log("O WebView2 falhou " + std::to_string(failures_.size()) + " vezes em um minuto; o launcher será encerrado");
  show_window_failure("o WebView2 falhou " + std::to_string(failures_.size()) +
                      " vezes em um minuto. Abra o launcher de novo; se o problema continuar, envie ao suporte o registro " + log);
  exit_process(1);
  return true;
}

// The host, its commands under way and its window stay; only the web engine's side is made again.
HRESULT WebView2Shell::process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      write_log("O processo do navegador do WebView2 terminou; recriando a janela do launcher");
      if (!failing_too_often()) recreate_view();
      return S_OK;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      write_log(kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED
                    ? "O processo da página do WebView2 terminou; recarregando a interface"
                    : "A página do WebView2 parou de responder; recarregando a interface");
      if (!failing_too_often()) {
        sink_->take_script();
        view_->Reload();
      }
      return S_OK;
    default:
      // Frames, the GPU and helper processes: the runtime starts them again by itself.
      write_log("Um processo auxiliar do WebView2 falhou (tipo " + std::to_string(static_cast<int>(kind)) + ")");
      return S_OK;
  }
}

// The browser process is gone and with it the view: a new environment and controller, the page again.
void WebView2Shell::recreate_view() {
  if (controller_) controller_->Close();
  view_ = {};
  controller_ = {};
  environment_ = {};
  if (const HRESULT created = create_environment(); FAILED(created)) fail("o WebView2 não pôde ser iniciado de novo", created);
}

HRESULT WebView2Shell::script_dialog(ICoreWebView2ScriptDialogOpeningEventArgs* args) {
  COREWEBVIEW2_SCRIPT_DIALOG_KIND kind{};
  LPWSTR message = nullptr, default_text = nullptr;
  if (FAILED(args->get_Kind(&kind))) return S_OK;
  args->get_Message(&message);
  args->get_DefaultText(&default_text);
  const std::wstring text = message != nullptr ? message : L"", proposed = default_text != nullptr ? default_text : L"";
  ::CoTaskMemFree(message);
  ::CoTaskMemFree(default_text);
  const ScriptDialog which = kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM ? ScriptDialog::Confirm
                             : kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT ? ScriptDialog::Prompt
                             : kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD ? ScriptDialog::BeforeUnload
                                                                                    : ScriptDialog::Alert;
  // The page waits for the answer; declining is leaving the dialog unaccepted.
  if (const auto answer = ask_script_dialog(window_, to_wide(config_.title), which, text, proposed)) {
    if (which == ScriptDialog::Prompt) args->put_ResultText(answer->c_str());
    args->Accept();
  }
  return S_OK;
}

// Text fields keep cutting, copying and pasting; elsewhere the page has no menu of the browser's.
HRESULT WebView2Shell::context_menu(ICoreWebView2ContextMenuRequestedEventArgs* args) {
  ComPtr<ICoreWebView2ContextMenuTarget> target;
  BOOL editable = FALSE;
  ComPtr<ICoreWebView2ContextMenuItemCollection> items;
  if (FAILED(args->get_ContextMenuTarget(target.put())) || !target || FAILED(target->get_IsEditable(&editable)) || !editable ||
      FAILED(args->get_MenuItems(items.put())) || !items) {
    args->put_Handled(TRUE);  // handled, and no menu shown
    return S_OK;
  }
  UINT32 count = 0;
  items->get_Count(&count);
  for (UINT32 i = count; i-- > 0;) {
    ComPtr<ICoreWebView2ContextMenuItem> item;
    LPWSTR name = nullptr;
    if (FAILED(items->GetValueAtIndex(i, item.put())) || !item || FAILED(item->get_Name(&name))) continue;
    const std::string n = take_text(name);
    if (n != "cut" && n != "copy" && n != "paste" && n != "selectAll") items->RemoveValueAtIndex(i);
  }
  return S_OK;
}

}  // namespace

std::unique_ptr<WindowShell> create_webview2_shell(const WindowConfig& config, WebView2Runtime runtime,
                                                   std::string& error) {
  auto shell = std::make_unique<WebView2Shell>(config, std::move(runtime));
  if (!shell->build(error)) return nullptr;
  return shell;
}

}  // namespace updater::platform::windows
