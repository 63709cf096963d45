// A test double of the WebView2 SDK for the window shell: an environment, its controller and view, and
// the event arguments, which record what the shell asks of them. Like the runtime, it raises the view's
// events on the window's thread; `on_navigate` is where a test acts as the page once it has "loaded".
#pragma once

#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/windows/window/webview2_shell.h"
#include "webview2_stubs.h"

namespace updater::test::webview2 {

using platform::windows::ComPtr;

inline HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

struct ExecutedScript {
  std::wstring text;
  DWORD thread = 0;
};

// What the shell did with the fake, and the handlers it registered.
struct Record {
  std::wstring user_data_folder;
  ComPtr<ICoreWebView2EnvironmentOptions> options;
  HWND parent = nullptr;
  std::vector<std::wstring> filters;
  std::wstring document_script;
  std::wstring navigated;
  std::vector<ExecutedScript> scripts;
  ComPtr<ICoreWebView2WebResourceRequestedEventHandler> on_resource;
  ComPtr<ICoreWebView2WebMessageReceivedEventHandler> on_message;
  std::function<void()> on_navigate;
};

class FakeResponse final : public StubCoreWebView2WebResourceResponse {
 public:
  FakeResponse(IStream* content, int status, std::wstring headers) : status_(status), headers_(std::move(headers)) {
    content_ = ComPtr<IStream>::share(content);
  }
  int status() const { return status_; }
  const std::wstring& headers() const { return headers_; }
  std::string body() const {
    std::string out;
    if (!content_) return out;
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
  explicit FakeResourceArgs(std::wstring uri) : request_(ComPtr<FakeRequest>::adopt(new FakeRequest(std::move(uri)))) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    *request = request_.get();
    request_->AddRef();
    return S_OK;
  }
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

class FakeView final : public StubCoreWebView2 {
 public:
  explicit FakeView(Record& record) : record_(record) {}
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
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*) override {
    record_.document_script = script;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    record_.navigated = uri;
    if (record_.on_navigate) record_.on_navigate();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler*) override {
    record_.scripts.push_back({script, ::GetCurrentThreadId()});
    return S_OK;
  }

 private:
  Record& record_;
};

class FakeController final : public StubCoreWebView2Controller {
 public:
  explicit FakeController(Record& record) : view_(ComPtr<ICoreWebView2>::adopt(new FakeView(record))) {}
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
    *view = view_.get();
    view_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }

 private:
  ComPtr<ICoreWebView2> view_;
};

class FakeEnvironment final : public StubCoreWebView2Environment {
 public:
  explicit FakeEnvironment(Record& record) : record_(record) {}
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(HWND parent,
                                                         ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) override {
    record_.parent = parent;
    auto controller = ComPtr<ICoreWebView2Controller>::adopt(new FakeController(record_));
    return done->Invoke(S_OK, controller.get());
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override {
    *response = new FakeResponse(content, status, headers);
    return S_OK;
  }

 private:
  Record& record_;
};

// The runtime the shell is given: installed; its environment records the factory's arguments and
// completes at once.
inline platform::windows::WebView2Runtime fake_runtime(Record& record) {
  return {[] { return S_OK; },
          [&record](const std::wstring& folder, ICoreWebView2EnvironmentOptions* options,
                    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
            record.user_data_folder = folder;
            record.options = ComPtr<ICoreWebView2EnvironmentOptions>::share(options);
            auto environment = ComPtr<ICoreWebView2Environment>::adopt(new FakeEnvironment(record));
            return done->Invoke(S_OK, environment.get());
          }};
}

}  // namespace updater::test::webview2
