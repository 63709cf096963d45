/*
 * Builds, without WRL, the options object that WebView2 environment creation reads, from an
 * EnvironmentSettings. make_environment_options creates one Options holding the browser arguments
 * and a single SchemeRegistration for the configured scheme and its allowed origins. The runtime
 * reads these through the getters, and every string or array they hand out is CoTaskMemAlloc'd for
 * the caller to free. Options counts its own references, while SchemeRegistration takes its
 * counting from ComObject. Setters replace the stored values wholesale.
 */
#include "platform/windows/window/environment_options.h"

#include <cstring>

namespace updater::platform::windows {

namespace {

// The strings the SDK hands out belong to the caller, who frees them with CoTaskMemFree.
HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  // The terminating null is copied too, so with 2-byte wchar_t a 3-character text takes (3 + 1) *
  // 2 = 8 bytes.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

// Both flags start TRUE, so the scheme counts as secure and having an authority unless the runtime
// changes them.
class SchemeRegistration final : public ComObject<ICoreWebView2CustomSchemeRegistration> {
 public:
  SchemeRegistration(std::wstring scheme, std::vector<std::wstring> origins)
      : ComObject(IID_ICoreWebView2CustomSchemeRegistration), scheme_(std::move(scheme)), origins_(std::move(origins)) {}

  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* value) override { return copy_out(scheme_, value); }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override { return boolean_out(secure_, value); }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL value) override { secure_ = value; return S_OK; }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override { return boolean_out(authority_, value); }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL value) override { authority_ = value; return S_OK; }

  // Each origin gets its own allocated copy inside an allocated array, and *count rises only after
  // a copy succeeds, so it tells how many entries are filled.
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (count == nullptr || origins == nullptr) return E_POINTER;
    *count = 0;
    *origins = static_cast<LPWSTR*>(::CoTaskMemAlloc(sizeof(LPWSTR) * (origins_.size() + 1)));
    if (*origins == nullptr) return E_OUTOFMEMORY;
    for (const auto& origin : origins_) {
      if (FAILED(copy_out(origin, &(*origins)[*count]))) return E_OUTOFMEMORY;
      ++*count;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
    // The caller's strings are copied into owned std::wstring values and its array is not kept; a
    // count of 0 empties the list.
    origins_.assign(origins, origins + count);
    return S_OK;
  }

 private:
  static HRESULT boolean_out(BOOL v, BOOL* out) {
    if (out == nullptr) return E_POINTER;
    *out = v;
    return S_OK;
  }

  std::wstring scheme_;
  std::vector<std::wstring> origins_;
  BOOL secure_ = TRUE;
  BOOL authority_ = TRUE;
};

// One object answers the base options interface and the fourth one, which carries the schemes.
class Options final : public ICoreWebView2EnvironmentOptions, public ICoreWebView2EnvironmentOptions4 {
 public:
  // The initial registration is adopted, so schemes_ holds its only starting reference.
  explicit Options(const EnvironmentSettings& s) : arguments_(s.browser_arguments) {
    schemes_.push_back(ComPtr<ICoreWebView2CustomSchemeRegistration>::adopt(new SchemeRegistration(s.scheme, s.allowed_origins)));
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // IUnknown is answered with the base options pointer, so every query for it gives the same
    // address; each successful query adds one reference for the caller.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
    } else if (IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions4)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    // The object deletes itself at the last Release, so the count is returned from the local copy
    // and no member is read afterwards.
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return copy_out(arguments_, value); }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override { arguments_ = value; return S_OK; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_out(language_, value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override { language_ = value; return S_OK; }
  // The runtime refuses to start when it is older than the SDK's headers expect.
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override { return copy_out(target_, value); }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override { target_ = value; return S_OK; }
  // Single sign-on is always reported off, and the matching setter ignores its value.
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (allow == nullptr) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return S_OK; }

  // The caller frees the array with CoTaskMemFree and must release each entry, since each one gets
  // its own AddRef here.
  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(UINT32* count, ICoreWebView2CustomSchemeRegistration*** out) override {
    if (count == nullptr || out == nullptr) return E_POINTER;
    *out = static_cast<ICoreWebView2CustomSchemeRegistration**>(::CoTaskMemAlloc(sizeof(void*) * schemes_.size()));
    if (*out == nullptr) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < schemes_.size(); ++i) {
      (*out)[i] = schemes_[i].get();
      (*out)[i]->AddRef();
    }
    *count = static_cast<UINT32>(schemes_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32 count, ICoreWebView2CustomSchemeRegistration** in) override {
    // The previous registrations are dropped before the incoming ones are stored, so the list
    // holds only what was passed in.
    schemes_.clear();
    for (UINT32 i = 0; i < count; ++i) schemes_.push_back(ComPtr<ICoreWebView2CustomSchemeRegistration>::share(in[i]));
    return S_OK;
  }

 private:
  // Starts at 1 for the creator's reference, which make_environment_options hands straight to
  // ComPtr::adopt.
  std::atomic<ULONG> refs_{1};
  std::wstring arguments_;
  std::wstring language_;
  // Language starts empty; the target version starts from the build-time value and changes only
  // through put_TargetCompatibleBrowserVersion.
  std::wstring target_ = UPDATER_WEBVIEW2_TARGET_VERSION;
  std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> schemes_;
};

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(const EnvironmentSettings& settings) {
  // The returned ComPtr owns the object's single starting reference.
  return ComPtr<ICoreWebView2EnvironmentOptions>::adopt(new Options(settings));
}

}  // namespace updater::platform::windows
