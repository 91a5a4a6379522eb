/*
 * Describes the dialog blocks, their base class and their property pages in one table, built on
 * first use, from which the type library and the deliverable are taken. The entries hold pointers
 * to factories and table functions, not finished tables, because a block's dispatch_table() itself
 * asks fmdialogs_classes() for its data. Control therefore goes from the class table to a block
 * and back, and the way back is open only once the table is complete.
 */
#include "system/dialogs/FmCommonDialogsClasses.h"

#include "system/base/BaseClassCtrl.h"
#include "system/base/SystemClasses.h"
#include "system/dialogs/FileDialogBlocks.h"

namespace fmsystem {

namespace {

// Handed to the table as a function pointer because the library belongs to the table being built.
// Calling it during that construction would re-enter the static's initialisation, which is
// undefined behaviour.
const fm::TypeLibDesc& library_of() { return fmdialogs_classes().library(); }

// Supplies BaseClassCtrl with its name, class table and profile. kName must equal the name of the
// "FmBaseDialog" entry, as with the blocks' own kName.
struct BaseDialogTraits {
  static constexpr const char* kName = "FmBaseDialog";
  static const fmclasses::ClassTable& classes() { return fmdialogs_classes(); }
  static const fmmath::BaseProfile& profile() { return dialog_profile(); }
};
using CFmBaseDialogCtrl = BaseClassCtrl<BaseDialogTraits>;

}  // namespace

const fmclasses::ClassTable& fmdialogs_classes() {
  using fmclasses::ControlEntry;
  using fmclasses::PageEntry;
  // Initialised once, even with several threads calling, and the reference stays valid until the
  // program's statics are destroyed. A CLSID in an entry's pages needs a PageEntry with the same
  // CLSID in the second list. The help contexts 903 and 904 are repeated in
  // CFmFileDlgCtrl::initial_values(). The base's entry has registered = false, so its ProgID can't
  // be resolved, although its page is registered like the others. The stated dispatch and event
  // identifiers belong to one class each and must not be reused when an entry is copied.
  static const fmclasses::ClassTable table(
      "FmCommonDialogs", LIBID_FMCOMMONDIALOGSLib, 1, 0, "FMCOMMONDIALOGSLib", &library_of,
      {
          ControlEntry{.name = "FmFileOpenDlg",
                       .clsid = CLSID_FmFileOpenDlg,
                       .dispatch = fm::guid("{EF6CAE4C-0C6E-11D4-ABF9-0050DA0D35AC}"),
                       .events = fm::guid("{EF6CAE4D-0C6E-11D4-ABF9-0050DA0D35AC}"),
                       .prog_id = "FMCOMMONDIALOGS.FmFileOpenDlgCtrl.1",
                       .user_type_name = "FmFileOpenDlg Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 3,
                       .help_context = 903,
                       .about_text = "FmFileOpenDlg Control, Version 1.0",
                       .pages = {CLSID_CFmFileOpenDlgPropPage},
                       .create = &fm::create_instance<CFmFileOpenDlgCtrl>,
                       .dispatch_table = &CFmFileOpenDlgCtrl::dispatch_table,
                       .event_table = &CFmFileOpenDlgCtrl::event_table},
          ControlEntry{.name = "FmFileSaveDlg",
                       .clsid = CLSID_FmFileSaveDlg,
                       .dispatch = fm::guid("{EF6CAE48-0C6E-11D4-ABF9-0050DA0D35AC}"),
                       .events = fm::guid("{EF6CAE49-0C6E-11D4-ABF9-0050DA0D35AC}"),
                       .prog_id = "FMCOMMONDIALOGS.FmFileSaveDlgCtrl.1",
                       .user_type_name = "FmFileSaveDlg Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 2,
                       .help_context = 904,
                       .about_text = "FmFileSaveDlg Control, Version 1.0",
                       .pages = {CLSID_CFmFileSaveDlgPropPage},
                       .create = &fm::create_instance<CFmFileSaveDlgCtrl>,
                       .dispatch_table = &CFmFileSaveDlgCtrl::dispatch_table,
                       .event_table = &CFmFileSaveDlgCtrl::event_table},
          // The base's own factory writes nothing at registration.
          ControlEntry{.name = "FmBaseDialog",
                       .clsid = CLSID_FmBaseDialog,
                       .dispatch = fm::guid("{6D1A7C54-3E0B-4C9F-8A51-2F7B9E04D3A1}"),
                       .events = fm::guid("{6D1A7C55-3E0B-4C9F-8A51-2F7B9E04D3A1}"),
                       .prog_id = "FMCOMMONDIALOGS.FmBaseDialogCtrl.1",
                       .user_type_name = "FmBaseDialog Control",
                       .misc_status = kMiscStatus,
                       .registered = false,
                       .in_type_library = false,
                       .pages = {CLSID_CFmBaseDialogPropPage},
                       .create = &fm::create_instance<CFmBaseDialogCtrl>,
                       .dispatch_table = &CFmBaseDialogCtrl::dispatch_table,
                       .event_table = &CFmBaseDialogCtrl::event_table},
      },
      {
          PageEntry{CLSID_CFmFileOpenDlgPropPage, "FMCOMMONDIALOGS.FmFileOpenDlgPropPage.1",
                    "FmFileOpenDlg Property Page", true, &create_page<CFmFileOpenDlgPropPage>},
          PageEntry{CLSID_CFmFileSaveDlgPropPage, "FMCOMMONDIALOGS.FmFileSaveDlgPropPage.1",
                    "FmFileSaveDlg Property Page", true, &create_page<CFmFileSaveDlgPropPage>},
          PageEntry{CLSID_CFmBaseDialogPropPage, "FMCOMMONDIALOGS.FmBaseDialogPropPage.1",
                    "FmBaseDialog Property Page", true, &create_page<CFmBaseDialogPropPage>},
      });
  return table;
}

// Comes from the same table, so what is registered and what can be created are described in one
// place.
const fm::Deliverable& fmdialogs_deliverable() { return fmdialogs_classes().deliverable(); }

}  // namespace fmsystem
