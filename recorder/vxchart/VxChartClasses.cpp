/*
 * Keeps the chart's registration facts in one table, built on first use, from which the dispatch
 * table, event table, control class and deliverable are all taken. The control entry stores the
 * addresses of functions that themselves ask this table for their result. They can therefore run
 * only once the table is complete, and the accessors here return references into that single
 * object.
 */
#include "recorder/vxchart/VxChartClasses.h"

#include "recorder/vxchart/VxChartCtrl.h"
#include "recorder/vxchart/VxChartPropPage.h"

namespace vxchart {

namespace {

// Handed to the table's constructor as an address; a call during that construction would re-enter
// the static's initialization.
const fm::TypeLibDesc& library_of() { return vxchart_classes().library(); }

}  // namespace

const fmclasses::ClassTable& vxchart_classes() {
  using fmclasses::ControlEntry;
  using fmclasses::PageEntry;
  static const fmclasses::ClassTable table(
      "VxChart", LIBID_VXCHARTLib, 1, 0, "VXCHARTLib", &library_of,
      {
          ControlEntry{.name = "VxChart",
                       .clsid = CLSID_VxChart,
                       .dispatch = DIID__DVxChart,
                       .events = DIID__DVxChartEvents,
                       .prog_id = "VXCHART.VxChartCtrl.1",
                       .user_type_name = "VxChart Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 1,
                       .about_text = "VxChart Control, Version 1.0",
                       .pages = {CLSID_CVxChartPropPage},
                       .create = &fm::create_instance<CVxChartCtrl>,
                       .dispatch_table = &CVxChartCtrl::dispatch_table,
                       .event_table = &CVxChartCtrl::event_table},
      },
      {
          PageEntry{CLSID_CVxChartPropPage, "VXCHART.VxChartPropPage.1", "VxChart Property Page", true,
                    &fm::create_instance<CVxChartPropPage>},
      });
  return table;
}

const fm::Deliverable& vxchart_deliverable() { return vxchart_classes().deliverable(); }

}  // namespace vxchart
