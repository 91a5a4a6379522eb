// The placeholder controls.
#include "daq/blocks/PlaceholderCtrls.h"

#include <cstdio>
#include <utility>

#include "daq/blocks/FmDaqClasses.h"
#include "platform/gdi/Gdi.h"
#include "platform/ole/PropertyFrame.h"

namespace fmdaq {

namespace {

std::string type_name(int index) { return std::string(kPlaceholders[index].name) + " Control"; }

// One function per placeholder: the page entry stores a plain function address, which cannot carry
// an index, so the index is part of the type.
template <int I>
HRESULT create_page(const IID& riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  auto page = fm::make_object<fm::ole::PropertyPage>(
      "General", std::vector<fm::ole::PageControl>{fm::ole::static_text(
                     1, "TODO: Place controls to manipulate properties of " + type_name(I) + " on this dialog.")});
  return page->QueryInterface(riid, ppv);
}

template <std::size_t... I>
std::vector<fmclasses::ControlEntry> controls(std::index_sequence<I...>) {
  // Not in the type library, yet registered with the library's coclass name.
  return {fmclasses::ControlEntry{.name = kPlaceholders[I].name,
                                  .clsid = placeholder_guid(I, 0),
                                  .dispatch = placeholder_guid(I, -2),
                                  .events = placeholder_guid(I, -1),
                                  .prog_id = std::string("FMDAQ.") + kPlaceholders[I].name + "Ctrl.1",
                                  .user_type_name = type_name(I),
                                  .misc_status = kMiscStatus,
                                  .insertable = true,
                                  .in_type_library = false,
                                  .library_prog_id = true,
                                  .pages = {placeholder_guid(I, 1)},
                                  .create = &fm::create_instance<PlaceholderCtrl<I>>,
                                  .dispatch_table = &PlaceholderCtrl<I>::dispatch_table,
                                  .event_table = &PlaceholderCtrl<I>::event_table}...};
}

template <std::size_t... I>
std::vector<fmclasses::PageEntry> pages(std::index_sequence<I...>) {
  // Offset 1 must match the one in the control's pages list, or the control would name a page that
  // no entry creates.
  return {fmclasses::PageEntry{.clsid = placeholder_guid(I, 1),
                               .prog_id = std::string("FMDAQ.") + kPlaceholders[I].name + "PropPage.1",
                               .user_type_name = std::string(kPlaceholders[I].name) + " Property Page",
                               .create = &create_page<I>}...};
}

}  // namespace

// For MemRead, whose first field is 991AE016, offsets -2, -1 and 1 give 991AE014, 991AE015 and
// 991AE017. The index is not checked against the table's size.
GUID placeholder_guid(int index, int offset) {
  // A negative offset becomes a large unsigned number and the sum wraps round to the intended
  // difference; the mask below keeps 32 bits where unsigned long is wider.
  const unsigned long first = std::stoul(kPlaceholders[index].first, nullptr, 16) + static_cast<unsigned long>(offset);
  char text[64];
  std::snprintf(text, sizeof text, "{%08lX-2A4D-11D3-B3A1-005004986706}", first & 0xFFFFFFFFul);
  return fm::parse_guid(std::string_view(text)).value_or(GUID{});
}

template <int I>
const fm::DispatchTable& PlaceholderCtrl<I>::dispatch_table() {
  // Built on the first call and kept for each index. It reads the class table, so it must not run
  // while that table is being constructed; the control entry therefore stores only this function's
  // address.
  static const fm::DispatchTable table =
      fmdaq_classes().dispatch_table(kPlaceholders[I].name, {fm::ctl::Stock<PlaceholderCtrl<I>>::AboutBox()});
  return table;
}

template <int I>
const fm::EventTable& PlaceholderCtrl<I>::event_table() {
  // The empty list means that a placeholder adds no events of its own.
  static const fm::EventTable table = fmdaq_classes().event_table(kPlaceholders[I].name, {});
  return table;
}

template <int I>
const fm::ctl::ControlClass& PlaceholderCtrl<I>::control_class() {
  static const fm::ctl::ControlClass c = fmdaq_classes().control_class(kPlaceholders[I].name);
  return c;
}

template <int I>
void PlaceholderCtrl<I>::OnDraw(HDC dc, const RECT& bounds, const RECT&) {
  // The background goes first, since it would cover the ellipse. A stock brush does not have to be
  // deleted.
  FillRect(dc, &bounds, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  Ellipse(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
}

// Expands to one entry for each row of kPlaceholders, so a new row there yields both a control and
// its page.
std::vector<fmclasses::ControlEntry> placeholder_controls() {
  return controls(std::make_index_sequence<kPlaceholderCount>{});
}

std::vector<fmclasses::PageEntry> placeholder_pages() { return pages(std::make_index_sequence<kPlaceholderCount>{}); }

}  // namespace fmdaq
