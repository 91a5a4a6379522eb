// The user-control shell's persistence through the bag, and the registry of constituents that drivers reach.
#include "platform/forms/UserControl.h"

#include "platform/ole/PropertyBag.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Window.h"

namespace fm::forms {

HRESULT UserPropertyBag::ReadProperty(std::string_view name, Variant* out, const Variant* default_value) const {
  if (!m_bag || !out) return E_POINTER;
  const std::u16string wide = utf8_to_utf16(name);
  Variant value;
  // Reading into a local leaves *out as it was when the read fails without a default. With a
  // default, any failure code ends as S_OK.
  const HRESULT hr = m_bag->Read(wide.c_str(), &value, nullptr);
  if (SUCCEEDED(hr)) {
    *out = std::move(value);
    return S_OK;
  }
  if (!default_value) return hr;
  *out = *default_value;
  return S_OK;
}

HRESULT UserPropertyBag::WriteProperty(std::string_view name, const VARIANT& value, const Variant* default_value) {
  if (!m_bag) return E_POINTER;
  // A value equal to its default is not stored, and the call still succeeds. ReadProperty must be
  // given the same default: a 5 skipped here would come back as 7 from a read with default 7.
  if (default_value && ole::same_setting(value, *default_value)) return S_OK;
  const std::u16string wide = utf8_to_utf16(name);
  Variant copy = Variant::copy_of(value);
  return m_bag->Write(wide.c_str(), &copy);
}

namespace {
// Plain pointers that hold no reference: an entry keeps neither object alive and stays until
// unregister_constituents runs for its owner, so that has to happen before either object goes
// away.
struct Named {
  IUnknown* owner;
  std::string name;  // folded
  IUnknown* constituent;
};
std::vector<Named>& constituents() {
  static std::vector<Named> all;
  return all;
}
}  // namespace

// Owners are compared by pointer value, so callers must pass the same IUnknown pointer that was
// registered. For a name registered twice the earlier entry wins.
IUnknown* find_constituent(IUnknown* user_control, std::string_view name) {
  const std::string folded = fold_name(name);
  for (const Named& n : constituents())
    if (n.owner == user_control && n.name == folded) return n.constituent;
  return nullptr;
}

void register_constituent(IUnknown* user_control, std::string name, IUnknown* constituent) {
  constituents().push_back({user_control, fold_name(name), constituent});
}

IUnknown* constituent_owner(IUnknown* constituent) {
  for (const Named& n : constituents())
    if (n.constituent == constituent) return n.owner;
  return nullptr;
}

void unregister_constituents(IUnknown* user_control) {
  std::erase_if(constituents(), [&](const Named& n) { return n.owner == user_control; });
}

std::vector<ComPtr<IDispatch>> parent_controls(IOleClientSite* site) {
  std::vector<ComPtr<IDispatch>> out;
  ComPtr<IOleContainer> container;
  if (!site || FAILED(site->GetContainer(container.put())) || !container) return out;
  ComPtr<IEnumUnknown> objects;
  if (FAILED(container->EnumObjects(OLECONTF_EMBEDDINGS | OLECONTF_OTHERS, objects.put())) || !objects) return out;
  // The first object with a Controls collection is the form.
  for (;;) {
    ComPtr<IUnknown> object;
    ULONG fetched = 0;
    if (objects->Next(1, object.put(), &fetched) != S_OK || fetched == 0) return out;
    ComPtr<IDispatch> d = object.query<IDispatch>();
    if (!d) continue;
    Variant controls;
    if (FAILED(DispatchDriver(d).get("Controls", &controls)) || controls.vt != VT_DISPATCH || !controls.pdispVal)
      continue;
    DispatchDriver collection(ComPtr<IDispatch>(controls.pdispVal));
    LONG count = 0;
    if (FAILED(collection.get_as<VT_I4>("Count", &count))) return out;
    // Items count from 0, so a Count of 3 reads 0, 1 and 2. One that fails or is no object is left
    // out, and the result can be shorter than Count.
    for (LONG i = 0; i < count; ++i) {
      Variant item;
      Variant index(static_cast<std::int32_t>(i));
      if (SUCCEEDED(collection.get("Item", &item, {static_cast<const VARIANT*>(&index), 1})) &&
          item.vt == VT_DISPATCH && item.pdispVal)
        out.push_back(ComPtr<IDispatch>(item.pdispVal));
    }
    return out;
  }
}

void UserControlBase::connect_constituent(IUnknown* owner, std::string name, IUnknown* constituent,
                                          ConstituentHandler handler) {
  m_connections.push_back(connect_events(constituent, std::move(handler)));
  // The name is folded here before the next line moves it away. The order of m_parts is the order
  // in which focus_candidate falls back on the parts.
  m_parts.push_back({fold_name(name), constituent});
  register_constituent(owner, std::move(name), constituent);
}

void UserControlBase::drop_constituents(IUnknown* owner) {
  m_connections.clear();
  m_parts.clear();
  m_focused = nullptr;
  unregister_constituents(owner);
}

namespace {
ole::FocusTarget* part_target(IUnknown* part) { return part ? dynamic_cast<ole::FocusTarget*>(part) : nullptr; }
}  // namespace

IUnknown* UserControlBase::find_part(std::string_view name) const {
  const std::string folded = fold_name(name);
  for (const Part& p : m_parts)
    if (p.name == folded) return p.object;
  return nullptr;
}

// Only the name is kept and no focus moves; focus_candidate looks it up later, so the part may be
// connected after this call.
void UserControlBase::focus_to(std::string_view name) { m_focus_name = fold_name(name); }

// The pressed part comes first, then the named one, then the first able one in connection order. A
// choice that cannot take the focus falls through to the next.
IUnknown* UserControlBase::focus_candidate() const {
  if (auto* t = part_target(m_pressed_part); t && t->can_take_focus()) return m_pressed_part;
  if (!m_focus_name.empty()) {
    IUnknown* named = find_part(m_focus_name);
    if (auto* t = part_target(named); t && t->can_take_focus()) return named;
  }
  for (const Part& p : m_parts)
    if (auto* t = part_target(p.object); t && t->can_take_focus()) return p.object;
  return nullptr;
}

void UserControlBase::give_focus(IUnknown* part) {
  m_focused = part;
  if (auto* t = part_target(part)) t->got_focus();
}

void UserControlBase::take_focus() {
  // m_focused is cleared before lost_focus is called, so a nested take_focus finds nothing and
  // does not report the loss twice.
  if (auto* t = part_target(std::exchange(m_focused, nullptr))) t->lost_focus();
}

bool UserControlBase::focus_part(IUnknown* part) {
  auto* target = part_target(part);
  if (!target || !target->can_take_focus()) return false;
  if (IUnknown* had = m_focused) {
    if (had != part) {
      take_focus();
      give_focus(part);
    }
    return true;
  }
  // No part has the focus yet, so the window has to take it. m_pressed_part is set just for that
  // call, to make focus_candidate prefer this part. Window focus alone is not success: m_focused
  // must also have ended up at the part.
  m_pressed_part = part;
  const bool taken = take_window_focus();
  m_pressed_part = nullptr;
  return taken && m_focused == part;
}

void UserControlBase::fill_back(HDC dc, const RECT& bounds, OLE_COLOR color) {
  HBRUSH brush = CreateSolidBrush(ctl::TranslateColor(color));
  FillRect(dc, &bounds, brush);
  DeleteObject(brush);
}

void UserControlBase::place_part_windows(HWND parent) {
  for (const Part& p : m_parts) place_part_window(p.object, parent);
}

void UserControlBase::place_part_window(IUnknown* part, HWND parent) {
  auto* placed = dynamic_cast<WindowedPart*>(part);
  auto* control = dynamic_cast<ctl::ControlBase*>(part);
  if (!placed || !control || !parent) return;
  const RECT r = placed->part_rect();
  HWND h = control->GetHwnd();
  if (!h) {
    h = control->CreateControlWindow(parent, r);
    if (!h) return;
  } else {
    // GetWindowRect answers in screen coordinates while r is relative to the parent, so the corner
    // is converted first: with the parent's client area at screen (100, 50), a child at (110, 70)
    // compares as (10, 20). A window already in place is not moved.
    RECT now{};
    GetWindowRect(h, &now);
    POINT corner{now.left, now.top};
    ScreenToClient(parent, &corner);
    if (corner.x != r.left || corner.y != r.top || now.right - now.left != r.right - r.left ||
        now.bottom - now.top != r.bottom - r.top)
      MoveWindow(h, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  }
  const bool shown = placed->part_shown();
  // The window's own style bit is tested, since IsWindowVisible would also say no while a parent
  // is hidden. SW_SHOWNA shows the window without activating it.
  if (shown != ((GetWindowLong(h, GWL_STYLE) & WS_VISIBLE) != 0)) ShowWindow(h, shown ? SW_SHOWNA : SW_HIDE);
}

}  // namespace fm::forms
