// A test double of the WebView2 SDK for the window shell: an environment, its controller and view, and
// the event arguments, which record what the shell asks of them. Like the runtime, it raises the view's
// events on the window's thread; `on_navigate` is where a test acts as the page once it has "loaded".
// The page script's installation completes later, from the window's message loop, as the runtime's does.
#pragma once

#include <windows.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/windows/window/webview2_shell.h"
#include "webview2_stubs.h"

namespace updater::test::webview2 {

using platform::windows::ComPtr;

// Allocates with CoTaskMemAlloc because the caller of a WebView2 string getter frees the result
// with CoTaskMemFree. The size counts the terminator: L"app" is 4 wide characters, 8 bytes where
// wchar_t is 2 bytes, and memcpy copies the null along with the text.
inline HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

// One ExecuteScript call: the script and the id of the thread that made the call, so a test can
// check that every script ran on the window's thread.
struct ExecutedScript {
  std::wstring text;
  DWORD thread = 0;
};

// What the shell did with the fake, and the handlers it registered (those of the latest view).
struct Record {
  std::wstring runtime_version = L"120.0.2210.91";  // what the installed runtime reports
  int environments = 0;
  std::wstring user_data_folder;
  ComPtr<ICoreWebView2EnvironmentOptions> options;
  HWND parent = nullptr;
  std::vector<std::wstring> filters;
  std::wstring document_script;
  bool script_installed = false;  // the page script's completion has been handed to the shell
  // Set by Navigate whenever the page script's completion has not yet been handed over; nothing in
  // the fake clears it, so one early navigation stays visible to the end of a test.
  bool navigated_before_script = false;
  std::vector<std::wstring> navigations;
  // The latest address only; navigations keeps each one in order, so a recreated view's second
  // load of the same address shows up there and not here.
  std::wstring navigated;
  int reloads = 0;
  int controllers_closed = 0;
  int focus_moves = 0;
  std::map<std::string, BOOL> settings;  // each setting put, by its name
  COREWEBVIEW2_COLOR background{};
  // Starts true so that a false here proves the shell turned external drops off.
  bool external_drop = true;
  std::vector<ExecutedScript> scripts;
  ComPtr<ICoreWebView2WebResourceRequestedEventHandler> on_resource;
  ComPtr<ICoreWebView2WebMessageReceivedEventHandler> on_message;
  ComPtr<ICoreWebView2NavigationStartingEventHandler> on_navigation_starting;
  ComPtr<ICoreWebView2ProcessFailedEventHandler> on_process_failed;
  ComPtr<ICoreWebView2ScriptDialogOpeningEventHandler> on_script_dialog;
  ComPtr<ICoreWebView2ContextMenuRequestedEventHandler> on_context_menu;
  // Held only between AddScriptToExecuteOnDocumentCreated and the timer that completes it;
  // complete_script moves it out, so each completion runs at most once.
  ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> script_done;
  // Called synchronously inside Navigate, on the thread that navigated; it is where a test plays
  // the loaded page.
  std::function<void()> on_navigate;
};

// The page script's completion, handed over from the message loop by a thread timer (a timer's
// procedure has no context of its own: one record at a time).
inline Record* g_completing = nullptr;
// Fires on the thread that set the timer, once that thread's message loop dispatches WM_TIMER.
// Killing the timer first keeps a zero-delay thread timer from firing again.
inline void CALLBACK complete_script(HWND, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(nullptr, timer);
  Record* record = g_completing;
  // Two AddScript calls before the loop runs leave two timers and one pending handler: the first
  // timer completes it, the second finds nothing and returns.
  if (record == nullptr || !record->script_done) return;
  // Moved out before Invoke so the handler can install another script and store a fresh handler
  // without it being cleared here.
  auto done = std::move(record->script_done);
  // Marked installed before Invoke so a Navigate made from inside the completion handler does not
  // count as navigating before the script.
  record->script_installed = true;
  done->Invoke(S_OK, L"script-id");
}

class FakeResponse final : public StubCoreWebView2WebResourceResponse {
 public:
  // Keeps its own reference to the shell's stream so the body can still be read after the event
  // has returned.
  FakeResponse(IStream* content, int status, std::wstring headers) : status_(status), headers_(std::move(headers)) {
    content_ = ComPtr<IStream>::share(content);
  }
  int status() const { return status_; }
  const std::wstring& headers() const { return headers_; }
  std::string body() const {
    std::string out;
    if (!content_) return out;
    // Rewinds first, so each call reads the whole content again rather than only what an earlier
    // read left.
    content_->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    char buffer[4096];
    ULONG got = 0;
    while (SUCCEEDED(content_->Read(buffer, sizeof buffer, &got)) && got > 0) out.append(buffer, got);
    return out;
  }

