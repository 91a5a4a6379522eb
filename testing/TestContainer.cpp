// The recorders behind TestContainer: one event sink on each control's default source interface, named from its
// type information, and one IPropertyNotifySink.
#include "testing/TestContainer.h"

#include "platform/com/Convert.h"
#include "platform/com/Events.h"
#include "platform/com/TypeInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/ole/Stream.h"
#include "platform/win/Window.h"

namespace fm::testing {

namespace {

// The event interface's type information behind a control's class information.
ComPtr<ITypeInfo> source_type_info(IUnknown* control) {
  // A null result at any step only costs the event its name: the recorder then falls back to the
  // dispid.
  auto pci = ComPtr<IUnknown>(control).query<IProvideClassInfo>();
  if (!pci) return nullptr;
  ComPtr<ITypeInfo> coclass;
  if (FAILED(pci->GetClassInfo(coclass.put())) || !coclass) return nullptr;
  TYPEATTR* attr = nullptr;
  if (FAILED(coclass->GetTypeAttr(&attr)) || !attr) return nullptr;
  // Copied out because the attributes are released before the loop uses the count.
  const WORD count = attr->cImplTypes;
  coclass->ReleaseTypeAttr(attr);
  for (UINT i = 0; i < count; ++i) {
    INT flags = 0;
    // The first interface flagged as a source whose type information resolves is the one returned.
    if (FAILED(coclass->GetImplTypeFlags(i, &flags)) || !(flags & IMPLTYPEFLAG_FSOURCE)) continue;
    HREFTYPE ref = 0;
    ComPtr<ITypeInfo> info;
    if (SUCCEEDED(coclass->GetRefTypeOfImplType(i, &ref)) && SUCCEEDED(coclass->GetRefTypeInfo(ref, info.put())))
      return info;
  }
  return nullptr;
}

// Stands in for a control's event handler: the control calls Invoke, which turns the dispid and
// arguments into one trace entry. It keeps plain pointers to the container and the control and so
// extends the life of neither; the container has to unadvise it before going away.
class EventRecorder final : public ComObject<IDispatch> {
 public:
  EventRecorder(TestContainer* box, std::string name, IID iid, ComPtr<ITypeInfo> info, IUnknown* control)
      : m_box(box), m_name(std::move(name)), m_iid(iid), m_info(std::move(info)), m_control(control) {}

  HRESULT GetTypeInfoCount(UINT* n) override {
    if (n) *n = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID dispid, const IID&, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    std::string text = event_name(dispid);
    if (params && params->cArgs) {
      text += "(";
      // Automation passes arguments last first, so the loop counts down: with three arguments,
      // rgvarg[2] is the first one written and rgvarg[0] the last, which gets no comma after it.
      for (UINT i = params->cArgs; i-- > 0;) {
        text += m_box->describe_argument(params->rgvarg[i], m_control);
        if (i) text += ",";
      }
      text += ")";
    }
    m_box->record(m_name, std::move(text));
    return S_OK;
  }

 protected:
  void* query_extra(const IID& riid) override {
    // A connection point may ask the sink for the event interface itself rather than IDispatch.
    // Events arrive through Invoke either way, so the same pointer answers for that IID.
    return riid == m_iid ? static_cast<IDispatch*>(this) : nullptr;
  }

 private:
  std::string event_name(DISPID dispid) const {
    if (m_info) {
      Bstr name;
      UINT got = 0;
      // An event without a name in the type information, say dispid 7, is recorded as Event7.
      if (SUCCEEDED(m_info->GetNames(dispid, name.put(), 1, &got)) && got) return name.utf8();
    }
    return "Event" + std::to_string(dispid);
  }

  TestContainer* m_box;
  std::string m_name;
  IID m_iid;
  ComPtr<ITypeInfo> m_info;
  IUnknown* m_control;  // identity only
};

class NoticeRecorder final : public ComObject<IPropertyNotifySink> {
 public:
  NoticeRecorder(TestContainer* box, std::string name) : m_box(box), m_name(std::move(name)) {}
  HRESULT OnChanged(DISPID dispid) override {
    m_box->record(m_name, "OnChanged(" + std::to_string(dispid) + ")");
    return S_OK;
  }
  // S_OK lets the property change go ahead; the request itself leaves no entry in the trace.
  HRESULT OnRequestEdit(DISPID) override { return S_OK; }

