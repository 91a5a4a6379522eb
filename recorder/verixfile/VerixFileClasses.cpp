/*
 * Keeps one table that describes the writer and reader blocks with their identities, factories and
 * property pages, and serves the type library and the deliverable from it. The first call to
 * verixfile_classes() builds the table, and the other accessors go through that function. The
 * entries hold the addresses of the blocks' table functions, not their results, because the
 * writer's functions ask this same table and must not run while it is being built.
 */
#include "recorder/verixfile/VerixFileClasses.h"

#include "recorder/verixfile/ReadVerixFileCtrl.h"
#include "recorder/verixfile/VerixPages.h"
#include "recorder/verixfile/WriteVerixFileCtrl.h"

namespace verixfile {

namespace {

// Handed to the table as an address: a call made while the table's static is being initialized
// would enter that initialization again.
const fm::TypeLibDesc& library_of() { return verixfile_classes().library(); }

template <class Page>
HRESULT create_page(const IID& riid, void** ppv) {
  return fm::create_instance<Page>(riid, ppv);
}

}  // namespace

const fmclasses::ClassTable& verixfile_classes() {
  using fmclasses::ControlEntry;
  using fmclasses::PageEntry;
  // A function-local static is built once, even when several threads call, so the returned
  // reference stays good until the module's statics are destroyed. The writer asks for its tables
  // by the name "WriteVerixFile", so a change of that name here must be made there too.
  static const fmclasses::ClassTable table(
      "VerixFile", LIBID_VERIXFILELib, 1, 0, "VERIXFILELib", &library_of,
      {
          ControlEntry{.name = "WriteVerixFile",
                       .clsid = CLSID_WriteVerixFile,
                       .dispatch = DIID__DWriteVerixFile,
                       .events = DIID__DWriteVerixFileEvents,
                       .prog_id = "VERIXFILE.WriteVerixFileCtrl.1",
                       .user_type_name = "WriteVerixFile Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 1,
                       .about_text = "WriteVerixFile Control, Version 1.0",
                       .pages = {CLSID_CWriteVerixFilePropPage},
                       .create = &fm::create_instance<CWriteVerixFileCtrl>,
                       .dispatch_table = &CWriteVerixFileCtrl::dispatch_table,
                       .event_table = &CWriteVerixFileCtrl::event_table},
          ControlEntry{.name = "ReadVerixFile",
                       .clsid = CLSID_ReadVerixFile,
                       .dispatch = DIID__DReadVerixFile,
                       .events = DIID__DReadVerixFileEvents,
                       .prog_id = "VERIXFILE.ReadVerixFileCtrl.1",
                       .user_type_name = "ReadVerixFile Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 2,
                       .about_text = "ReadVerixFile Control, Version 1.0",
                       .pages = {CLSID_CReadVerixFilePropPage},
                       .create = &fm::create_instance<CReadVerixFileCtrl>,
                       .dispatch_table = &CReadVerixFileCtrl::dispatch_table,
                       .event_table = &CReadVerixFileCtrl::event_table},
      },
      {
          PageEntry{CLSID_CWriteVerixFilePropPage, "VERIXFILE.WriteVerixFilePropPage.1",
                    "WriteVerixFile Property Page", true, &create_page<CWriteVerixFilePropPage>},
          PageEntry{CLSID_CReadVerixFilePropPage, "VERIXFILE.ReadVerixFilePropPage.1", "ReadVerixFile Property Page",
                    true, &create_page<CReadVerixFilePropPage>},
      });
  return table;
}

const fm::Deliverable& verixfile_deliverable() { return verixfile_classes().deliverable(); }

}  // namespace verixfile
