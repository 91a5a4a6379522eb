// GetIDsOfNames and Invoke over a member table, the dispatch exceptions, and the late-bound call helpers.
#include "platform/com/Dispatch.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

namespace fm {

// ---- Names ---------------------------------------------------------------------------------------------------

std::string fold_name(std::u16string_view name) {
  // Folding runs on the UTF-8 bytes, where the parts of a multi-byte character are 0x80 or above,
  // so "AddItem" becomes "additem" and an accented capital keeps its case.
  std::string s = utf16_to_utf8(name);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Has to fold exactly as the UTF-16 overload does: the table's keys are made with this one and
// looked up with either.
std::string fold_name(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// ---- Dispatch exceptions -------------------------------------------------------------------------------------

namespace {
// The exception a member raised during its call: the flag is read on every call, so it is a plain
// initial-exec thread-local; the texts are touched only when something was raised.
[[gnu::tls_model("initial-exec")]] thread_local SCODE t_raised_scode = S_OK;
struct RaisedTexts {
  std::string description;
  std::string source;
};
// Built on a thread's first raise. Later raises assign over the same strings and can reuse their
// storage.
RaisedTexts& raised_texts() {
  thread_local RaisedTexts texts;
  return texts;
}
}  // namespace

__thread bool detail::t_member_raised __attribute__((tls_model("initial-exec"))) = false;

// Rethrows the exception in flight so that its type picks the handler. With no exception active,
// the bare throw would end the process.
HRESULT detail::result_of_current_exception() {
  try {
    throw;
  } catch (const DispatchException& ex) {
    // Going through raise leaves the code and text where finish_call looks for them, so a thrown
    // refusal and a returned one reach the caller alike.
    return raise(ex.scode(), ex.description());
  } catch (const std::bad_alloc&) {
    // Answered as a plain code, because raise copies texts and could need memory itself.
    return E_OUTOFMEMORY;
  } catch (...) {
    return raise(E_UNEXPECTED, "Unexpected failure");
  }
}

// Parks the refusal in thread-local state and returns the code that makes finish_call pick it up,
// so the member must return this value. Another table call on the same thread before that return
// resets the flag, and the texts would then not be reported. An empty source is replaced by the
// table's name.
HRESULT raise(SCODE scode, std::string_view description, std::string_view source) {
  detail::t_member_raised = true;
  t_raised_scode = scode;
  raised_texts().description.assign(description);
  raised_texts().source.assign(source);
  return DISP_E_EXCEPTION;
}

void clear_exception(EXCEPINFO* excep) {
  if (!excep) return;
  SysFreeString(excep->bstrSource);
  SysFreeString(excep->bstrDescription);
  SysFreeString(excep->bstrHelpFile);
  // Zeroing after the frees leaves no dangling strings, so a second clear finds null pointers and
  // frees nothing.
  std::memset(excep, 0, sizeof *excep);
}

// Overwrites the structure without freeing what it held, so strings from an earlier failure must
// be cleared first. The new strings belong to whoever passed it in. Without a structure, the
// answer is still DISP_E_EXCEPTION.
HRESULT fill_exception(EXCEPINFO* excep, SCODE scode, std::string_view description, std::string_view source) {
  if (excep) {
    std::memset(excep, 0, sizeof *excep);
    excep->scode = scode;
    excep->bstrDescription = alloc_bstr_utf8(description);
    excep->bstrSource = alloc_bstr_utf8(source);
  }
  return DISP_E_EXCEPTION;
}

// ---- Tables --------------------------------------------------------------------------------------------------

MemberDecl MemberDecl::optional_from(std::uint8_t position) && {
  for (Accessor* a : {&get, &put, &putref, &method}) {
    // A put's value (its last parameter) is never left out: it counts as one more required argument.
    const std::uint8_t value = (a == &put || a == &putref) ? 1 : 0;
    // Passes over accessors that are not declared and those already requiring no more than this.
    // For a put of (index, value), position 0 gives 0 + 1 < 2 and lowers required to 1, the value
    // alone; position 1 gives 2 and changes nothing.
    if (!*a || position + value >= a->required) continue;
    // Only VARIANT parameters can carry "left out"; a table that says otherwise keeps them required.
    bool all_variant = true;
    for (std::uint8_t i = position; i < a->count - value; ++i) all_variant = all_variant && a->params[i] == VT_VARIANT;
    if (all_variant) a->required = static_cast<std::uint8_t>(position + value);
  }
  return std::move(*this);
}

// Keeps the order and any repeated DISPIDs; the DispatchTable constructor merges those, so with
// the base class's list first, the class's own accessors replace the inherited ones.
MemberList join(std::initializer_list<MemberList> lists) {
  MemberList all;
  for (const auto& l : lists) all.insert(all.end(), l.begin(), l.end());
  return all;
}

// Merges the declarations by DISPID first and builds the lookup structures afterwards, since these
// hold indexes and pointers into m_entries that need its final layout.
DispatchTable::DispatchTable(const IID& iid, std::string name, MemberList members, DISPID default_member)
    : m_iid(iid), m_name(std::move(name)), m_default(default_member) {
  for (auto& d : members) {
    // A linear search keeps m_entries in declaration order; it runs at construction, not per call.
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.dispid == d.dispid; });
    if (it == m_entries.end()) {
      m_entries.push_back(Entry{d.dispid, d.name ? d.name : "", {}, {}, {}, {}, {}});
      // push_back may have moved the storage, so the iterator is taken again.
      it = m_entries.end() - 1;
    }
    for (const char* a : d.aliases) it->aliases.emplace_back(a);
    // Only accessors that are set are copied: a get and a put declared separately under one DISPID
    // end up in one entry, and a later declaration of the same kind wins. The entry's name stays
    // that of the first declaration.
    if (d.get) it->get = d.get;
    if (d.put) it->put = d.put;
    if (d.putref) it->putref = d.putref;
    if (d.method) it->method = d.method;
  }
  for (std::uint32_t i = 0; i < m_entries.size(); ++i) {
    const Entry& e = m_entries[i];
    m_by_dispid.emplace_back(e.dispid, i);
    // emplace keeps an existing key, so when two members share a folded name or alias, the one
    // earlier in m_entries answers to it.
    m_by_name.emplace(fold_name(std::string_view(e.name)), e.dispid);
    for (const auto& a : e.aliases) m_by_name.emplace(fold_name(std::string_view(a)), e.dispid);
  }
  // find_other searches this by halves and depends on the order.
  std::sort(m_by_dispid.begin(), m_by_dispid.end());
  // -1 marks a DISPID without a member; the zeros from initialisation would all point at entry 0.
  m_direct.fill(-1);
  // The bound keeps the index within the int16_t that m_direct stores.
  for (std::uint32_t i = 0; i < m_entries.size() && i < 0x7FFF; ++i)
    if (m_entries[i].dispid > 0 && m_entries[i].dispid < kDirect) m_direct[m_entries[i].dispid] = static_cast<std::int16_t>(i);
  // Entries no longer move: the puts of one value can be reached without the search.
  for (const Entry& e : m_entries)
    if (e.dispid > 0 && e.dispid < kDirect && e.put && e.put.count == 1)
      m_direct_put[static_cast<std::size_t>(e.dispid)] = DirectPut{&e.put, e.put.params[0]};
}

DISPID DispatchTable::find_name(std::u16string_view name) const {
  const auto it = m_by_name.find(fold_name(name));
  return it == m_by_name.end() ? DISPID_UNKNOWN : it->second;
}

DISPID DispatchTable::find_name(std::string_view name) const {
  const auto it = m_by_name.find(fold_name(name));
  return it == m_by_name.end() ? DISPID_UNKNOWN : it->second;
}

// Serves the DISPIDs find does not index directly: zero, the negative stock ones, and those from
// kDirect up.
const DispatchTable::Entry* DispatchTable::find_other(DISPID dispid) const {
  const auto it = std::lower_bound(m_by_dispid.begin(), m_by_dispid.end(), dispid,
                                   [](const auto& p, DISPID d) { return p.first < d; });
  if (it != m_by_dispid.end() && it->first == dispid) return &m_entries[it->second];
  // DISPID 0 without a member of its own goes to the default member: with a default of 5 this
  // becomes find(5). A default that is itself DISPID_VALUE is excluded, as find would come
  // straight back here without end.
  if (dispid == DISPID_VALUE && m_default != DISPID_UNKNOWN && m_default != DISPID_VALUE) return find(m_default);
  return nullptr;
}

HRESULT DispatchTable::get_ids_of_names(const IID& riid, OLECHAR** names, UINT count, DISPID* ids) const {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (count == 0) return S_OK;
  if (!names || !ids) return E_POINTER;
  HRESULT hr = S_OK;
  // The first name is resolved even when more follow, so ids[0] can be valid although the call as
  // a whole answers DISP_E_UNKNOWNNAME.
  ids[0] = names[0] ? find_name(std::u16string_view(names[0])) : DISPID_UNKNOWN;
  if (ids[0] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  // Parameter names are not declared: none is known.
  for (UINT i = 1; i < count; ++i) {
    ids[i] = DISPID_UNKNOWN;
    hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

namespace {

// Arguments prepared for one call: converted values are owned here and cleared afterwards. Slots are filled
// before use, so the inline ones are left uninitialised. A member has at most 32 parameters.
class ArgFrame {
 public:
  // Up to eight arguments stay in the object itself; a ninth moves them all to the heap. Either
  // way the slots start with indeterminate contents.
  explicit ArgFrame(std::size_t n) : m_count(n) {
    m_args = n > kInline ? (m_heap = new VARIANT[n]) : reinterpret_cast<VARIANT*>(m_inline);
  }
  ~ArgFrame() {
    // A set bit marks a slot holding a converted value. Borrowed slots still belong to the caller,
    // and clearing them would free the caller's strings or drop its references.
    if (m_owned) {
      for (std::size_t i = 0; i < m_count; ++i)
        if (m_owned & (1u << i)) VariantClear(&m_args[i]);
    }
    delete[] m_heap;
  }
  ArgFrame(const ArgFrame&) = delete;
  ArgFrame& operator=(const ArgFrame&) = delete;
  VARIANT* args() { return m_args; }
  // One bit per slot in a 32-bit mask, which is why accessor() refuses more than 32 parameters.
  // Call it once the slot holds a finished value.
  void own(std::size_t i) { m_owned |= 1u << i; }

 private:
  static constexpr std::size_t kInline = 8;
  alignas(VARIANT) unsigned char m_inline[kInline * sizeof(VARIANT)];
  VARIANT* m_heap = nullptr;
  VARIANT* m_args;
  std::size_t m_count;
  std::uint32_t m_owned = 0;
};

// Follows one level of reference; a null pointer inside gives back the variant itself.
const VARIANT& look_through(const VARIANT& v) {
  return v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal ? *v.pvarVal : v;
}

bool is_missing(const VARIANT& v) { return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND; }

}  // namespace

HRESULT DispatchTable::invoke(void* self, DISPID dispid, const IID& riid, WORD flags, DISPPARAMS* params,
                              VARIANT* result, EXCEPINFO* excep, UINT* arg_err) const {
  // A non-null answer has already checked the interface ID, the argument count, its type and the
  // named argument, so rgvarg can go to the thunk as it stands.
  if (const Accessor* put = direct_put(dispid, riid, flags, params)) return call(self, *put, params->rgvarg, result, excep);
  return invoke_general(self, dispid, riid, flags, params, result, excep, arg_err);
}

// Works in a fixed order: find the member, choose the accessor from the flags, check the counts,
// then call directly or through an ArgFrame. The member's handler does not run unless all earlier
// steps succeed.
HRESULT DispatchTable::invoke_general(void* self, DISPID dispid, const IID& riid, WORD flags, DISPPARAMS* params,
                                      VARIANT* result, EXCEPINFO* excep, UINT* arg_err) const {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  const Entry* e = find(dispid);
  if (!e) return DISP_E_MEMBERNOTFOUND;
  static DISPPARAMS no_args{nullptr, nullptr, 0, 0};
  if (!params) params = &no_args;
  const UINT n = params->cArgs;
  if (n > 0 && !params->rgvarg) return E_INVALIDARG;

  // Pick the accessor the flags ask for.
  const Accessor* acc = nullptr;
  const bool is_put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
  if (is_put) {
    // With both put flags set, a plain put is preferred and putref is the second choice.
    if ((flags & DISPATCH_PROPERTYPUT) && e->put) acc = &e->put;
    else if ((flags & DISPATCH_PROPERTYPUTREF) && e->putref) acc = &e->putref;
    else if ((flags & DISPATCH_PROPERTYPUTREF) && e->put && e->put.params[e->put.count - 1] == VT_VARIANT)
      acc = &e->put;  // an object put by reference into a VARIANT member
    if (!acc) {
      if (e->get && !e->put && !e->putref)
        return fill_exception(excep, CTL_E_SETNOTSUPPORTED, kSetNotSupportedText, m_name);
      return DISP_E_MEMBERNOTFOUND;
    }
    // The one named argument a put accepts is DISPID_PROPERTYPUT, marking the new value in
    // rgvarg[0].
    for (UINT i = 0; i < params->cNamedArgs; ++i)
      if (!params->rgdispidNamedArgs || params->rgdispidNamedArgs[i] != DISPID_PROPERTYPUT) return DISP_E_PARAMNOTFOUND;
    if (params->cNamedArgs > 1) return DISP_E_BADPARAMCOUNT;
  } else {
    if (params->cNamedArgs > 0) return DISP_E_NONAMEDARGS;
    // Callers often cannot tell a method from a property, so a method call falls back to the
    // getter, and a plain get may run a method that requires no arguments.
    if ((flags & DISPATCH_METHOD) && e->method) acc = &e->method;
    else if ((flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) && e->get) acc = &e->get;
    else if ((flags & DISPATCH_PROPERTYGET) && e->method && e->method.required == 0) acc = &e->method;
    if (!acc) {
      if ((flags & DISPATCH_PROPERTYGET) && (e->put || e->putref))
        return fill_exception(excep, CTL_E_GETNOTSUPPORTED, kGetNotSupportedText, m_name);
      return DISP_E_MEMBERNOTFOUND;
    }
  }
  // Refusing an empty put also protects rg_index below, where n - 1 would wrap round for n = 0.
  if (n > acc->count || n < acc->required || (is_put && n == 0)) return DISP_E_BADPARAMCOUNT;

  // The common case, a get or a put of one value of the declared type: no copies.
  if (n == acc->count && n <= 1) {
    VARIANT* direct = n ? &params->rgvarg[0] : nullptr;
    // The caller's variant is handed over itself. A VT_BYREF|VT_VARIANT takes the longer way even
    // for a VT_VARIANT parameter, because it has to be looked through first.
    if (!direct || (direct->vt == acc->params[0] && direct->vt != (VT_BYREF | VT_VARIANT)) ||
        (acc->params[0] == VT_VARIANT && direct->vt != (VT_BYREF | VT_VARIANT)))
      return call(self, *acc, direct, result, excep);
  }

  // Forward order; a put's value (rgvarg[0]) is always the last parameter, missing optional ones arrive as
  // VT_ERROR DISP_E_PARAMNOTFOUND.
  ArgFrame frame(acc->count);
  VARIANT* args = frame.args();
  // Example: a put declared with two indexes and a value, called with n = 2. Position 0 maps to
  // rgvarg[1], position 1 is left out (-1), and position 2, the value, maps to rgvarg[0]. For a
  // method with n = 3, positions 0, 1, 2 map to 2, 1, 0.
  auto rg_index = [&](UINT pos) -> int {  // position in rgvarg of forward parameter pos, -1 when left out
    if (is_put) {
      if (pos == acc->count - 1u) return 0;
      return pos < n - 1 ? static_cast<int>(n - 1 - pos) : -1;
    }
    return pos < n ? static_cast<int>(n - 1 - pos) : -1;
  };
  for (UINT pos = 0; pos < acc->count; ++pos) {
    const int at = rg_index(pos);
    VARIANT& slot = args[pos];
    if (at < 0) {
      std::memset(&slot, 0, sizeof slot);
      slot.vt = VT_ERROR;
      slot.scode = DISP_E_PARAMNOTFOUND;
      continue;
    }
    const VARIANT& given = look_through(params->rgvarg[at]);
    const VARTYPE want = acc->params[pos];
    if (want == VT_VARIANT || given.vt == want || (pos >= acc->required && is_missing(given))) {
      // A shallow copy that is not marked as owned. An explicit "left out" marker passes
      // unconverted in an optional position.
      slot = given;  // borrowed
      continue;
    }
    // The slot is raw memory up to here, and VariantChangeType needs a valid destination.
    VariantInit(&slot);
    const HRESULT hr = VariantChangeType(&slot, &given, 0, want);
    if (FAILED(hr)) {
      // Reports the index in rgvarg, which runs backwards: the first of two arguments is 1. Values
      // converted so far are released by the frame on the way out.
      if (arg_err) *arg_err = static_cast<UINT>(at);
      return hr == DISP_E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
    }
    frame.own(pos);
  }

  // The frame lives until this returns, so converted strings and objects stay valid while the
  // member runs.
  return call(self, *acc, args, result, excep);
}

// Takes over what the member left in out: it is either moved to result or cleared, on success and
// on failure alike.
HRESULT DispatchTable::finish_call(HRESULT hr, VARIANT& out, VARIANT* result, EXCEPINFO* excep) const {
  if (hr == DISP_E_EXCEPTION) {
    if (out.vt != VT_EMPTY) VariantClear(&out);
    if (detail::t_member_raised) {
      // Consumes the flag, so this refusal is not reported a second time. A member that returned
      // DISP_E_EXCEPTION without raising gets E_FAIL and an empty text below.
      detail::t_member_raised = false;
      const RaisedTexts& t = raised_texts();
      return fill_exception(excep, t_raised_scode, t.description,
                            t.source.empty() ? std::string_view(m_name) : std::string_view(t.source));
    }
    return fill_exception(excep, E_FAIL, "", m_name);
  }
  if (FAILED(hr)) {
    if (out.vt != VT_EMPTY) VariantClear(&out);
    return hr;
  }
  if (result) {
    // The old contents are released before being overwritten, so the caller must pass an
    // initialised variant.
    if (result->vt != VT_EMPTY) VariantClear(result);
    *result = out;
    // For a member without a result, call has set nothing but vt in out; zeroing the rest keeps
    // indeterminate bytes from reaching the caller.
    if (out.vt == VT_EMPTY) std::memset(&result->wReserved1, 0, sizeof(VARIANT) - sizeof(VARTYPE));
  } else if (out.vt != VT_EMPTY) {
    VariantClear(&out);
  }
  return hr;
}

// ---- Calling late-bound --------------------------------------------------------------------------------------

DISPID dispid_of(IDispatch* object, std::string_view name) {
  if (!object) return DISPID_UNKNOWN;
  // GetIDsOfNames takes a non-const, terminated string, so the converted name must stay alive in
  // this local during the call.
  std::u16string w = utf8_to_utf16(name);
  OLECHAR* names[] = {w.data()};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id))) return DISPID_UNKNOWN;
  return id;
}

HRESULT invoke(IDispatch* object, DISPID dispid, WORD flags, std::span<const VARIANT> args, VARIANT* result,
               DispatchFault* fault) {
  if (!object) return E_POINTER;
  constexpr std::size_t kInline = 8;
  VARIANT inline_args[kInline];
  std::unique_ptr<VARIANT[]> heap;
  VARIANT* rg = inline_args;
  if (args.size() > kInline) {
    heap.reset(new VARIANT[args.size()]);
    rg = heap.get();
  }
  // Arguments (index, value) become rg[0] = value, rg[1] = index. The copies are not cleared here,
  // because the caller's args still own the contents.
  for (std::size_t i = 0; i < args.size(); ++i) rg[i] = args[args.size() - 1 - i];  // shallow: last first
  DISPID put_name = DISPID_PROPERTYPUT;
  const bool is_put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
  DISPPARAMS dp{rg, is_put ? &put_name : nullptr, static_cast<UINT>(args.size()), is_put && !args.empty() ? 1u : 0u};
  // Starts zeroed so that the checks and clear_exception below work even if the object fills in
  // nothing.
  EXCEPINFO ex{};
  UINT arg_err = 0;
  const HRESULT hr = object->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &dp, result, &ex, &arg_err);
  if (hr == DISP_E_EXCEPTION) {
    // An object may postpone its texts; they have to be fetched before the fields are read.
    if (ex.pfnDeferredFillIn) ex.pfnDeferredFillIn(&ex);
    if (fault) {
      // A zero code would make DispatchDriver::finish turn the exception into success.
      fault->scode = ex.scode ? ex.scode : E_FAIL;
      fault->description = bstr_to_utf8(ex.bstrDescription);
      fault->source = bstr_to_utf8(ex.bstrSource);
    }
  }
  // Runs for all outcomes, after the texts have been copied into fault.
  clear_exception(&ex);
  return hr;
}