 private:
  TestContainer* m_box;
  std::string m_name;
};

// Formats with the C locale, so the expected text in a test doesn't depend on the machine's number
// settings.
std::string number_text(double x) { return utf16_to_utf8(format_r8(x, NumberLocale::c_locale())); }

}  // namespace

TestContainer::TestContainer(bool user_mode) {
  m_window = CreateWindowEx(0, WC_STATIC, "TestContainer", WS_OVERLAPPED, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                            nullptr);
  m_container = ole::Container::create(m_window);
  m_container->set_user_mode(user_mode);
}

TestContainer::~TestContainer() {
  while (!m_connections.empty()) disconnect(m_connections.back().control);
  m_container->remove_all();
  if (m_window) DestroyWindow(m_window);
}

// The common first half of the add methods. Recorders are connected here, before the caller loads
// the control, so events fired during loading reach the trace. The raw pointer returned relies on
// the container holding its own reference to the site, since the local one ends here.
ole::Site* TestContainer::place(IUnknown* control, std::string name, int index) {
  ole::Placement p;
  p.name = name;
  p.index = index;
  // The size serves one placement only. It is cleared before placing is tried, so a failed
  // placement uses it up too.
  if (m_next_size) {
    p.width = m_next_size->first;
    p.height = m_next_size->second;
    p.sized_width = p.sized_height = true;
    m_next_size.reset();
  }
  ComPtr<ole::Site> site;
  if (FAILED(m_container->place(control, std::move(p), &site))) return nullptr;
  connect(control, name);
  return site.get();
}

ole::Site* TestContainer::add(IUnknown* control, std::string name, int index) {
  ole::Site* s = place(control, std::move(name), index);
  // A control that could not be placed reports E_FAIL through load_result(). When only the load
  // fails, the site is still returned and still gets its size, so a test has to check
  // load_result() as well as the pointer.
  m_load_result = s ? s->init_new() : E_FAIL;
  if (s) s->apply_placed_size();
  return s;
}

ole::Site* TestContainer::add_from_bag(IUnknown* control, std::string name, IPropertyBag* bag, int index) {
  ole::Site* s = place(control, std::move(name), index);
  m_load_result = s ? s->load(bag) : E_FAIL;
  if (s) s->apply_placed_size();
  return s;
}

ole::Site* TestContainer::add_from_stream(IUnknown* control, std::string name, IStream* stream, int index) {
  ole::Site* s = place(control, std::move(name), index);
  m_load_result = s ? s->load(stream) : E_FAIL;
  if (s) s->apply_placed_size();
  return s;
}

void TestContainer::remove(std::string_view name) {
  ole::Site* s = m_container->find(name);
  if (!s) return;
  // disconnect compares names exactly, so it is given the name the site holds, not the caller's
  // spelling.
  const std::string key = s->name();
  disconnect(key);
  m_container->remove(s);
}

// Recording is best effort: a control without connection points, or one that refuses a sink, is
// still hosted and just leaves nothing in the trace.
void TestContainer::connect(IUnknown* control, const std::string& name) {
  auto cpc = ComPtr<IUnknown>(control).query<IConnectionPointContainer>();
  if (!cpc) return;
  // Stays IID_NULL when the control can't name its default event interface. The event recorder is
  // then skipped, while property notices are still tried below.
  IID source = IID_NULL;
  if (auto pci2 = ComPtr<IUnknown>(control).query<IProvideClassInfo2>())
    pci2->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source);
  ComPtr<IConnectionPoint> point;
  if (!(source == IID_NULL) && SUCCEEDED(cpc->FindConnectionPoint(source, point.put()))) {
    auto sink = make_object<EventRecorder>(this, name, source, source_type_info(control), identity(control).get());
    DWORD cookie = 0;
    // A successful Advise leaves the connection point holding the sink, so the local reference may
    // end. The point and cookie are kept because Unadvise needs both.
    if (SUCCEEDED(point->Advise(sink->unknown(), &cookie))) m_connections.push_back({name, point, cookie});
  }
  ComPtr<IConnectionPoint> notify;
  if (SUCCEEDED(cpc->FindConnectionPoint(IID_IPropertyNotifySink, notify.put()))) {
    auto sink = make_object<NoticeRecorder>(this, name);
    DWORD cookie = 0;
    if (SUCCEEDED(notify->Advise(sink->unknown(), &cookie))) m_connections.push_back({name, notify, cookie});
  }
}

void TestContainer::disconnect(const std::string& name) {
  for (auto it = m_connections.begin(); it != m_connections.end();) {
    if (it->control == name) {
      it->point->Unadvise(it->cookie);
      it = m_connections.erase(it);
    } else {
      ++it;
    }
  }
}

ComPtr<IDispatch> TestContainer::extender(std::string_view name) const {
  ole::Site* s = m_container->find(name);
  return s ? ComPtr<IDispatch>(s->extender()) : nullptr;
}

bool TestContainer::modified(std::string_view name) const {
  ole::Site* s = m_container->find(name);
  return s && s->modified();
}

