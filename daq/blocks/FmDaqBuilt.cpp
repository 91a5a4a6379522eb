#include "daq/blocks/FmDaqBuilt.h"

#include <vector>

#include "daq/blocks/AnalogInScanCtrl.h"

namespace fmdaq {

const BuiltBlock* find_built_block(std::string_view name) {
  static const std::vector<BuiltBlock> blocks = {
      {"AnalogInScan", &AnalogInScanCtrl::dispatch_table, &AnalogInScanCtrl::event_table,
       &fm::create_instance<AnalogInScanCtrl>},
  };
  for (const BuiltBlock& b : blocks)
    if (fm::fold_name(name) == fm::fold_name(std::string_view(b.name))) return &b;
  return nullptr;
}

}  // namespace fmdaq
