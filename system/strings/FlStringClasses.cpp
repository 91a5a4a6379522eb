/*
 * Builds the one table that describes the FlString blocks and their property pages, and hands out
 * the deliverable made from it. Each control entry ties a class identifier to a factory, to its
 * dispatch and event tables, and to the identifier of its page, which a page entry further down
 * resolves to a page factory. The table is created on the first call to flstring_classes() and
 * shared from then on. Block classes come back to it for their own tables, so it holds functions
 * to call later and not finished tables.
 */
#include "system/strings/FlStringClasses.h"

#include "system/base/BaseClassCtrl.h"
#include "system/base/SystemClasses.h"
#include "system/strings/PlaceholderCtrls.h"
#include "system/strings/StringCtrls.h"

namespace flstring {

namespace {

// The table receives this function's address, not its result, because the library belongs to the
// very table being built. Calling it before flstring_classes() has finished its first call would
// re-enter the initialization of the same static, which is undefined behaviour.
const fm::TypeLibDesc& library_of() { return flstring_classes().library(); }

// Set client site first, invisible at run time, inside-out, can't link inside, recompose on resize.
constexpr DWORD kMiscStatus = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                              OLEMISC_INVISIBLEATRUNTIME | OLEMISC_SETCLIENTSITEFIRST;  // 0x20491

// Everything that tells the shared BaseClassCtrl template which class it is. The base block thus
// needs no class body of its own, unlike the other blocks, whose classes come from the included
// headers.
struct StringBaseTraits {
  // The same string as the name of the base's entry in the table below. Change both together, or
  // the class and its entry no longer carry one name.
  static constexpr const char* kName = "FlStringBase";
  // A function and not a stored reference, so the table isn't needed until the control asks for
  // it. That matters because the table itself takes the address of this control's factory.
  static const fmclasses::ClassTable& classes() { return flstring_classes(); }
  // The profile shared by the string blocks. Its numbering also decides the protocol events in
  // FL_STRING_TABLES, so the base and the derived blocks start from the same description.
  static const fmmath::BaseProfile& profile() { return string_profile(); }
};
using CFlStringBaseCtrl = fmsystem::BaseClassCtrl<StringBaseTraits>;

// The base has no settings page of its own to offer, yet its control entry names a page
// identifier, and that identifier needs a class that can be created. This page adds nothing to
// PropertyPage beyond a title.
class CFlStringBasePropPage final : public fm::ole::PropertyPage {
 public:
  // The title is "General"; the second argument is left empty.
  CFlStringBasePropPage() : PropertyPage("General", {}) {}
};

using fmsystem::create_page;

}  // namespace

// A function-local static, so the table exists as soon as someone asks, whatever the order in
// which source files initialize, and concurrent first calls build it once. Nothing called while it
// is being built may call this function again.
const fmclasses::ClassTable& flstring_classes() {
  using fmclasses::ControlEntry;
  using fmclasses::PageEntry;
  // To add a block, give it a control entry and a page entry that share the page's CLSID.
  // Designated initializers must keep the order in which ControlEntry declares its members, and a
  // member left out takes its default: the first three blocks don't mention registered or
  // in_type_library, while the placeholders and the base set both to false. Their pages are still
  // passed true, the same as the pages of the full blocks. The create, dispatch_table and
  // event_table members are function addresses; calling the table functions here would come back
  // into this initialization.
  static const fmclasses::ClassTable table(
      "FlString", LIBID_FLSTRINGLib, 1, 0, "FLSTRINGLib", &library_of,
      {
          ControlEntry{.name = "FlSubString",
                       .clsid = CLSID_FlSubString,
                       .dispatch = fm::guid("{4A6535B3-0B61-4529-BAFE-A258DC2A5A78}"),
                       .events = fm::guid("{50950BA0-31EC-42F3-A334-F8060EB586F6}"),
                       .prog_id = "FLSTRING.FlSubStringCtrl.1",
                       .user_type_name = "FlSubString Control",
                       .misc_status = kMiscStatus,
                       .insertable = true,
                       .toolbox_bitmap = 2,
                       .help_context = 14,
                       .about_text = "FlSubString Control, Version 3.0",
                       .pages = {CLSID_CFlSubStringPropPage},
                       .create = &fm::create_instance<CFlSubStringCtrl>,
                       .dispatch_table = &CFlSubStringCtrl::dispatch_table,
                       .event_table = &CFlSubStringCtrl::event_table},
          ControlEntry{.name = "FlInStr",
                       .clsid = CLSID_FlInStr,
                       .dispatch = fm::guid("{A4D8602C-7209-4040-8CC1-FC892749FA28}"),
                       .events = fm::guid("{47EC2A86-F2B2-4FB0-B8AB-945DA1E67342}"),
                       .prog_id = "FLSTRING.FlInStrCtrl.1",
                       .user_type_name = "FlInStr Control",
                       .misc_status = kMiscStatus,
                       .insertable = true,
                       .toolbox_bitmap = 3,
                       .help_context = 169,
                       .about_text = "FlInStr Control, Version 3.0",
                       .pages = {CLSID_CFlInStrPropPage},
                       .create = &fm::create_instance<CFlInStrCtrl>,
                       .dispatch_table = &CFlInStrCtrl::dispatch_table,
                       .event_table = &CFlInStrCtrl::event_table},
          ControlEntry{.name = "FlTrim",
                       .clsid = CLSID_FlTrim,
                       .dispatch = fm::guid("{7340D783-AD85-4449-B4E5-F23238C2B2FB}"),
                       .events = fm::guid("{972B6167-1AC5-4FAD-918D-1760B494BD11}"),
                       .prog_id = "FLSTRING.FlTrimCtrl.1",
                       .user_type_name = "FlTrim Control",
                       .misc_status = kMiscStatus,
                       .insertable = true,
                       .toolbox_bitmap = 4,
                       .help_context = 170,
                       .about_text = "FlTrim Control, Version 3.0",
                       .pages = {CLSID_CFlTrimPropPage},
                       .create = &fm::create_instance<CFlTrimCtrl>,
                       .dispatch_table = &CFlTrimCtrl::dispatch_table,
                       .event_table = &CFlTrimCtrl::event_table},
          // Placeholders: class objects only, outside the library; only their pages are registered.
          ControlEntry{.name = "FlFormat",
                       .clsid = CLSID_FlFormat,
                       .dispatch = fm::guid("{EF5C4131-1533-4D5B-BCE1-C574CBCE46EB}"),
                       .events = fm::guid("{EF5C4132-1533-4D5B-BCE1-C574CBCE46EB}"),
                       .prog_id = "FLSTRING.FlFormatCtrl.1",
                       .user_type_name = "FlFormat Control",
                       .misc_status = kMiscStatus,
                       .registered = false,
                       .in_type_library = false,
                       .toolbox_bitmap = 10,
                       .help_context = 10000,
                       .about_text = "FlFormat Control, Version 1.0",
                       .pages = {CLSID_CFlFormatPropPage},
                       .create = &fm::create_instance<CFlFormatCtrl>,
                       .dispatch_table = &CFlFormatCtrl::dispatch_table,
                       .event_table = &CFlFormatCtrl::event_table},
          ControlEntry{.name = "FlMatch",
                       .clsid = CLSID_FlMatch,
                       .dispatch = fm::guid("{EF5C4141-1533-4D5B-BCE1-C574CBCE46EB}"),
                       .events = fm::guid("{EF5C4142-1533-4D5B-BCE1-C574CBCE46EB}"),
                       .prog_id = "FLSTRING.FlMatchCtrl.1",
                       .user_type_name = "FlMatch Control",
                       .misc_status = kMiscStatus,
                       .registered = false,
                       .in_type_library = false,
                       .toolbox_bitmap = 13,
                       .help_context = 10000,
                       .about_text = "FlMatch Control, Version 1.0",
                       .pages = {CLSID_CFlMatchPropPage},
                       .create = &fm::create_instance<CFlMatchCtrl>,
                       .dispatch_table = &CFlMatchCtrl::dispatch_table,
                       .event_table = &CFlMatchCtrl::event_table},
          // The base's own factory writes nothing at registration.
          ControlEntry{.name = "FlStringBase",
                       .clsid = CLSID_FlStringBase,
                       .dispatch = fm::guid("{6A1F3C21-58D4-4B7E-9C21-3F0B7D4E8A10}"),
                       .events = fm::guid("{6A1F3C22-58D4-4B7E-9C21-3F0B7D4E8A10}"),
                       .prog_id = "FLSTRING.FlStringBaseCtrl.1",
                       .user_type_name = "FlStringBase Control",
                       .misc_status = kMiscStatus,
                       .registered = false,
                       .in_type_library = false,
                       .pages = {CLSID_CFlStringBasePropPage},
                       .create = &fm::create_instance<CFlStringBaseCtrl>,
                       .dispatch_table = &CFlStringBaseCtrl::dispatch_table,
                       .event_table = &CFlStringBaseCtrl::event_table},
      },
      {
          PageEntry{CLSID_CFlSubStringPropPage, "FLSTRING.FlSubStringPropPage.1", "FlSubString Property Page", true,
                    &create_page<CFlSubStringPropPage>},
          PageEntry{CLSID_CFlInStrPropPage, "FLSTRING.FlInStrPropPage.1", "FlInStr Property Page", true,
                    &create_page<CFlInStrPropPage>},
          PageEntry{CLSID_CFlTrimPropPage, "FLSTRING.FlTrimPropPage.1", "FlTrim Property Page", true,
                    &create_page<CFlTrimPropPage>},
          PageEntry{CLSID_CFlFormatPropPage, "FLSTRING.FlFormatPropPage.1", "FlFormat Property Page", true,
                    &create_page<CFlFormatPropPage>},
          PageEntry{CLSID_CFlMatchPropPage, "FLSTRING.FlMatchPropPage.1", "FlMatch Property Page", true,
                    &create_page<CFlMatchPropPage>},
          PageEntry{CLSID_CFlStringBasePropPage, "FLSTRING.FlStringBasePropPage.1", "FlStringBase Property Page",
                    true, &create_page<CFlStringBasePropPage>},
      });
  // The reference stays valid until the program's statics are destroyed, so callers may keep it.
  return table;
}

// May be the first call to reach the table, in which case it builds it. The deliverable is owned
// by the table, so it lives as long as the table does.
const fm::Deliverable& flstring_deliverable() { return flstring_classes().deliverable(); }

}  // namespace flstring