void TestContainer::clear_modified(std::string_view name) {
  ole::Site* s = m_container->find(name);
  if (!s) return;
  // Only the save's side effect is wanted: passing true asks the control to clear its modified
  // flag, and the stream is thrown away.
  auto scratch = ole::MemoryStream::create();
  s->save(scratch.get(), true);
}

// Gives the trace text of one argument. The firer must be the control's identity pointer, as
// connect passes it, because objects are compared by address.
std::string TestContainer::describe_argument(const VARIANT& arg, IUnknown* firer) const {
  if (arg.vt & VT_BYREF) {
    // A reference to a whole VARIANT is followed by recursion. Other references are first copied
    // to a plain value, so a by-reference Boolean holding VARIANT_TRUE reads &True.
    if (arg.vt == (VT_BYREF | VT_VARIANT)) return "&" + describe_argument(*arg.pvarVal, firer);
    Variant value;
    if (FAILED(VariantCopyInd(&value, &arg))) return "&?";
    return "&" + describe_argument(value, firer);
  }
  switch (arg.vt) {
    case VT_EMPTY: return "Empty";
    case VT_NULL: return "Null";
    case VT_BOOL:
      if (arg.boolVal == VARIANT_TRUE) return "True";
      if (arg.boolVal == VARIANT_FALSE) return "False";
      // Only -1 and 0 are proper Boolean values; a control that passes 1 shows up as 1, not True.
      return std::to_string(arg.boolVal);
    case VT_BSTR: return "\"" + bstr_to_utf8(arg.bstrVal) + "\"";
    case VT_R4: return number_text(arg.fltVal);
    case VT_R8: return number_text(arg.dblVal);
    case VT_ERROR: return std::string("Error(") + hresult_name(arg.scode) + ")";
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      if (!arg.punkVal) return "Nothing";
      // Interface pointers of one object may differ, but its IUnknown identity is the same each
      // time, so that is what gets compared. Reading punkVal also serves VT_DISPATCH, since
      // IDispatch derives from IUnknown.
      ComPtr<IUnknown> id = identity(arg.punkVal);
      for (const auto& s : m_container->sites()) {
        // The extender has an identity of its own, so it is checked separately; either match names
        // the same hosted control.
        const bool match = id.get() == s->control() || id.get() == identity(s->extender()).get();
        if (!match) continue;
        return s->control() == firer ? "self" : s->name();
      }
      // Reached when no site matches; the firer is still recognised here.
      return id.get() == firer ? "self" : "object";
    }
    default: {
      Variant copy = Variant::copy_of(arg);
      // Arrays skip the text conversion and go to fm::describe, as do values that to_text can't
      // convert.
      if (!(arg.vt & VT_ARRAY)) {
        if (auto text = copy.to_text()) return *text;
      }
      return fm::describe(arg);
    }
  }
}

TestContainer::Picture::Picture(int width, int height)
    : m_dc(CreateCompatibleDC(nullptr)), m_bitmap(CreateBitmap(width, height, 1, 32, nullptr)) {
  // The previously selected object is kept because the destructor must select it back: GDI doesn't
  // delete a bitmap that is still selected into a device context.
  m_old = SelectObject(m_dc, reinterpret_cast<HGDIOBJ>(m_bitmap));
}

TestContainer::Picture::~Picture() {
  SelectObject(m_dc, m_old);
  DeleteObject(reinterpret_cast<HGDIOBJ>(m_bitmap));
  DeleteDC(m_dc);
}

COLORREF TestContainer::Picture::pixel(int x, int y) const { return GetPixel(m_dc, x, y); }

std::unique_ptr<TestContainer::Picture> TestContainer::draw(std::string_view name, int width, int height) const {
  ole::Site* s = m_container->find(name);
  if (!s) return nullptr;
  auto picture = std::make_unique<Picture>(width, height);
  // A failed draw gives null, just as an unknown name does, and the half-made picture is freed on
  // return.
  if (FAILED(s->draw(picture->dc(), RECT{0, 0, width, height}))) return nullptr;
  return picture;
}

std::vector<std::string> TestContainer::entries() const {
  std::vector<std::string> out;
  for (const Entry& e : m_entries) out.push_back(e.text);
  return out;
}

namespace {
std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += ", ";
    out += p;
  }
  return out;
}
}  // namespace

std::string TestContainer::trace() const { return join(entries()); }

std::string TestContainer::trace(std::string_view name) const {
  std::vector<std::string> parts;
  const std::u16string key = utf8_to_utf16(name);
  for (const Entry& e : m_entries)
    if (equals_ignore_case(utf8_to_utf16(e.control), key)) parts.push_back(e.text);
  return join(parts);
}

std::string TestContainer::trace_named() const {
  std::vector<std::string> parts;
  for (const Entry& e : m_entries) parts.push_back(e.control + "." + e.text);
  return join(parts);
}

}  // namespace fm::testing