 private:
  int status_;
  std::wstring headers_;
  ComPtr<IStream> content_;
};

class FakeRequest final : public StubCoreWebView2WebResourceRequest {
 public:
  explicit FakeRequest(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }

 private:
  std::wstring uri_;
};

class FakeResourceArgs final : public StubCoreWebView2WebResourceRequestedEventArgs {
 public:
  // The args own a single request object, so every get_Request returns the same one.
  explicit FakeResourceArgs(std::wstring uri) : request_(ComPtr<FakeRequest>::adopt(new FakeRequest(std::move(uri)))) {}
  // The out pointer is a new reference for the caller, hence the AddRef on the kept object.
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    *request = request_.get();
    request_->AddRef();
    return S_OK;
  }
  // Keeps only the latest response put; a test reads it after the handler returns.
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    response_ = ComPtr<ICoreWebView2WebResourceResponse>::share(response);
    return S_OK;
  }
  // What the shell answered; the fake environment makes every response a FakeResponse.
  const FakeResponse* response() const { return static_cast<const FakeResponse*>(response_.get()); }

 private:
  ComPtr<FakeRequest> request_;
  ComPtr<ICoreWebView2WebResourceResponse> response_;
};

class FakeMessageArgs final : public StubCoreWebView2WebMessageReceivedEventArgs {
 public:
  FakeMessageArgs(std::wstring source, std::wstring text) : source_(std::move(source)), text_(std::move(text)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override { return copy_out(source_, value); }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override { return copy_out(text_, value); }

 private:
  std::wstring source_;
  std::wstring text_;
};

// A new settings object is made on each get_Settings call, but all of them write into the same
// record, so the map gathers every put across calls.
class FakeSettings final : public StubCoreWebView2Settings6 {
 public:
  explicit FakeSettings(Record& record) : record_(record) {}
// Expands to a put_ override that stores the value under the stringized setting name, e.g.
// put_IsStatusBarEnabled(FALSE) sets settings["IsStatusBarEnabled"] to FALSE.
#define UPDATER_FAKE_SETTING(name) \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override { record_.settings[#name] = value; return S_OK; }
  UPDATER_FAKE_SETTING(AreDevToolsEnabled)
  UPDATER_FAKE_SETTING(IsStatusBarEnabled)
  UPDATER_FAKE_SETTING(IsZoomControlEnabled)
  UPDATER_FAKE_SETTING(AreDefaultScriptDialogsEnabled)
  UPDATER_FAKE_SETTING(AreDefaultContextMenusEnabled)
  UPDATER_FAKE_SETTING(AreHostObjectsAllowed)
  UPDATER_FAKE_SETTING(AreBrowserAcceleratorKeysEnabled)
  UPDATER_FAKE_SETTING(IsPasswordAutosaveEnabled)
  UPDATER_FAKE_SETTING(IsGeneralAutofillEnabled)
  UPDATER_FAKE_SETTING(IsPinchZoomEnabled)
  UPDATER_FAKE_SETTING(IsSwipeNavigationEnabled)
#undef UPDATER_FAKE_SETTING

 private:
  Record& record_;
};

class FakeNavigationArgs final : public StubCoreWebView2NavigationStartingEventArgs {
 public:
  explicit FakeNavigationArgs(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
  // Any non-zero BOOL counts as cancelling; a handler that never calls this leaves the navigation
  // allowed.
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancelled = cancel != FALSE;
    return S_OK;
  }
  bool cancelled = false;

 private:
  std::wstring uri_;
};

class FakeProcessFailedArgs final : public StubCoreWebView2ProcessFailedEventArgs {
 public:
  explicit FakeProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

class FakeScriptDialogArgs final : public StubCoreWebView2ScriptDialogOpeningEventArgs {
 public:
  // The default text is empty unless given; a prompt test passes one and expects it back as the
  // result.
  FakeScriptDialogArgs(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, std::wstring message, std::wstring default_text = L"")
      : kind_(kind), message_(std::move(message)), default_text_(std::move(default_text)) {}
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* value) override { return copy_out(message_, value); }
  HRESULT STDMETHODCALLTYPE get_DefaultText(LPWSTR* value) override { return copy_out(default_text_, value); }
  // Holds what the shell answers for a prompt; it stays empty for kinds where nothing is put.
  HRESULT STDMETHODCALLTYPE put_ResultText(LPCWSTR value) override {
    result_text = value;
    return S_OK;
  }
  // Never calling Accept is how a dismissed dialog looks: accepted stays false.
  HRESULT STDMETHODCALLTYPE Accept() override {
    accepted = true;
    return S_OK;
  }
  bool accepted = false;
  std::wstring result_text;

