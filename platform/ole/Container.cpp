// Sites, extenders and the container.
#include "platform/ole/Container.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/com/Variant.h"
#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/ole/Font.h"
#include "platform/services/ErrorService.h"
#include "platform/win/Window.h"

namespace fm::ole {

// ---- IEnumUnknown ----------------------------------------------------------------------------------------------

namespace {
// Walks a vector of references that it holds itself, so objects placed or removed after its
// creation don't change what a client sees. m_pos never passes m_items.size(); Next and Skip both
// stop there, and Skip relies on it when it subtracts the two unsigned values.
class UnknownEnum final : public ComObject<IEnumUnknown> {
 public:
  UnknownEnum(std::vector<ComPtr<IUnknown>> items, std::size_t pos = 0) : m_items(std::move(items)), m_pos(pos) {}
  HRESULT Next(ULONG celt, IUnknown** rgelt, ULONG* fetched) override {
    if (!rgelt) return E_POINTER;
    ULONG n = 0;
    while (n < celt && m_pos < m_items.size()) {
      // The caller gets its own reference to each object and must release it; the vector keeps the
      // enumerator's.
      rgelt[n] = m_items[m_pos++].get();
      if (rgelt[n]) rgelt[n]->AddRef();
      ++n;
    }
    if (fetched) *fetched = n;
    // S_FALSE tells the caller the list ran short: asking for 5 when 3 are left stores 3 pointers,
    // sets fetched to 3 and returns S_FALSE.
    return n == celt ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG celt) override {
    const std::size_t left = m_items.size() - m_pos;
    const bool all = celt <= left;
    // Skipping past the end stops at the end: with 3 items and m_pos 2, Skip(5) moves to 3 and
    // answers S_FALSE.
    m_pos += all ? celt : left;
    return all ? S_OK : S_FALSE;
  }
  HRESULT Reset() override { m_pos = 0; return S_OK; }
  HRESULT Clone(IEnumUnknown** out) override {
    if (!out) return E_POINTER;
    *out = make_object<UnknownEnum>(m_items, m_pos).detach();
    return S_OK;
  }

 private:
  std::vector<ComPtr<IUnknown>> m_items;
  std::size_t m_pos;
};
}  // namespace

ComPtr<IEnumUnknown> enum_unknown(std::vector<ComPtr<IUnknown>> items) {
  return make_object<UnknownEnum>(std::move(items));
}

HRESULT get_ambient(IOleClientSite* site, DISPID dispid, VARIANT* out) {
  if (!out) return E_POINTER;
  // out must already be an initialized VARIANT, because VariantClear frees whatever its vt says it
  // holds. Clearing before the other checks leaves VT_EMPTY on the early failures.
  VariantClear(out);
  if (!site) return E_FAIL;
  ComPtr<IDispatch> ambient = ComPtr<IOleClientSite>(site).query<IDispatch>();
  if (!ambient) return E_NOINTERFACE;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  return ambient->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, out, nullptr, nullptr);
}

// ---- Extender --------------------------------------------------------------------------------------------------

using XM = Members<Extender>;

const DispatchTable& Extender::dispatch_table() {
  // Built once, on the first call, and shared by all extenders. GetIDsOfNames looks names up in it
  // and Invoke looks up DISPIDs, so a member added here is reachable both ways, provided its
  // DISPID passes the range test in Invoke.
  static const DispatchTable table(IID_IDispatch, "Extender", {
      XM::get<&Extender::get_Name, VT_BSTR>("Name", kExtName),
      XM::get<&Extender::get_Index, VT_I2>("Index", kExtIndex),
      XM::prop<&Extender::get_Left, &Extender::put_Left, VT_R4>("Left", kExtLeft),
      XM::prop<&Extender::get_Top, &Extender::put_Top, VT_R4>("Top", kExtTop),
      XM::prop<&Extender::get_Width, &Extender::put_Width, VT_R4>("Width", kExtWidth),
      XM::prop<&Extender::get_Height, &Extender::put_Height, VT_R4>("Height", kExtHeight),
      XM::prop<&Extender::get_Visible, &Extender::put_Visible, VT_BOOL>("Visible", kExtVisible),
      XM::get<&Extender::get_Container, VT_DISPATCH>("Container", kExtContainer),
      XM::get<&Extender::get_Object, VT_DISPATCH>("Object", kExtObject),
      XM::prop<&Extender::get_ToolTipText, &Extender::put_ToolTipText, VT_BSTR>("ToolTipText", kExtToolTipText),
      XM::prop<&Extender::get_Enabled, &Extender::put_Enabled, VT_BOOL>("Enabled", kExtEnabled),
      XM::method<&Extender::SetFocus, VT_EMPTY>("SetFocus", kExtSetFocus),
      XM::prop<&Extender::get_TabIndex, &Extender::put_TabIndex, VT_I2>("TabIndex", kExtTabIndex),
      XM::prop<&Extender::get_TabStop, &Extender::put_TabStop, VT_BOOL>("TabStop", kExtTabStop),
  });
  return table;
}

