// The class table of FmCore.
#include "core/blocks/FmCoreClasses.h"

#include <vector>

#include "core/blocks/BreakCtrl.h"
#include "core/blocks/ConstantCtrl.h"
#include "core/blocks/CountCtrl.h"
#include "core/blocks/DoLoopCtrl.h"
#include "core/blocks/BaseFactory.h"
#include "core/blocks/FmCorePages.h"
#include "core/blocks/ForLoopCtrl.h"
#include "core/blocks/InhibitCtrl.h"
#include "core/blocks/StopCtrl.h"
#include "core/blocks/TimerCtrl.h"
#include "core/blocks/UserCtrl.h"
#include "core/blocks/VariableCtrl.h"
#include "core/blocks/WaitCtrl.h"
#include "core/blocks/YieldCtrl.h"

namespace fmcore {

namespace {

// Expands one compact row per block into the class table that describes the FmCore library.
// controls() and pages() walk the same rows in order and then append the base's own entry, and
// fmcore_classes() joins the two lists with the library's identity on its first call. The
// deliverable, the list of block identities and the lookup by name are all read from that one
// table, so a block's facts are written once, in its row.
constexpr GUID g(const char* text) { return fm::parse_guid(text).value(); }

// The class table gets this function's address while it is still being constructed. Calling it
// before fmcore_classes() has finished would enter the same static's initialization again, which
// C++ leaves undefined.
const fm::TypeLibDesc& library_of() { return fmcore_classes().library(); }

// A block and its page; the ProgIDs and the page's name follow from the block's name.
struct Block {
  const char* name;
  // The identifiers stay as text in the row; controls() and pages() parse them.
  const char* clsid;
  const char* dispatch;
  const char* events;
  // Goes together with create_page: pages() tests this field alone, so a row that names a page
  // must also give its creation function.
  const char* page;  // null: none
  const char* user_type_name;
  int toolbox_bitmap;
  DWORD misc_status;
  fmclasses::CreateFn create;
  // The address of the function and not of a table, so filling kBlocks doesn't build any dispatch
  // table.
  const fm::DispatchTable& (*dispatch_table)();
  const fm::EventTable& (*event_table)();
  fmclasses::CreateFn create_page;
};

// T supplies the creation function and both table functions, so a row can't mix two classes'
// parts. The page's function is passed separately because several blocks may share one page class.
// misc comes last among the parameters so that it can have a default, although the struct keeps it
// before the creation functions; Count is the row that overrides it.
template <class T>
constexpr Block block(const char* name, const char* clsid, const char* dispatch, const char* events,
                      const char* page, const char* user_type_name, int bitmap, fmclasses::CreateFn create_page,
                      DWORD misc = kMiscStatus) {
  return {name, clsid, dispatch, events, page, user_type_name, bitmap, misc, &fm::create_instance<T>,
          &T::dispatch_table, &T::event_table, create_page};
}

// Yield, Break and Stop all get the same function from here, yet each row carries a page CLSID of
// its own, so they remain three separate pages to COM.
template <class Page>
constexpr fmclasses::CreateFn page() {
  return &fm::create_instance<Page>;
}

// In the type library's order; identifiers with the suffix -45AA-11D3-B38F-005004787180 unless written out.
const Block kBlocks[] = {
    block<ForLoopCtrl>("ForLoop", "{180DF0C8-45AA-11D3-B38F-005004787180}", "{180DF0C6-45AA-11D3-B38F-005004787180}",
                       "{180DF0C7-45AA-11D3-B38F-005004787180}", "{180DF0C9-45AA-11D3-B38F-005004787180}",
                       "ForLoop Control", 1, page<CForLoopPropPage>()),
    block<DoLoopCtrl>("DoLoop", "{180DF0CC-45AA-11D3-B38F-005004787180}", "{180DF0CA-45AA-11D3-B38F-005004787180}",
                      "{180DF0CB-45AA-11D3-B38F-005004787180}", "{180DF0CD-45AA-11D3-B38F-005004787180}",
                      "DoLoop Control", 2, page<CDoLoopPropPage>()),
    block<TimerCtrl>("Timer", "{180DF0D0-45AA-11D3-B38F-005004787180}", "{180DF0CE-45AA-11D3-B38F-005004787180}",
                     "{180DF0CF-45AA-11D3-B38F-005004787180}", "{180DF0D1-45AA-11D3-B38F-005004787180}",
                     "Timer Control", 3, page<CTimerPropPage>()),
    block<YieldCtrl>("Yield", "{180DF0D4-45AA-11D3-B38F-005004787180}", "{180DF0D2-45AA-11D3-B38F-005004787180}",
                     "{180DF0D3-45AA-11D3-B38F-005004787180}", "{180DF0D5-45AA-11D3-B38F-005004787180}",
                     "Yield Control", 4, page<CNoPropertiesPage>()),
    block<BreakCtrl>("Break", "{180DF0D8-45AA-11D3-B38F-005004787180}", "{180DF0D6-45AA-11D3-B38F-005004787180}",
                     "{180DF0D7-45AA-11D3-B38F-005004787180}", "{180DF0D9-45AA-11D3-B38F-005004787180}",
                     "Break Control", 5, page<CNoPropertiesPage>()),
    block<StopCtrl>("Stop", "{180DF0DC-45AA-11D3-B38F-005004787180}", "{180DF0DA-45AA-11D3-B38F-005004787180}",
                    "{180DF0DB-45AA-11D3-B38F-005004787180}", "{180DF0DD-45AA-11D3-B38F-005004787180}",
                    "Stop Control", 6, page<CNoPropertiesPage>()),
    block<VariableCtrl>("Variable", "{180DF0E0-45AA-11D3-B38F-005004787180}",
                        "{180DF0DE-45AA-11D3-B38F-005004787180}", "{180DF0DF-45AA-11D3-B38F-005004787180}",
                        "{180DF0E1-45AA-11D3-B38F-005004787180}", "Variable Control", 7, page<CVariablePropPage>()),
    block<UserCtrl>("User", "{180DF0E4-45AA-11D3-B38F-005004787180}", "{180DF0E2-45AA-11D3-B38F-005004787180}",
                    "{180DF0E3-45AA-11D3-B38F-005004787180}", "{180DF0E5-45AA-11D3-B38F-005004787180}",
                    "User Control", 8, page<CUserPropPage>()),
    block<CountCtrl>("Count", "{180DF0E8-45AA-11D3-B38F-005004787180}", "{180DF0E6-45AA-11D3-B38F-005004787180}",
                     "{180DF0E7-45AA-11D3-B38F-005004787180}", "{180DF0E9-45AA-11D3-B38F-005004787180}",
                     "Count Control", 9, page<CCountPropPage>(), kMiscStatusVisible),
    block<WaitCtrl>("Wait", "{180DF0EC-45AA-11D3-B38F-005004787180}", "{180DF0EA-45AA-11D3-B38F-005004787180}",
                    "{180DF0EB-45AA-11D3-B38F-005004787180}", "{180DF0ED-45AA-11D3-B38F-005004787180}",
                    "Wait Control", 10, page<CWaitPropPage>()),
    block<ConstantCtrl>("Constant", "{180DF0FC-45AA-11D3-B38F-005004787180}",
                        "{180DF0FA-45AA-11D3-B38F-005004787180}", "{180DF0FB-45AA-11D3-B38F-005004787180}",
                        "{180DF0FD-45AA-11D3-B38F-005004787180}", "Constant Control", 24, page<CConstantPropPage>()),
    block<InhibitCtrl>("Inhibit", "{F8B8B302-1144-11D5-88B2-CB2809BC3A31}", "{F8B8B300-1144-11D5-88B2-CB2809BC3A31}",
                       "{F8B8B301-1144-11D5-88B2-CB2809BC3A31}", nullptr, "Inhibit Control", 219, nullptr),
};

// Gives the twelve blocks in row order and then the base, thirteen entries in all.
std::vector<fmclasses::ControlEntry> controls() {
  std::vector<fmclasses::ControlEntry> out;
  for (const Block& b : kBlocks) {
    // The texts are parsed here at run time, so a malformed identifier shows up when the class
    // table is first built and not when it is compiled. registered and in_type_library aren't
    // mentioned, which leaves them at ControlEntry's defaults. The ProgID starts from a
    // std::string because two plain character pointers can't be added; Count becomes
    // "FmCore.Count.1".
    out.push_back({.name = b.name,
                   .clsid = g(b.clsid),
                   .dispatch = g(b.dispatch),
                   .events = g(b.events),
                   .prog_id = std::string("FmCore.") + b.name + ".1",
                   .user_type_name = b.user_type_name,
                   .misc_status = b.misc_status,
                   .insertable = true,
                   .toolbox_bitmap = b.toolbox_bitmap,
                   .pages = b.page ? std::vector<CLSID>{g(b.page)} : std::vector<CLSID>{},
                   .create = b.create,
                   .dispatch_table = b.dispatch_table,
                   .event_table = b.event_table});
  }
  // The base has no row in kBlocks, so its facts are spelled out here. Setting in_type_library to
  // false is also what makes block_classes() pass over it.
  out.push_back({.name = "CFMBaseCtrl",
                 .clsid = CLSID_CFMBaseCtrl,
                 .dispatch = IID_DFMBase,
                 .events = IID_DFMBaseEvents,
                 .prog_id = "FmCore.CFMBaseCtrl.1",
                 .user_type_name = "Base Control",
                 .misc_status = kMiscStatus,
                 .insertable = true,
                 .registered = false,
                 .in_type_library = false,
                 .create = base_control_create(),
                 .dispatch_table = base_dispatch_table(),
                 .event_table = base_event_table()});
  return out;
}

std::vector<fmclasses::PageEntry> pages() {
  std::vector<fmclasses::PageEntry> out;
  for (const Block& b : kBlocks) {
    // Inhibit has no page and is skipped. The eleven other blocks and the base make twelve
    // entries.
    if (!b.page) continue;
    // The names come from the block and not from the page class: Timer gives
    // "FmCore.TimerPropPage.1" and "Timer Property Page", and Yield gives "FmCore.YieldPropPage.1"
    // although its class is CNoPropertiesPage.
    out.push_back({.clsid = g(b.page),
                   .prog_id = std::string("FmCore.") + b.name + "PropPage.1",
                   .user_type_name = std::string(b.name) + " Property Page",
                   .create = b.create_page});
  }
  out.push_back({.clsid = CLSID_BasePropPage,
                 .prog_id = "FmCore.BasePropPage.1",
                 .user_type_name = "Base Property Page",
                 .registered = false,
                 .create = base_page_create()});
  return out;
}

}  // namespace

const fmclasses::ClassTable& fmcore_classes() {
  // A local static, so the two lists are built once, on first use, and C++ makes concurrent first
  // callers wait for it.
  static const fmclasses::ClassTable table("FmCore", LIBID_FMCORELib, kLibraryMajor, kLibraryMinor, "FMCORELib",
                                           &library_of, controls(), pages());
  return table;
}

const fm::Deliverable& fmcore_deliverable() { return fmcore_classes().deliverable(); }

std::span<const BlockClass> block_classes() {
  // The lambda runs once, and the vector stays alive for the rest of the program, so the span
  // returned below remains valid.
  static const std::vector<BlockClass> blocks = [] {
    std::vector<BlockClass> out;
    for (const fmclasses::ControlEntry& c : fmcore_classes().controls()) {
      // Drops the base, which is in the table but is not a block.
      if (!c.in_type_library) continue;
      std::optional<CLSID> page;
      // front() on an empty vector is undefined, hence the test. A block without pages keeps an
      // empty optional.
      if (!c.pages.empty()) page = c.pages.front();
      // The name is borrowed from the entry's own string, so it is good as long as the class
      // table's entries stay in place and unchanged.
      out.push_back({c.name.c_str(), c.clsid, c.dispatch, c.events, page});
    }
    return out;
  }();
  return blocks;
}

const BlockClass* find_block_class(std::string_view name) {
  // Compares folded names, so fold_name decides which spellings count as equal. The result points
  // into the static list and must not be freed; nullptr means that no block has the name, and the
  // base can't be found this way.
  for (const BlockClass& b : block_classes())
    if (fm::fold_name(name) == fm::fold_name(std::string_view(b.name))) return &b;
  return nullptr;
}

}  // namespace fmcore
