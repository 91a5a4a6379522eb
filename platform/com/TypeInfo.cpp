// ITypeInfo and ITypeLib objects over the member tables, event tables and library descriptions.
#include "platform/com/TypeInfo.h"

#include <cstring>

namespace fm {

EventTable::EventTable(const IID& iid, std::string name, std::vector<EventDecl> events)
    : m_iid(iid), m_name(std::move(name)), m_events(std::move(events)) {}

// Both sides go through fold_name, so the match ignores case whether the text is UTF-16 or UTF-8.
// The search is linear, and the first of two names that fold alike wins.
DISPID EventTable::find_name(std::u16string_view name) const {
  const std::string folded = fold_name(name);
  for (const auto& e : m_events)
    if (fold_name(std::string_view(e.name)) == folded) return e.dispid;
  return DISPID_UNKNOWN;
}

namespace {

// One callable form of a member. A property that can be read and written takes two records with
// the same name and memid, told apart by invkind.
struct FuncRecord {
  std::string name;
  FUNCDESC desc;
  std::vector<VARTYPE> params;
};

// A dispatch or event interface, or a coclass.
class TypeInfoObject final : public ComObject<ITypeInfo> {
 public:
  // The name and GUID are copied, but the library is kept as a bare pointer and must outlive this
  // object. It may be null, for type info that belongs to no library.
  TypeInfoObject(TYPEKIND kind, const GUID& guid, std::string name, const TypeLibDesc* library)
      : m_kind(kind), m_guid(guid), m_name(std::move(name)), m_library(library) {}

  // Copies the parameter types, so the caller's array need not live on. The first `required`
  // parameters are mandatory and the rest optional: count 3 with required 1 gives cParams 3 and
  // cParamsOpt 2. required must not exceed count.
  void add(std::string name, MEMBERID id, INVOKEKIND kind, const VARTYPE* params, std::size_t count,
           std::size_t required, VARTYPE result) {
    FuncRecord r{std::move(name), {}, std::vector<VARTYPE>(params, params + count)};
    r.desc.memid = id;
    r.desc.invkind = kind;
    r.desc.cParams = static_cast<SHORT>(count);
    r.desc.cParamsOpt = static_cast<SHORT>(count - required);
    r.desc.vtReturn = result;
    m_funcs.push_back(std::move(r));
  }
  // The matching table of the coclass (events or dispatch) must not be null, because
  // GetRefTypeInfo dereferences it. coclass_type_info checks this before each call.
  void add_impl(const CoclassDesc* coclass, bool events) { m_impls.push_back({coclass, events}); }

  HRESULT GetTypeAttr(TYPEATTR** out) override {
    if (!out) return E_POINTER;
    auto* a = new TYPEATTR{};
    a->guid = m_guid;
    a->typekind = m_kind;
    a->cFuncs = static_cast<WORD>(m_funcs.size());
    a->cImplTypes = static_cast<WORD>(m_impls.size());
    // Without a library the version stays 0.0 from the value initialization.
    if (m_library) {
      a->wMajorVerNum = m_library->major;
      a->wMinorVerNum = m_library->minor;
    }
    *out = a;
    return S_OK;
  }
  void ReleaseTypeAttr(TYPEATTR* a) override { delete a; }

