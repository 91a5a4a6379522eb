// The class table of FmDaq.
#include "daq/blocks/FmDaqClasses.h"

#include <vector>

#include "daq/blocks/AnalogInCtrl.h"
#include "daq/blocks/AnalogInPreTrigCtrl.h"
#include "daq/blocks/AnalogInScanCtrl.h"
#include "daq/blocks/AnalogInTrigCtrl.h"
#include "daq/blocks/AnalogOutCtrl.h"
#include "daq/blocks/AnalogOutScanCtrl.h"
#include "daq/blocks/BIDCounterCtrl.h"
#include "daq/blocks/CounterCtrls.h"
#include "daq/blocks/DConfigPortCtrl.h"
#include "daq/blocks/DaqPages.h"
#include "daq/blocks/DVErrorMapCtrl.h"
#include "daq/blocks/DigitalCtrls.h"
#include "daq/blocks/PlaceholderCtrls.h"
#include "daq/blocks/SetTriggerCtrl.h"
#include "daq/blocks/TemperatureCtrls.h"

namespace fmdaq {

namespace {

// value() throws on a text that does not parse, so a mistyped identifier stops the table from
// being built instead of entering it as a zero GUID. block() passes its parameters here, so for
// the rows below the check runs at run time.
constexpr GUID g(const char* text) { return fm::parse_guid(text).value(); }

// Handed to the table's constructor as an address, so the library is looked up only when somebody
// calls it. It goes through fmdaq_classes() and must not run while that function's static table is
// still being constructed: entering the same initialization again is undefined.
const fm::TypeLibDesc& library_of() { return fmdaq_classes().library(); }

// A block: ProgID "FMDAQ.<name>Ctrl.1"; its interfaces "_D<name>" even when the coclass is named apart.
template <class T>
fmclasses::ControlEntry block(const char* name, const char* clsid, const char* dispatch, const char* events,
                              const char* user_type_name, int bitmap, const char* coclass = nullptr) {
  // Without a coclass argument the name serves for both and interface_name stays empty; BIDCounter
  // passes "CBIDCounter", which gives name "CBIDCounter", interface_name "BIDCounter" and ProgID
  // "FMDAQ.BIDCounterCtrl.1". The creator and both tables are stored as function addresses, so
  // building a row calls nothing in T. The designators have to follow the order in which
  // ControlEntry declares its members. Pages are left empty here and filled in by controls().
  return {.name = coclass ? coclass : name,
          .interface_name = coclass ? name : "",
          .clsid = g(clsid),
          .dispatch = g(dispatch),
          .events = g(events),
          .prog_id = std::string("FMDAQ.") + name + "Ctrl.1",
          .user_type_name = user_type_name,
          .misc_status = kMiscStatus,
          .insertable = true,
          .toolbox_bitmap = bitmap,
          .create = &fm::create_instance<T>,
          .dispatch_table = &T::dispatch_table,
          .event_table = &T::event_table};
}

// The three identifiers of a row are plain strings in the order CLSID, dispatch, events, so a
// swapped pair would still compile. The numbers help to check a row: the events IID is one above
// the dispatch IID and the CLSID two above it, as in AnalogInScan with C8, C9 and CA at the end of
// the first field.
std::vector<fmclasses::ControlEntry> controls() {
  std::vector<fmclasses::ControlEntry> out = {
      block<AnalogInScanCtrl>("AnalogInScan", "{991ADFCA-2A4D-11D3-B3A1-005004986706}",
                              "{991ADFC8-2A4D-11D3-B3A1-005004986706}", "{991ADFC9-2A4D-11D3-B3A1-005004986706}",
                              "AnalogInScan Control", 2),
      block<AnalogOutCtrl>("AnalogOut", "{991ADFCE-2A4D-11D3-B3A1-005004986706}",
                           "{991ADFCC-2A4D-11D3-B3A1-005004986706}", "{991ADFCD-2A4D-11D3-B3A1-005004986706}",
                           "AnalogOut Control", 3),
      block<AnalogOutScanCtrl>("AnalogOutScan", "{991ADFD2-2A4D-11D3-B3A1-005004986706}",
                               "{991ADFD0-2A4D-11D3-B3A1-005004986706}", "{991ADFD1-2A4D-11D3-B3A1-005004986706}",
                               "AnalogOutScan Control", 4),
      block<AnalogInCtrl>("AnalogIn", "{991ADFC6-2A4D-11D3-B3A1-005004986706}",
                          "{991ADFC4-2A4D-11D3-B3A1-005004986706}", "{991ADFC5-2A4D-11D3-B3A1-005004986706}",
                          "AnalogIn Control", 1),
      block<AnalogInPreTrigCtrl>("AnalogInPreTrig", "{991ADFD6-2A4D-11D3-B3A1-005004986706}",
                                 "{991ADFD4-2A4D-11D3-B3A1-005004986706}", "{991ADFD5-2A4D-11D3-B3A1-005004986706}",
                                 "AnalogInPreTrig Control", 5),
      block<AnalogInTrigCtrl>("AnalogInTrig", "{991ADFDA-2A4D-11D3-B3A1-005004986706}",
                              "{991ADFD8-2A4D-11D3-B3A1-005004986706}", "{991ADFD9-2A4D-11D3-B3A1-005004986706}",
                              "AnalogInTrig Control", 6),
      block<SetTriggerCtrl>("SetTrigger", "{991AE062-2A4D-11D3-B3A1-005004986706}",
                            "{991AE060-2A4D-11D3-B3A1-005004986706}", "{991AE061-2A4D-11D3-B3A1-005004986706}",
                            "SetTrigger Control", 40),
      block<CounterReadCtrl>("CounterRead", "{991AE042-2A4D-11D3-B3A1-005004986706}",
                             "{991AE040-2A4D-11D3-B3A1-005004986706}", "{991AE041-2A4D-11D3-B3A1-005004986706}",
                             "CounterRead Control", 0),
      block<CounterFreqInCtrl>("CounterFreqIn", "{991AE046-2A4D-11D3-B3A1-005004986706}",
                               "{991AE044-2A4D-11D3-B3A1-005004986706}", "{991AE045-2A4D-11D3-B3A1-005004986706}",
                               "CounterFreqIn Control", 0),
      block<CounterLoadCtrl>("CounterLoad", "{991AE03E-2A4D-11D3-B3A1-005004986706}",
                             "{991AE03C-2A4D-11D3-B3A1-005004986706}", "{991AE03D-2A4D-11D3-B3A1-005004986706}",
                             "CounterLoad Control", 0),
      block<Ctr8254ConfigCtrl>("Ctr8254Config", "{991AE026-2A4D-11D3-B3A1-005004986706}",
                               "{991AE024-2A4D-11D3-B3A1-005004986706}", "{991AE025-2A4D-11D3-B3A1-005004986706}",
                               "Ctr8254Config Control", 0),
      block<Ctr9513ConfigCtrl>("Ctr9513Config", "{991AE02E-2A4D-11D3-B3A1-005004986706}",
                               "{991AE02C-2A4D-11D3-B3A1-005004986706}", "{991AE02D-2A4D-11D3-B3A1-005004986706}",
                               "Ctr9513Config Control", 0),
      block<Ctr9513InitCtrl>("Ctr9513Init", "{991AE03A-2A4D-11D3-B3A1-005004986706}",
                             "{991AE038-2A4D-11D3-B3A1-005004986706}", "{991AE039-2A4D-11D3-B3A1-005004986706}",
                             "Ctr9513Init Control", 0),
      block<BIDCounterCtrl>("BIDCounter", "{991AE06A-2A4D-11D3-B3A1-005004986706}",
                            "{991AE068-2A4D-11D3-B3A1-005004986706}", "{991AE069-2A4D-11D3-B3A1-005004986706}",
                            "FmDaq42 Control", 0, "CBIDCounter"),
      block<TemperatureInCtrl>("TemperatureIn", "{991ADFF6-2A4D-11D3-B3A1-005004986706}",
                               "{991ADFF4-2A4D-11D3-B3A1-005004986706}", "{991ADFF5-2A4D-11D3-B3A1-005004986706}",
                               "TemperatureIn Control", 0),
      block<TemperatureInScanCtrl>("TemperatureInScan", "{991ADFFA-2A4D-11D3-B3A1-005004986706}",
                                   "{991ADFF8-2A4D-11D3-B3A1-005004986706}",
                                   "{991ADFF9-2A4D-11D3-B3A1-005004986706}", "TemperatureInScan Control", 0),
      block<DVErrorMapCtrl>("DVErrorMap", "{991AE05E-2A4D-11D3-B3A1-005004986706}",
                            "{991AE05C-2A4D-11D3-B3A1-005004986706}", "{991AE05D-2A4D-11D3-B3A1-005004986706}",
                            "DV Error Map Control", 0),
      block<DigitalBitOutCtrl>("DigitalBitOut", "{991ADFEE-2A4D-11D3-B3A1-005004986706}",
                               "{991ADFEC-2A4D-11D3-B3A1-005004986706}", "{991ADFED-2A4D-11D3-B3A1-005004986706}",
                               "DigitalBitOut Control", 11),
      block<DigitalBitInCtrl>("DigitalBitIn", "{991ADFE2-2A4D-11D3-B3A1-005004986706}",
                              "{991ADFE0-2A4D-11D3-B3A1-005004986706}", "{991ADFE1-2A4D-11D3-B3A1-005004986706}",
                              "DigitalBitIn Control", 8),
      block<DigitalOutCtrl>("DigitalOut", "{991ADFEA-2A4D-11D3-B3A1-005004986706}",
                            "{991ADFE8-2A4D-11D3-B3A1-005004986706}", "{991ADFE9-2A4D-11D3-B3A1-005004986706}",
                            "DigitalOut Control", 10),
      block<DigitalInCtrl>("DigitalIn", "{991ADFDE-2A4D-11D3-B3A1-005004986706}",
                           "{991ADFDC-2A4D-11D3-B3A1-005004986706}", "{991ADFDD-2A4D-11D3-B3A1-005004986706}",
                           "DigitalIn Control", 7),
  };
  // Appended after the blocks, so these rows do not disturb the type library's order. The returned
  // vector lives until the loop ends, which makes moving its elements out sound.
  for (fmclasses::ControlEntry& c : placeholder_controls()) out.push_back(std::move(c));
  out.push_back(dconfigport_control());
  // Runs after the last append so that it sees the whole list. A row that brought its own pages
  // keeps them, as the placeholders do; the others are looked up by coclass name, which for the
  // BIDCounter block is "CBIDCounter" and not the name in its ProgID.
  for (fmclasses::ControlEntry& c : out)
    if (c.pages.empty()) c.pages = daq_block_pages(c.name);
  return out;
}

// A placeholder's page has to be listed here as well as in its control row: the row holds only the
// page's CLSID, while the entry added here holds the function that creates the page.
std::vector<fmclasses::PageEntry> pages() {
  std::vector<fmclasses::PageEntry> out = daq_pages();
  for (fmclasses::PageEntry& p : placeholder_pages()) out.push_back(std::move(p));
  return out;
}

}  // namespace

// The table is built once, on the first call, and stays until the program ends, so references into
// it can be kept. controls() and pages() run inside that initialization, so neither they nor what
// they call may come back to fmdaq_classes(). Block code that needs the table must therefore ask
// for it later, from a function whose address is stored in the row.
const fmclasses::ClassTable& fmdaq_classes() {
  static const fmclasses::ClassTable table("FmDaq", LIBID_FMDAQLib, kLibraryMajor, kLibraryMinor, "FMDAQLib",
                                           &library_of, controls(), pages());
  return table;
}

const fm::Deliverable& fmdaq_deliverable() { return fmdaq_classes().deliverable(); }

// The row is tested before it is dereferenced, so an unknown name gives null and does not reach
// coclass(). The caller does not own the description it gets.
const fm::CoclassDesc* block_coclass(std::string_view name) {
  const fmclasses::ControlEntry* c = fmdaq_classes().find(name);
  return c ? &fmdaq_classes().coclass(*c) : nullptr;
}

}  // namespace fmdaq
