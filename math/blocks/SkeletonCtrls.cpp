// The eight placeholder controls of the math file.
#include "math/blocks/SkeletonCtrls.h"

#include <cstdio>
#include <utility>

#include "math/blocks/FmMathClasses.h"
#include "platform/gdi/Gdi.h"

namespace fmmath {

namespace {

// Recompose on resize, can't link inside, inside-out, activate when visible, invisible at run time, set client
// site first.
constexpr DWORD kSkeletonMiscStatus = 0x20591;

std::string user_type_name(int index) { return std::string(kSkeletons[index].name) + " Control"; }

// Each index yields its own plain function, whose address goes into the page entry; the index
// picks the control named in the page's text. *ppv is nulled before anything can fail.
template <int I>
HRESULT create_page(const IID& riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  auto page = fm::make_object<SkeletonPropPage>(user_type_name(I));
  return page->QueryInterface(riid, ppv);
}

// The pack expansion makes one entry per index, in kSkeletons order. Identifiers, names and table
// functions all derive from the same I, so a row's entry cannot mix data from two controls.
template <std::size_t... I>
std::vector<fmclasses::ControlEntry> controls(std::index_sequence<I...>) {
  return {fmclasses::ControlEntry{
      .name = kSkeletons[I].name,
      .clsid = skeleton_guid(I, 0),
      .dispatch = skeleton_guid(I, -2),
      .events = skeleton_guid(I, -1),
      .prog_id = std::string("FMMATHCTRL.") + kSkeletons[I].name + "Ctrl.1",
      .user_type_name = user_type_name(I),
      .misc_status = kSkeletonMiscStatus,
      .registered = kSkeletons[I].registered,
      .in_type_library = false,
      .toolbox_bitmap = kSkeletons[I].bitmap,
      .about_text = user_type_name(I) + ", Version 3.0",
      .pages = {skeleton_guid(I, 1)},
      .create = &fm::create_instance<SkeletonCtrl<I>>,
      .dispatch_table = &SkeletonCtrl<I>::dispatch_table,
      .event_table = &SkeletonCtrl<I>::event_table}...};
}

template <std::size_t... I>
std::vector<fmclasses::PageEntry> pages(std::index_sequence<I...>) {
  return {fmclasses::PageEntry{skeleton_guid(I, 1), std::string("FMMATHCTRL.") + kSkeletons[I].name + "PropPage.1",
                               std::string(kSkeletons[I].name) + " Property Page", true, &create_page<I>}...};
}

}  // namespace

// Only the first field varies. FMAbs starts at 46482E9B, so its dispatch id begins 46482E99, its
// events 46482E9A and its page 46482E9C. First fields in kSkeletons must stay at least four apart,
// or the ids of neighbouring rows overlap. A negative offset works through unsigned wraparound.
GUID skeleton_guid(int index, int offset) {
  const unsigned long first = std::stoul(kSkeletons[index].first, nullptr, 16) + static_cast<unsigned long>(offset);
  char text[64];
  std::snprintf(text, sizeof text, "{%08lX-5C9E-11D3-ABF8-0050DA0D35AC}", first);
  return fm::parse_guid(std::string_view(text)).value_or(GUID{});
}

// Built on the first call and kept for the life of the program. AboutBox is the one member
// supplied here.
template <int I>
const fm::DispatchTable& SkeletonCtrl<I>::dispatch_table() {
  static const fm::DispatchTable table =
      fmmath_classes().dispatch_table(kSkeletons[I].name, {fm::ctl::Stock<SkeletonCtrl<I>>::AboutBox()});
  return table;
}

template <int I>
const fm::EventTable& SkeletonCtrl<I>::event_table() {
  static const fm::EventTable table = fmmath_classes().event_table(kSkeletons[I].name, {});
  return table;
}

template <int I>
const fm::ctl::ControlClass& SkeletonCtrl<I>::control_class() {
  static const fm::ctl::ControlClass c = fmmath_classes().control_class(kSkeletons[I].name);
  return c;
}

// The background goes first, since filling it later would cover the ellipse. The white brush is a
// stock object and needs no deletion.
template <int I>
void SkeletonCtrl<I>::OnDraw(HDC dc, const RECT& bounds, const RECT&) {
  FillRect(dc, &bounds, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  Ellipse(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
}

SkeletonPropPage::SkeletonPropPage(const std::string& user_type_name)
    : PropertyPage("General", {fm::ole::static_text(1, "TODO: Place controls to manipulate properties of " +
                                                           user_type_name + " on this dialog.")}) {}

// The 8 here and in skeleton_pages must match the rows of kSkeletons: a row added there gets no
// control or page until both are raised.
std::vector<fmclasses::ControlEntry> skeleton_controls() { return controls(std::make_index_sequence<8>{}); }
std::vector<fmclasses::PageEntry> skeleton_pages() { return pages(std::make_index_sequence<8>{}); }

}  // namespace fmmath
