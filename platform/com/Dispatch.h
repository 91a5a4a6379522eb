// IDispatch and the member tables it is generated from: a class declares each member once (name, DISPID, kind,
// parameter and result types, handler) and GetIDsOfNames and Invoke come from that table.
#pragma once

#include <array>
#include <exception>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/com/Unknown.h"
#include "platform/com/Bstr.h"
#include "platform/com/Convert.h"
#include "platform/com/Variant.h"

struct ITypeInfo;

// ---- The platform's dispatch declarations ----------------------------------------------------------------------

constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr DISPID DISPID_NEWENUM = -4;
constexpr DISPID DISPID_EVALUATE = -5;
// Stock properties, methods and events of controls.
constexpr DISPID DISPID_AUTOSIZE = -500;
constexpr DISPID DISPID_BACKCOLOR = -501;
constexpr DISPID DISPID_BACKSTYLE = -502;
constexpr DISPID DISPID_BORDERCOLOR = -503;
constexpr DISPID DISPID_BORDERSTYLE = -504;
constexpr DISPID DISPID_BORDERWIDTH = -505;
constexpr DISPID DISPID_FONT = -512;
constexpr DISPID DISPID_FORECOLOR = -513;
constexpr DISPID DISPID_ENABLED = -514;
constexpr DISPID DISPID_HWND = -515;
constexpr DISPID DISPID_TABSTOP = -516;
constexpr DISPID DISPID_TEXT = -517;
constexpr DISPID DISPID_CAPTION = -518;
constexpr DISPID DISPID_BORDERVISIBLE = -519;
constexpr DISPID DISPID_APPEARANCE = -520;
constexpr DISPID DISPID_MOUSEPOINTER = -521;
constexpr DISPID DISPID_PICTURE = -523;
constexpr DISPID DISPID_REFRESH = -550;
constexpr DISPID DISPID_DOCLICK = -551;
constexpr DISPID DISPID_ABOUTBOX = -552;
constexpr DISPID DISPID_CLICK = -600;
constexpr DISPID DISPID_DBLCLICK = -601;
constexpr DISPID DISPID_KEYDOWN = -602;
constexpr DISPID DISPID_KEYPRESS = -603;
constexpr DISPID DISPID_KEYUP = -604;
constexpr DISPID DISPID_MOUSEDOWN = -605;
constexpr DISPID DISPID_MOUSEMOVE = -606;
constexpr DISPID DISPID_MOUSEUP = -607;
// Ambient properties of a container.
constexpr DISPID DISPID_AMBIENT_BACKCOLOR = -701;
constexpr DISPID DISPID_AMBIENT_DISPLAYNAME = -702;
constexpr DISPID DISPID_AMBIENT_FONT = -703;
constexpr DISPID DISPID_AMBIENT_FORECOLOR = -704;
constexpr DISPID DISPID_AMBIENT_LOCALEID = -705;
constexpr DISPID DISPID_AMBIENT_MESSAGEREFLECT = -706;
constexpr DISPID DISPID_AMBIENT_USERMODE = -709;
constexpr DISPID DISPID_AMBIENT_UIDEAD = -710;
constexpr DISPID DISPID_AMBIENT_APPEARANCE = -716;
// Extender properties.
constexpr DISPID DISPID_NAME = -800;
constexpr DISPID DISPID_DELETE = -801;
constexpr DISPID DISPID_OBJECT = -802;
constexpr DISPID DISPID_PARENT = -803;

struct DISPPARAMS {
  VARIANTARG* rgvarg;          // arguments, last one first
  DISPID* rgdispidNamedArgs;   // DISPIDs of the named arguments (the first cNamedArgs of rgvarg)
  UINT cArgs;
  UINT cNamedArgs;
};

struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};