Extender::Extender(Site* site, ComPtr<IUnknown> control, Placement placement)
    : m_site(site), m_control(std::move(control)), m_placement(std::move(placement)) {
  // Stays null for a control without IDispatch. The extender's own members still work then, and
  // the methods that pass calls on test for it.
  m_dispatch = m_control.query<IDispatch>();
}

HRESULT Extender::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}

HRESULT Extender::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo) *ppTInfo = nullptr;
  return E_NOTIMPL;
}

HRESULT Extender::GetIDsOfNames(const IID& riid, OLECHAR** names, UINT count, LCID lcid, DISPID* ids) {
  if (!names || !ids || count == 0) return E_POINTER;
  if (!(riid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  // Only the first name is the member; names after it are argument names of that member.
  const std::u16string_view first(names[0] ? names[0] : u"");
  const DISPID own = dispatch_table().find_name(first);
  const bool control_first = own == kExtEnabled;  // see own_enabled()
  // An own member asked for alone is settled here, so a control's member of the same name is
  // hidden. With argument names as well, the control is asked first and the extender's table is
  // the fallback below.
  if (own != DISPID_UNKNOWN && !control_first && count == 1) {
    ids[0] = own;
    return S_OK;
  }
  if (m_dispatch) {
    const HRESULT hr = m_dispatch->GetIDsOfNames(riid, names, count, lcid, ids);
    // The control's failure is final only when the extender doesn't know the name either. For
    // Enabled on a control that lacks it, the code goes on to the extender's table and answers
    // kExtEnabled.
    if (SUCCEEDED(hr) || own == DISPID_UNKNOWN) return hr;
  }
  if (own != DISPID_UNKNOWN) return dispatch_table().get_ids_of_names(riid, names, count, ids);
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

HRESULT Extender::Invoke(DISPID dispid, const IID& riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* excep, UINT* arg_err) {
  if (!(riid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  // The standard Name DISPID is turned into the extender's own, so it reads the placement's name
  // and isn't passed to the control.
  if (dispid == DISPID_NAME) dispid = kExtName;
  // The extender's own DISPIDs lie in their range (and -802); everything else goes straight to the control.
  const bool own_range = (static_cast<DWORD>(dispid) & 0xFFFF0000u) == 0x80010000u || dispid == DISPID_OBJECT;
  // Enabled is the control's own when it has one: its put runs the control's code, its errors come back whole.
  if (dispid == kExtEnabled && m_dispatch) {
    if (const DISPID own = own_enabled(); own != DISPID_UNKNOWN) {
      // The control's Enabled code may run handlers that drop the last outside reference to this
      // extender; the local reference keeps m_dispatch valid until the call returns.
      ComPtr<Extender> keep(this);
      return m_dispatch->Invoke(own, riid, lcid, flags, params, result, excep, arg_err);
    }
  }
  // A DISPID in the range but absent from the table, such as 0x80010002, isn't refused here; it
  // falls through to the control.
  if (own_range && dispatch_table().find(dispid))
    return dispatch_table().invoke(this, dispid, riid, flags, params, result, excep, arg_err);
  if (!m_dispatch) return DISP_E_MEMBERNOTFOUND;
  // The control's own DISPID; the extender's reference keeps it alive through the call (the caller holds us).
  return m_dispatch->Invoke(dispid, riid, lcid, flags, params, result, excep, arg_err);
}

DISPID Extender::own_enabled() const {
  if (!m_dispatch) return DISPID_UNKNOWN;
  // GetIDsOfNames takes non-const name pointers, so the name needs a writable buffer and a literal
  // won't do.
  std::u16string name = u"Enabled";
  OLECHAR* names[] = {name.data()};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(m_dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return DISPID_UNKNOWN;
  return id;
}

bool Extender::input_enabled() const {
  if (!m_enabled) return false;
  Container* c = m_site ? m_site->container() : nullptr;
  // Without a container or a live window there is nothing to disable the control from outside, so
  // only m_enabled counts.
  return !c || !c->window() || !IsWindow(c->window()) || IsWindowEnabled(c->window());
}

// A new size is the control's new extent (1/100 mm) too.
void Extender::resize_control() {
  if (auto obj = m_control.query<IOleObject>()) {
    // An inch is 1440 twips or 2540 units of 1/100 mm. The default width of 240 twips gives
    // 423.33, and adding 0.5 before the cast rounds it to 423.
    SIZEL size{static_cast<LONG>(m_placement.width * 2540.0f / 1440.0f + 0.5f),
               static_cast<LONG>(m_placement.height * 2540.0f / 1440.0f + 0.5f)};
    obj->SetExtent(DVASPECT_CONTENT, &size);
    // A control may keep another size (a list box shows whole items): the placement follows it.
    SIZEL kept{};
    // The comparison is made in the control's units, before converting back. A control that
    // accepts the size leaves the placement untouched, so a fractional width such as 100.4 twips
    // isn't rounded to 100 merely by being set.
    if (SUCCEEDED(obj->GetExtent(DVASPECT_CONTENT, &kept)) && (kept.cx != size.cx || kept.cy != size.cy)) {
      m_placement.width = std::round(static_cast<float>(kept.cx) * 1440.0f / 2540.0f);
      m_placement.height = std::round(static_cast<float>(kept.cy) * 1440.0f / 2540.0f);
    }
  }
  // Runs last so that the window gets the size the control settled on, not the one that was asked
  // for.
  place_window();
}

// Width and height are rounded on their own and added to the rounded corner, so moving a control
// never changes its pixel size. Left 97 and width 97 give 6 and 6, hence a right edge of 12;
// rounding the edge at 194 twips would give 13 and a window one pixel wider.
RECT Extender::pixel_rect() const {
  const auto px = [](float twips) { return static_cast<LONG>(twips / 15.0f + 0.5f); };
  const LONG left = px(m_placement.left), top = px(m_placement.top);
  return RECT{left, top, left + px(m_placement.width), top + px(m_placement.height)};
}

void Extender::place_window() {
  auto ip = m_control.query<IOleInPlaceObject>();
  HWND hwnd = nullptr;
  // Before activation there is no window to move. The setters then only record the placement, and
  // Site::activate() calls this again once the window exists.
  if (!ip || FAILED(ip->GetWindow(&hwnd)) || !hwnd) return;
  const RECT r = pixel_rect();
  ip->SetObjectRects(&r, &r);
  // SW_SHOWNA shows the window without activating it, so a change of position or visibility
  // doesn't take the activation from another window.
  ShowWindow(hwnd, m_placement.visible ? SW_SHOWNA : SW_HIDE);
}

HRESULT Extender::get_Name(BSTR* out) {
  *out = alloc_bstr_utf8(m_placement.name);
  return *out ? S_OK : E_OUTOFMEMORY;
}
HRESULT Extender::get_Index(SHORT* out) {
  if (m_placement.index < 0) return DISP_E_MEMBERNOTFOUND;
  *out = static_cast<SHORT>(m_placement.index);
  return S_OK;
}
HRESULT Extender::get_Left(float* out) { *out = m_placement.left; return S_OK; }
HRESULT Extender::put_Left(float value) { m_placement.left = value; place_window(); return S_OK; }
HRESULT Extender::get_Top(float* out) { *out = m_placement.top; return S_OK; }
HRESULT Extender::put_Top(float value) { m_placement.top = value; place_window(); return S_OK; }
HRESULT Extender::get_Width(float* out) { *out = m_placement.width; return S_OK; }
// The value is stored first because resize_control() reads it from the placement. That call may
// then replace it, so get_Width can return something other than what was put.
HRESULT Extender::put_Width(float value) {
  if (value < 0) return raise(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  m_placement.width = value;
  resize_control();
  return S_OK;
}
HRESULT Extender::get_Height(float* out) { *out = m_placement.height; return S_OK; }
HRESULT Extender::put_Height(float value) {
  if (value < 0) return raise(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  m_placement.height = value;
  resize_control();
  return S_OK;
}
HRESULT Extender::get_Visible(VARIANT_BOOL* out) {
  *out = m_placement.visible ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
HRESULT Extender::put_Visible(VARIANT_BOOL value) {
  m_placement.visible = value != 0;
  place_window();
  return S_OK;
}
HRESULT Extender::get_Container(IDispatch** out) {
  *out = nullptr;
  // A holder set with set_container() wins over the form, so a control inside a frame answers the
  // frame. Without one, the form is reached through the site, which fails once the site is
  // detached.
  if (m_holder) {
    *out = m_holder.get();
    (*out)->AddRef();
    return S_OK;
  }
  Container* c = m_site ? m_site->container() : nullptr;
  if (!c || !c->form()) return DISP_E_MEMBERNOTFOUND;
  *out = c->form();
  (*out)->AddRef();
  return S_OK;
}
HRESULT Extender::get_Object(IDispatch** out) {
  *out = m_dispatch.get();
  if (*out) (*out)->AddRef();
  return *out ? S_OK : E_NOINTERFACE;
}
HRESULT Extender::get_ToolTipText(BSTR* out) {
  *out = alloc_bstr_utf8(m_placement.tooltip);
  return *out ? S_OK : E_OUTOFMEMORY;
}
HRESULT Extender::put_ToolTipText(BSTR value) { m_placement.tooltip = bstr_to_utf8(value); return S_OK; }
HRESULT Extender::get_Enabled(VARIANT_BOOL* out) {
  *out = m_enabled ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
// Only for a control without an Enabled of its own (Invoke sends the others to the control): its window, when it
// has one, follows.
HRESULT Extender::put_Enabled(VARIANT_BOOL value) {
  // The flag is kept even when there is no window yet; input_enabled() reads it, so a windowless
  // control is covered too.
  m_enabled = value != 0;
  if (auto ip = m_control.query<IOleInPlaceObject>()) {
    HWND hwnd = nullptr;
    if (SUCCEEDED(ip->GetWindow(&hwnd)) && hwnd) EnableWindow(hwnd, m_enabled ? TRUE : FALSE);
  }
  return S_OK;
}

HRESULT Extender::SetFocus() {
  Container* c = m_site ? m_site->container() : nullptr;
  // Container::set_focus answers S_FALSE when the control already has the focus. That isn't a
  // failure, so calling SetFocus twice raises no error.
  if (!c || FAILED(c->set_focus(m_site))) return raise(0x800A0005, "Invalid procedure call or argument");
  return S_OK;
}
HRESULT Extender::get_TabIndex(SHORT* out) {
  *out = static_cast<SHORT>(std::max(0, m_placement.tab_index));
  return S_OK;
}
HRESULT Extender::put_TabIndex(SHORT value) {
  if (value < 0) return raise(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  // The container renumbers the other controls along with this one. An extender whose site has
  // gone has no neighbours, so it just stores the value.
  if (Container* c = m_site ? m_site->container() : nullptr) c->set_tab_index(m_site, value);
  else m_placement.tab_index = value;
  return S_OK;
}
HRESULT Extender::get_TabStop(VARIANT_BOOL* out) {
  *out = m_placement.tab_stop ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
HRESULT Extender::put_TabStop(VARIANT_BOOL value) {
  m_placement.tab_stop = value != 0;
  return S_OK;
}

// ---- Site ------------------------------------------------------------------------------------------------------

using SM = Members<Site>;

const DispatchTable& Site::dispatch_table() {
  static const DispatchTable table(IID_IDispatch, "AmbientProperties", {
      SM::get<&Site::get_UserMode, VT_BOOL>("UserMode", DISPID_AMBIENT_USERMODE),
      SM::get<&Site::get_DisplayName, VT_BSTR>("DisplayName", DISPID_AMBIENT_DISPLAYNAME),
      SM::get<&Site::get_LocaleID, VT_I4>("LocaleID", DISPID_AMBIENT_LOCALEID),
      SM::get<&Site::get_Font, VT_DISPATCH>("Font", DISPID_AMBIENT_FONT),
      SM::get<&Site::get_BackColor, VT_I4>("BackColor", DISPID_AMBIENT_BACKCOLOR),
      SM::get<&Site::get_ForeColor, VT_I4>("ForeColor", DISPID_AMBIENT_FORECOLOR),
  });
  return table;
}

Site::Site(Container* container, ComPtr<IUnknown> control, Placement placement)
    : m_container(container), m_control(control) {
  // The control was copied into m_control before this move, so site and extender each hold a
  // reference. The extender points back with a plain pointer; a counted one would form a cycle in
  // which neither is ever freed. detach() clears that pointer.
  m_extender = ComPtr<Extender>::adopt(new Extender(this, std::move(control), std::move(placement)));
}

HRESULT Site::GetContainer(IOleContainer** ppContainer) {
  if (!ppContainer) return E_POINTER;
  *ppContainer = m_container;
  // m_container is null after detach(). A control that still holds its site then gets an error
  // here, while the ambient getters for mode, locale and colours fall back to the container's
  // initial values.
  if (!m_container) return E_NOINTERFACE;
  m_container->AddRef();
  return S_OK;
}

HRESULT Site::GetExtendedControl(IDispatch** ppDisp) {
  if (!ppDisp) return E_POINTER;
  *ppDisp = m_extender.get();
  if (!*ppDisp) return E_NOTIMPL;
  (*ppDisp)->AddRef();
  return S_OK;
}

HRESULT Site::GetWindow(HWND* phwnd) {
  if (!phwnd) return E_POINTER;
  *phwnd = m_container ? m_container->window() : nullptr;
  return *phwnd ? S_OK : E_FAIL;
}

HRESULT Site::QueryService(const GUID& service, const IID& riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The second test is for an empty std::function, which would throw if it were called.
  if (!m_container || !m_container->services()) return E_NOINTERFACE;
  return m_container->services()(service, riid, ppv);
}

HRESULT Site::get_UserMode(VARIANT_BOOL* out) {
  *out = (!m_container || m_container->user_mode()) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
HRESULT Site::get_DisplayName(BSTR* out) {
  *out = alloc_bstr_utf8(m_extender ? m_extender->placement().name : std::string());
  return *out ? S_OK : E_OUTOFMEMORY;
}
HRESULT Site::get_LocaleID(LONG* out) {
  *out = static_cast<LONG>(m_container ? m_container->locale() : 0x0409);
  return S_OK;
}
HRESULT Site::get_Font(IDispatch** out) {
  *out = m_container ? m_container->font() : nullptr;
  if (!*out) return DISP_E_MEMBERNOTFOUND;
  (*out)->AddRef();
  return S_OK;
}
HRESULT Site::get_BackColor(LONG* out) {
  *out = static_cast<LONG>(m_container ? m_container->back_color() : 0x8000000F);
  return S_OK;
}
HRESULT Site::get_ForeColor(LONG* out) {
  *out = static_cast<LONG>(m_container ? m_container->fore_color() : 0x80000012);
  return S_OK;
}

HRESULT Site::init_new() {
  // Only one of the two interfaces is used, so a control that offers both is initialized once. A
  // control with neither has nothing to set up, which counts as success.
  if (auto p = m_control.query<IPersistStreamInit>()) return p->InitNew();
  if (auto p = m_control.query<IPersistPropertyBag>()) return p->InitNew();
  return S_OK;
}

HRESULT Site::load(IPropertyBag* bag) {
  auto p = m_control.query<IPersistPropertyBag>();
  return p ? p->Load(bag, nullptr) : E_NOINTERFACE;
}

HRESULT Site::load(IStream* stream) {
  auto p = m_control.query<IPersistStreamInit>();
  return p ? p->Load(stream) : E_NOINTERFACE;
}

HRESULT Site::save(IPropertyBag* bag, bool clear_dirty) {
  auto p = m_control.query<IPersistPropertyBag>();
  // FALSE for the last argument lets the control leave out properties that still have their
  // default values.
  return p ? p->Save(bag, clear_dirty, FALSE) : E_NOINTERFACE;
}

HRESULT Site::save(IStream* stream, bool clear_dirty) {
  auto p = m_control.query<IPersistStreamInit>();
  return p ? p->Save(stream, clear_dirty) : E_NOINTERFACE;
}

bool Site::modified() const {
  auto p = m_control.query<IPersistStreamInit>();
  // IsDirty answers S_OK for changed and S_FALSE for unchanged. Both are success codes, so
  // SUCCEEDED would report every control as modified.
  return p && p->IsDirty() == S_OK;
}

// Works on width and height separately. If the placer gave only the width, the height is first
// read from the control (423 becomes 240 twips) and then both go back through resize_control(). If
// neither was given, the control's extent is left alone. It must run after loading, since loading
// can change the control's own extent.
void Site::apply_placed_size() {
  Placement& p = m_extender->placement();
  auto obj = m_control.query<IOleObject>();
  if (!obj) return;
  SIZEL own{};
  if (FAILED(obj->GetExtent(DVASPECT_CONTENT, &own))) return;
  // Whole twips, as a placement holds them.
  const auto twips = [](LONG hm) { return std::round(static_cast<float>(hm) * 1440.0f / 2540.0f); };
  if (!p.sized_width) p.width = twips(own.cx);
  if (!p.sized_height) p.height = twips(own.cy);
  if (p.sized_width || p.sized_height) m_extender->resize_control();
}

HRESULT Site::activate(const RECT& rect) {
  auto obj = m_control.query<IOleObject>();
  if (!obj) return E_NOINTERFACE;
  return obj->DoVerb(OLEIVERB_INPLACEACTIVATE, this, m_container ? m_container->window() : nullptr, &rect);
}

HRESULT Site::activate() {
  const HRESULT hr = activate(m_extender->pixel_rect());
  // The control creates its window during DoVerb, so only now can the placement's visibility be
  // applied; without this a control placed with visible false could appear.
  if (SUCCEEDED(hr)) m_extender->place_window();
  return hr;
}

HRESULT Site::deactivate() {
  auto obj = m_control.query<IOleInPlaceObject>();
  return obj ? obj->InPlaceDeactivate() : E_NOINTERFACE;
}

HRESULT Site::draw(HDC dc, const RECT& bounds) {
  auto view = m_control.query<IViewObject>();
  return view ? view->Draw(DVASPECT_CONTENT, dc, &bounds) : E_NOINTERFACE;
}

void Site::detach() {
  // SetClientSite(nullptr) makes the control drop its reference to this site, which may be the
  // last one; the members below are still written after that.
  ComPtr<Site> keep(this);
  // The window goes while the whole control is still there to hear it, then the site.
  if (auto ip = m_control.query<IOleInPlaceObject>()) {
    HWND hwnd = nullptr;
    if (SUCCEEDED(ip->GetWindow(&hwnd)) && hwnd) ip->InPlaceDeactivate();
  }
  if (auto obj = m_control.query<IOleObject>()) obj->SetClientSite(nullptr);
  // Cleared only after the control has let go, so whatever it asks of its site while shutting down
  // still reaches the container.
  m_container = nullptr;
  // Others may hold the extender longer than the site lives. With m_site null its methods take
  // their paths without a container and don't follow a dangling pointer.
  if (m_extender) m_extender->m_site = nullptr;
}

// ---- Container -------------------------------------------------------------------------------------------------

namespace {

std::string name_property(ComPtr<IDispatch> object, bool extender) {
  Variant name;
  DispatchDriver driver(std::move(object));
  // An extender is asked by DISPID, which names its own Name for certain; any other object has to
  // be asked by the name of the property.
  const HRESULT hr = extender ? driver.get(kExtName, &name) : driver.get("Name", &name);
  return SUCCEEDED(hr) && name.vt == VT_BSTR ? bstr_to_utf8(name.bstrVal) : std::string();
}

// The name an error report carries: the Name of the sender's extender; a sender no container sites gives its
// own Name, which a block lacks ("").
std::string extender_name_of(IDispatch* sender) {
  if (!sender) return {};
  ComPtr<IOleObject> object = ComPtr<IDispatch>(sender).query<IOleObject>();
  ComPtr<IOleClientSite> site;
  if (object) object->GetClientSite(site.put());
  ComPtr<IOleControlSite> control_site = site ? site.query<IOleControlSite>() : ComPtr<IOleControlSite>();
  ComPtr<IDispatch> extender;
  // Once an extender is found its answer is final, even an empty one; the sender's own Name is
  // tried only when there is no extender.
  if (control_site && SUCCEEDED(control_site->GetExtendedControl(extender.put())) && extender)
    return name_property(extender, true);
  return name_property(ComPtr<IDispatch>(sender), false);
}

}  // namespace

// Hosting controls names the senders of error reports.
ComPtr<Container> Container::create(HWND window) {
  set_error_sender_name_resolver(&extender_name_of);
  return ComPtr<Container>::adopt(new Container(window));
}

// A container always answers an ambient font: the forms' default until the runtime sets its own.
Container::Container(HWND window) : m_window(window) { m_font = ComPtr<IDispatch>(Font::create().get()); }

// Sites hold a plain pointer to the container, and a control may keep its site alive beyond this
// point. Detaching them all here clears those pointers.
Container::~Container() { remove_all(); }

HRESULT Container::EnumObjects(DWORD flags, IEnumUnknown** ppenum) {
  if (!ppenum) return E_POINTER;
  std::vector<ComPtr<IUnknown>> items;
  // Flags that ask for neither kind still succeed, with an empty enumerator.
  if (flags & (OLECONTF_OTHERS | OLECONTF_EMBEDDINGS)) {
    if (m_form) items.push_back(identity(m_form.get()));
    for (const auto& s : m_sites) items.push_back(identity(s->control()));
  }
  *ppenum = enum_unknown(std::move(items)).detach();
  return S_OK;
}

HRESULT Container::place(IUnknown* control, Placement placement, ComPtr<Site>* out) {
  if (out) *out = nullptr;
  if (!control) return E_POINTER;
  ComPtr<IUnknown> id = identity(control);
  // A control can have only one site in this container. The check uses the COM identity, so the
  // same object passed through another of its interfaces is recognized.
  if (site_of(id.get())) return E_INVALIDARG;
  // Taken before the new site joins the list, so the third control placed gets tab index 2.
  if (placement.tab_index < 0) placement.tab_index = static_cast<int>(m_sites.size());
  ComPtr<Site> site = ComPtr<Site>::adopt(new Site(this, id, std::move(placement)));
  // The site joins the list before SetClientSite, because the control may call back during that
  // call and the container must already be able to find it. A refusal takes it out again and
  // detaches it.
  m_sites.push_back(site);
  if (auto obj = id.query<IOleObject>()) {
    const HRESULT hr = obj->SetClientSite(site.get());
    if (FAILED(hr)) {
      m_sites.pop_back();
      site->detach();
      return hr;
    }
  }
  if (out) *out = site;
  return S_OK;
}

void Container::remove(Site* site) {
  for (auto it = m_sites.begin(); it != m_sites.end(); ++it) {
    if (it->get() != site) continue;
    // Erasing drops the list's reference, so this one keeps the site alive for detach(). The list
    // is already without the site when the control hears of its removal. The loop must end here,
    // since erase invalidates the iterator. The other controls keep their tab indexes, so a gap
    // can remain.
    ComPtr<Site> keep = *it;
    m_sites.erase(it);
    if (m_focus.get() == site) m_focus = nullptr;  // it goes without a LostFocus
    keep->detach();
    return;
  }
}

void Container::remove_all() {
  // Last placed goes first; each control hears SetClientSite(NULL) while the others are still there.
  while (!m_sites.empty()) remove(m_sites.back().get());
}

Site* Container::find(std::string_view name, int index) const {
  const std::u16string key = utf8_to_utf16(name);
  for (const auto& s : m_sites) {
    const Placement& p = s->extender()->placement();
    if (!equals_ignore_case(utf8_to_utf16(p.name), key)) continue;
    // A negative index matches any element, so looking up a control array by name alone gives its
    // earliest placed member.
    if (index >= 0 && p.index != index) continue;
    return s.get();
  }
  return nullptr;
}

Site* Container::site_of(IUnknown* control) const {
  ComPtr<IUnknown> id = identity(control);
  for (const auto& s : m_sites)
    if (s->control() == id.get()) return s.get();
  return nullptr;
}

// ---- Focus and tab order ---------------------------------------------------------------------------------------

namespace {
// A plain integer shared by all containers, so focus changes must all happen on one thread.
std::uint64_t g_focus_serial = 0;

FocusTarget* focus_target(Site* site) {
  // This is a C++ cast, not a QueryInterface: it succeeds only when the object behind the
  // control's IUnknown also derives from FocusTarget. The pointer carries no reference and is
  // valid only while the site holds the control.
  return site ? dynamic_cast<FocusTarget*>(identity(site->control()).get()) : nullptr;
}
}  // namespace

bool Container::can_focus(Site* site) const {
  // A detached site has a null container, so it fails here, as does a site of another container.
  if (!site || site->container() != this) return false;
  FocusTarget* target = focus_target(site);
  if (!target) return false;
  // Hidden itself or inside a hidden frame: no focus.
  for (const Extender* e = site->extender(); e; e = dynamic_cast<const Extender*>(e->holder()))
    if (!e->placement().visible) return false;
  return target->can_take_focus();
}

HRESULT Container::set_focus(Site* site) {
  if (!can_focus(site)) return E_INVALIDARG;
  if (m_focus.get() == site) return S_FALSE;
  ComPtr<Container> keep(this);
  ComPtr<Site> next(site);
  // Marks this change so that a nested one can be noticed. If this call takes 7 and a LostFocus
  // handler moves the focus, the nested call sets m_focus_serial to 8; back here 8 differs from 7
  // and the older request gives way.
  const std::uint64_t serial = m_focus_serial = ++g_focus_serial;
  // m_focus is already null while lost_focus() runs, so a nested set_focus finds no old site and
  // the control isn't told twice that it lost the focus.
  if (ComPtr<Site> old = std::exchange(m_focus, nullptr)) {
    if (FocusTarget* t = focus_target(old.get())) t->lost_focus();
    if (m_focus_serial != serial) return S_OK;  // a LostFocus handler moved the focus elsewhere
  }
  if (next->container() != this) return S_OK;  // gone meanwhile
  // Set before got_focus(), so a handler sees the new site as the focus and can move it on from
  // there.
  m_focus = next;
  if (FocusTarget* t = focus_target(next.get())) t->got_focus();
  return S_OK;
}

std::vector<Site*> Container::tab_order() const {
  std::vector<Site*> order;
  for (const auto& s : m_sites) order.push_back(s.get());
  // The sort must be stable, as controls with the same tab index are to stay in the order of
  // m_sites.
  std::stable_sort(order.begin(), order.end(), [](Site* a, Site* b) {
    return a->extender()->placement().tab_index < b->extender()->placement().tab_index;
  });
  return order;
}

void Container::settle_tab_order() {
  int i = 0;
  // tab_order() returns a finished copy, so changing the indexes inside the loop can't disturb the
  // order. Indexes 5, 2, 5 become 1, 0, 2.
  for (Site* s : tab_order()) s->extender()->placement().tab_index = i++;
}

void Container::set_tab_index(Site* site, int index) {
  std::vector<Site*> order = tab_order();
  const auto it = std::find(order.begin(), order.end(), site);
  if (it == order.end()) return;
  order.erase(it);
  // The position counts after the site has been taken out. With A, B, C, D, moving D to 1 leaves
  // A, B, C and inserts D before B, giving A, D, B, C numbered 0 to 3. An index of 99 is cut to 3,
  // the end.
  const auto at = static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(order.size())));
  order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), site);
  int i = 0;
  for (Site* s : order) s->extender()->placement().tab_index = i++;
}

bool Container::tab(bool forward) {
  std::vector<Site*> order = tab_order();
  if (!forward) std::reverse(order.begin(), order.end());
  const auto n = order.size();
  if (n == 0) return false;
  const auto here = std::find(order.begin(), order.end(), m_focus.get());
  // With no focus the search starts from the last position, so the first step wraps to 0: for 3
  // sites, (2 + 1) % 3. Going backward the list is reversed, so position 0 is then the last
  // control in tab order.
  const std::size_t start = here == order.end() ? n - 1 : static_cast<std::size_t>(here - order.begin());
  // n steps visit each site once and end on the starting one, so the loop ends even if no control
  // can take the focus.
  for (std::size_t step = 1; step <= n; ++step) {
    Site* s = order[(start + step) % n];
    if (s == m_focus.get()) return true;  // round again: it keeps the focus
    if (!s->extender()->placement().tab_stop || !can_focus(s)) continue;
    return SUCCEEDED(set_focus(s));
  }
  return false;
}

void Container::notify_ambient(DISPID dispid) {
  // A control may place or remove others while it handles the change, which would invalidate an
  // iterator over m_sites. The copy also holds references, so a site removed meanwhile stays valid
  // until the loop is done.
  const std::vector<ComPtr<Site>> snapshot = m_sites;
  for (const auto& s : snapshot)
    if (auto c = ComPtr<IUnknown>(s->control()).query<IOleControl>()) c->OnAmbientPropertyChange(dispid);
}

void Container::set_user_mode(bool run_mode) {
  if (m_user_mode == run_mode) return;
  // Stored before the notice goes out, because controls answer it by reading the property back
  // through their site. The setters for locale, colours and font keep the same order.
  m_user_mode = run_mode;
  notify_ambient(DISPID_AMBIENT_USERMODE);
}
void Container::set_locale(LCID lcid) {
  if (m_locale == lcid) return;
  m_locale = lcid;
  notify_ambient(DISPID_AMBIENT_LOCALEID);
}
void Container::set_back_color(OLE_COLOR color) {
  if (m_back_color == color) return;
  m_back_color = color;
  notify_ambient(DISPID_AMBIENT_BACKCOLOR);
}
void Container::set_fore_color(OLE_COLOR color) {
  if (m_fore_color == color) return;
  m_fore_color = color;
  notify_ambient(DISPID_AMBIENT_FORECOLOR);
}
void Container::set_font(IDispatch* font) {
  // There is no test for an equal value here, so setting the same font object again still notifies
  // the controls. After a null font, the ambient Font answers DISP_E_MEMBERNOTFOUND.
  m_font = font;
  notify_ambient(DISPID_AMBIENT_FONT);
}

}  // namespace fm::ole
