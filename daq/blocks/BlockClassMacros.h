// A block's three class-table members: FM_DAQ_TABLES declares them in the class; FM_DAQ_CLASS(AnalogInCtrl,
// "AnalogIn", {own events}) defines event_table() (the protocol's events, then the block's own) and
// control_class(), both from the class table; dispatch_table() is the block's own.
#pragma once

#include "daq/blocks/DVBaseCtrl.h"

#define FM_DAQ_TABLES                             \
  static const fm::DispatchTable& dispatch_table(); \
  static const fm::EventTable& event_table();       \
  static const fm::ctl::ControlClass& control_class();

#define FM_DAQ_CLASS(T, name, ...)                                                \
  const fm::EventTable& T::event_table() {                                        \
    static const fm::EventTable table = ::fmdaq::block_event_table(name, __VA_ARGS__); \
    return table;                                                                 \
  }                                                                               \
  const fm::ctl::ControlClass& T::control_class() {                               \
    static const fm::ctl::ControlClass c = ::fmdaq::block_control_class(name);    \
    return c;                                                                     \
  }