  HRESULT GetFuncDesc(UINT index, FUNCDESC** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (index >= m_funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
    // The caller gets its own FUNCDESC, but the parameter list still points into this object's
    // record. The caller must therefore hold the type info for as long as it reads lprgvtParams,
    // and ReleaseFuncDesc frees the record alone.
    auto* d = new FUNCDESC(m_funcs[index].desc);
    d->lprgvtParams = m_funcs[index].params.data();
    *out = d;
    return S_OK;
  }
  void ReleaseFuncDesc(FUNCDESC* d) override { delete d; }

  HRESULT GetNames(MEMBERID memid, BSTR* names, UINT max, UINT* got) override {
    if (!names || !got) return E_POINTER;
    *got = 0;
    // Stops at the first record with this memid, since the get and put records of a property carry
    // the same name. Only the member's name is returned, no parameter names; with max 0 a known
    // member still gives S_OK and a count of 0.
    for (const auto& f : m_funcs)
      if (f.desc.memid == memid) {
        if (max > 0) {
          names[0] = alloc_bstr_utf8(f.name);
          *got = 1;
        }
        return S_OK;
      }
    return TYPE_E_ELEMENTNOTFOUND;
  }

  HRESULT GetIDsOfNames(OLECHAR** names, UINT count, MEMBERID* ids) override {
    if (!names || !ids) return E_POINTER;
    if (count == 0) return E_INVALIDARG;
    // A null first name is searched for as an empty one.
    const std::string wanted = names[0] ? fold_name(std::u16string_view(names[0])) : std::string();
    HRESULT hr = DISP_E_UNKNOWNNAME;
    ids[0] = DISPID_UNKNOWN;
    for (const auto& f : m_funcs)
      if (fold_name(std::string_view(f.name)) == wanted) {
        ids[0] = f.desc.memid;
        hr = S_OK;
        break;
      }
    // Names after the first would be parameter names, which the records do not hold. Asking for
    // three names with a known member first fills ids[0], sets the other two to DISPID_UNKNOWN and
    // returns DISP_E_UNKNOWNNAME, so ids[0] can be valid even though the call fails.
    for (UINT i = 1; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }

  // The reference handed out is simply the index into m_impls. It has meaning only for
  // GetRefTypeInfo of this same object.
  HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* out) override {
    if (!out) return E_POINTER;
    if (index >= m_impls.size()) return TYPE_E_ELEMENTNOTFOUND;
    *out = index;
    return S_OK;
  }
  HRESULT GetImplTypeFlags(UINT index, INT* out) override {
    if (!out) return E_POINTER;
    if (index >= m_impls.size()) return TYPE_E_ELEMENTNOTFOUND;
    *out = m_impls[index].events ? IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE : IMPLTYPEFLAG_FDEFAULT;
    return S_OK;
  }
  // Builds a new type info on each call, so two calls for one reference give different objects.
  // The interface inherits the coclass's library, or none when the coclass names none.
  HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (ref >= m_impls.size()) return TYPE_E_ELEMENTNOTFOUND;
    const auto& impl = m_impls[ref];
    const TypeLibDesc* lib = impl.coclass->library ? &impl.coclass->library() : nullptr;
    ComPtr<ITypeInfo> info = impl.events ? event_type_info(*impl.coclass->events, lib)
                                         : dispatch_type_info(*impl.coclass->dispatch, lib);
    *out = info.detach();
    return S_OK;
  }

  HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* ctx, BSTR* file) override {
    // DISPID_UNKNOWN asks for the type's own name. With found already set, the loop below changes
    // nothing; otherwise the first record with the memid supplies the name.
    const std::string* found = memid == DISPID_UNKNOWN ? &m_name : nullptr;
    for (const auto& f : m_funcs)
      if (!found && f.desc.memid == memid) found = &f.name;
    if (!found) return TYPE_E_ELEMENTNOTFOUND;
    if (name) *name = alloc_bstr_utf8(*found);
    // The tables carry no help texts, so the other outputs the caller asked for are set to empty
    // values.
    if (doc) *doc = nullptr;
    if (ctx) *ctx = 0;
    if (file) *file = nullptr;
    return S_OK;
  }

  HRESULT GetContainingTypeLib(ITypeLib** out, UINT* index) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!m_library) return E_NOTIMPL;
    if (index) *index = 0;
    *out = type_library(*m_library).detach();
    return S_OK;
  }

 private:
  // One interface of a coclass: its event table when events is true, else its dispatch table.
  struct Impl {
    const CoclassDesc* coclass;
    bool events;
  };
  TYPEKIND m_kind;
  GUID m_guid;
  std::string m_name;
  // Not owned; null when the type belongs to no library.
  const TypeLibDesc* m_library;
  std::vector<FuncRecord> m_funcs;
  std::vector<Impl> m_impls;
};

// Only coclasses are listed by index. Their interfaces are reached through GetTypeInfoOfGuid or
// through the references of a coclass's type info.
class TypeLibObject final : public ComObject<ITypeLib> {
 public:
  explicit TypeLibObject(const TypeLibDesc& desc) : m_desc(desc) {}

