// FmUICtls's class table: ProgIDs are the library name and the class name, without a version; the interfaces are
// named "_Name" and "__Name".
#include "uicontrols/FmUICtlsLibrary.h"

#include "uicontrols/CheckBox.h"
#include "uicontrols/ComboBox.h"
#include "uicontrols/CommandButton.h"
#include "uicontrols/Label.h"
#include "uicontrols/ListBox.h"
#include "uicontrols/ListPages.h"
#include "uicontrols/NumericText.h"
#include "uicontrols/OptionButton.h"
#include "uicontrols/ScrollBars.h"
#include "uicontrols/TextBox.h"
#include "uicontrols/TextOptionsPage.h"

namespace fmui {

namespace {

// Every user control: set its site first, activate when visible, inside-out, no linking, redrawn on resize.
constexpr DWORD kUserControlMisc = 0x20191;

// Passed to the table's constructor as an address. It calls fmuictls_classes again, so it must not
// run until the static table there is finished; entering that initialization a second time from
// within is undefined behavior.
const fm::TypeLibDesc& library_of() { return fmuictls_classes().library(); }

// A user control's entry: registered as "FmUICtls.<name>", its user type name the class's.
template <class T>
fmclasses::ControlEntry user_control(const char* name, CLSID clsid, IID dispatch, IID events,
                                     std::vector<CLSID> pages = {}) {
  // The name is the root of all the others: "Label" gives the interfaces "_Label" and "__Label"
  // and the ProgID "FmUICtls.Label". It must be a std::string for these joins to work.
  const std::string n = name;
  // The designated initializers have to follow the order in which ControlEntry declares its
  // fields. T's table functions are stored as addresses and not called here:
  // CommandButton::dispatch_table, for one, calls fmuictls_classes itself and would enter the
  // table while it is still being built.
  return fmclasses::ControlEntry{.name = n,
                                 .clsid = clsid,
                                 .dispatch = dispatch,
                                 .events = events,
                                 .dispatch_name = "_" + n,
                                 .events_name = "__" + n,
                                 .prog_id = "FmUICtls." + n,
                                 .user_type_name = n,
                                 .misc_status = kUserControlMisc,
                                 .insertable = true,
                                 .pages = std::move(pages),
                                 .create = &fm::create_instance<T>,
                                 .dispatch_table = &T::dispatch_table,
                                 .event_table = &T::event_table};
}

}  // namespace

// The one place where the library's classes are listed. The table is built on the first call, and
// C++ makes other threads wait until it is complete. Controls come back to it by name, as
// CommandButton does for its dispatch table, event table and control class, so the name given here
// must match the string used there exactly.
const fmclasses::ClassTable& fmuictls_classes() {
  using fm::guid;
  // Each control gives its class ID, then its dispatch interface, then its event interface. All
  // three are GUIDs, so the compiler will not notice a swap. Containers and registrations find the
  // classes by these values, so changing one cuts off whatever was saved with it. The braces at
  // the end of an entry hold its property pages; without them, as for CheckBox, the list is empty.
  // NumericText and TextBox share one page, and ListBox and ComboBox use the same four with the
  // last two in opposite order. The page entries that follow write their ProgIDs out in full.
  static const fmclasses::ClassTable table(
      "FmUICtls", guid("{DEC79612-807F-11D3-ABF9-0050DA0D35AC}"), 1, 0, "FmUICtls", &library_of,
      {user_control<CheckBox>("CheckBox", guid("{DEC79626-807F-11D3-ABF9-0050DA0D35AC}"),
                              guid("{7C4EDFA9-2680-11D4-ABF9-0050DA0D35AC}"),
                              guid("{7C4EDFAB-2680-11D4-ABF9-0050DA0D35AC}")),
       user_control<CommandButton>("CommandButton", guid("{65A4801E-D86A-4F61-A85D-DDD968544F8E}"),
                                   guid("{0EE56A0C-246A-466C-B176-F66CB46A8120}"),
                                   guid("{6434E557-D30A-42A1-A0DD-1E12662A6637}")),
       user_control<OptionButton>("OptionButton", guid("{DEC7962A-807F-11D3-ABF9-0050DA0D35AC}"),
                                  guid("{7C4EDFA6-2680-11D4-ABF9-0050DA0D35AC}"),
                                  guid("{7C4EDFA8-2680-11D4-ABF9-0050DA0D35AC}")),
       user_control<HScrollBar>("HScrollBar", guid("{DEC79630-807F-11D3-ABF9-0050DA0D35AC}"),
                                guid("{7C4EDFAE-2680-11D4-ABF9-0050DA0D35AC}"),
                                guid("{7C4EDFAF-2680-11D4-ABF9-0050DA0D35AC}")),
       user_control<VScrollBar>("VScrollBar", guid("{DEC79633-807F-11D3-ABF9-0050DA0D35AC}"),
                                guid("{7C4EDFB0-2680-11D4-ABF9-0050DA0D35AC}"),
                                guid("{7C4EDFB1-2680-11D4-ABF9-0050DA0D35AC}")),
       user_control<NumericText>("NumericText", guid("{057D84C5-A27D-11D3-ABF9-0050DA0D35AC}"),
                                 guid("{2A7F0471-5407-473D-B1C8-99D5A6B791D0}"),
                                 guid("{3C6B1381-8CF2-4355-9CB1-A84D4166E33F}"), {CLSID_NumericTextPpg}),
       user_control<TextBox>("TextBox", guid("{DF196780-CC43-4D6C-BC3D-DABFF50AC051}"),
                             guid("{A9BAC517-71AD-42D9-827A-520468284785}"),
                             guid("{8EFCFE97-AA16-478C-8FAB-909E969DCDC6}"), {CLSID_NumericTextPpg}),
       user_control<Label>("Label", guid("{459E2318-91D0-4814-81AB-1874BBC3E0BC}"),
                           guid("{8A6583E2-229E-4E08-87BB-158E3A859C9D}"),
                           guid("{F5B00811-614A-49B4-80D3-6EF7E9F83C2A}")),
       user_control<ListBox>("ListBox", guid("{DEC7962D-807F-11D3-ABF9-0050DA0D35AC}"),
                             guid("{7C4EDFAC-2680-11D4-ABF9-0050DA0D35AC}"),
                             guid("{7C4EDFAD-2680-11D4-ABF9-0050DA0D35AC}"),
                             {CLSID_FileBrowse, CLSID_ListGeneral, CLSID_StockFontPage, CLSID_StockColorPage}),
       user_control<ComboBox>("ComboBox", guid("{DEC79616-807F-11D3-ABF9-0050DA0D35AC}"),
                              guid("{7C4EDF99-2680-11D4-ABF9-0050DA0D35AC}"),
                              guid("{7C4EDF9D-2680-11D4-ABF9-0050DA0D35AC}"),
                              {CLSID_FileBrowse, CLSID_ListGeneral, CLSID_StockColorPage, CLSID_StockFontPage})},
      {fmclasses::PageEntry{.clsid = CLSID_NumericTextPpg,
                            .prog_id = "FmUICtls.NumericTextPpg",
                            .user_type_name = "General",
                            .create = &fm::create_instance<NumericTextPpg>},
       fmclasses::PageEntry{.clsid = CLSID_ListGeneral,
                            .prog_id = "FmUICtls.ListGeneral",
                            .user_type_name = "General",
                            .create = &fm::create_instance<ListGeneral>},
       fmclasses::PageEntry{.clsid = CLSID_FileBrowse,
                            .prog_id = "FmUICtls.FileBrowse",
                            .user_type_name = "FileBrowse",
                            .create = &fm::create_instance<FileBrowse>}});
  // The reference stays good until the program shuts down, so callers may keep it.
  return table;
}

// Gives code outside this source the same description that library_of returns; the first call
// builds the whole class table if nothing has done so yet.
const fm::TypeLibDesc& fmuictls_library() { return fmuictls_classes().library(); }

// Named in FM_DELIVERABLE, which makes the library's entries from it. The deliverable belongs to
// the static table, so callers must not free it.
const fm::Deliverable& fmuictls_deliverable() { return fmuictls_classes().deliverable(); }

}  // namespace fmui