 private:
  COREWEBVIEW2_SCRIPT_DIALOG_KIND kind_;
  std::wstring message_, default_text_;
};

class FakeMenuItem final : public StubCoreWebView2ContextMenuItem {
 public:
  explicit FakeMenuItem(std::wstring name) : name_(std::move(name)) {}
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* value) override { return copy_out(name_, value); }

 private:
  std::wstring name_;
};

// A right click: on a text field or not, with the browser's menu items by name.
class FakeContextMenuArgs final : public StubCoreWebView2ContextMenuRequestedEventArgs {
 public:
  // The names live in one shared block that each collection handed out also points to, so removals
  // made through any collection show in items().
  FakeContextMenuArgs(bool editable, std::vector<std::wstring> items) : items_(std::make_shared<Items>()) {
    items_->names = std::move(items);
    target_ = ComPtr<ICoreWebView2ContextMenuTarget>::adopt(new Target(editable));
  }
  // Each call builds a new collection over the same shared names.
  HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** value) override {
    *value = new Collection(items_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ContextMenuTarget(ICoreWebView2ContextMenuTarget** value) override {
    *value = target_.get();
    target_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value != FALSE;
    return S_OK;
  }
  const std::vector<std::wstring>& items() const { return items_->names; }
  bool handled = false;

 private:
  struct Items {
    std::vector<std::wstring> names;
  };
  class Target final : public StubCoreWebView2ContextMenuTarget {
   public:
    explicit Target(bool editable) : editable_(editable) {}
    HRESULT STDMETHODCALLTYPE get_IsEditable(BOOL* value) override {
      *value = editable_ ? TRUE : FALSE;
      return S_OK;
    }

   private:
    bool editable_;
  };
  class Collection final : public StubCoreWebView2ContextMenuItemCollection {
   public:
    explicit Collection(std::shared_ptr<Items> items) : items_(std::move(items)) {}
    HRESULT STDMETHODCALLTYPE get_Count(UINT32* value) override {
      *value = static_cast<UINT32>(items_->names.size());
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem** value) override {
      // The index must be below the count: with 4 items, index 4 is refused with E_INVALIDARG.
      if (index >= items_->names.size()) return E_INVALIDARG;
      *value = new FakeMenuItem(items_->names[index]);
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override {
      if (index >= items_->names.size()) return E_INVALIDARG;
      // Later items shift down one place: removing index 1 from {back, reload, cut} leaves {back,
      // cut}, with cut now at index 1, so a caller walking forward must not step past it.
      items_->names.erase(items_->names.begin() + index);
      return S_OK;
    }

   private:
    std::shared_ptr<Items> items_;
  };

  std::shared_ptr<Items> items_;
  ComPtr<ICoreWebView2ContextMenuTarget> target_;
};

// Every add_ call stores its handler in the record, replacing the one before, so after the shell
// rebuilds the view the record holds the newest view's handlers. The event tokens are left
// untouched.
class FakeView final : public StubCoreWebView2_11 {
 public:
  explicit FakeView(Record& record) : record_(record) {}
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    *settings = new FakeSettings(record_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler, EventRegistrationToken*) override {
    record_.on_navigation_starting = ComPtr<ICoreWebView2NavigationStartingEventHandler>::share(handler);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler, EventRegistrationToken*) override {
    record_.on_process_failed = ComPtr<ICoreWebView2ProcessFailedEventHandler>::share(handler);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* handler, EventRegistrationToken*) override {
    record_.on_script_dialog = ComPtr<ICoreWebView2ScriptDialogOpeningEventHandler>::share(handler);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ContextMenuRequested(ICoreWebView2ContextMenuRequestedEventHandler* handler, EventRegistrationToken*) override {
    record_.on_context_menu = ComPtr<ICoreWebView2ContextMenuRequestedEventHandler>::share(handler);
    return S_OK;
  }
  // Accepted and dropped: no test raises this event.
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*, EventRegistrationToken*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    ++record_.reloads;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
    record_.filters.emplace_back(uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                     EventRegistrationToken*) override {
    record_.on_resource = ComPtr<ICoreWebView2WebResourceRequestedEventHandler>::share(handler);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken*) override {
    record_.on_message = ComPtr<ICoreWebView2WebMessageReceivedEventHandler>::share(handler);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler*, EventRegistrationToken*) override {
    return S_OK;
  }
  // Completion is deferred like the runtime's: a zero-delay thread timer posts it to the calling
  // thread's message loop, so the handler runs only after this call has returned and the loop has
  // turned.
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) override {
    record_.document_script = script;
    record_.script_installed = false;
    record_.script_done = ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(done);
    // Only one record can be completing at a time, since the timer procedure has nothing but this
    // global to find it.
    g_completing = &record_;
    ::SetTimer(nullptr, 0, 0, &complete_script);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    // Compares against the flag complete_script sets, which is how a test sees whether the first
    // document was requested before the page script was in place.
    if (!record_.script_installed) record_.navigated_before_script = true;
    record_.navigated = uri;
    record_.navigations.emplace_back(uri);
    if (record_.on_navigate) record_.on_navigate();
    return S_OK;
  }
  // The completion handler is never called; only the text and the calling thread are kept.
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler*) override {
    record_.scripts.push_back({script, ::GetCurrentThreadId()});
    return S_OK;
  }

 private:
  Record& record_;
};

// Each controller makes exactly one view, and get_CoreWebView2 hands out that same view each time.
class FakeController final : public StubCoreWebView2Controller4 {
 public:
  explicit FakeController(Record& record) : record_(record), view_(ComPtr<ICoreWebView2>::adopt(new FakeView(record))) {}
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
    *view = view_.get();
    view_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT) override { return S_OK; }
  // Counts closes; a shell that tears down and rebuilds the view after a browser process exit
  // raises this at least once.
  HRESULT STDMETHODCALLTYPE Close() override {
    ++record_.controllers_closed;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
    ++record_.focus_moves;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override {
    record_.background = color;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL allow) override {
    record_.external_drop = allow != FALSE;
    return S_OK;
  }

 private:
  Record& record_;
  ComPtr<ICoreWebView2> view_;
};

class FakeEnvironment final : public StubCoreWebView2Environment {
 public:
  explicit FakeEnvironment(Record& record) : record_(record) {}
  // Completes synchronously, inside this call, and returns whatever the completion handler
  // returns; each call builds a new controller and view over the same record.
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(HWND parent,
                                                         ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) override {
    record_.parent = parent;
    auto controller = ComPtr<ICoreWebView2Controller>::adopt(new FakeController(record_));
    return done->Invoke(S_OK, controller.get());
  }
  // The reason phrase is ignored; making every response a FakeResponse is what lets
  // FakeResourceArgs::response downcast.
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override {
    *response = new FakeResponse(content, status, headers);
    return S_OK;
  }

 private:
  Record& record_;
};

// Dotted version numbers compared part by part, as CompareBrowserVersions does for these.
inline HRESULT compare_versions(const std::wstring& a, const std::wstring& b, int& result) {
  // Splits at each dot and parses each piece as a decimal number: "120.0.2210.91" gives {120, 0,
  // 2210, 91}; a trailing dot adds a final 0, because the loop runs while at equals the size.
  const auto parts = [](const std::wstring& v) {
    std::vector<long> out;
    for (std::size_t at = 0; at <= v.size();) {
      const auto dot = v.find(L'.', at);
      // For the last piece dot is npos, so the count passed to substr is huge and substr stops at
      // the end of the string.
      out.push_back(std::wcstol(v.substr(at, dot - at).c_str(), nullptr, 10));
      if (dot == std::wstring::npos) break;
      at = dot + 1;
    }
    return out;
  };
  const auto pa = parts(a), pb = parts(b);
  // Vectors compare part by part: {110,0,1587,40} against {109,0,1518,78} gives 1 at the first
  // part; a shorter version that is a prefix, {1,2} against {1,2,0}, gives -1.
  result = pa < pb ? -1 : pa == pb ? 0 : 1;
  return S_OK;
}

// The runtime the shell is given: installed, at record.runtime_version; its environment records the
// factory's arguments and completes at once. No address is opened.
inline platform::windows::WebView2Runtime fake_runtime(Record& record) {
  // The lambdas capture the record by reference, so it must outlive both the runtime and any shell
  // built from it.
  return {[&record](std::wstring& version) {
            version = record.runtime_version;
            return S_OK;
          },
          &compare_versions,
          [&record](const std::wstring& folder, ICoreWebView2EnvironmentOptions* options,
                    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
            // Counted on each call, so a shell that rebuilds its environment after a browser
            // process exit leaves 2 here.
            ++record.environments;
            record.user_data_folder = folder;
            record.options = ComPtr<ICoreWebView2EnvironmentOptions>::share(options);
            auto environment = ComPtr<ICoreWebView2Environment>::adopt(new FakeEnvironment(record));
            // The environment is handed to the shell at once, inside the factory call, and the
            // handler's result becomes the factory's.
            return done->Invoke(S_OK, environment.get());
          },
          [](const std::wstring&) {}};
}

}  // namespace updater::test::webview2
