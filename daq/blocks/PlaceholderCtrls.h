// The classes FmDaq registers that do nothing: plain controls (not blocks of the protocol, not in the type
// library) with an About box, a page of placeholder text and a design-time drawing, declared as one table.
#pragma once

#include <string>
#include <vector>

#include "core/client/ClassTable.h"
#include "platform/ctl/Control.h"

namespace fmdaq {

struct PlaceholderFacts {
  const char* name;   // "MemRead": class CMemReadCtrl, ProgID "FMDAQ.MemReadCtrl.1"
  const char* first;  // first field of the CLSID; dispatch is two below, events one below, the page one above
};
inline constexpr PlaceholderFacts kPlaceholders[] = {
    {"AnalogLoadQueue", "991ADFFE"}, {"CalibrateAD", "991AE056"},      {"CalibrateDA", "991AE05A"},
    {"FmDaq43", "991AE06E"},         {"FmDaq44", "991AE072"},          {"FmDaq45", "991AE076"},
    {"FmDaq46", "991AE07A"},         {"FmDaq47", "991AE07E"},          {"FmDaq48", "991AE082"},
    {"FmDaq49", "991AE086"},         {"CounterLoad32", "991AE04E"},    {"CounterRead32", "991AE04A"},
    {"CounterStatus", "991AE052"},   {"Ctr7266Config", "991AE032"},    {"Ctr8536Config", "991AE02A"},
    {"Ctr8536Init", "991AE036"},     {"DigitalInputScan", "991ADFE6"}, {"DigitalOutScan", "991ADFF2"},
    {"FileAnalogInScan", "991AE002"}, {"FileAnalogPreTrig", "991AE00A"}, {"FileGetInfo", "991AE006"},
    {"FileRead", "991AE00E"},        {"MemRead", "991AE016"},          {"MemReadPreTrig", "991AE012"},
    {"MemReset", "991AE01A"},        {"MemSetDTMode", "991AE01E"},     {"MemWrite", "991AE022"},
};
inline constexpr int kPlaceholderCount = static_cast<int>(std::size(kPlaceholders));

// One of a placeholder's identifiers: 0 the control, -2 dispatch, -1 events, +1 the page.
GUID placeholder_guid(int index, int offset);

template <int I>
class PlaceholderCtrl final : public fm::ctl::Control<PlaceholderCtrl<I>> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  void DoPropExchange(fm::ctl::PropExchange& px) override {
    fm::ctl::ExchangeVersion(px, 1, 0);
    fm::ctl::ControlBase::DoPropExchange(px);
  }
  void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) override;
  std::string AboutText() const override { return this->control_class_info().user_type_name + ", Version 3.0"; }
};

// Their entries in the class table: the controls, then their pages.
std::vector<fmclasses::ControlEntry> placeholder_controls();
std::vector<fmclasses::PageEntry> placeholder_pages();

}  // namespace fmdaq
