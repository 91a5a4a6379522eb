// A block chosen in the toolbox goes onto the last active form; one with a user interface at run time gets its
// default size and the next place of a simple grid, so that blocks added one after another do not cover each
// other.
#include <cstring>

#include "designer/Designer.h"
#include "designer/DesignerStrings.h"
#include "designer/IdeCalls.h"
#include "platform/win/Cursor.h"
#include "platform/win/Messages.h"

namespace fm::designer {

namespace {

constexpr LONG kStepAcross = 1500, kStepDown = 700, kMargin = 10;
// The toolbox's item records: the message that hands one out, and its two texts.
constexpr UINT kGetItemRecord = 0x417;
constexpr std::size_t kClassTextAt = 8, kClsidTextAt = 520, kTextMax = 512;

// One place for the whole process, shared by every designer.
struct PlacementCursor {
  LONG top = kMargin, left = kMargin;
};
PlacementCursor& placement_cursor() {
  static PlacementCursor cursor;
  return cursor;
}

// The record's text at an offset, read within its 512 bytes: the toolbox is another component.
std::string record_text(const unsigned char* record, std::size_t at) {
  const char* p = reinterpret_cast<const char*>(record + at);
  return std::string(p, strnlen(p, kTextMax));
}

// Restores the cursor shown before, however the command ends.
class WaitCursor {
 public:
  WaitCursor() : m_before(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(m_before); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR m_before;
};

}  // namespace

void Designer::reset_placement_cursor() { placement_cursor() = PlacementCursor{}; }

void Designer::OnToolboxCommand(UINT id, HWND toolbox) {
  WaitCursor wait;
  const unsigned char* record = nullptr;
  SendMessage(toolbox, kGetItemRecord, static_cast<WPARAM>(id - 300), reinterpret_cast<LPARAM>(&record));
  if (!record) return;
  const std::string class_text = record_text(record, kClassTextAt);
  const std::string clsid_text = record_text(record, kClsidTextAt);
  if (!m_project || FAILED(ide_call(m_project.get(), kProjectAddClass, DISPATCH_METHOD,
                                    {Variant(clsid_text), Variant::missing()}))) {
    ShowErrorMessage(kStrControlNotRegistered);
    return;
  }
  ComPtr<IDispatch> control = AddControlToForm(class_text);
  if (!control) return;
  if (FAILED(ide_put(control.get(), kControlSelected, Variant::boolean_raw(VARIANT_TRUE)))) {
    ShowErrorMessage(kStrAddControlFailed);
    return;
  }

  // A BOOL at index 7 says whether the block shows itself at run time; otherwise its "UIActive" does.
  ComPtr<IDispatch> info;
  Variant shows;
  if (FAILED(ide_property(control.get(), kControlProperties, "FlowmeshInfo", &info)) ||
      FAILED(ide_get(info.get(), kPropertyIndexed, &shows, {Variant(static_cast<std::int32_t>(7))})))
    return;
  if (shows.vt != VT_BOOL && FAILED(property_get(control.get(), "UIActive", &shows))) return;
  if (!shows.to_bool().value_or(false)) return;

  PlacementCursor& cursor = placement_cursor();
  PlacementCursor next = cursor;
  Variant height, width, count, scale_width, scale_height;
  ComPtr<IDispatch> designer, controls, form_width, form_height, component;
  HRESULT hr = ide_get(info.get(), kPropertyIndexed, &height, {Variant(static_cast<std::int32_t>(2))});
  if (SUCCEEDED(hr)) hr = ide_get(info.get(), kPropertyIndexed, &width, {Variant(static_cast<std::int32_t>(1))});
  if (SUCCEEDED(hr)) hr = property_put(control.get(), "Height", height);
  if (SUCCEEDED(hr)) hr = property_put(control.get(), "Width", width);
  // The form that holds the control: the last active one (AddControlToForm put it there).
  if (SUCCEEDED(hr)) {
    ComPtr<IDispatch> components;
    hr = ide_object(m_project.get(), kProjectComponents, &components);
    if (SUCCEEDED(hr)) hr = ide_object(components.get(), kIdeItem, &component, {Variant(m_last_active_form)});
  }
  if (SUCCEEDED(hr)) hr = form_designer_of(component.get(), &designer);
  if (SUCCEEDED(hr)) hr = ide_object(designer.get(), kFormControls, &controls);
  if (SUCCEEDED(hr)) hr = ide_get(controls.get(), kControlsCount, &count);
  if (SUCCEEDED(hr) && count.to_i4().value_or(0) == 2) next = PlacementCursor{};
  if (SUCCEEDED(hr)) hr = ide_property(component.get(), kComponentProperties, "ScaleWidth", &form_width);
  if (SUCCEEDED(hr)) hr = ide_get(form_width.get(), kIdeItem, &scale_width);
  if (SUCCEEDED(hr)) hr = ide_property(component.get(), kComponentProperties, "ScaleHeight", &form_height);
  if (SUCCEEDED(hr)) hr = ide_get(form_height.get(), kIdeItem, &scale_height);
  if (SUCCEEDED(hr)) {
    Variant sw, sh;
    hr = VariantChangeType(&sw, &scale_width, 0, VT_R4);
    if (SUCCEEDED(hr)) hr = VariantChangeType(&sh, &scale_height, 0, VT_R4);
    if (SUCCEEDED(hr)) {
      if (static_cast<float>(next.left + kStepAcross) > sw.fltVal) next = PlacementCursor{next.top + kStepDown, kMargin};
      if (static_cast<float>(next.top + kStepDown) > sh.fltVal) next = PlacementCursor{};
    }
  }
  if (SUCCEEDED(hr)) hr = property_put(control.get(), "Top", Variant(static_cast<std::int32_t>(next.top)));
  if (SUCCEEDED(hr)) hr = property_put(control.get(), "Left", Variant(static_cast<std::int32_t>(next.left)));
  if (FAILED(hr)) {
    ShowErrorMessage(kStrResizeFailed);
    return;
  }
  next.left += kStepAcross;
  cursor = next;
}

}  // namespace fm::designer
