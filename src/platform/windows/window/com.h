// COM plumbing for the WebView2 window without WRL (which mingw-w64 lacks): an owning interface pointer
// and completion/event handlers made from lambdas.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <functional>
#include <utility>

namespace updater::platform::windows {

// Holds one reference to a COM object.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr& other) : p_(other.p_) { if (p_ != nullptr) p_->AddRef(); }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept { std::swap(p_, other.p_); return *this; }
  ~ComPtr() { if (p_ != nullptr) p_->Release(); }

  // Takes over a reference the caller already owns.
  static ComPtr adopt(T* p) { ComPtr c; c.p_ = p; return c; }
  // Adds a reference of its own.
  static ComPtr share(T* p) { if (p != nullptr) p->AddRef(); return adopt(p); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out-parameters: releases what is held.
  T** put() { *this = ComPtr(); return &p_; }

  // QueryInterface for another interface of the same object; empty when it has none.
  template <class U>
  ComPtr<U> as(const IID& iid) const {
    ComPtr<U> out;
    if (p_ != nullptr) p_->QueryInterface(iid, reinterpret_cast<void**>(out.put()));
    return out;
  }

 private:
  T* p_ = nullptr;
};

// IUnknown for an object of one interface (besides IUnknown), freed with its last reference.
template <class I>
class ComObject : public I {
 public:
  explicit ComObject(const IID& iid) : iid_(iid) {}
  virtual ~ComObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *out = static_cast<I*>(this);
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  const IID& iid_;
  std::atomic<ULONG> refs_{1};
};

// A handler interface of the SDK (one Invoke method) answered by a function.
template <class I, class Method>
class Handler;

template <class I, class C, class... A>
class Handler<I, HRESULT (STDMETHODCALLTYPE C::*)(A...)> final : public ComObject<I> {
 public:
  Handler(const IID& iid, std::function<HRESULT(A...)> fn) : ComObject<I>(iid), fn_(std::move(fn)) {}
  HRESULT STDMETHODCALLTYPE Invoke(A... args) override { return fn_(args...); }

 private:
  std::function<HRESULT(A...)> fn_;
};

// make_handler<ICoreWebView2...Handler>(IID_ICoreWebView2...Handler, [](...) { return S_OK; })
template <class I, class Fn>
ComPtr<I> make_handler(const IID& iid, Fn fn) {
  using H = Handler<I, decltype(&I::Invoke)>;
  return ComPtr<I>::adopt(new H(iid, std::move(fn)));
}

}  // namespace updater::platform::windows
