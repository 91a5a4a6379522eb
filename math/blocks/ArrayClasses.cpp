/*
 * Builds two lists that describe ten array and selection controls and their property pages to the
 * code that creates them. One list holds the controls, with identifiers, display data and pointers
 * to their factory and table functions; the other holds the pages. They are linked only by GUID:
 * the page identifier in a control's entry must reappear as the identifier of a page entry.
 * Nothing is instantiated while the lists are built. A control or page comes into being when a
 * caller invokes the stored factory with an interface identifier and a place for the result.
 */
#include "math/blocks/ArrayClasses.h"

#include "math/blocks/ArrayCtrls.h"
#include "math/blocks/ArrayPages.h"
#include "math/blocks/SelectionCtrls.h"
#include "math/blocks/SelectionPages.h"

namespace fmmath {

namespace {

// Recompose on resize, can't link inside, inside-out, activate when visible, invisible at run time, set client
// site first.
constexpr DWORD kMiscStatus = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                              OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INVISIBLEATRUNTIME |
                              OLEMISC_SETCLIENTSITEFIRST;  // 0x20591

// Gives every page class a factory with the same signature, so its address can sit in the last
// field of a PageEntry. Each Page argument produces a separate function, which is how an entry
// remembers its class without storing any type information. The template lives in the unnamed
// namespace, so it is private to this source file, though its address can still be called from
// elsewhere through the entries.
template <class Page>
HRESULT create_page(const IID& riid, void** ppv) {
  // The caller's riid selects the interface wanted, and ppv receives it. The HRESULT is passed
  // back unchanged, so a failed creation reaches the caller with its own code and not a general
  // one.
  return fm::create_instance<Page>(riid, ppv);
}

}  // namespace

// Returns a new vector by value on each call, so a caller may keep or alter its copy without
// affecting others. The create, dispatch_table and event_table fields hold addresses of functions,
// not their results; filling the list therefore neither constructs a control nor asks for its
// tables. The three pointers and the name must all refer to the same block. The compiler cannot
// notice a mix-up, because the function types do not mention the class: an entry with another
// block's create pointer would compile and produce the wrong control.
std::vector<fmclasses::ControlEntry> array_control_entries() {
  using fmclasses::ControlEntry;
  // Each control uses a run of four GUIDs that differ in the last digits of the first group:
  // dispatch, events, class, page. For FMGetElement these end in E71, E72, E73 and E74; for
  // FMAlarm in E11 to E14. The entries list the class first, so take care when copying one.
  // Clients and saved documents find a control by its class identifier, so published values must
  // stay fixed. Bitmap and help numbers are independent of each other: FMGetElement has 28 and 57,
  // while FMAlarm has 52 for both. Designated initialisers must follow the field order of
  // ControlEntry.
  return {
      ControlEntry{.name = "FMGetElement",
                   .clsid = fm::guid("{46482E73-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .dispatch = fm::guid("{46482E71-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .events = fm::guid("{46482E72-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .prog_id = "FMMATHCTRL.FMGetElementCtrl.1",
                   .user_type_name = "FMGetElement Control",
                   .misc_status = kMiscStatus,
                   .toolbox_bitmap = 28,
                   .help_context = 57,
                   .about_text = "FMGetElement Control, Version 3.0",
                   .pages = {fm::guid("{46482E74-5C9E-11D3-ABF8-0050DA0D35AC}")},
                   .create = &fm::create_instance<CFMGetElementCtrl>,
                   .dispatch_table = &CFMGetElementCtrl::dispatch_table,
                   .event_table = &CFMGetElementCtrl::event_table},
      ControlEntry{.name = "FMSetElement",
                   .clsid = fm::guid("{46482E6F-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .dispatch = fm::guid("{46482E6D-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .events = fm::guid("{46482E6E-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .prog_id = "FMMATHCTRL.FMSetElementCtrl.1",
                   .user_type_name = "FMSetElement Control",
                   .misc_status = kMiscStatus,
                   .toolbox_bitmap = 27,
                   .help_context = 64,
                   .about_text = "FMSetElement Control, Version 3.0",
                   .pages = {fm::guid("{46482E70-5C9E-11D3-ABF8-0050DA0D35AC}")},
                   .create = &fm::create_instance<CFMSetElementCtrl>,
                   .dispatch_table = &CFMSetElementCtrl::dispatch_table,
                   .event_table = &CFMSetElementCtrl::event_table},
      ControlEntry{.name = "FMSubArray",
                   .clsid = fm::guid("{46482E7B-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .dispatch = fm::guid("{46482E79-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .events = fm::guid("{46482E7A-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .prog_id = "FMMATHCTRL.FMSubArrayCtrl.1",
                   .user_type_name = "FMSubArray Control",
                   .misc_status = kMiscStatus,
                   .toolbox_bitmap = 30,
                   .help_context = 65,
                   .about_text = "FMSubArray Control, Version 3.0",
                   .pages = {fm::guid("{46482E7C-5C9E-11D3-ABF8-0050DA0D35AC}")},
                   .create = &fm::create_instance<CFMSubArrayCtrl>,
                   .dispatch_table = &CFMSubArrayCtrl::dispatch_table,
                   .event_table = &CFMSubArrayCtrl::event_table},
      ControlEntry{.name = "FMUnpack",
                   .clsid = fm::guid("{46482E83-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .dispatch = fm::guid("{46482E81-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .events = fm::guid("{46482E82-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .prog_id = "FMMATHCTRL.FMUnpackCtrl.1",
                   .user_type_name = "FMUnpack Control",
                   .misc_status = kMiscStatus,
                   .toolbox_bitmap = 32,
                   .help_context = 68,
                   .about_text = "FMUnpack Control, Version 3.0",
                   .pages = {fm::guid("{46482E84-5C9E-11D3-ABF8-0050DA0D35AC}")},
                   .create = &fm::create_instance<CFMUnpackCtrl>,
                   .dispatch_table = &CFMUnpackCtrl::dispatch_table,
                   .event_table = &CFMUnpackCtrl::event_table},
      ControlEntry{.name = "FMConcatArray",
                   .clsid = fm::guid("{46482E77-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .dispatch = fm::guid("{46482E75-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .events = fm::guid("{46482E76-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .prog_id = "FMMATHCTRL.FMConcatArrayCtrl.1",
                   .user_type_name = "FMConcatArray Control",
                   .misc_status = kMiscStatus,
                   .toolbox_bitmap = 29,
                   .help_context = 54,
                   .about_text = "FMConcatArray Control, Version 3.0",
                   .pages = {fm::guid("{46482E78-5C9E-11D3-ABF8-0050DA0D35AC}")},
                   .create = &fm::create_instance<CFMConcatArrayCtrl>,
                   .dispatch_table = &CFMConcatArrayCtrl::dispatch_table,
                   .event_table = &CFMConcatArrayCtrl::event_table},
      ControlEntry{.name = "FMCollector",
                   .clsid = fm::guid("{46482E6B-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .dispatch = fm::guid("{46482E69-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .events = fm::guid("{46482E6A-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .prog_id = "FMMATHCTRL.FMCollectorCtrl.1",
                   .user_type_name = "FMCollector Control",
                   .misc_status = kMiscStatus,
                   .toolbox_bitmap = 26,
                   .help_context = 53,
                   .about_text = "FMCollector Control, Version 3.0",
                   .pages = {fm::guid("{46482E6C-5C9E-11D3-ABF8-0050DA0D35AC}")},
                   .create = &fm::create_instance<CFMCollectorCtrl>,
                   .dispatch_table = &CFMCollectorCtrl::dispatch_table,
                   .event_table = &CFMCollectorCtrl::event_table},
      ControlEntry{.name = "FMPack",
                   .clsid = fm::guid("{46482E7F-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .dispatch = fm::guid("{46482E7D-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .events = fm::guid("{46482E7E-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .prog_id = "FMMATHCTRL.FMPackCtrl.1",
                   .user_type_name = "FMPack Control",
                   .misc_status = kMiscStatus,
                   .toolbox_bitmap = 31,
                   .help_context = 62,
                   .about_text = "FMPack Control, Version 3.0",
                   .pages = {fm::guid("{46482E80-5C9E-11D3-ABF8-0050DA0D35AC}")},
                   .create = &fm::create_instance<CFMPackCtrl>,
                   .dispatch_table = &CFMPackCtrl::dispatch_table,
                   .event_table = &CFMPackCtrl::event_table},
      ControlEntry{.name = "FMMux",
                   .clsid = fm::guid("{46482E17-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .dispatch = fm::guid("{46482E15-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .events = fm::guid("{46482E16-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .prog_id = "FMMATHCTRL.FMMuxCtrl.1",
                   .user_type_name = "FMMux Control",
                   .misc_status = kMiscStatus,
                   .toolbox_bitmap = 5,
                   .help_context = 60,
                   .about_text = "FMMux Control, Version 3.0",
                   .pages = {fm::guid("{46482E18-5C9E-11D3-ABF8-0050DA0D35AC}")},
                   .create = &fm::create_instance<CFMMuxCtrl>,
                   .dispatch_table = &CFMMuxCtrl::dispatch_table,
                   .event_table = &CFMMuxCtrl::event_table},
      ControlEntry{.name = "FMDemux",
                   .clsid = fm::guid("{46482E1B-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .dispatch = fm::guid("{46482E19-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .events = fm::guid("{46482E1A-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .prog_id = "FMMATHCTRL.FMDemuxCtrl.1",
                   .user_type_name = "FMDemux Control",
                   .misc_status = kMiscStatus,
                   .toolbox_bitmap = 6,
                   .help_context = 55,
                   .about_text = "FMDemux Control, Version 3.0",
                   .pages = {fm::guid("{46482E1C-5C9E-11D3-ABF8-0050DA0D35AC}")},
                   .create = &fm::create_instance<CFMDemuxCtrl>,
                   .dispatch_table = &CFMDemuxCtrl::dispatch_table,
                   .event_table = &CFMDemuxCtrl::event_table},
      ControlEntry{.name = "FMAlarm",
                   .clsid = fm::guid("{46482E13-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .dispatch = fm::guid("{46482E11-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .events = fm::guid("{46482E12-5C9E-11D3-ABF8-0050DA0D35AC}"),
                   .prog_id = "FMMATHCTRL.FMAlarmCtrl.1",
                   .user_type_name = "FMAlarm Control",
                   .misc_status = kMiscStatus,
                   .toolbox_bitmap = 52,
                   .help_context = 52,
                   .about_text = "FMAlarm Control, Version 3.0",
                   .pages = {fm::guid("{46482E14-5C9E-11D3-ABF8-0050DA0D35AC}")},
                   .create = &fm::create_instance<CFMAlarmCtrl>,
                   .dispatch_table = &CFMAlarmCtrl::dispatch_table,
                   .event_table = &CFMAlarmCtrl::event_table},
  };
}

// Lists one page for each control, in the same order as the control entries. The order helps a
// reader compare the lists, but the link itself is the GUID: FMMux names E18 in its pages field,
// and the entry with E18 here creates CFMMuxPropPage. Adding a control with a page therefore takes
// an entry in both functions. If the identifiers differ, the control points to a page that this
// list cannot supply, and the build gives no warning.
std::vector<fmclasses::PageEntry> array_page_entries() {
  using fmclasses::PageEntry;
  // The fields are given by position, not by name as in the control entries. The programmatic
  // identifier and the display title are both string literals and stand side by side, so
  // exchanging them would still compile. The identifiers follow one pattern: the prefix
  // FMMATHCTRL, the block name with PropPage, then version 1, where the control itself has Ctrl in
  // place of PropPage. Each line names its block four times over, in the GUID, two strings and the
  // factory argument, and all four must agree when a line is copied for a new page.
  return {
      PageEntry{fm::guid("{46482E74-5C9E-11D3-ABF8-0050DA0D35AC}"), "FMMATHCTRL.FMGetElementPropPage.1", "FMGetElement Property Page", true, &create_page<CFMGetElementPropPage>},
      PageEntry{fm::guid("{46482E70-5C9E-11D3-ABF8-0050DA0D35AC}"), "FMMATHCTRL.FMSetElementPropPage.1", "FMSetElement Property Page", true, &create_page<CFMSetElementPropPage>},
      PageEntry{fm::guid("{46482E7C-5C9E-11D3-ABF8-0050DA0D35AC}"), "FMMATHCTRL.FMSubArrayPropPage.1", "FMSubArray Property Page", true, &create_page<CFMSubArrayPropPage>},
      PageEntry{fm::guid("{46482E84-5C9E-11D3-ABF8-0050DA0D35AC}"), "FMMATHCTRL.FMUnpackPropPage.1", "FMUnpack Property Page", true, &create_page<CFMUnpackPropPage>},
      PageEntry{fm::guid("{46482E78-5C9E-11D3-ABF8-0050DA0D35AC}"), "FMMATHCTRL.FMConcatArrayPropPage.1", "FMConcatArray Property Page", true, &create_page<CFMConcatArrayPropPage>},
      PageEntry{fm::guid("{46482E6C-5C9E-11D3-ABF8-0050DA0D35AC}"), "FMMATHCTRL.FMCollectorPropPage.1", "FMCollector Property Page", true, &create_page<CFMCollectorPropPage>},
      PageEntry{fm::guid("{46482E80-5C9E-11D3-ABF8-0050DA0D35AC}"), "FMMATHCTRL.FMPackPropPage.1", "FMPack Property Page", true, &create_page<CFMPackPropPage>},
      PageEntry{fm::guid("{46482E18-5C9E-11D3-ABF8-0050DA0D35AC}"), "FMMATHCTRL.FMMuxPropPage.1", "FMMux Property Page", true, &create_page<CFMMuxPropPage>},
      PageEntry{fm::guid("{46482E1C-5C9E-11D3-ABF8-0050DA0D35AC}"), "FMMATHCTRL.FMDemuxPropPage.1", "FMDemux Property Page", true, &create_page<CFMDemuxPropPage>},
      PageEntry{fm::guid("{46482E14-5C9E-11D3-ABF8-0050DA0D35AC}"), "FMMATHCTRL.FMAlarmPropPage.1", "FMAlarm Property Page", true, &create_page<CFMAlarmPropPage>},
  };
}

}  // namespace fmmath