struct IDispatch : IUnknown {
  static constexpr const IID& iid = IID_IDispatch;
  using Base = IUnknown;
  virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
  virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT GetIDsOfNames(const IID& riid, OLECHAR** rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) = 0;
  virtual HRESULT Invoke(DISPID dispIdMember, const IID& riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                         VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
};
using LPDISPATCH = IDispatch*;

namespace fm {

// ---- Dispatch exceptions -----------------------------------------------------------------------------------------

// A member refuses a call with a code and a text: `return fm::raise(CTL_E_INVALIDPROPERTYVALUE, "Invalid ...");`.
// Invoke fills the caller's EXCEPINFO from it and returns DISP_E_EXCEPTION.
HRESULT raise(SCODE scode, std::string_view description, std::string_view source = {});

// The same, thrown from deep inside a member; Invoke catches it (nothing is thrown across the interface).
class [[gnu::visibility("default")]] DispatchException : public std::exception {
 public:
  DispatchException(SCODE scode, std::string description) : m_scode(scode), m_description(std::move(description)) {}
  SCODE scode() const { return m_scode; }
  const std::string& description() const { return m_description; }
  const char* what() const noexcept override { return m_description.c_str(); }

 private:
  SCODE m_scode;
  std::string m_description;
};

namespace detail {
// Whether the member being called raised: set by raise, cleared before each call, read after a failed one.
[[gnu::visibility("default")]] extern __thread bool t_member_raised __attribute__((tls_model("initial-exec")));
// What a member's escaped exception answers (a DispatchException is raised, memory is E_OUTOFMEMORY); inside a
// catch only.
[[gnu::visibility("default")]] HRESULT result_of_current_exception();
}  // namespace detail

// Texts of the two refusals every member table gives.
inline constexpr const char* kGetNotSupportedText = "Get not supported (write-only property)";
inline constexpr const char* kSetNotSupportedText = "Set not supported (read-only property)";

// ---- Member tables -----------------------------------------------------------------------------------------------

// How a declared type reaches a handler (In) and comes back from a getter (Out).
template <VARTYPE V> struct VtTraits;
#define FM_VT_SCALAR(VT, TYPE, FIELD)                                         \
  template <> struct VtTraits<VT> {                                           \
    using In = TYPE;                                                          \
    using Value = TYPE;                                                       \
    static In load(const VARIANT& v) { return v.FIELD; }                      \
    static void store(VARIANT* r, Value x) { r->vt = VT; r->FIELD = x; }      \
  };
FM_VT_SCALAR(VT_I1, char, cVal)
FM_VT_SCALAR(VT_UI1, BYTE, bVal)
FM_VT_SCALAR(VT_I2, SHORT, iVal)
FM_VT_SCALAR(VT_UI2, USHORT, uiVal)
FM_VT_SCALAR(VT_I4, LONG, lVal)
FM_VT_SCALAR(VT_UI4, ULONG, ulVal)
FM_VT_SCALAR(VT_INT, INT, intVal)
FM_VT_SCALAR(VT_UINT, UINT, uintVal)
FM_VT_SCALAR(VT_I8, LONGLONG, llVal)
FM_VT_SCALAR(VT_R4, float, fltVal)
FM_VT_SCALAR(VT_R8, double, dblVal)
FM_VT_SCALAR(VT_DATE, DATE, date)
FM_VT_SCALAR(VT_BOOL, VARIANT_BOOL, boolVal)
FM_VT_SCALAR(VT_ERROR, SCODE, scode)
FM_VT_SCALAR(VT_BSTR, BSTR, bstrVal)            // in: borrowed; out: the getter allocates, the caller owns
FM_VT_SCALAR(VT_DISPATCH, IDispatch*, pdispVal)  // in: borrowed; out: with a reference for the caller
FM_VT_SCALAR(VT_UNKNOWN, IUnknown*, punkVal)
#undef FM_VT_SCALAR
template <> struct VtTraits<VT_VARIANT> {
  using In = const VARIANT&;  // as given (VT_EMPTY included); a VT_BYREF|VT_VARIANT is looked through
};

enum class MemberKind : std::uint8_t { Get, Put, PutRef, Method };

// One way of calling a member: its handler behind a thunk, and its declared types.
struct Accessor {
  using Thunk = HRESULT (*)(void* self, VARIANT* args, VARIANT* result);
  Thunk thunk = nullptr;
  const VARTYPE* params = nullptr;  // forward order; a put has its indexes first and the value last
  std::uint8_t count = 0;
  std::uint8_t required = 0;        // params before the first optional one
  VARTYPE result = VT_EMPTY;
  explicit operator bool() const { return thunk != nullptr; }
};

// One declared member (one or two accessors). Built with fm::Members<T>; aliases and optional arguments are added
// on it: `M::method<...>("AddItem", 5).optional_from(1)`.
struct MemberDecl {
  const char* name = nullptr;
  DISPID dispid = DISPID_UNKNOWN;
  std::vector<const char*> aliases;
  Accessor get, put, putref, method;

