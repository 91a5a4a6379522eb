/*
 * Describes FlExcel's four controls and seven property pages to COM as one table, and supplies the
 * class behind the base control. The table is a function-local static made on the first call to
 * flexcel_classes(). Its entries hold addresses of functions, not finished tables, because each
 * control's dispatch, event and class tables go back to flexcel_classes() by name when first asked
 * for. That indirection keeps the two sides from needing each other during construction. The type
 * library and the deliverable are both reached through the same table, so identities and
 * registration facts have a single source.
 */
#include "office/flexcel/FlExcelClasses.h"

#include "office/flexcel/FlExcelChartCtrl.h"
#include "office/flexcel/FlExcelPages.h"
#include "office/flexcel/FlExcelReadCtrl.h"
#include "office/flexcel/FlExcelWriteCtrl.h"
#include "platform/ole/PropertyFrame.h"

namespace fmexcel {

namespace {

// Handed to the class table as an address, so the library is looked up later through the finished
// table. It must not be called while that table is still being constructed: re-entering the
// initialisation of a function-local static is undefined in C++.
const fm::TypeLibDesc& library_of() { return flexcel_classes().library(); }

// Recompose on resize, can't link inside, inside-out, activate when visible, invisible at run time, set client
// site first.
constexpr DWORD kMiscStatus = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                              OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INVISIBLEATRUNTIME |
                              OLEMISC_SETCLIENTSITEFIRST;  // 132497

// A class that answers the protocol only: the base control itself.
template <const char* Name, LONG Groups>
class ProtocolOnlyCtrl final : public FlExcelBlock<ProtocolOnlyCtrl<Name, Groups>> {
 public:
  // Adds no members of its own, so the protocol's members, numbered by the profile, are the whole
  // dispatch interface. Name has to equal the name of a ControlEntry in flexcel_classes(), since
  // the string is the only link between this class and its identifiers.
  static const fm::DispatchTable& dispatch_table() {
    // Made once on the first call and shared by every instance; the language guards the
    // initialisation when several threads arrive together. The reference returned stays good until
    // static objects are destroyed.
    static const fm::DispatchTable table =
        flexcel_classes().dispatch_table(Name, fmmath::protocol_members<ProtocolOnlyCtrl>(flexcel_profile().numbering));
    return table;
  }
  static const fm::EventTable& event_table() {
    static const fm::EventTable table =
        flexcel_classes().event_table(Name, fmmath::protocol_events(flexcel_profile().numbering));
    return table;
  }
  // Copies nothing by hand: identifiers, status bits and page list are found under Name in the
  // class table, so a change to the ControlEntry is enough.
  static const fm::ctl::ControlClass& control_class() {
    static const fm::ctl::ControlClass c = flexcel_classes().control_class(Name);
    return c;
  }
  ProtocolOnlyCtrl() : FlExcelBlock<ProtocolOnlyCtrl>(Groups) {}

