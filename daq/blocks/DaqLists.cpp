// The list tables. Lookups from a value search the table, so a value between two of a list's blocks (a port
// above 41, a signal source of 20) selects nothing rather than a neighbour's item.
#include "daq/blocks/DaqLists.h"

#include <initializer_list>

namespace fmdaq {

// Holds each drop-down list as an ordered table of value and name pairs, built on the first call
// of its function and then returned by reference. A page takes texts from items() and numbers from
// values(), and position i means the same entry in both. value_at and index_of convert between
// position and value. A position outside the table gives the list's fallback, and an absent value
// gives -1 or "Empty". Tables are in display order, not always sorted by value, so searches are
// linear.
LONG DaqList::value_at(int index) const { return index >= 0 && index < size() ? m_entries[index].value : m_fallback; }

int DaqList::index_of(LONG value) const {
  for (int i = 0; i < size(); ++i)
    if (m_entries[i].value == value) return i;
  return -1;
}

// "Empty" is also the real name of value 0 in fout_source_list, so that text alone does not prove
// a value is absent; index_of does.
std::string DaqList::name_of(LONG value) const {
  const int i = index_of(value);
  return i < 0 ? "Empty" : m_entries[i].name;
}

// A count above the table size stops at the end, and 0 gives no items. For port_list, items(2)
// gives "1 - Aux Port" and "10 - FirstPortA".
std::vector<std::string> DaqList::items(int count) const {
  std::vector<std::string> out;
  for (int i = 0; i < size() && (count < 0 || i < count); ++i)
    out.push_back(std::to_string(m_entries[i].value) + " - " + m_entries[i].name);
  return out;
}

// Uses the same bound as items(), which keeps the two results parallel for equal counts.
std::vector<LONG> DaqList::values(int count) const {
  std::vector<LONG> out;
  for (int i = 0; i < size() && (count < 0 || i < count); ++i) out.push_back(m_entries[i].value);
  return out;
}

namespace {

// Lists whose index is the value.
DaqList indexed(std::initializer_list<const char*> names) {
  std::vector<DaqListEntry> e;
  LONG v = 0;
  // Values follow position, so inserting or reordering a name changes the number of each entry
  // behind it.
  for (const char* n : names) e.push_back({v++, n});
  return DaqList(std::move(e), 0);
}

// "<prefix>1" ... "<prefix>n" for the values first ... first + n - 1.
void numbered(std::vector<DaqListEntry>& e, LONG first, int n, const std::string& prefix, int from = 1) {
  // The value and the number in the name advance together but start separately: first = 101, from
  // = 6 gives 101 with suffix 6, then 102 with suffix 7.
  for (int i = 0; i < n; ++i) e.push_back({first + i, prefix + std::to_string(from + i)});
}

}  // namespace

const DaqList& range_list() {
  // Position and value differ here: index 0 gives 15 and index 2 gives 0. The fallback 1 is the
  // value of "Bipolar 10 Volts", not a position.
  static const DaqList list(
      {
          {15, "Bipolar 20 Volts"},    {1, "Bipolar 10 Volts"},     {0, "Bipolar 5 Volts"},
          {16, "Bipolar 4 Volts"},     {2, "Bipolar 2.5 Volts"},    {14, "Bipolar 2 Volts"},
          {3, "Bipolar 1.25 Volts"},   {4, "Bipolar 1 Volt"},       {5, "Bipolar 0.625 Volts"},
          {6, "Bipolar 0.5 Volts"},    {12, "Bipolar 0.25 Volts"},  {13, "Bipolar 0.2 Volts"},
          {7, "Bipolar 0.1 Volts"},    {8, "Bipolar 0.05 Volts"},   {9, "Bipolar 0.01 Volts"},
          {10, "Bipolar 0.005 Volts"}, {11, "Bipolar 1.67 Volts"},  {100, "Unipolar 10 Volts"},
          {101, "Unipolar 5 Volts"},   {102, "Unipolar 2.5 Volts"}, {103, "Unipolar 2 Volts"},
          {104, "Unipolar 1.25 Volts"}, {105, "Unipolar 1 Volt"},   {110, "Unipolar 0.5 Volts"},
          {111, "Unipolar 0.25 Volts"}, {112, "Unipolar 0.2 Volts"}, {106, "Unipolar 0.1 Volts"},
          {107, "Unipolar 0.01 Volts"}, {108, "Unipolar 0.02 Volts"}, {109, "Unipolar 1.67 Volts"},
          {200, "4 to 20mA"},          {201, "2 to 10mA"},          {202, "1 to 5mA"},
          {203, "0.5 to 2.5mA"},
      },
      1);
  return list;
}

const DaqList& data_format_list() {
  static const DaqList list = indexed({"Counts", "Eng Units"});
  return list;
}

const DaqList& io_mode_list() {
  static const DaqList list(
      {{0, "Default I/O"}, {32, "Single I/O"}, {64, "DMA I/O"}, {96, "Block I/O"}, {65536, "Burst I/O"}}, 0);
  return list;
}

const DaqList& trigger_type_list() {
  // The order matters beyond display: CSetTriggerPropPage enables its threshold edits for the
  // first eight entries, 0 to 7, and disables them from 8 on.
  static const DaqList list = indexed(
      {"Trigger Above", "Trigger Below", "Trigger high with hysterisis", "Trigger low with hysterisis",
       "Gate above high threshold", "Gate below low threshold", "Gate inside window", "Gate outside window",
       "Gate above 5V", "Gate below 0V", "Trigger above 5V", "Trigger below 0V", "Trigger on positive edge",
       "Trigger on negative edge"});
  return list;
}

const DaqList& port_list() {
  static const DaqList list = [] {
    static const char* const kOrdinals[] = {"First", "Second", "Third", "Fourth",
                                            "Fifth", "Sixth",  "Seventh", "Eighth"};
    static const char* const kLetters[] = {"A", "B", "CL", "CH"};
    std::vector<DaqListEntry> e = {{1, "Aux Port"}};
    // 32 ports fill eight ordinals of four letters. Port 17 has offset 7, so 7 / 4 = 1 and 7 % 4 =
    // 3 give "SecondPortCH". Port 41 is the last that fits; 42 would index past kOrdinals.
    for (LONG p = 10; p <= 41; ++p)
      e.push_back({p, std::string(kOrdinals[(p - 10) / 4]) + "Port" + kLetters[(p - 10) % 4]});
    return DaqList(std::move(e), 1);
  }();
  return list;
}

const DaqList& port_direction_list() {
  // Values start at 1, so indexed() would not fit.
  static const DaqList list({{1, "Digital Output"}, {2, "Digital Input"}}, 1);
  return list;
}

const DaqList& ctr8254_mode_list() {
  static const DaqList list = indexed(
      {"High On Last Count", "One Shot", "Rate Generator", "Square Wave", "Software Strobe", "Hardware Strobe"});
  return list;
}

const DaqList& gate_control_list() {
  static const DaqList list =
      indexed({"No Gating", "Active High TCN-1", "Active High Level GATE N+1", "Active High Level GATE N-1",
               "Active High Level GATE N", "Active Low Level GATE N", "Active High Edge GATE N",
               "Active Low Edge GATE N"});
  return list;
}

const DaqList& count_edge_list() {
  static const DaqList list = indexed({"Count On Rising Edge", "Count On Falling Edge"});
  return list;
}

const DaqList& reload_list() {
  static const DaqList list = indexed({"Reload from Load", "Reload from Load or Hold"});
  return list;
}

const DaqList& recycle_mode_list() {
  static const DaqList list = indexed({"Count Once", "Count Repetitively"});
  return list;
}

const DaqList& bcd_mode_list() {
  static const DaqList list = indexed({"Binary Count", "BCD Count"});
  return list;
}

const DaqList& count_direction_list() {
  static const DaqList list = indexed({"Count Down", "Count Up"});
  return list;
}

const DaqList& enable_list() {
  static const DaqList list = indexed({"Disabled", "Enabled"});
  return list;
}

const DaqList& count_source_list() {
  static const DaqList list = [] {
    // Value 0 has its own name; the three groups then fill 1 to 5, 6 to 10 and 11 to 15 without
    // gaps.
    std::vector<DaqListEntry> e = {{0, "TCN - 1"}};
    numbered(e, 1, 5, "SRC ");
    numbered(e, 6, 5, "GATE ");
    numbered(e, 11, 5, "F");
    return DaqList(std::move(e), 0);
  }();
  return list;
}

const DaqList& output_control_list() {
  static const DaqList list = indexed({"Inactive, Output Low", "High Pulse on TC", "TC Toggled",
                                       "Inactive, Output Hi-Z", "Active Low Terminal Count Pulse"});
  return list;
}

const DaqList& fout_divider_list() {
  static const DaqList list = [] {
    // Value 0 stands for division by 16, while 1 to 15 name their own divisor.
    std::vector<DaqListEntry> e = {{0, "FOUT/16"}};
    numbered(e, 1, 15, "FOUT/");
    return DaqList(std::move(e), 0);
  }();
  return list;
}

const DaqList& fout_source_list() {
  static const DaqList list = [] {
    std::vector<DaqListEntry> e = {{0, "Empty"}, {1, "SCR 1"}};
    // Value 1 is already in the table, so this group starts at 2 with suffix 2 and ends with 5 as
    // "SRC 5".
    numbered(e, 2, 4, "SRC ", 2);
    numbered(e, 6, 5, "GATE ");
    numbered(e, 11, 5, "F");
    return DaqList(std::move(e), 0);
  }();
  return list;
}

const DaqList& time_of_day_list() {
  static const DaqList list =
      indexed({"TOD Disabled", "TOD Enabled /5 Input", "TOD Enabled /6 Input", "TOD Enabled /10 Input"});
  return list;
}

const DaqList& load_register_list() {
  static const DaqList list = [] {
    std::vector<DaqListEntry> e;
    numbered(e, 1, 20, "LOADREG");
    numbered(e, 101, 20, "HOLDREG");
    // The values are 201 and 202 for chip 1, up to 501 and 502 for chip 4. They lie above the
    // HOLDREG block, which ends at 120.
    for (int chip = 1; chip <= 4; ++chip)
      for (int alarm = 1; alarm <= 2; ++alarm)
        e.push_back({chip * 100 + 100 + alarm, "Alarm" + std::to_string(alarm) + " Chip " + std::to_string(chip)});
    // The fallback 0 is not an entry of this list, so a position out of range gives a value that
    // index_of does not find.
    return DaqList(std::move(e), 0);
  }();
  return list;
}

const DaqList& signal_source_list() {
  static const DaqList list = [] {
    // Each base starts a block of 15 values, but the first begins at 0 and the others at 1 past
    // the hundred. So 0 is "Ctr Input1", 14 is "Freq 5" and 101 is "Ctr Input6".
    static const LONG kBase[] = {0, 101, 201, 301};
    std::vector<DaqListEntry> e;
    for (int k = 0; k < 4; ++k) {
      // The names keep counting across blocks: 5 * k + 1 gives 1, 6, 11 and 16, so the last entry,
      // 315, is "Freq 20".
      numbered(e, kBase[k], 5, "Ctr Input", 5 * k + 1);
      numbered(e, kBase[k] + 5, 5, "Gate ", 5 * k + 1);
      numbered(e, kBase[k] + 10, 5, "Freq ", 5 * k + 1);
    }
    return DaqList(std::move(e), 0);
  }();
  return list;
}

const DaqList& temp_scale_list() {
  static const DaqList list = indexed({"Celsius", "Fahrenheit", "Kelvin"});
  return list;
}

}  // namespace fmdaq