  MemberDecl alias(const char* other) && { aliases.push_back(other); return std::move(*this); }
  // Arguments from this position on may be left out; they arrive as VT_ERROR DISP_E_PARAMNOTFOUND. They must be
  // declared VT_VARIANT.
  MemberDecl optional_from(std::uint8_t position) &&;
};
using MemberList = std::vector<MemberDecl>;

// Several lists into one (a base class's members and the class's own).
MemberList join(std::initializer_list<MemberList> lists);

namespace detail {
template <class PM> struct MemberClass;
template <class C, class F> struct MemberClass<F C::*> { using type = C; };

template <VARTYPE R, VARTYPE... P>
struct Signature {
  template <class C>
  using Of = std::conditional_t<R == VT_EMPTY, HRESULT (C::*)(typename VtTraits<P>::In...),
                                std::conditional_t<R == VT_VARIANT, HRESULT (C::*)(typename VtTraits<P>::In..., VARIANT*),
                                                   HRESULT (C::*)(typename VtTraits<P>::In...,
                                                                  typename VtTraits<(R == VT_VARIANT || R == VT_EMPTY) ? VARTYPE(VT_I4) : R>::Value*)>>;
};

template <VARTYPE V>
decltype(auto) load_arg(VARIANT& v) {
  if constexpr (V == VT_VARIANT) return static_cast<const VARIANT&>(v);
  else return VtTraits<V>::load(v);
}

template <class T, auto PM, VARTYPE R, VARTYPE... P>
struct Thunk {
  using C = typename MemberClass<decltype(PM)>::type;
  static_assert(std::is_base_of_v<C, T>, "the handler belongs to another class");
  static_assert(std::is_same_v<decltype(PM), typename Signature<R, P...>::template Of<C>>,
                "the handler's signature does not match the declared types (In types, then a pointer to the result)");

  static HRESULT call(void* self, VARIANT* args, VARIANT* result) {
    return call_with(static_cast<T*>(self), args, result, std::make_index_sequence<sizeof...(P)>{});
  }

