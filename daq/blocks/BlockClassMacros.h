// A block's two class-table members in one line: FM_DAQ_CLASS(AnalogInCtrl, "AnalogIn", {own events}) defines
// event_table() (the protocol's events, then the block's own) and control_class(), both from the class table.
#pragma once

#include "daq/blocks/DVBaseCtrl.h"

#define FM_DAQ_CLASS(T, name, ...)                                                \
  const fm::EventTable& T::event_table() {                                        \
    static const fm::EventTable table = ::fmdaq::block_event_table(name, __VA_ARGS__); \
    return table;                                                                 \
  }                                                                               \
  const fm::ctl::ControlClass& T::control_class() {                               \
    static const fm::ctl::ControlClass c = ::fmdaq::block_control_class(name);    \
    return c;                                                                     \
  }
