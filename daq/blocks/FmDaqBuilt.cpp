/*
 * Maps a block's name to what is needed to describe and create it: accessors for its dispatch and
 * event tables and a function that makes an instance. The entries hold function addresses, so a
 * lookup neither creates a block nor calls a table accessor; that happens when the caller uses the
 * entry it gets back. The list is built on the first lookup and shared by later ones, and a new
 * block class can be found here only once it has an entry.
 */
#include "daq/blocks/FmDaqBuilt.h"

#include <vector>

#include "daq/blocks/AnalogInCtrl.h"
#include "daq/blocks/AnalogInPreTrigCtrl.h"
#include "daq/blocks/AnalogInScanCtrl.h"
#include "daq/blocks/AnalogOutCtrl.h"
#include "daq/blocks/AnalogOutScanCtrl.h"
#include "daq/blocks/DigitalCtrls.h"
#include "daq/blocks/AnalogInTrigCtrl.h"
#include "daq/blocks/BIDCounterCtrl.h"
#include "daq/blocks/CounterCtrls.h"
#include "daq/blocks/DVErrorMapCtrl.h"
#include "daq/blocks/SetTriggerCtrl.h"
#include "daq/blocks/TemperatureCtrls.h"

namespace fmdaq {

// The returned pointer refers to an element of the static list, so the caller must not delete it.
// It stays valid between calls because the vector is const and never reallocates after it is
// built.
const BuiltBlock* find_built_block(std::string_view name) {
  // In each row the two tables and the creator must come from the same class; they are plain
  // addresses, and a row mixing two blocks could still compile and describe one block while
  // creating another.
  static const std::vector<BuiltBlock> blocks = {
      {"AnalogInScan", &AnalogInScanCtrl::dispatch_table, &AnalogInScanCtrl::event_table,
       &fm::create_instance<AnalogInScanCtrl>},
      {"DigitalBitOut", &DigitalBitOutCtrl::dispatch_table, &DigitalBitOutCtrl::event_table,
       &fm::create_instance<DigitalBitOutCtrl>},
      {"DigitalBitIn", &DigitalBitInCtrl::dispatch_table, &DigitalBitInCtrl::event_table,
       &fm::create_instance<DigitalBitInCtrl>},
      {"DigitalOut", &DigitalOutCtrl::dispatch_table, &DigitalOutCtrl::event_table, &fm::create_instance<DigitalOutCtrl>},
      {"DigitalIn", &DigitalInCtrl::dispatch_table, &DigitalInCtrl::event_table, &fm::create_instance<DigitalInCtrl>},
      {"AnalogOutScan", &AnalogOutScanCtrl::dispatch_table, &AnalogOutScanCtrl::event_table,
       &fm::create_instance<AnalogOutScanCtrl>},
      {"AnalogOut", &AnalogOutCtrl::dispatch_table, &AnalogOutCtrl::event_table, &fm::create_instance<AnalogOutCtrl>},
      {"AnalogIn", &AnalogInCtrl::dispatch_table, &AnalogInCtrl::event_table, &fm::create_instance<AnalogInCtrl>},
      {"AnalogInPreTrig", &AnalogInPreTrigCtrl::dispatch_table, &AnalogInPreTrigCtrl::event_table,
       &fm::create_instance<AnalogInPreTrigCtrl>},
      {"AnalogInTrig", &AnalogInTrigCtrl::dispatch_table, &AnalogInTrigCtrl::event_table,
       &fm::create_instance<AnalogInTrigCtrl>},
      {"SetTrigger", &SetTriggerCtrl::dispatch_table, &SetTriggerCtrl::event_table,
       &fm::create_instance<SetTriggerCtrl>},
      {"CounterRead", &CounterReadCtrl::dispatch_table, &CounterReadCtrl::event_table,
       &fm::create_instance<CounterReadCtrl>},
      {"CounterFreqIn", &CounterFreqInCtrl::dispatch_table, &CounterFreqInCtrl::event_table,
       &fm::create_instance<CounterFreqInCtrl>},
      {"CounterLoad", &CounterLoadCtrl::dispatch_table, &CounterLoadCtrl::event_table,
       &fm::create_instance<CounterLoadCtrl>},
      {"Ctr8254Config", &Ctr8254ConfigCtrl::dispatch_table, &Ctr8254ConfigCtrl::event_table,
       &fm::create_instance<Ctr8254ConfigCtrl>},
      {"Ctr9513Config", &Ctr9513ConfigCtrl::dispatch_table, &Ctr9513ConfigCtrl::event_table,
       &fm::create_instance<Ctr9513ConfigCtrl>},
      {"TemperatureIn", &TemperatureInCtrl::dispatch_table, &TemperatureInCtrl::event_table,
       &fm::create_instance<TemperatureInCtrl>},
      {"TemperatureInScan", &TemperatureInScanCtrl::dispatch_table, &TemperatureInScanCtrl::event_table,
       &fm::create_instance<TemperatureInScanCtrl>},
      {"DVErrorMap", &DVErrorMapCtrl::dispatch_table, &DVErrorMapCtrl::event_table,
       &fm::create_instance<DVErrorMapCtrl>},
      {"BIDCounter", &BIDCounterCtrl::dispatch_table, &BIDCounterCtrl::event_table,
       &fm::create_instance<BIDCounterCtrl>},
      {"Ctr9513Init", &Ctr9513InitCtrl::dispatch_table, &Ctr9513InitCtrl::event_table,
       &fm::create_instance<Ctr9513InitCtrl>},
  };
  // Both names go through fold_name, so they match whenever their folded forms are equal. The scan
  // stops at the first match, so if two entries folded to the same name the later one could never
  // be reached.
  for (const BuiltBlock& b : blocks)
    if (fm::fold_name(name) == fm::fold_name(std::string_view(b.name))) return &b;
  // An unknown name is an ordinary result, not an error, so callers have to test for null before
  // using the entry.
  return nullptr;
}

}  // namespace fmdaq