 private:
  static constexpr VARTYPE kTypes[sizeof...(P) + 1] = {P..., VT_EMPTY};
  template <std::size_t... I>
  static HRESULT call_with(T* obj, VARIANT* args, VARIANT* result, std::index_sequence<I...>) {
    if constexpr (R == VT_EMPTY) {
      return (obj->*PM)(load_arg<kTypes[I]>(args[I])...);
    } else if constexpr (R == VT_VARIANT) {
      return (obj->*PM)(load_arg<kTypes[I]>(args[I])..., result);
    } else {
      typename VtTraits<R>::Value out{};
      const HRESULT hr = (obj->*PM)(load_arg<kTypes[I]>(args[I])..., &out);
      if (SUCCEEDED(hr)) VtTraits<R>::store(result, out);
      return hr;
    }
  }
};

template <VARTYPE... P>
inline constexpr VARTYPE kParamTypes[sizeof...(P) + 1] = {P..., VT_EMPTY};

template <class T, auto PM, VARTYPE R, VARTYPE... P>
Accessor accessor() {
  static_assert(sizeof...(P) <= 32, "a member has at most 32 parameters");
  Accessor a;
  a.thunk = &Thunk<T, PM, R, P...>::call;
  a.params = kParamTypes<P...>;
  a.count = static_cast<std::uint8_t>(sizeof...(P));
  a.required = a.count;
  a.result = R;
  return a;
}
}  // namespace detail

// Declaring members of class T. Handlers are member functions returning HRESULT:
//   get  HRESULT get_X(Index..., Out*)        put  HRESULT put_X(Index..., In)
//   method HRESULT M(In..., Out*)              (no Out* when the result type is VT_EMPTY)
// In/Out by declared type: VT_I2 SHORT, VT_I4 LONG, VT_R4 float, VT_R8 double, VT_BOOL VARIANT_BOOL, VT_BSTR BSTR
// (borrowed in, allocated out), VT_DISPATCH IDispatch*, VT_VARIANT const VARIANT& in and VARIANT* out, ...
// Arguments arrive converted to the declared type; VT_VARIANT takes them as they are.
template <class T>
struct Members {
  template <auto Getter, auto Putter, VARTYPE Type, VARTYPE... Index>
  static MemberDecl prop(const char* name, DISPID dispid) {
    MemberDecl d;
    d.name = name;
    d.dispid = dispid;
    d.get = detail::accessor<T, Getter, Type, Index...>();
    d.put = detail::accessor<T, Putter, VT_EMPTY, Index..., Type>();
    return d;
  }
  template <auto Getter, VARTYPE Type, VARTYPE... Index>
  static MemberDecl get(const char* name, DISPID dispid) {
    MemberDecl d;
    d.name = name;
    d.dispid = dispid;
    d.get = detail::accessor<T, Getter, Type, Index...>();
    return d;
  }
  template <auto Putter, VARTYPE Type, VARTYPE... Index>
  static MemberDecl put(const char* name, DISPID dispid) {
    MemberDecl d;
    d.name = name;
    d.dispid = dispid;
    d.put = detail::accessor<T, Putter, VT_EMPTY, Index..., Type>();
    return d;
  }
  template <auto Putter, VARTYPE Type, VARTYPE... Index>
  static MemberDecl putref(const char* name, DISPID dispid) {
    MemberDecl d;
    d.name = name;
    d.dispid = dispid;
    d.putref = detail::accessor<T, Putter, VT_EMPTY, Index..., Type>();
    return d;
  }
  // Result type first (VT_EMPTY for none), then the parameter types.
  template <auto Method, VARTYPE Result, VARTYPE... Params>
  static MemberDecl method(const char* name, DISPID dispid) {
    MemberDecl d;
    d.name = name;
    d.dispid = dispid;
    d.method = detail::accessor<T, Method, Result, Params...>();
    return d;
  }
};

// The members of one dispatch interface, merged by DISPID, in declaration order.
class DispatchTable {
 public:
  static constexpr DISPID kDirect = 64;
  struct Entry {
    DISPID dispid;
    std::string name;
    std::vector<std::string> aliases;
    Accessor get, put, putref, method;
  };

  // default_member: the DISPID that DISPID 0 reaches when no member has DISPID 0 itself.
  DispatchTable(const IID& iid, std::string name, MemberList members, DISPID default_member = DISPID_UNKNOWN);

  const IID& iid() const { return m_iid; }
  const std::string& name() const { return m_name; }
  const std::vector<Entry>& entries() const { return m_entries; }
  DISPID default_member() const { return m_default; }

  // DISPID_UNKNOWN for a name the table lacks; names match without case.
  DISPID find_name(std::u16string_view name) const;
  DISPID find_name(std::string_view name) const;
  const Entry* find(DISPID dispid) const {
    if (dispid > 0 && dispid < kDirect) {
      const std::int16_t i = m_direct[static_cast<std::size_t>(dispid)];
      return i >= 0 ? &m_entries[static_cast<std::size_t>(i)] : nullptr;
    }
    return find_other(dispid);
  }

  HRESULT get_ids_of_names(const IID& riid, OLECHAR** names, UINT count, DISPID* ids) const;
  HRESULT invoke(void* self, DISPID dispid, const IID& riid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excep, UINT* arg_err) const;

