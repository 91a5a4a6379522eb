// The class table of FmCore and the deliverable's declaration built from it.
#include "core/blocks/FmCoreClasses.h"

#include <vector>

#include "core/blocks/FmCoreBuilt.h"
#include "platform/com/Dispatch.h"

namespace fmcore {

namespace {

constexpr GUID g(const char* text) { return fm::parse_guid(text).value(); }

// Identifiers with the suffix -45AA-11D3-B38F-005004787180 unless written out.
const BlockClass kBlocks[] = {
    {"ForLoop", g("{180DF0C8-45AA-11D3-B38F-005004787180}"), g("{180DF0C6-45AA-11D3-B38F-005004787180}"),
     g("{180DF0C7-45AA-11D3-B38F-005004787180}"), g("{180DF0C9-45AA-11D3-B38F-005004787180}"), "ForLoop Control", 1,
     1, kMiscStatus},
    {"DoLoop", g("{180DF0CC-45AA-11D3-B38F-005004787180}"), g("{180DF0CA-45AA-11D3-B38F-005004787180}"),
     g("{180DF0CB-45AA-11D3-B38F-005004787180}"), g("{180DF0CD-45AA-11D3-B38F-005004787180}"), "DoLoop Control", 3, 2,
     kMiscStatus},
    {"Timer", g("{180DF0D0-45AA-11D3-B38F-005004787180}"), g("{180DF0CE-45AA-11D3-B38F-005004787180}"),
     g("{180DF0CF-45AA-11D3-B38F-005004787180}"), g("{180DF0D1-45AA-11D3-B38F-005004787180}"), "Timer Control", 5, 3,
     kMiscStatus},
    {"Yield", g("{180DF0D4-45AA-11D3-B38F-005004787180}"), g("{180DF0D2-45AA-11D3-B38F-005004787180}"),
     g("{180DF0D3-45AA-11D3-B38F-005004787180}"), g("{180DF0D5-45AA-11D3-B38F-005004787180}"), "Yield Control", 7, 4,
     kMiscStatus},
    {"Break", g("{180DF0D8-45AA-11D3-B38F-005004787180}"), g("{180DF0D6-45AA-11D3-B38F-005004787180}"),
     g("{180DF0D7-45AA-11D3-B38F-005004787180}"), g("{180DF0D9-45AA-11D3-B38F-005004787180}"), "Break Control", 9, 5,
     kMiscStatus},
    {"Stop", g("{180DF0DC-45AA-11D3-B38F-005004787180}"), g("{180DF0DA-45AA-11D3-B38F-005004787180}"),
     g("{180DF0DB-45AA-11D3-B38F-005004787180}"), g("{180DF0DD-45AA-11D3-B38F-005004787180}"), "Stop Control", 11, 6,
     kMiscStatus},
    {"Variable", g("{180DF0E0-45AA-11D3-B38F-005004787180}"), g("{180DF0DE-45AA-11D3-B38F-005004787180}"),
     g("{180DF0DF-45AA-11D3-B38F-005004787180}"), g("{180DF0E1-45AA-11D3-B38F-005004787180}"), "Variable Control", 13,
     7, kMiscStatus},
    {"User", g("{180DF0E4-45AA-11D3-B38F-005004787180}"), g("{180DF0E2-45AA-11D3-B38F-005004787180}"),
     g("{180DF0E3-45AA-11D3-B38F-005004787180}"), g("{180DF0E5-45AA-11D3-B38F-005004787180}"), "User Control", 15, 8,
     kMiscStatus},
    {"Count", g("{180DF0E8-45AA-11D3-B38F-005004787180}"), g("{180DF0E6-45AA-11D3-B38F-005004787180}"),
     g("{180DF0E7-45AA-11D3-B38F-005004787180}"), g("{180DF0E9-45AA-11D3-B38F-005004787180}"), "Count Control", 17, 9,
     kMiscStatusVisible},
    {"Wait", g("{180DF0EC-45AA-11D3-B38F-005004787180}"), g("{180DF0EA-45AA-11D3-B38F-005004787180}"),
     g("{180DF0EB-45AA-11D3-B38F-005004787180}"), g("{180DF0ED-45AA-11D3-B38F-005004787180}"), "Wait Control", 19, 10,
     kMiscStatus},
    {"Constant", g("{180DF0FC-45AA-11D3-B38F-005004787180}"), g("{180DF0FA-45AA-11D3-B38F-005004787180}"),
     g("{180DF0FB-45AA-11D3-B38F-005004787180}"), g("{180DF0FD-45AA-11D3-B38F-005004787180}"), "Constant Control", 25,
     24, kMiscStatus},
    {"Inhibit", g("{F8B8B302-1144-11D5-88B2-CB2809BC3A31}"), g("{F8B8B300-1144-11D5-88B2-CB2809BC3A31}"),
     g("{F8B8B301-1144-11D5-88B2-CB2809BC3A31}"), std::nullopt, "Inhibit Control", 217, 219, kMiscStatus},
};

struct Library {
  std::vector<fm::CoclassDesc> coclasses;
  fm::TypeLibDesc desc;
  Library() {
    coclasses.reserve(std::size(kBlocks));
    for (const BlockClass& b : kBlocks) {
      fm::CoclassDesc c{b.clsid, b.name, nullptr, nullptr, &fmcore_library};
      if (const BuiltBlock* built = find_built_block(b.name)) {
        c.dispatch = &built->dispatch();
        c.events = &built->events();
      }
      coclasses.push_back(c);
    }
    desc = {LIBID_FMCORELib, kLibraryMajor, kLibraryMinor, "FMCORELib", {}};
    for (const fm::CoclassDesc& c : coclasses) desc.coclasses.push_back(&c);
  }
};

const Library& library() {
  static const Library lib;
  return lib;
}

}  // namespace

std::span<const BlockClass> block_classes() { return kBlocks; }

const BlockClass* find_block_class(std::string_view name) {
  for (const BlockClass& b : kBlocks)
    if (fm::fold_name(name) == fm::fold_name(std::string_view(b.name))) return &b;
  return nullptr;
}

const fm::TypeLibDesc& fmcore_library() { return library().desc; }

const fm::CoclassDesc* block_coclass(std::string_view name) {
  for (const fm::CoclassDesc& c : library().coclasses)
    if (fm::fold_name(name) == fm::fold_name(std::string_view(c.name))) return &c;
  return nullptr;
}

const fm::Deliverable& fmcore_deliverable() {
  static const fm::Deliverable d = [] {
    fm::Deliverable r{"FmCore", &fmcore_library(), {}};
    for (const BlockClass& b : kBlocks) {
      const BuiltBlock* built = find_built_block(b.name);
      r.classes.push_back({.clsid = b.clsid,
                           .coclass = b.name,
                           .prog_id = std::string("FmCore.") + b.name + ".1",
                           .user_type_name = b.user_type_name,
                           .misc_status = b.misc_status,
                           .toolbox_bitmap = b.toolbox_bitmap,
                           .create = built ? built->create : nullptr});
      if (b.page) {
        r.classes.push_back({.clsid = *b.page,
                             .prog_id = std::string("FmCore.") + b.name + "PropPage.1",
                             .user_type_name = std::string(b.name) + " Property Page",
                             .control = false,
                             .insertable = false,
                             .create = built ? built->create_page : nullptr});
      }
    }
    r.classes.push_back({.clsid = CLSID_CFMBaseCtrl,
                         .prog_id = "FmCore.CFMBaseCtrl.1",
                         .user_type_name = "Base Control",
                         .misc_status = kMiscStatus,
                         .registered = false,
                         .create = base_control_create()});
    r.classes.push_back({.clsid = CLSID_BasePropPage,
                         .prog_id = "FmCore.BasePropPage.1",
                         .user_type_name = "Base Property Page",
                         .control = false,
                         .insertable = false,
                         .registered = false,
                         .create = base_page_create()});
    return r;
  }();
  return d;
}

}  // namespace fmcore
