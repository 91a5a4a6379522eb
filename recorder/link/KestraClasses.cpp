/*
 * Describes the control and its property page once, in a table that registration, creation,
 * dispatch and events are all drawn from. CKestraCtrl asks this table for its own dispatch, event
 * and class data, while the table holds the addresses of the functions that do the asking.
 */
#include "recorder/link/KestraClasses.h"

#include "recorder/link/KestraCtrl.h"
#include "recorder/link/KestraPropPage.h"

namespace kestralink {

namespace {

const fm::TypeLibDesc& library_of() { return kestra_classes().library(); }

HRESULT create_page(const IID& riid, void** ppv) { return fm::create_instance<CKestraPropPage>(riid, ppv); }

}  // namespace

const fmclasses::ClassTable& kestra_classes() {
  using fmclasses::ControlEntry;
  using fmclasses::PageEntry;
  // Built at the first call and kept. It stores the getters by address and must not call them
  // while it is being built: they come back through kestra_classes() and would enter this
  // initialisation again.
  static const fmclasses::ClassTable table(
      "Kestra", LIBID_KESTRALib, 1, 0, "KESTRALib", &library_of,
      {
          ControlEntry{.name = "Kestra",
                       .clsid = CLSID_Kestra,
                       .dispatch = DIID__DKestra,
                       .events = DIID__DKestraEvents,
                       .prog_id = "KESTRA.KestraCtrl.1",
                       .user_type_name = "Kestra Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 1,
                       .pages = {CLSID_CKestraPropPage},
                       .create = &fm::create_instance<CKestraCtrl>,
                       .dispatch_table = &CKestraCtrl::dispatch_table,
                       .event_table = &CKestraCtrl::event_table},
      },
      {
          PageEntry{CLSID_CKestraPropPage, "KESTRA.KestraPropPage.1", "Kestra Property Page", true, &create_page},
      });
  return table;
}

const fm::Deliverable& kestra_deliverable() { return kestra_classes().deliverable(); }

}  // namespace kestralink
