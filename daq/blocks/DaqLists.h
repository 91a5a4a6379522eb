// The board library's constants the acquisition pages offer by name in their drop-down lists: each list's
// values in list order with their names, the index/value rules and the "%d - %s" items a page fills from them.
#pragma once

#include <string>
#include <vector>

#include "platform/com/WinTypes.h"

namespace fmdaq {

struct DaqListEntry {
  LONG value;
  std::string name;
};

class DaqList {
 public:
  // fallback: the value an index outside the list gives.
  DaqList(std::vector<DaqListEntry> entries, LONG fallback) : m_entries(std::move(entries)), m_fallback(fallback) {}

  int size() const { return static_cast<int>(m_entries.size()); }
  LONG value_at(int index) const;
  // -1 for a value the list does not hold.
  int index_of(LONG value) const;
  // "Empty" for a value the list does not know.
  std::string name_of(LONG value) const;
  // "%d - %s" for the first `count` entries (all when count < 0).
  std::vector<std::string> items(int count = -1) const;
  std::vector<LONG> values(int count = -1) const;

 private:
  std::vector<DaqListEntry> m_entries;
  LONG m_fallback;
};

const DaqList& range_list();           // FMI_RANGE, 34
const DaqList& data_format_list();     // FMI_DATAFORMAT, 2
const DaqList& io_mode_list();         // FMI_IOMODE, 5
const DaqList& trigger_type_list();    // FMI_TRIGTYPE, 14
const DaqList& port_list();            // FMI_PORTNUMBER, 33
const DaqList& port_direction_list();  // FMI_PORTDIR, 2
const DaqList& ctr8254_mode_list();
const DaqList& gate_control_list();
const DaqList& count_edge_list();
const DaqList& reload_list();
const DaqList& recycle_mode_list();
const DaqList& bcd_mode_list();
const DaqList& count_direction_list();
const DaqList& enable_list();          // special gate, compare 1, compare 2
const DaqList& count_source_list();
const DaqList& output_control_list();
const DaqList& fout_divider_list();
const DaqList& fout_source_list();
const DaqList& time_of_day_list();
const DaqList& load_register_list();   // FMI_LOADREG, 48
const DaqList& signal_source_list();   // FMI_SIGSOURCE, 60
const DaqList& temp_scale_list();      // FMI_TEMPSCALE, 3

}  // namespace fmdaq
