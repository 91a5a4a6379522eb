// FlGrid's class table: the grid registers as "FlGrid.Grid", without a version; its interfaces are "_Grid" and
// "__Grid".
#include "grid/FlGridLibrary.h"

#include "grid/Grid.h"
#include "grid/GridPages.h"

namespace flgrid {

namespace {

// A user control: set its site first, activate when visible, inside-out, no linking, redrawn on resize.
constexpr DWORD kUserControlMisc = 0x20191;

// Handed to the table as a pointer, not called here: the library belongs to that same table, and
// asking for it while the table is still being constructed would re-enter the static's
// initialisation, which C++ leaves undefined.
const fm::TypeLibDesc& library_of() { return flgrid_classes().library(); }

}  // namespace

// Built on the first call and shared from then on. The Grid class looks up its dispatch table,
// event table and control class here by the name "Grid", so the name in the control entry and the
// strings in Grid.cpp must change together.
const fmclasses::ClassTable& flgrid_classes() {
  using fm::guid;
  // The first two page identifiers in the control's list are the ones the page entries below
  // create; the two standard pages have no entry here. A page of the grid's own therefore needs
  // both a place in that list and an entry.
  static const fmclasses::ClassTable table(
      "FlGrid", guid("{AFA2B6B8-FACD-4D44-80A5-3B681E2816E3}"), 1, 0, "FlGrid", &library_of,
      {fmclasses::ControlEntry{.name = "Grid",
                               .clsid = guid("{01D71E93-5D57-11D4-ABF9-0050DA0D35AC}"),
                               .dispatch = guid("{B1F218FA-6153-11D4-ABF9-0050DA0D35AC}"),
                               .events = guid("{B1F218FC-6153-11D4-ABF9-0050DA0D35AC}"),
                               .dispatch_name = "_Grid",
                               .events_name = "__Grid",
                               .prog_id = "FlGrid.Grid",
                               .user_type_name = "Grid",
                               .misc_status = kUserControlMisc,
                               .insertable = true,
                               .pages = {CLSID_GridPpg, CLSID_GridStylePpg, CLSID_StandardFontPage,
                                         CLSID_StandardColorPage},
                               .create = &fm::create_instance<Grid>,
                               .dispatch_table = &Grid::dispatch_table,
                               .event_table = &Grid::event_table}},
      {fmclasses::PageEntry{.clsid = CLSID_GridPpg,
                            .prog_id = "FlGrid.GridPpg",
                            .user_type_name = "General",
                            .create = &fm::create_instance<GridPpg>},
       fmclasses::PageEntry{.clsid = CLSID_GridStylePpg,
                            .prog_id = "FlGrid.GridStylePpg",
                            .user_type_name = "Style",
                            .create = &fm::create_instance<GridStylePpg>}});
  return table;
}

const fm::TypeLibDesc& flgrid_library() { return flgrid_classes().library(); }

const fm::Deliverable& flgrid_deliverable() { return flgrid_classes().deliverable(); }

}  // namespace flgrid