  // The put the engine makes thousands of times a chunk: one value of the declared type by a DISPID below
  // kDirect, named DISPID_PROPERTYPUT or not named. The accessor invoke would choose for it, or nullptr when the
  // general path has to decide (it takes the same decisions).
  const Accessor* direct_put(DISPID dispid, const IID& riid, WORD flags, const DISPPARAMS* params) const {
    if (!(flags & DISPATCH_PROPERTYPUT) || dispid <= 0 || dispid >= kDirect || !params || params->cArgs != 1 ||
        !params->rgvarg)
      return nullptr;
    const DirectPut& d = m_direct_put[static_cast<std::size_t>(dispid)];
    const VARTYPE vt = params->rgvarg->vt;
    if (!d.put || vt == (VT_BYREF | VT_VARIANT) || (vt != d.type && d.type != VT_VARIANT)) return nullptr;
    if (params->cNamedArgs != 0 && (params->cNamedArgs != 1 || !params->rgdispidNamedArgs ||
                                    params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))
      return nullptr;
    return riid == IID_NULL ? d.put : nullptr;
  }
  // Calls one accessor with its arguments ready, in forward order, as invoke does. Inline, so that the engine's
  // puts make no call into the library before the member's own.
  HRESULT call(void* self, const Accessor& acc, VARIANT* args, VARIANT* result, EXCEPINFO* excep) const {
    VARIANT out;
    out.vt = VT_EMPTY;  // what the thunk leaves for a member without a result
    HRESULT hr;
    detail::t_member_raised = false;  // only what this member raises counts
    try {
      hr = acc.thunk(self, args, &out);
    } catch (...) {
      hr = detail::result_of_current_exception();
    }
    if (hr == S_OK && !result && out.vt == VT_EMPTY) return hr;  // a put: nothing to hand over
    return finish_call(hr, out, result, excep);
  }

 private:
  struct DirectPut {
    const Accessor* put = nullptr;
    VARTYPE type = VT_EMPTY;
  };
  const Entry* find_other(DISPID dispid) const;
  [[gnu::noinline]] HRESULT finish_call(HRESULT hr, VARIANT& out, VARIANT* result,
                                                                   EXCEPINFO* excep) const;
  [[gnu::visibility("hidden"), gnu::noinline]] HRESULT invoke_general(void* self, DISPID dispid, const IID& riid,
                                                                      WORD flags, DISPPARAMS* params, VARIANT* result,
                                                                      EXCEPINFO* excep, UINT* arg_err) const;

