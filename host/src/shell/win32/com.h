// Small COM helpers of the Windows backend: an owning interface pointer, a completion or event
// handler of the web view made from a callable, and the environment options with the page's
// scheme registration. Hand-written: the toolchain has no WRL.
#pragma once

#include <webview2_sdk.h>  // WebView2.h with its uuids declared (cmake/webview2/)
#include <windows.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace orvella::shell::win32 {

// An interface pointer that holds one reference.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  ComPtr(const ComPtr& other) : p_(other.p_) {
    if (p_ != nullptr) p_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Takes a pointer that already carries its reference.
  static ComPtr adopt(T* p) {
    ComPtr out;
    out.p_ = p;
    return out;
  }
  // Adds a reference of its own.
  static ComPtr retain(T* p) {
    if (p != nullptr) p->AddRef();
    return adopt(p);
  }

  void reset() {
    if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Where a call that yields an interface puts it; what was held goes first.
  T** put() {
    reset();
    return &p_;
  }
  // The same object as another interface, or none.
  template <class U>
  ComPtr<U> as() const {
    ComPtr<U> out;
    if (p_ != nullptr) p_->QueryInterface(__uuidof(U), reinterpret_cast<void**>(out.put()));
    return out;
  }

 private:
  T* p_ = nullptr;
};

// The reference count and IUnknown of an object with one interface `I` besides IUnknown.
template <class I>
class ComObject : public I {
 public:
  virtual ~ComObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(I)) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> references_{1};
};

// The argument types of a handler interface's Invoke, found from the member function.
template <class M>
struct InvokeOf;
template <class I, class... Args>
struct InvokeOf<HRESULT (STDMETHODCALLTYPE I::*)(Args...)> {
  template <class F>
  class Handler final : public ComObject<I> {
   public:
    explicit Handler(F f) : f_(std::move(f)) {}
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return f_(args...); }

   private:
    F f_;
  };
};

// A handler of interface `I` (any ICoreWebView2...Handler) that calls `f` with Invoke's
// arguments and answers its result. The caller holds the one reference.
template <class I, class F>
ComPtr<I> makeHandler(F f) {
  using Made = typename InvokeOf<decltype(&I::Invoke)>::template Handler<F>;
  return ComPtr<I>::adopt(new Made(std::move(f)));
}

// A copy of `text` in memory that the web view frees with CoTaskMemFree.
inline LPWSTR taskString(const std::wstring& text) {
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (out != nullptr) std::copy(text.c_str(), text.c_str() + text.size() + 1, out);
  return out;
}

// A scheme that the web view treats as an origin of its own: secure, with a host part, so that
// its documents have web storage and their requests to themselves are same-origin.
class SchemeRegistration final : public ComObject<ICoreWebView2CustomSchemeRegistration> {
 public:
  explicit SchemeRegistration(std::wstring scheme) : scheme_(std::move(scheme)) {}

  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override {
    *name = taskString(scheme_);
    return *name != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override {
    *value = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL) override { return S_OK; }
  // No other origin may reach the scheme's resources.
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    *count = 0;
    *origins = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32, LPCWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override {
    *value = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL) override { return S_OK; }

 private:
  std::wstring scheme_;
};

// The options the environment is created with: the defaults, and the page's scheme.
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions,
                                 public ICoreWebView2EnvironmentOptions4 {
 public:
  explicit EnvironmentOptions(std::wstring scheme)
      : scheme_(ComPtr<ICoreWebView2CustomSchemeRegistration>::adopt(
            new SchemeRegistration(std::move(scheme)))) {}
  virtual ~EnvironmentOptions() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(ICoreWebView2EnvironmentOptions)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
    } else if (iid == __uuidof(ICoreWebView2EnvironmentOptions4)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return text(L"", value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return text(L"", value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  // Empty: the installed runtime of any version this SDK knows.
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return text(L"", value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override {
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
      UINT32* count, ICoreWebView2CustomSchemeRegistration*** schemes) override {
    auto* out = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        CoTaskMemAlloc(sizeof(ICoreWebView2CustomSchemeRegistration*)));
    if (out == nullptr) return E_OUTOFMEMORY;
    out[0] = scheme_.get();
    out[0]->AddRef();
    *count = 1;
    *schemes = out;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  SetCustomSchemeRegistrations(UINT32, ICoreWebView2CustomSchemeRegistration**) override {
    return E_NOTIMPL;
  }

 private:
  static HRESULT text(const wchar_t* value, LPWSTR* out) {
    *out = taskString(value);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }

  std::atomic<ULONG> references_{1};
  ComPtr<ICoreWebView2CustomSchemeRegistration> scheme_;
};

// Strings the web view hands out, freed with CoTaskMemFree.
class TaskString {
 public:
  TaskString() = default;
  TaskString(const TaskString&) = delete;
  TaskString& operator=(const TaskString&) = delete;
  ~TaskString() { CoTaskMemFree(p_); }
  LPWSTR* put() {
    CoTaskMemFree(std::exchange(p_, nullptr));
    return &p_;
  }
  const wchar_t* get() const { return p_ != nullptr ? p_ : L""; }
  bool empty() const { return p_ == nullptr; }

 private:
  LPWSTR p_ = nullptr;
};

}  // namespace orvella::shell::win32
