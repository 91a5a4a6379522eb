// The class table of FmDaq and the deliverable's declaration built from it.
#include "daq/blocks/FmDaqClasses.h"

#include "daq/blocks/DConfigPortCtrl.h"
#include "daq/blocks/FmDaqBuilt.h"
#include "daq/blocks/PlaceholderCtrls.h"
#include "platform/com/Dispatch.h"

namespace fmdaq {

namespace {

constexpr GUID g(const char* text) { return fm::parse_guid(text).value(); }

const BlockClass kBlocks[] = {
    {"AnalogInScan", g("{991ADFCA-2A4D-11D3-B3A1-005004986706}"), g("{991ADFC8-2A4D-11D3-B3A1-005004986706}"),
     g("{991ADFC9-2A4D-11D3-B3A1-005004986706}"), "AnalogInScan Control", 2},
    {"AnalogOut", g("{991ADFCE-2A4D-11D3-B3A1-005004986706}"), g("{991ADFCC-2A4D-11D3-B3A1-005004986706}"),
     g("{991ADFCD-2A4D-11D3-B3A1-005004986706}"), "AnalogOut Control", 3},
    {"AnalogOutScan", g("{991ADFD2-2A4D-11D3-B3A1-005004986706}"), g("{991ADFD0-2A4D-11D3-B3A1-005004986706}"),
     g("{991ADFD1-2A4D-11D3-B3A1-005004986706}"), "AnalogOutScan Control", 4},
    {"AnalogIn", g("{991ADFC6-2A4D-11D3-B3A1-005004986706}"), g("{991ADFC4-2A4D-11D3-B3A1-005004986706}"),
     g("{991ADFC5-2A4D-11D3-B3A1-005004986706}"), "AnalogIn Control", 1},
    {"AnalogInPreTrig", g("{991ADFD6-2A4D-11D3-B3A1-005004986706}"), g("{991ADFD4-2A4D-11D3-B3A1-005004986706}"),
     g("{991ADFD5-2A4D-11D3-B3A1-005004986706}"), "AnalogInPreTrig Control", 5},
    {"AnalogInTrig", g("{991ADFDA-2A4D-11D3-B3A1-005004986706}"), g("{991ADFD8-2A4D-11D3-B3A1-005004986706}"),
     g("{991ADFD9-2A4D-11D3-B3A1-005004986706}"), "AnalogInTrig Control", 6},
    {"SetTrigger", g("{991AE062-2A4D-11D3-B3A1-005004986706}"), g("{991AE060-2A4D-11D3-B3A1-005004986706}"),
     g("{991AE061-2A4D-11D3-B3A1-005004986706}"), "SetTrigger Control", 40},
    {"CounterRead", g("{991AE042-2A4D-11D3-B3A1-005004986706}"), g("{991AE040-2A4D-11D3-B3A1-005004986706}"),
     g("{991AE041-2A4D-11D3-B3A1-005004986706}"), "CounterRead Control", 0},
    {"CounterFreqIn", g("{991AE046-2A4D-11D3-B3A1-005004986706}"), g("{991AE044-2A4D-11D3-B3A1-005004986706}"),
     g("{991AE045-2A4D-11D3-B3A1-005004986706}"), "CounterFreqIn Control", 0},
    {"CounterLoad", g("{991AE03E-2A4D-11D3-B3A1-005004986706}"), g("{991AE03C-2A4D-11D3-B3A1-005004986706}"),
     g("{991AE03D-2A4D-11D3-B3A1-005004986706}"), "CounterLoad Control", 0},
    {"Ctr8254Config", g("{991AE026-2A4D-11D3-B3A1-005004986706}"), g("{991AE024-2A4D-11D3-B3A1-005004986706}"),
     g("{991AE025-2A4D-11D3-B3A1-005004986706}"), "Ctr8254Config Control", 0},
    {"Ctr9513Config", g("{991AE02E-2A4D-11D3-B3A1-005004986706}"), g("{991AE02C-2A4D-11D3-B3A1-005004986706}"),
     g("{991AE02D-2A4D-11D3-B3A1-005004986706}"), "Ctr9513Config Control", 0},
    {"Ctr9513Init", g("{991AE03A-2A4D-11D3-B3A1-005004986706}"), g("{991AE038-2A4D-11D3-B3A1-005004986706}"),
     g("{991AE039-2A4D-11D3-B3A1-005004986706}"), "Ctr9513Init Control", 0},
    {"BIDCounter", g("{991AE06A-2A4D-11D3-B3A1-005004986706}"), g("{991AE068-2A4D-11D3-B3A1-005004986706}"),
     g("{991AE069-2A4D-11D3-B3A1-005004986706}"), "FmDaq42 Control", 0, "CBIDCounter"},
    {"TemperatureIn", g("{991ADFF6-2A4D-11D3-B3A1-005004986706}"), g("{991ADFF4-2A4D-11D3-B3A1-005004986706}"),
     g("{991ADFF5-2A4D-11D3-B3A1-005004986706}"), "TemperatureIn Control", 0},
    {"TemperatureInScan", g("{991ADFFA-2A4D-11D3-B3A1-005004986706}"),
     g("{991ADFF8-2A4D-11D3-B3A1-005004986706}"), g("{991ADFF9-2A4D-11D3-B3A1-005004986706}"),
     "TemperatureInScan Control", 0},
    {"DVErrorMap", g("{991AE05E-2A4D-11D3-B3A1-005004986706}"), g("{991AE05C-2A4D-11D3-B3A1-005004986706}"),
     g("{991AE05D-2A4D-11D3-B3A1-005004986706}"), "DV Error Map Control", 0},
    {"DigitalBitOut", g("{991ADFEE-2A4D-11D3-B3A1-005004986706}"), g("{991ADFEC-2A4D-11D3-B3A1-005004986706}"),
     g("{991ADFED-2A4D-11D3-B3A1-005004986706}"), "DigitalBitOut Control", 11},
    {"DigitalBitIn", g("{991ADFE2-2A4D-11D3-B3A1-005004986706}"), g("{991ADFE0-2A4D-11D3-B3A1-005004986706}"),
     g("{991ADFE1-2A4D-11D3-B3A1-005004986706}"), "DigitalBitIn Control", 8},
    {"DigitalOut", g("{991ADFEA-2A4D-11D3-B3A1-005004986706}"), g("{991ADFE8-2A4D-11D3-B3A1-005004986706}"),
     g("{991ADFE9-2A4D-11D3-B3A1-005004986706}"), "DigitalOut Control", 10},
    {"DigitalIn", g("{991ADFDE-2A4D-11D3-B3A1-005004986706}"), g("{991ADFDC-2A4D-11D3-B3A1-005004986706}"),
     g("{991ADFDD-2A4D-11D3-B3A1-005004986706}"), "DigitalIn Control", 7},
};

const char* coclass_name(const BlockClass& b) { return b.coclass ? b.coclass : b.name; }

struct Library {
  std::vector<fm::CoclassDesc> coclasses;
  fm::TypeLibDesc desc;
  Library() {
    coclasses.reserve(std::size(kBlocks));
    for (const BlockClass& b : kBlocks) {
      fm::CoclassDesc c{b.clsid, coclass_name(b), nullptr, nullptr, &fmdaq_library};
      if (const BuiltBlock* built = find_built_block(b.name)) {
        c.dispatch = &built->dispatch();
        c.events = &built->events();
      }
      coclasses.push_back(c);
    }
    desc = {LIBID_FMDAQLib, kLibraryMajor, kLibraryMinor, "FMDAQLib", {}};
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

const fm::TypeLibDesc& fmdaq_library() { return library().desc; }

const fm::CoclassDesc* block_coclass(std::string_view name) {
  const BlockClass* b = find_block_class(name);
  return b ? &library().coclasses[static_cast<std::size_t>(b - kBlocks)] : nullptr;
}

const fm::Deliverable& fmdaq_deliverable() {
  static const fm::Deliverable d = [] {
    fm::Deliverable r{"FmDaq", &fmdaq_library(), {}};
    for (const BlockClass& b : kBlocks) {
      const BuiltBlock* built = find_built_block(b.name);
      r.classes.push_back({.clsid = b.clsid,
                           .coclass = coclass_name(b),
                           .prog_id = std::string("FMDAQ.") + b.name + "Ctrl.1",
                           .user_type_name = b.user_type_name,
                           .misc_status = kMiscStatus,
                           .toolbox_bitmap = b.toolbox_bitmap,
                           .create = built ? built->create : nullptr});
    }
    for (fm::ClassDecl& c : placeholder_classes()) r.classes.push_back(std::move(c));
    r.classes.push_back(dconfigport_class());
    return r;
  }();
  return d;
}

}  // namespace fmdaq
