/*
 * Builds the one table that describes the control and its property page to the rest of the
 * program. The table is made on the first call of verixsdk_classes and kept for the life of the
 * process, and the deliverable is read from it. The control's dispatch and event tables are stored
 * as function addresses, because those functions in turn call verixsdk_classes.
 */
#include "recorder/verixsdk/VerixSdkClasses.h"

#include "recorder/verixsdk/VerixSdkCtrl.h"
#include "recorder/verixsdk/VerixSdkPropPage.h"

namespace verixsdk {

namespace {

// The table takes this function's address; calling it while the static table is still under
// construction would re-enter that initialisation.
const fm::TypeLibDesc& library_of() { return verixsdk_classes().library(); }

template <class Page>
HRESULT create_page(const IID& riid, void** ppv) {
  return fm::create_instance<Page>(riid, ppv);
}

}  // namespace

const fmclasses::ClassTable& verixsdk_classes() {
  using fmclasses::ControlEntry;
  using fmclasses::PageEntry;
  static const fmclasses::ClassTable table(
      "VerixSdk", LIBID_VERIXSDKLib, 1, 0, "VERIXSDKLib", &library_of,
      {
          ControlEntry{.name = "VerixSdk",
                       .clsid = CLSID_VerixSdk,
                       .dispatch = DIID__DVerixSdk,
                       .events = DIID__DVerixSdkEvents,
                       .prog_id = "VERIXSDK.VerixSdkCtrl.1",
                       .user_type_name = "VerixSdk Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 1,
                       .about_text = "VerixSdk Control, Version 2.0",
                       .pages = {CLSID_CVerixSdkPropPage},
                       .create = &fm::create_instance<CVerixSdkCtrl>,
                       .dispatch_table = &CVerixSdkCtrl::dispatch_table,
                       .event_table = &CVerixSdkCtrl::event_table},
      },
      {
          PageEntry{CLSID_CVerixSdkPropPage, "VERIXSDK.VerixSdkPropPage.1", "VerixSdk Property Page", true,
                    &create_page<CVerixSdkPropPage>},
      });
  return table;
}

const fm::Deliverable& verixsdk_deliverable() { return verixsdk_classes().deliverable(); }

}  // namespace verixsdk
