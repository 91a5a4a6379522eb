/*
 * Describes the browser block and its property page in one table and hands out the deliverable
 * made from it. The table is built on the first call of flbrowser_classes, and both the type
 * library and the deliverable are reached through it, so whichever entry is asked first brings the
 * same object into being.
 */
#include "office/flbrowser/FlBrowserClasses.h"

#include "office/flbrowser/BrowserCtrl.h"
#include "office/flbrowser/FlBrowserPpg.h"

namespace fmbrowser {

namespace {

// The table is handed this function's address, not its result: the call goes back into
// flbrowser_classes, which must not be entered again while its static table is still being
// constructed.
const fm::TypeLibDesc& library_of() { return flbrowser_classes().library(); }

// Set client site first, activate when visible, inside-out, can't link inside, recompose on resize; visible at run
// time.
constexpr DWORD kMiscStatus = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT |
                              OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;  // 131473

}  // namespace

// The static local is built once, even when threads race for it, and the returned reference stays
// good until the module's statics are destroyed.
const fmclasses::ClassTable& flbrowser_classes() {
  static const fmclasses::ClassTable table(
      "FlBrowser", LIBID_FLBROWSERLib, 1, 0, "FLBROWSERLib", &library_of,
      {fmclasses::ControlEntry{.name = "Browser",
                               .clsid = CLSID_Browser,
                               .dispatch = IID_IBrowser,
                               .events = DIID__IBrowserEvents,
                               .dispatch_name = "IBrowser",
                               .events_name = "_IBrowserEvents",
                               .prog_id = "FlBrowser.Browser.1",
                               .user_type_name = "Browser Class",
                               .misc_status = kMiscStatus,
                               .insertable = true,
                               .toolbox_bitmap = 101,
                               .help_context = 758,
                               .pages = {CLSID_FlBrowserPpg},
                               .create = &fm::create_instance<BrowserCtrl>,
                               .dispatch_table = &BrowserCtrl::dispatch_table,
                               .event_table = &BrowserCtrl::event_table}},
      {fmclasses::PageEntry{CLSID_FlBrowserPpg, "FlBrowser.FlBrowserPpg.1", "FlBrowserPpg Class", true,
                            &fm::create_instance<FlBrowserPpg>}});
  return table;
}

const fm::Deliverable& flbrowser_deliverable() { return flbrowser_classes().deliverable(); }

}  // namespace fmbrowser