  IID m_iid;
  std::string m_name;
  std::vector<Entry> m_entries;
  std::vector<std::pair<DISPID, std::uint32_t>> m_by_dispid;  // sorted
  std::unordered_map<std::string, DISPID> m_by_name;          // lower-case names and aliases
  std::array<std::int16_t, 64> m_direct{};                     // DISPIDs 1..63 are found by index
  std::array<DirectPut, 64> m_direct_put{};
  DISPID m_default;
};

// ASCII case folding of a name, as every name lookup of the platform compares.
std::string fold_name(std::u16string_view name);
std::string fold_name(std::string_view name);

// Fills an EXCEPINFO (when given) and answers DISP_E_EXCEPTION.
HRESULT fill_exception(EXCEPINFO* excep, SCODE scode, std::string_view description, std::string_view source);
void clear_exception(EXCEPINFO* excep);

// ---- IDispatch for our classes -------------------------------------------------------------------------------

// Derive as `class Wire final : public fm::DispatchObject<Wire, IConnectionPointContainer, ...>`; the class
// provides `static const fm::DispatchTable& dispatch_table();`. QueryInterface answers IDispatch and the table's
// IID with the same pointer.
template <class T, class... Extra>
class DispatchObject : public ComObject<IDispatch, Extra...> {
 public:
  HRESULT GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override {
    if (ppTInfo) *ppTInfo = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(const IID& riid, OLECHAR** names, UINT count, LCID, DISPID* ids) override {
    return T::dispatch_table().get_ids_of_names(riid, names, count, ids);
  }
  HRESULT Invoke(DISPID dispid, const IID& riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excep, UINT* arg_err) override {
    // Kept here: the class's accessor carries its table's construction, whose frame costs more than the put.
    static const DispatchTable& table = T::dispatch_table();
    const Accessor* put = table.direct_put(dispid, riid, flags, params);
    // The object outlives its own member even when the member drops the last other reference.
    T* self = static_cast<T*>(this);
    self->AddRef();
    const HRESULT hr = put ? table.call(self, *put, params->rgvarg, result, excep)
                           : table.invoke(self, dispid, riid, flags, params, result, excep, arg_err);
    self->Release();
    return hr;
  }

 protected:
  void* query_extra(const IID& riid) override {
    if (riid == T::dispatch_table().iid()) return static_cast<IDispatch*>(this);
    return nullptr;
  }
};

// ---- Calling late-bound ----------------------------------------------------------------------------------------

// What a DISP_E_EXCEPTION carried.
struct DispatchFault {
  SCODE scode = S_OK;
  std::string description;
  std::string source;
};

// DISPID of a name on an object (LOCALE_SYSTEM_DEFAULT), DISPID_UNKNOWN when the object does not know it.
DISPID dispid_of(IDispatch* object, std::string_view name);

// One raw Invoke: args in the order written (the last is passed first), the put value last; puts pass the named
// argument DISPID_PROPERTYPUT. Returns Invoke's own result (DISP_E_EXCEPTION included); fault receives EXCEPINFO.
HRESULT invoke(IDispatch* object, DISPID dispid, WORD flags, std::span<const VARIANT> args, VARIANT* result,
               DispatchFault* fault = nullptr);

// A typed call wrapper: every call answers the exception's own code in place of DISP_E_EXCEPTION and keeps its
// description in fault(). By DISPID or by name (an unknown name answers DISP_E_UNKNOWNNAME).
class DispatchDriver {
 public:
  DispatchDriver() = default;
  explicit DispatchDriver(ComPtr<IDispatch> object) : m_object(std::move(object)) {}

  IDispatch* object() const { return m_object.get(); }
  const DispatchFault& fault() const { return m_fault; }

  HRESULT get(DISPID dispid, VARIANT* result, std::span<const VARIANT> index = {});
  HRESULT put(DISPID dispid, const VARIANT& value, std::span<const VARIANT> index = {});
  HRESULT putref(DISPID dispid, const VARIANT& value);
  HRESULT call(DISPID dispid, std::span<const VARIANT> args = {}, VARIANT* result = nullptr);

  HRESULT get(std::string_view name, VARIANT* result, std::span<const VARIANT> index = {});
  // A get converted to the type asked for: `LONG n; driver.get_as<VT_I4>("Count", &n)`. A BSTR result is the
  // caller's to free.
  template <VARTYPE V, class Id>
  HRESULT get_as(Id member, typename VtTraits<V>::Value* out, std::span<const VARIANT> index = {}) {
    VARIANT raw, converted;
    VariantInit(&raw);
    VariantInit(&converted);
    HRESULT hr = get(member, &raw, index);
    if (SUCCEEDED(hr)) hr = VariantChangeType(&converted, &raw, 0, V);
    if (SUCCEEDED(hr)) *out = VtTraits<V>::load(converted);
    else VariantClear(&converted);
    VariantClear(&raw);
    return hr;
  }
  HRESULT put(std::string_view name, const VARIANT& value, std::span<const VARIANT> index = {});
  HRESULT call(std::string_view name, std::span<const VARIANT> args = {}, VARIANT* result = nullptr);

 private:
  HRESULT finish(HRESULT hr);
  ComPtr<IDispatch> m_object;
  DispatchFault m_fault;
};

// A by-name get that answers Invoke's result as it is (0x80020009 for an exception).
HRESULT get_by_name_raw(IDispatch* object, std::string_view name, VARIANT* result);

}  // namespace fm
