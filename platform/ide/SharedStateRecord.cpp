// The shared state record: plain values, a trace of puts, and the diagram file's name, which follows the open
// project and the run being prepared.
#include "platform/ide/SharedStateRecord.h"

#include "platform/ide/Ide.h"
#include "platform/ide/Project.h"
#include "platform/services/MachineRoot.h"

namespace fm::ide {

// Adds one "slot=value" entry, with a space before all but the first. A put that repeats the
// current value is recorded too.
void SharedStateRecord::note(int slot, LONG value) {
  if (!m_trace.empty()) m_trace += ' ';
  m_trace += std::to_string(slot) + "=" + std::to_string(value);
}

void SharedStateRecord::put_run_state(LONG value) {
  m_run_state = value;
  note(8, value);
}
void SharedStateRecord::put_ide_changing(LONG value) {
  m_ide_changing = value;
  note(15, value);
}
void SharedStateRecord::put_deleting(LONG value) {
  m_deleting = value;
  note(17, value);
}
void SharedStateRecord::put_copying(LONG value) {
  m_copying = value;
  note(25, value);
}
void SharedStateRecord::put_pasting(LONG value) {
  m_pasting = value;
  note(27, value);
}

// The open project wins; the stored text is left untouched and shows again once no IDE is current.
std::string SharedStateRecord::project_name() const {
  if (Ide* ide = current_ide()) return ide->project().name();
  return m_project_name;
}

std::string SharedStateRecord::diagram_file() const {
  // Tested before the project, so 99 gives the temporary name even while a project is open.
  if (m_run_state == 99) {
    std::string folder = current_directory();
    // An empty folder gets no separator, which leaves the bare relative name.
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    return folder + "tempdiag.dgm";
  }
  if (Ide* ide = current_ide()) return ide->project().diagram_file();
  return m_diagram_file;
}

SharedStateRecord& shared_state() {
  static SharedStateRecord record;
  return record;
}

// Assigns over the same object, so references already held stay valid; the trace empties and form
// activation returns to 1.
void reset_shared_state() { shared_state() = SharedStateRecord{}; }

}  // namespace fm::ide
