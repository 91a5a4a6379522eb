// OutsideCtls's class table. Each control is registered under its layout kind as a versioned ProgID
// ("MathLibX.FFTX.1", and "MathLibX.FFTX" through CurVer), so a layout finds it by the kind it names.
#include "outside/OutsideClasses.h"

#include "outside/ActiveResize.h"
#include "outside/CellTable.h"
#include "outside/CommonDialog.h"
#include "outside/FFTX.h"
#include "outside/GridLoom.h"
#include "outside/KitShelf.h"
#include "outside/SharedState.h"
#include "outside/SortX.h"
#include "outside/TabStrip.h"

namespace fm::outside {

namespace {

// Set the client site first, activate when visible, inside-out, no linking, redrawn on resize.
constexpr DWORD kVisibleMisc = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                               OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST;
// The same, and no window at run time.
constexpr DWORD kInvisibleMisc = kVisibleMisc | OLEMISC_INVISIBLEATRUNTIME;

// The table below is given this function's address, not its result. Calling it while that table is
// still being built would enter outside_classes() again before its static is ready, so it may run
// only once the table is complete.
const fm::TypeLibDesc& library_of() { return outside_classes().library(); }

// T has to offer static dispatch_table and event_table functions and be something create_instance
// can make. Only their addresses are stored here: KitShelf's versions call outside_classes()
// themselves, so calling them during registration would re-enter the table's own construction.
template <class T>
fmclasses::ControlEntry entry(const char* name, const char* kind, CLSID clsid, IID dispatch, IID events,
                              DWORD misc) {
  // One name serves as both entry name and user type name, and the kind gets its version here:
  // "GRIDLOOM.GridLoomCtrl" becomes "GRIDLOOM.GridLoomCtrl.1". KitShelf passes the same entry name
  // back when it asks for its tables, so change the two together.
  return fmclasses::ControlEntry{.name = name,
                                 .clsid = clsid,
                                 .dispatch = dispatch,
                                 .events = events,
                                 .prog_id = std::string(kind) + ".1",
                                 .user_type_name = name,
                                 .misc_status = misc,
                                 .create = &fm::create_instance<T>,
                                 .dispatch_table = &T::dispatch_table,
                                 .event_table = &T::event_table};
}

}  // namespace

const fmclasses::ClassTable& outside_classes() {
  using fm::guid;
  // Built on the first call and shared from then on. Each entry takes the class, dispatch and
  // event identifiers in that order, and they must differ from one another. KitShelf's dispatch
  // identifier is the one its query_extra answers to, so both have to use the same constant. The
  // four entries with kInvisibleMisc show no window at run time.
  static const fmclasses::ClassTable table(
      "OutsideCtls", LIBID_OutsideCtls, 1, 0, "OutsideCtls", &library_of,
      {
          entry<ActiveResize>("ActiveResize", "ActiveResizeCtl.ActiveResize", CLSID_ActiveResize,
                              guid("{7E3A0C10-5B2D-4F8E-9A61-0D4C8B2E7F02}"),
                              guid("{7E3A0C10-5B2D-4F8E-9A61-0D4C8B2E7F03}"), kInvisibleMisc),
          entry<FFTX>("FFTX", "MathLibX.FFTX", CLSID_FFTX, guid("{7E3A0C10-5B2D-4F8E-9A61-0D4C8B2E7F05}"),
                      guid("{7E3A0C10-5B2D-4F8E-9A61-0D4C8B2E7F06}"), kInvisibleMisc),
          entry<SortX>("SortX", "MathLibX.SortX", CLSID_SortX, guid("{7E3A0C10-5B2D-4F8E-9A61-0D4C8B2E7F08}"),
                       guid("{7E3A0C10-5B2D-4F8E-9A61-0D4C8B2E7F09}"), kInvisibleMisc),
          entry<CommonDialog>("CommonDialog", "MSComDlg.CommonDialog", CLSID_CommonDialog,
                              guid("{7E3A0C10-5B2D-4F8E-9A61-0D4C8B2E7F0B}"),
                              guid("{7E3A0C10-5B2D-4F8E-9A61-0D4C8B2E7F0C}"), kInvisibleMisc),
          entry<TabStrip>("TabStrip", "ComctlLib.TabStrip", CLSID_TabStrip,
                          guid("{7E3A0C10-5B2D-4F8E-9A61-0D4C8B2E7F0E}"), guid("{7E3A0C10-5B2D-4F8E-9A61-0D4C8B2E7F0F}"),
                          kVisibleMisc),
          entry<CellTable>("MSFlexGrid", "MSFlexGridLib.MSFlexGrid", CLSID_MSFlexGrid,
                           guid("{7E3A0C10-5B2D-4F8E-9A61-0D4C8B2E7F11}"), guid("{7E3A0C10-5B2D-4F8E-9A61-0D4C8B2E7F12}"),
                           kVisibleMisc),
          entry<GridLoom>("GridLoom", "GRIDLOOM.GridLoomCtrl", CLSID_GridLoom, DIID_GridLoom,
                          guid("{7E3A0C10-5B2D-4F8E-9A61-0D4C8B2E7F14}"), kVisibleMisc),
          entry<KitShelf>("KitShelf", "KITSHELF.KitShelfCtrl", CLSID_KitShelf, IID_KitShelf,
                          guid("{7E3A0C10-5B2D-4F8E-9A61-0D4C8B2E7F17}"), kVisibleMisc),
      },
      {});
  return table;
}

// The controls, and the shared state object, which is no control.
const fm::Deliverable& outside_deliverable() {
  static const fm::Deliverable d = [] {
    // The shared state class is added to a local Deliverable, and the static keeps the finished
    // one, so it is appended just once however often this is called.
    fm::Deliverable all = outside_classes().deliverable();
    all.classes.push_back(shared_state_class());
    return all;
  }();
  return d;
}

}  // namespace fm::outside
