// IUnknown, the counted reference fm::ComPtr<T>, and fm::ComObject<...>, the reference-counting base of our own
// classes.
#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

struct IUnknown {
  static constexpr const IID& iid = IID_IUnknown;
  virtual HRESULT QueryInterface(const IID& riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};
using LPUNKNOWN = IUnknown*;

namespace fm {

// The IID of an interface type: its static member `iid`. An interface derived from another names that one as
// `Base`, so QueryInterface also answers the base's IID.
template <class T>
inline constexpr const IID& iid_of = T::iid;

// ---- ComPtr: one counted reference -------------------------------------------------------------------------

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Shares: adds a reference of its own. Use ComPtr<T>::adopt for a reference the caller already owns.
  ComPtr(T* p) : m_ptr(p) { if (m_ptr) m_ptr->AddRef(); }
  ComPtr(const ComPtr& o) : ComPtr(o.m_ptr) {}
  ComPtr(ComPtr&& o) noexcept : m_ptr(std::exchange(o.m_ptr, nullptr)) {}
  template <class U>
    requires std::convertible_to<U*, T*>
  ComPtr(const ComPtr<U>& o) : ComPtr(static_cast<T*>(o.get())) {}
  template <class U>
    requires std::convertible_to<U*, T*>
  ComPtr(ComPtr<U>&& o) noexcept : m_ptr(o.detach()) {}
  ~ComPtr() { reset(); }

  ComPtr& operator=(const ComPtr& o) { ComPtr(o).swap(*this); return *this; }
  ComPtr& operator=(ComPtr&& o) noexcept { ComPtr(std::move(o)).swap(*this); return *this; }
  ComPtr& operator=(std::nullptr_t) { reset(); return *this; }

  // Takes over a reference the caller owns (a fresh object, an out parameter filled by someone else).
  static ComPtr adopt(T* p) { ComPtr r; r.m_ptr = p; return r; }

  T* get() const { return m_ptr; }
  T* operator->() const { return m_ptr; }
  T& operator*() const { return *m_ptr; }
  explicit operator bool() const { return m_ptr != nullptr; }

  void reset() { if (T* p = std::exchange(m_ptr, nullptr)) p->Release(); }
  // Hands the reference to the caller.
  [[nodiscard]] T* detach() { return std::exchange(m_ptr, nullptr); }
  // For out parameters: drops what is held and gives the slot to fill; the filled reference is adopted.
  T** put() { reset(); return &m_ptr; }
  void** put_void() { reset(); return reinterpret_cast<void**>(&m_ptr); }
  // Gives the caller its own reference in *out (E_POINTER for a null out).
  HRESULT copy_to(T** out) const {
    if (!out) return E_POINTER;
    *out = m_ptr;
    if (m_ptr) m_ptr->AddRef();
    return S_OK;
  }
  void swap(ComPtr& o) noexcept { std::swap(m_ptr, o.m_ptr); }

  // QueryInterface for U; null when the object does not have it.
  template <class U>
  ComPtr<U> query() const {
    ComPtr<U> r;
    if (m_ptr) m_ptr->QueryInterface(iid_of<U>, r.put_void());
    return r;
  }
  HRESULT query(const IID& riid, void** ppv) const {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return m_ptr ? m_ptr->QueryInterface(riid, ppv) : E_POINTER;
  }

 private:
  T* m_ptr = nullptr;
};

template <class T, class U>
bool operator==(const ComPtr<T>& a, const ComPtr<U>& b) { return a.get() == b.get(); }
template <class T, class U>
bool operator==(const ComPtr<T>& a, const U* b) { return a.get() == b; }
template <class T>
bool operator==(const ComPtr<T>& a, std::nullptr_t) { return a.get() == nullptr; }

// The object's identity: its IUnknown pointer as QueryInterface gives it. Two interface pointers are the same
// object exactly when their identities are equal.
inline ComPtr<IUnknown> identity(IUnknown* p) {
  ComPtr<IUnknown> r;
  if (p) p->QueryInterface(IID_IUnknown, r.put_void());
  return r;
}
inline bool same_object(IUnknown* a, IUnknown* b) { return identity(a).get() == identity(b).get(); }

// ---- ComObject: reference counting and QueryInterface for our own classes -------------------------------------

// Live objects of the shared library this is compiled into (each library has its own count: hidden symbol). It
// backs DllCanUnloadNow.
[[gnu::visibility("hidden")]] inline std::atomic<long> g_module_objects{0};
[[gnu::visibility("hidden")]] inline std::atomic<long> g_module_locks{0};

namespace detail {
// While a library's class factory creates an object, the count of that library: the object and what its
// construction makes count there, even when their base-class code lives in another library.
std::atomic<long>*& constructing_module();

template <class I>
concept HasBase = requires { typename I::Base; };

template <class I>
bool interface_matches(const IID& riid) {
  if (riid == iid_of<I>) return true;
  if constexpr (HasBase<I>) return interface_matches<typename I::Base>(riid);
  else return false;
}

template <class Self, class I, class... Rest>
void* find_interface(Self* self, const IID& riid) {
  if (interface_matches<I>(riid)) return static_cast<I*>(self);
  if constexpr (sizeof...(Rest) > 0) return find_interface<Self, Rest...>(self, riid);
  else return nullptr;
}

template <class First, class... Rest>
struct FirstOf { using type = First; };
}  // namespace detail

// Derive as `class Wire final : public fm::ComObject<IWire, IConnectionPointContainer>`; create with
// fm::make_object<Wire>(...). IUnknown is always the first interface's, so identity holds. Interfaces not in the
// list can be answered by overriding query_extra (a sink's outgoing IID, a private IID).
template <class... Interfaces>
class ComObject : public Interfaces... {
 public:
  ComObject() {
    if (std::atomic<long>* module = detail::constructing_module()) m_module_objects = module;
    m_module_objects->fetch_add(1, std::memory_order_relaxed);
  }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  virtual ~ComObject() { m_module_objects->fetch_sub(1, std::memory_order_relaxed); }

  HRESULT QueryInterface(const IID& riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    void* p = nullptr;
    if (riid == IID_IUnknown) p = unknown();
    else p = detail::find_interface<ComObject, Interfaces...>(this, riid);
    if (!p) p = query_extra(riid);
    *ppv = p;
    if (!p) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    const ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

  // The object's one IUnknown pointer.
  IUnknown* unknown() { return static_cast<typename detail::FirstOf<Interfaces...>::type*>(this); }

 protected:
  // Further interfaces: return the interface pointer (no AddRef) or nullptr.
  virtual void* query_extra(const IID&) { return nullptr; }

 private:
  std::atomic<ULONG> m_refs{1};
  // The count of the library that made the object (its factory's, else the one whose code constructed it); the
  // destructor may run from another library's copy of this code, so it decrements through the pointer.
  std::atomic<long>* m_module_objects = &g_module_objects;
};

// A new object holding its first reference.
template <class T, class... Args>
ComPtr<T> make_object(Args&&... args) {
  return ComPtr<T>::adopt(new T(std::forward<Args>(args)...));
}

}  // namespace fm