// Relies on invoke having stored a non-zero scode in m_fault; other results pass through
// unchanged.
HRESULT DispatchDriver::finish(HRESULT hr) {
  if (hr == DISP_E_EXCEPTION) return m_fault.scode;
  return hr;
}

HRESULT DispatchDriver::get(DISPID dispid, VARIANT* result, std::span<const VARIANT> index) {
  // invoke writes the fault on an exception only, so the last call's texts are dropped first.
  m_fault = {};
  // Clears the variant up front, so it must be initialised and does not keep an old value if the
  // call fails.
  if (result) VariantClear(result);
  return finish(invoke(m_object.get(), dispid, DISPATCH_PROPERTYGET, index, result, &m_fault));
}

HRESULT DispatchDriver::put(DISPID dispid, const VARIANT& value, std::span<const VARIANT> index) {
  m_fault = {};
  if (index.empty())  // the common put: no array to build
    return finish(invoke(m_object.get(), dispid, DISPATCH_PROPERTYPUT, std::span<const VARIANT>(&value, 1), nullptr,
                         &m_fault));
  std::vector<VARIANT> args(index.begin(), index.end());
  // The value goes last because invoke reverses the list, which brings it to rgvarg[0], where a
  // put expects it.
  args.push_back(value);
  return finish(invoke(m_object.get(), dispid, DISPATCH_PROPERTYPUT, args, nullptr, &m_fault));
}

