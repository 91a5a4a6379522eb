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
std::vector<fm::ClassDecl> decls(std::index_sequence<I...>) {
  std::vector<fm::ClassDecl> out;
  auto add = [&out](int i, fm::ClassDecl control, fm::ClassDecl page) {
    (void)i;
    out.push_back(std::move(control));
    out.push_back(std::move(page));
  };
  (add(static_cast<int>(I),
       fm::ClassDecl{.clsid = placeholder_guid(I, 0),
                     .coclass = kPlaceholders[I].name,
                     .prog_id = std::string("FMDAQ.") + kPlaceholders[I].name + "Ctrl.1",
                     .user_type_name = type_name(I),
                     .misc_status = kMiscStatus,
                     .create = &fm::create_instance<PlaceholderCtrl<I>>},
       fm::ClassDecl{.clsid = placeholder_guid(I, 1),
                     .prog_id = std::string("FMDAQ.") + kPlaceholders[I].name + "PropPage.1",
                     .user_type_name = std::string(kPlaceholders[I].name) + " Property Page",
                     .control = false,
                     .insertable = false,
                     .create = &create_page<I>}),
   ...);
  return out;
}

}  // namespace

GUID placeholder_guid(int index, int offset) {
  const unsigned long first = std::stoul(kPlaceholders[index].first, nullptr, 16) + static_cast<unsigned long>(offset);
  char text[64];
  std::snprintf(text, sizeof text, "{%08lX-2A4D-11D3-B3A1-005004986706}", first & 0xFFFFFFFFul);
  return fm::parse_guid(std::string_view(text)).value_or(GUID{});
}

template <int I>
const fm::DispatchTable& PlaceholderCtrl<I>::dispatch_table() {
  static const fm::DispatchTable table(placeholder_guid(I, -2), std::string("_D") + kPlaceholders[I].name,
                                       {fm::ctl::Stock<PlaceholderCtrl<I>>::AboutBox()});
  return table;
}

template <int I>
const fm::EventTable& PlaceholderCtrl<I>::event_table() {
  static const fm::EventTable table(placeholder_guid(I, -1), std::string("_D") + kPlaceholders[I].name + "Events",
                                    {});
  return table;
}

template <int I>
const fm::ctl::ControlClass& PlaceholderCtrl<I>::control_class() {
  // No type library describes these classes.
  static const fm::CoclassDesc coclass{placeholder_guid(I, 0), kPlaceholders[I].name, &dispatch_table(),
                                       &event_table(), nullptr};
  static const fm::ctl::ControlClass c{&coclass, type_name(I), kMiscStatus, 0, {placeholder_guid(I, 1)}};
  return c;
}

template <int I>
void PlaceholderCtrl<I>::OnDraw(HDC dc, const RECT& bounds, const RECT&) {
  FillRect(dc, &bounds, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  Ellipse(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
}

std::vector<fm::ClassDecl> placeholder_classes() { return decls(std::make_index_sequence<kPlaceholderCount>{}); }

}  // namespace fmdaq