  UINT GetTypeInfoCount() override { return static_cast<UINT>(m_desc.coclasses.size()); }
  HRESULT GetTypeInfo(UINT index, ITypeInfo** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (index >= m_desc.coclasses.size()) return TYPE_E_ELEMENTNOTFOUND;
    *out = coclass_type_info(*m_desc.coclasses[index]).detach();
    return S_OK;
  }
  // Tries each coclass's class id, then its dispatch interface, then its event interface, and
  // builds type info for the first match. An interface shared by several coclasses is found at the
  // first one.
  HRESULT GetTypeInfoOfGuid(const GUID& guid, ITypeInfo** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    for (const CoclassDesc* c : m_desc.coclasses) {
      ComPtr<ITypeInfo> info;
      if (c->clsid == guid) info = coclass_type_info(*c);
      else if (c->dispatch && c->dispatch->iid() == guid) info = dispatch_type_info(*c->dispatch, &m_desc);
      else if (c->events && c->events->iid() == guid) info = event_type_info(*c->events, &m_desc);
      if (info) {
        *out = info.detach();
        return S_OK;
      }
    }
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT GetLibAttr(TLIBATTR** out) override {
    if (!out) return E_POINTER;
    *out = new TLIBATTR{m_desc.libid, 0, m_desc.major, m_desc.minor, 0};
    return S_OK;
  }
  void ReleaseTLibAttr(TLIBATTR* a) override { delete a; }
  HRESULT GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* ctx, BSTR* file) override {
    std::string text;
    // A negative index means the library itself; others name the coclass at that position.
    if (index < 0) text = m_desc.name;
    else if (static_cast<std::size_t>(index) < m_desc.coclasses.size()) text = m_desc.coclasses[index]->name;
    else return TYPE_E_ELEMENTNOTFOUND;
    if (name) *name = alloc_bstr_utf8(text);
    if (doc) *doc = nullptr;
    if (ctx) *ctx = 0;
    if (file) *file = nullptr;
    return S_OK;
  }

 private:
  // A reference, not a copy: the description must outlive every type library object made from it.
  const TypeLibDesc& m_desc;
};

}  // namespace

ComPtr<ITypeInfo> dispatch_type_info(const DispatchTable& table, const TypeLibDesc* library) {
  auto info = make_object<TypeInfoObject>(TKIND_DISPATCH, table.iid(), table.name(), library);
  for (const auto& e : table.entries()) {
    // Each accessor that is present becomes a record of its own, so a property with get and put
    // adds two to cFuncs. The order here fixes the order of the records, and with it the indexes
    // GetFuncDesc takes.
    const std::pair<const Accessor*, INVOKEKIND> kinds[] = {
        {&e.method, INVOKE_FUNC}, {&e.get, INVOKE_PROPERTYGET}, {&e.put, INVOKE_PROPERTYPUT},
        {&e.putref, INVOKE_PROPERTYPUTREF}};
    for (const auto& [a, kind] : kinds)
      if (*a) info->add(e.name, e.dispid, kind, a->params, a->count, a->required, a->result);
  }
  return info;
}

// Events are described as plain methods without a result. Passing the parameter count as the
// required count too makes cParamsOpt 0.
ComPtr<ITypeInfo> event_type_info(const EventTable& table, const TypeLibDesc* library) {
  auto info = make_object<TypeInfoObject>(TKIND_DISPATCH, table.iid(), table.name(), library);
  for (const auto& e : table.events())
    info->add(e.name, e.dispid, INVOKE_FUNC, e.params.data(), e.params.size(), e.params.size(), VT_EMPTY);
  return info;
}

ComPtr<ITypeInfo> coclass_type_info(const CoclassDesc& coclass) {
  const TypeLibDesc* lib = coclass.library ? &coclass.library() : nullptr;
  auto info = make_object<TypeInfoObject>(TKIND_COCLASS, coclass.clsid, coclass.name, lib);
  // The dispatch interface goes in first, so it has index 0 and the events index 1. A coclass with
  // events alone has them at index 0.
  if (coclass.dispatch) info->add_impl(&coclass, false);
  if (coclass.events) info->add_impl(&coclass, true);
  return info;
}

ComPtr<ITypeLib> type_library(const TypeLibDesc& library) { return make_object<TypeLibObject>(library); }

// Goes through the ITypeInfo and ITypeLib interfaces only, so it does not depend on the classes
// above. Type info without a library fails in GetContainingTypeLib and yields GUID_NULL.
GUID owning_library(ITypeInfo* info) {
  if (!info) return GUID_NULL;
  ComPtr<ITypeLib> lib;
  UINT index = 0;
  if (FAILED(info->GetContainingTypeLib(lib.put(), &index)) || !lib) return GUID_NULL;
  TLIBATTR* attr = nullptr;
  if (FAILED(lib->GetLibAttr(&attr)) || !attr) return GUID_NULL;
  // Copied out first, because ReleaseTLibAttr frees the record.
  const GUID id = attr->guid;
  lib->ReleaseTLibAttr(attr);
  return id;
}

}  // namespace fm
