#include "platform/windows/window/webview2_shell.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <cstdio>

#include "bridge/page_script.h"
#include "core/host_log.h"
#include "platform/process.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/window/com.h"
#include "platform/windows/window/environment_options.h"
#include "platform/windows/window/page_sink.h"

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

// Whether the loader's answer lets the window go on; the reason for the player when not.
bool runtime_usable(HRESULT result, std::string& error) {
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
    write_log("WebView2 Runtime não encontrado (" + hex(result) + "): a janela precisa do Microsoft Edge WebView2 Runtime");
    error = std::string("o Microsoft Edge WebView2 Runtime não está instalado neste computador. Instale-o pelo endereço ") +
            kRuntimeInstaller + " e abra o launcher de novo.";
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
  HRESULT environment_created(HRESULT result, ICoreWebView2Environment* environment);
  HRESULT controller_created(HRESULT result, ICoreWebView2Controller* controller);
  void watch_view();
  void start_if_ready();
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
  bool loop_running_ = false;
  bool started_ = false;
  bool painted_ = false;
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
  if (!runtime_usable(runtime_.find(), error)) return false;
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com)) {
    error = "COM não pôde ser iniciado para a janela (" + hex(com) + ")";
    return false;
  }
  com_initialized_ = true;
  if (!create_window(error)) return false;
  sink_ = std::make_unique<WindowSink>(window_);

  EnvironmentSettings settings;
  settings.scheme = to_wide(config_.scheme);
  for (const auto& origin : bridge_origins()) settings.allowed_origins.push_back(to_wide(origin));
  // The WebView2 WebDriver attaches to the runtime's debugging port.
  if (config_.allow_automation) settings.browser_arguments = L"--remote-debugging-port=9222";
  auto options = make_environment_options(settings);
  auto done = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [this](HRESULT result, ICoreWebView2Environment* environment) { return environment_created(result, environment); });
  // The profile (local storage holds the sign-in token) lives in the user's data folder and survives runs.
  return runtime_usable(runtime_.create_environment((config_.profile_dir / L"webview").wstring(), options.get(), done.get()),
                        error);
}

bool WebView2Shell::create_window(std::string& error) {
  // Sizes are given in logical pixels and scaled to each monitor's DPI.
  ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = &WebView2Shell::window_proc;
  cls.hInstance = instance;
  cls.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
  cls.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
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
  const UINT dpi = ::GetDpiForWindow(window_) != 0 ? ::GetDpiForWindow(window_) : 96;
  RECT outer{0, 0, ::MulDiv(config_.width, static_cast<int>(dpi), 96), ::MulDiv(config_.height, static_cast<int>(dpi), 96)};
  ::AdjustWindowRectExForDpi(&outer, style, FALSE, 0, dpi);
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
  watch_view();
  start_if_ready();
  return S_OK;
}

// The view's settings, the asset scheme, the page channel and the page script, before the first load.
void WebView2Shell::watch_view() {
  ComPtr<ICoreWebView2Settings> settings;
  if (SUCCEEDED(view_->get_Settings(settings.put())) && settings) {
    settings->put_AreDevToolsEnabled(config_.allow_automation ? TRUE : FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
  }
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
  view_->AddScriptToExecuteOnDocumentCreated(to_wide(config_.page_script).c_str(), nullptr);
}

// The page loads once the loop runs and the view exists, whichever comes last; `setup` runs just before.
void WebView2Shell::start_if_ready() {
  if (started_ || !loop_running_ || !view_) return;
  started_ = true;
  if (setup_) setup_();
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
  if (FAILED(args->get_Uri(&uri_text))) return S_OK;
  const std::string uri = take_text(uri_text);
  if (uri.rfind("https://", 0) != 0 && uri.rfind("http://", 0) != 0) return S_OK;
  const std::wstring wide = to_wide(uri);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC;
  info.hwnd = window_;
  info.lpVerb = L"open";
  info.lpFile = wide.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&info)) {
    sink_->diagnostic("window: cannot open " + uri + " (os error " + std::to_string(::GetLastError()) + ")");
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
