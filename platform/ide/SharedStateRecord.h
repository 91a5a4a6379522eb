// The one record behind every shared state object of the process (the designer and the debugger each make
// one; both see the same values). Kept in the platform so every copy of the stand-in's code shares it.
#pragma once

#include <string>

#include "platform/com/WinTypes.h"

namespace fm::ide {

class SharedStateRecord {
 public:
  // Slot 8: 99 before a run, 0 when it ends.
  void put_run_state(LONG value);
  LONG run_state() const { return m_run_state; }
  // Slot 9: non-zero, the designer activates a form after it selects or adds a control there.
  LONG form_activation() const { return m_form_activation; }
  void set_form_activation(LONG value) { m_form_activation = value; }
  // Slot 11: the open project's name, else the text a test set.
  std::string project_name() const;
  void set_project_name(std::string name) { m_project_name = std::move(name); }
  // Slot 15: TRUE while the designer itself changes forms.
  void put_ide_changing(LONG value);
  LONG ide_changing() const { return m_ide_changing; }
  // Slot 17: 1 before the designer deletes a control.
  void put_deleting(LONG value);
  LONG deleting() const { return m_deleting; }
  // Slot 18: "tempdiag.dgm" in the current folder while a run is prepared (8 put 99), else the open project's
  // "<project>.dgm" beside it, else the path a test set (empty: none).
  std::string diagram_file() const;
  void set_diagram_file(std::string path) { m_diagram_file = std::move(path); }
  // Slots 25 and 26: the copy flag.
  void put_copying(LONG value);
  LONG copying() const { return m_copying; }
  // Slot 27: the paste flag.
  void put_pasting(LONG value);
  LONG pasting() const { return m_pasting; }

  // Every put by slot, in order: "17=1 15=1 15=0".
  const std::string& trace() const { return m_trace; }
  void clear_trace() { m_trace.clear(); }

 private:
  void note(int slot, LONG value);
  LONG m_run_state = 0, m_form_activation = 1, m_ide_changing = 0, m_deleting = 0, m_copying = 0, m_pasting = 0;
  std::string m_project_name, m_diagram_file, m_trace;
};

SharedStateRecord& shared_state();
// Back to a new process's values (per test).
void reset_shared_state();

}  // namespace fm::ide