HRESULT DispatchDriver::putref(DISPID dispid, const VARIANT& value) {
  m_fault = {};
  return finish(invoke(m_object.get(), dispid, DISPATCH_PROPERTYPUTREF, std::span<const VARIANT>(&value, 1), nullptr,
                       &m_fault));
}

HRESULT DispatchDriver::call(DISPID dispid, std::span<const VARIANT> args, VARIANT* result) {
  m_fault = {};
  if (result) VariantClear(result);
  return finish(invoke(m_object.get(), dispid, DISPATCH_METHOD, args, result, &m_fault));
}

HRESULT DispatchDriver::get(std::string_view name, VARIANT* result, std::span<const VARIANT> index) {
  // Looks the name up on each call; code that repeats a call can keep the DISPID and use the other
  // overload. An empty driver answers DISP_E_UNKNOWNNAME here but E_POINTER by DISPID.
  const DISPID id = dispid_of(m_object.get(), name);
  if (id == DISPID_UNKNOWN) return DISP_E_UNKNOWNNAME;
  return get(id, result, index);
}

HRESULT DispatchDriver::put(std::string_view name, const VARIANT& value, std::span<const VARIANT> index) {
  const DISPID id = dispid_of(m_object.get(), name);
  if (id == DISPID_UNKNOWN) return DISP_E_UNKNOWNNAME;
  return put(id, value, index);
}

HRESULT DispatchDriver::call(std::string_view name, std::span<const VARIANT> args, VARIANT* result) {
  const DISPID id = dispid_of(m_object.get(), name);
  if (id == DISPID_UNKNOWN) return DISP_E_UNKNOWNNAME;
  return call(id, args, result);
}

HRESULT get_by_name_raw(IDispatch* object, std::string_view name, VARIANT* result) {
  const DISPID id = dispid_of(object, name);
  if (id == DISPID_UNKNOWN) return DISP_E_UNKNOWNNAME;
  if (result) VariantClear(result);
  // No fault is passed, so an exception's code and text are discarded and the caller sees
  // DISP_E_EXCEPTION itself.
  return invoke(object, id, DISPATCH_PROPERTYGET, {}, result);
}

}  // namespace fm