 protected:
  // Names the math base class explicitly, so the exchange goes straight there and an override in a
  // class between the two would be passed over.
  void DoPropExchange(fm::ctl::PropExchange& px) override {
    // The version, 1.0, is exchanged before the properties. Saving and loading run through this
    // same function, so moving the line changes the order for both.
    fm::ctl::ExchangeVersion(px, 1, 0);
    fmmath::CFMBaseMathCtrl::DoPropExchange(px);
  }
};

// A named array at namespace scope because a string literal cannot be a template argument. The
// text must stay equal to the name of the FlExcelBase entry below, or the lookups by Name will not
// find that entry.
constexpr char kBaseName[] = "FlExcelBase";
using CFlExcelBaseClassCtrl = ProtocolOnlyCtrl<kBaseName, 1>;

// Gives each page type a plain function with the signature that PageEntry stores; the template
// argument is the only thing that differs between pages.
template <class Page>
HRESULT create_page(const IID& riid, void** ppv) {
  return fm::create_instance<Page>(riid, ppv);
}

}  // namespace

// Each CLSID in a control's page list also has a PageEntry in the second list, which supplies the
// factory; a new page needs both. The base control differs from the other three: it is marked as
// outside the type library and gives no toolbox bitmap, help context or about text. Pages are
// listed with the general one first and the array or format one second.
const fmclasses::ClassTable& flexcel_classes() {
  using fmclasses::ControlEntry;
  using fmclasses::PageEntry;
  static const fmclasses::ClassTable table(
      "FlExcel", LIBID_FLEXCELLib, 1, 0, "FLEXCELLib", &library_of,
      {
          ControlEntry{.name = "FlExcelRead",
                       .clsid = CLSID_FlExcelRead,
                       .dispatch = fm::guid("{95BBA483-2269-11D4-ABF9-0050DA0D35AC}"),
                       .events = fm::guid("{95BBA484-2269-11D4-ABF9-0050DA0D35AC}"),
                       .prog_id = "FLEXCEL.FlExcelReadCtrl.1",
                       .user_type_name = "FlExcelRead Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 1,
                       .help_context = 951,
                       .about_text = "FlExcelRead Control, Version 3.0",
                       .pages = {CLSID_CFlExcelReadPpg, CLSID_CFlExcelArrayPpg},
                       .create = &fm::create_instance<CFlExcelReadCtrl>,
                       .dispatch_table = &CFlExcelReadCtrl::dispatch_table,
                       .event_table = &CFlExcelReadCtrl::event_table},
          ControlEntry{.name = "FlExcelWrite",
                       .clsid = CLSID_FlExcelWrite,
                       .dispatch = fm::guid("{95BBA486-2269-11D4-ABF9-0050DA0D35AC}"),
                       .events = fm::guid("{95BBA487-2269-11D4-ABF9-0050DA0D35AC}"),
                       .prog_id = "FLEXCEL.FlExcelWriteCtrl.1",
                       .user_type_name = "FlExcelWrite Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 2,
                       .help_context = 952,
                       .about_text = "FlExcelWrite Control, Version 3.0",
                       .pages = {CLSID_CFlExcelWritePropPage, CLSID_CFlExcelFormatPropPage},
                       .create = &fm::create_instance<CFlExcelWriteCtrl>,
                       .dispatch_table = &CFlExcelWriteCtrl::dispatch_table,
                       .event_table = &CFlExcelWriteCtrl::event_table},
          ControlEntry{.name = "FlExcelChart",
                       .clsid = CLSID_FlExcelChart,
                       .dispatch = fm::guid("{95BBA489-2269-11D4-ABF9-0050DA0D35AC}"),
                       .events = fm::guid("{95BBA48A-2269-11D4-ABF9-0050DA0D35AC}"),
                       .prog_id = "FLEXCEL.FlExcelChartCtrl.1",
                       .user_type_name = "FlExcelChart Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 3,
                       .help_context = 953,
                       .about_text = "FlExcelChart Control, Version 3.0",
                       .pages = {CLSID_CFlExcelChartPropPage, CLSID_CFlExcelChartFormatPropPage},
                       .create = &fm::create_instance<CFlExcelChartCtrl>,
                       .dispatch_table = &CFlExcelChartCtrl::dispatch_table,
                       .event_table = &CFlExcelChartCtrl::event_table},
          ControlEntry{.name = "FlExcelBase",
                       .clsid = CLSID_FlExcelBase,
                       .dispatch = fm::guid("{4F1D7A61-8B2E-4C39-A5D4-93E6C1B27F08}"),
                       .events = fm::guid("{4F1D7A62-8B2E-4C39-A5D4-93E6C1B27F08}"),
                       .prog_id = "FLEXCEL.FlExcelBaseCtrl.1",
                       .user_type_name = "FlExcelBase Control",
                       .misc_status = kMiscStatus,
                       .in_type_library = false,
                       .pages = {CLSID_CFlExcelBasePropPage},
                       .create = &fm::create_instance<CFlExcelBaseClassCtrl>,
                       .dispatch_table = &CFlExcelBaseClassCtrl::dispatch_table,
                       .event_table = &CFlExcelBaseClassCtrl::event_table},
      },
      {
          PageEntry{CLSID_CFlExcelReadPpg, "FLEXCEL.FlExcelReadPpg.1", "FlExcelRead Property Page", true,
                    &create_page<ReadPage>},
          PageEntry{CLSID_CFlExcelArrayPpg, "FLEXCEL.FlExcelArrayPpg.1", "FlExcelArray Property Page", true,
                    &create_page<ArrayPage>},
          PageEntry{CLSID_CFlExcelWritePropPage, "FLEXCEL.FlExcelWritePropPage.1", "FlExcel General Property Page",
                    true, &create_page<WritePage>},
          PageEntry{CLSID_CFlExcelFormatPropPage, "FLEXCEL.FlExcelFormatPropPage.1", "FlExcelFormat Property Page",
                    true, &create_page<CellFormatPage>},
          PageEntry{CLSID_CFlExcelChartPropPage, "FLEXCEL.FlExcelChartPropPage.1", "FlExcelChart Property Page",
                    true, &create_page<ChartPage>},
          PageEntry{CLSID_CFlExcelChartFormatPropPage, "FLEXCEL.FlExcelChartFormatPropPage.1",
                    "FlExcelChart Format Property Page", true, &create_page<ChartFormatPage>},
          PageEntry{CLSID_CFlExcelBasePropPage, "FLEXCEL.FlExcelBasePropPage.1", "FlExcelBase Property Page", true,
                    &create_page<BasePage>},
      });
  return table;
}

// Taken from the same static table, so asking for the deliverable first also builds the table.
const fm::Deliverable& flexcel_deliverable() { return flexcel_classes().deliverable(); }

}  // namespace fmexcel
