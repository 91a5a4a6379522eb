// The pages of the counter blocks, the bidirectional counter and the board error map.
#include "daq/blocks/CounterPages.h"

namespace fmdaq {

namespace {

using fm::ole::integer_edit;

// The property name is fixed and only the label varies, so the three pages that use this edit stay
// bound to the same CounterNumber property.
fm::ole::PageControl counter_number(const char* label = "Counter Number:") {
  return integer_edit(IDC_COUNTERNUMBER, label, "CounterNumber");
}

}  // namespace

// The last string of an edit or list names the block's property and must match the name in the
// counter_spec table; the label is free text.
CCounterReadPropPage::CCounterReadPropPage()
    : PropertyPage("General", {board_edit(), counter_number("CounterNumber:")}) {}

// Count and Frequency are outputs in the block's table, so they get no control here.
CCounterFreqInPropPage::CCounterFreqInPropPage()
    : PropertyPage("General", {board_edit(),
                               list_control(IDC_SIGNALSOURCE, "Signal Source:", "SignalSource", signal_source_list()),
                               integer_edit(IDC_GATEINTERVAL, "Gate Interval (mS):", "GateInterval")}) {}

// Value has an edit here because CounterLoad takes it as an input in group 4; in CounterRead the
// same name is a result and its page leaves it out.
CCounterLoadPropPage::CCounterLoadPropPage()
    : PropertyPage("General", {board_edit(),
                               list_control(IDC_REGISTER, "Register:", "Register", load_register_list()),
                               integer_edit(IDC_VALUE, "Value:", "Value")}) {}

CCtr8254ConfigPropPage::CCtr8254ConfigPropPage()
    : PropertyPage("General", {board_edit(), counter_number(),
                               list_control(IDC_MODE, "Counter Mode:", "Mode", ctr8254_mode_list())}) {}

// The ten properties of the block are split over two pages: four here and the remaining six on the
// page titled Other.
CCtr9513ConfigPropPage::CCtr9513ConfigPropPage()
    : PropertyPage("General", {board_edit(), counter_number(),
                               list_control(IDC_GATECONTROL, "Gate Control:", "GateControl", gate_control_list()),
                               list_control(IDC_COUNTEDGE, "Count Edge:", "CountEdge", count_edge_list()),
                               list_control(IDC_RELOAD, "Reload:", "Reload", reload_list())}) {}

// Board is edited on the General page only, so this page has no board edit.
CCtr9513ConfigPropPage2::CCtr9513ConfigPropPage2()
    : PropertyPage("Other",
                   {list_control(IDC_COUNTSOURCE, "Count Source:", "CountSource", count_source_list()),
                    list_control(IDC_SPECIALGATE, "Special Gate:", "SpecialGate", enable_list()),
                    list_control(IDC_RECYCLEMODE, "Recycle Mode:", "RecycleMode", recycle_mode_list()),
                    list_control(IDC_BCDMODE, "BCD Mode:", "BCDMode", bcd_mode_list()),
                    list_control(IDC_COUNTDIRECTION, "Count Direction:", "CountDirection", count_direction_list()),
                    list_control(IDC_OUTPUTCONTROL, "Output Control:", "OutputControl", output_control_list())}) {}

// The 15 passed for FOutSource limits its list to the entries 0 to 14, which includes the 11 a new
// block holds. Compare1 and Compare2 share one enable list.
CCtr9513InitPropPage::CCtr9513InitPropPage()
    : PropertyPage("General",
                   {board_edit(), integer_edit(IDC_CHIPNUMBER, "Chip Number:", "ChipNumber"),
                    list_control(IDC_FOUTDIVIDER, "FOut Divider:", "FOutDivider", fout_divider_list()),
                    list_control(IDC_FOUTSOURCE, "FOut Source:", "FOutSource", fout_source_list(), 15),
                    list_control(IDC_TIMEOFDAY, "Time-of-Day:", "TimeOfDay", time_of_day_list()),
                    list_control(IDC_COMPARE1, "Compare1:", "Compare1", enable_list()),
                    list_control(IDC_COMPARE2, "Compare2:", "Compare2", enable_list())}) {}

// These names belong to the bidirectional counter, which has no row in counter_spec, so they must
// be kept in step with that block instead.
CFmDaq42PropPage::CFmDaq42PropPage()
    : PropertyPage("General",
                   {board_edit(), integer_edit(IDC_BITNUMBER42, "Digital Bit Number:", "BitNumber"),
                    integer_edit(IDC_PULSES, "Pulses Per Revolution:", "PulsesPerRevolution"),
                    integer_edit(IDC_INTERVAL, "Measurement Interval:", "MeasurementInterval")}) {}

// Binds no property and has no board edit; its one control is the fixed text.
CDVErrorMapPropPage::CDVErrorMapPropPage()
    : PropertyPage("General", {fm::ole::static_text(IDC_NOPAGE, "This control has no custom property page")}) {}

}  // namespace fmdaq
