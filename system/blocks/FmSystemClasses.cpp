/*
 * Describes the deliverable's controls and property pages in one static table and hands that table
 * to the rest of the library. A request starts at fmsystem_deliverable, which gets the table from
 * fmsystem_classes; the table's entries then lead to the functions that create a control or page
 * and supply its member and event tables. Those functions come back to the same table by class
 * name, so the table holds their addresses and must be complete before one of them runs. The small
 * base control and its page are defined here too, since they need only a name and a profile.
 */
#include "system/blocks/FmSystemClasses.h"

#include "system/base/BaseClassCtrl.h"
#include "system/base/SystemClasses.h"
#include "system/errormap/ErrorMapCtrl.h"
#include "system/exec/ExecuteCtrl.h"
#include "system/files/ReadFileCtrl.h"
#include "system/files/WriteFileCtrl.h"
#include "system/time/TimeCtrls.h"

namespace fmsystem {

namespace {

// The table needs a way to reach its own type library, and this function goes back through
// fmsystem_classes to get it. It is handed over as an address because a call while the table is
// still being constructed would enter the initialization of the same static again, which C++
// leaves undefined. The constructor must therefore store the pointer and not call it.
const fm::TypeLibDesc& library_of() { return fmsystem_classes().library(); }

// Ties the generic BaseClassCtrl to this deliverable. The template asks for the class table, looks
// itself up there under kName, and uses the profile twice: for the base's constructor and for the
// numbering of its member and event tables. Both uses must come from one profile, or the control
// would fire events under numbers that its tables do not declare.
struct SystemBaseTraits {
  // Must match the .name of the base's entry in the table below, since the dispatch table, event
  // table and control class are all looked up by it. The table's own first argument is spelled
  // FmSystem and is a different string.
  static constexpr const char* kName = "FMSystem";
  static const fmclasses::ClassTable& classes() { return fmsystem_classes(); }
  // With this profile the base control declares ErrorOccurred as 7 and ValidateGroup as 6; the
  // dialog profile would move ErrorOccurred to 0x64.
  static const fmmath::BaseProfile& profile() { return system_profile(); }
};
using CFMSystemCtrl = BaseClassCtrl<SystemBaseTraits>;

// A page that adds nothing of its own to PropertyPage, in keeping with a control that has only the
// protocol members. The base's entry names it by CLSID_CFMSystemPropPage, and the page list below
// pairs that id with the function that creates it.
class CFMSystemPropPage final : public fm::ole::PropertyPage {
 public:
  CFMSystemPropPage() : PropertyPage("General", {}) {}
};

}  // namespace

// The table is built on the first call, and C++ makes that initialization happen once even if
// several threads arrive together. Later calls return the same object, so references and pointers
// taken from it stay good until the static is destroyed at unload or exit. Building on demand also
// keeps it independent of the order in which other source files initialize their globals.
const fmclasses::ClassTable& fmsystem_classes() {
  using fmclasses::ControlEntry;
  using fmclasses::PageEntry;
  // Every CLSID in a control's .pages also has a PageEntry in the second list, and a new page
  // needs both; FMWriteFile is the one control with two. Designated initializers must follow the
  // declaration order of ControlEntry, and members left out take their defaults. WhoAmI is
  // implemented by CReadRegistryCtrl and alone sets interface_name, so its names can't be derived
  // from each other. Clients and saved documents find these classes by their ids and prog ids, so
  // existing ones must stay as they are. FMStringFormat and FMSystem turn off registered and
  // in_type_library but still carry a create function.
  static const fmclasses::ClassTable table(
      "FmSystem", LIBID_FMSYSTEMLib, 1, 0, "FMSYSTEMLib", &library_of,
      {
          ControlEntry{.name = "FMExecute",
                       .clsid = CLSID_FMExecute,
                       .dispatch = fm::guid("{90EFCFAC-6AB0-11D3-ABF9-0050DA0D35AC}"),
                       .events = fm::guid("{90EFCFAD-6AB0-11D3-ABF9-0050DA0D35AC}"),
                       .prog_id = "FMSYSTEM.FMExecuteCtrl.1",
                       .user_type_name = "FMExecute Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 2,
                       .help_context = 602,
                       .about_text = "FMExecute Control, Version 1.0",
                       .pages = {CLSID_CFMExecutePropPage},
                       .create = &fm::create_instance<CFMExecuteCtrl>,
                       .dispatch_table = &CFMExecuteCtrl::dispatch_table,
                       .event_table = &CFMExecuteCtrl::event_table},
          ControlEntry{.name = "FMReadFile",
                       .clsid = CLSID_FMReadFile,
                       .dispatch = fm::guid("{90EFCFB4-6AB0-11D3-ABF9-0050DA0D35AC}"),
                       .events = fm::guid("{90EFCFB5-6AB0-11D3-ABF9-0050DA0D35AC}"),
                       .prog_id = "FMSYSTEM.FMReadFileCtrl.1",
                       .user_type_name = "FMReadFile Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 4,
                       .help_context = 603,
                       .about_text = "FMReadFile Control, Version 1.0",
                       .pages = {CLSID_CFMReadFilePropPage},
                       .create = &fm::create_instance<CFMReadFileCtrl>,
                       .dispatch_table = &CFMReadFileCtrl::dispatch_table,
                       .event_table = &CFMReadFileCtrl::event_table},
          ControlEntry{.name = "FMErrorMap",
                       .clsid = CLSID_FMErrorMap,
                       .dispatch = fm::guid("{21C6AAD0-448C-4CF5-A502-A9896C4B08AB}"),
                       .events = fm::guid("{FCD7355C-9880-44C5-B3F1-B748099B4E4A}"),
                       .prog_id = "FMSYSTEM.FMErrorMapCtrl.1",
                       .user_type_name = "FMErrorMap Control",
                       .misc_status = kMiscStatus,
                       .insertable = true,
                       .toolbox_bitmap = 18,
                       .help_context = 341,
                       .about_text = "FMErrorMap Control, Version 1.0",
                       .pages = {CLSID_CFMErrorMapPropPage},
                       .create = &fm::create_instance<CFMErrorMapCtrl>,
                       .dispatch_table = &CFMErrorMapCtrl::dispatch_table,
                       .event_table = &CFMErrorMapCtrl::event_table},
          ControlEntry{.name = "FMWriteFile",
                       .clsid = CLSID_FMWriteFile,
                       .dispatch = fm::guid("{90EFCFB0-6AB0-11D3-ABF9-0050DA0D35AC}"),
                       .events = fm::guid("{90EFCFB1-6AB0-11D3-ABF9-0050DA0D35AC}"),
                       .prog_id = "FMSYSTEM.FMWriteFileCtrl.1",
                       .user_type_name = "FMWriteFile Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 3,
                       .help_context = 604,
                       .about_text = "FMWriteFile Control, Version 1.0",
                       .pages = {CLSID_CFMWriteFilePropPage, CLSID_CFMHeaderPropPage},
                       .create = &fm::create_instance<CFMWriteFileCtrl>,
                       .dispatch_table = &CFMWriteFileCtrl::dispatch_table,
                       .event_table = &CFMWriteFileCtrl::event_table},
          ControlEntry{.name = "FMTime",
                       .clsid = CLSID_FMTime,
                       .dispatch = fm::guid("{90EFCFB8-6AB0-11D3-ABF9-0050DA0D35AC}"),
                       .events = fm::guid("{90EFCFB9-6AB0-11D3-ABF9-0050DA0D35AC}"),
                       .prog_id = "FMSYSTEM.FMTimeCtrl.1",
                       .user_type_name = "FMTime Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 5,
                       .help_context = 601,
                       .about_text = "FMTime Control, Version 1.0",
                       .pages = {CLSID_CFMTimePropPage},
                       .create = &fm::create_instance<CFMTimeCtrl>,
                       .dispatch_table = &CFMTimeCtrl::dispatch_table,
                       .event_table = &CFMTimeCtrl::event_table},
          ControlEntry{.name = "WhoAmI",
                       .interface_name = "ReadRegistry",
                       .clsid = CLSID_WhoAmI,
                       .dispatch = fm::guid("{90EFCFC0-6AB0-11D3-ABF9-0050DA0D35AC}"),
                       .events = fm::guid("{90EFCFC1-6AB0-11D3-ABF9-0050DA0D35AC}"),
                       .prog_id = "FMSYSTEM.WhoAmICtrl.1",
                       .user_type_name = "WhoAmI Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 7,
                       .help_context = 609,
                       .about_text = "WhoAmI Control, Version 1.0",
                       .pages = {CLSID_CReadRegistryPropPage},
                       .create = &fm::create_instance<CReadRegistryCtrl>,
                       .dispatch_table = &CReadRegistryCtrl::dispatch_table,
                       .event_table = &CReadRegistryCtrl::event_table},
          // Registered as a class object only; only its page is written.
          ControlEntry{.name = "FMStringFormat",
                       .clsid = CLSID_FMStringFormat,
                       .dispatch = fm::guid("{90EFCFBC-6AB0-11D3-ABF9-0050DA0D35AC}"),
                       .events = fm::guid("{90EFCFBD-6AB0-11D3-ABF9-0050DA0D35AC}"),
                       .prog_id = "FMSYSTEM.FMStringFormatCtrl.1",
                       .user_type_name = "FMStringFormat Control",
                       .misc_status = kMiscStatus,
                       .registered = false,
                       .in_type_library = false,
                       .toolbox_bitmap = 6,
                       .about_text = "FMStringFormat Control, Version 1.0",
                       .pages = {CLSID_CFMStringFormatPropPage},
                       .create = &fm::create_instance<CFMStringFormatCtrl>,
                       .dispatch_table = &CFMStringFormatCtrl::dispatch_table,
                       .event_table = &CFMStringFormatCtrl::event_table},
          // The base's own factory writes nothing at registration.
          ControlEntry{.name = "FMSystem",
                       .clsid = CLSID_FMSystem,
                       .dispatch = fm::guid("{3B8E51D1-7C24-4F0A-9E6B-1A2D5C8F4E71}"),
                       .events = fm::guid("{3B8E51D2-7C24-4F0A-9E6B-1A2D5C8F4E71}"),
                       .prog_id = "FMSYSTEM.FMSystemCtrl.1",
                       .user_type_name = "FMSystem Control",
                       .misc_status = kMiscStatus,
                       .registered = false,
                       .in_type_library = false,
                       .pages = {CLSID_CFMSystemPropPage},
                       .create = &fm::create_instance<CFMSystemCtrl>,
                       .dispatch_table = &CFMSystemCtrl::dispatch_table,
                       .event_table = &CFMSystemCtrl::event_table},
      },
      {
          PageEntry{CLSID_CFMExecutePropPage, "FMSYSTEM.FMExecutePropPage.1", "FMExecute Property Page", true,
                    &create_page<CFMExecutePropPage>},
          PageEntry{CLSID_CFMReadFilePropPage, "FMSYSTEM.FMReadFilePropPage.1", "FMReadFile Property Page", true,
                    &create_page<CFMReadFilePropPage>},
          PageEntry{CLSID_CFMErrorMapPropPage, "FMSYSTEM.FMErrorMapPropPage.1", "FMErrorMap Property Page", true,
                    &create_page<CFMErrorMapPropPage>},
          PageEntry{CLSID_CFMWriteFilePropPage, "FMSYSTEM.FMWriteFilePropPage.1", "FMWriteFile Property Page", true,
                    &create_page<CFMWriteFilePropPage>},
          PageEntry{CLSID_CFMHeaderPropPage, "FmSystem.CFMHeaderPropPage", "Header Property Page", true,
                    &create_page<CFMHeaderPropPage>},
          PageEntry{CLSID_CFMTimePropPage, "FMSYSTEM.FMTimePropPage.1", "FMTime Property Page", true,
                    &create_page<CFMTimePropPage>},
          PageEntry{CLSID_CReadRegistryPropPage, "FMSYSTEM.ReadRegistryPropPage.1", "WhoAmI Property Page", true,
                    &create_page<CReadRegistryPropPage>},
          PageEntry{CLSID_CFMStringFormatPropPage, "FMSYSTEM.FMStringFormatPropPage.1",
                    "FMStringFormat Property Page", true, &create_page<CFMStringFormatPropPage>},
          PageEntry{CLSID_CFMSystemPropPage, "FMSYSTEM.FMSystemPropPage.1", "FMSystem Property Page", true,
                    &create_page<CFMSystemPropPage>},
      });
  return table;
}

// FM_DELIVERABLE in FmSystem.cpp takes this function by name, so the module's entries reach the
// classes through it. The first call builds the whole table; the result is a reference into
// long-lived data that the caller must not free.
const fm::Deliverable& fmsystem_deliverable() { return fmsystem_classes().deliverable(); }

}  // namespace fmsystem
