/*
 * Sets the direction of a digital port through one board call, whose arguments are kept as
 * properties. Each put stores its value before InputPut announces it, while Configure starts a run
 * directly. A run clears the status, fires RunBlock and, if that lets it go on, passes the board,
 * port and direction as they stand at that moment, so a handler can still change them.
 */
#include "daq/blocks/DConfigPortCtrl.h"
#include "daq/blocks/BlockClassMacros.h"

#include "platform/devlib/Devlib.h"

namespace fmdaq {

const fm::DispatchTable& DConfigPortCtrl::dispatch_table() {
  using T = DConfigPortCtrl;
  using M = fm::Members<T>;
  // The closing 2 makes Direction the default member.
  static const fm::DispatchTable table = block_dispatch_table<T>(
      "DConfigPort",
      {M::prop<&T::get_Port, &T::put_Port, VT_I4>("Port", 1),
       M::prop<&T::get_Direction, &T::put_Direction, VT_I4>("Direction", 2),
       M::method<&T::Configure, VT_EMPTY>("Configure", 3)},
      2);
  return table;
}

FM_DAQ_CLASS(DConfigPortCtrl, "DConfigPort", {})

HRESULT DConfigPortCtrl::put_Port(LONG v) {
  m_port = v;
  SetModifiedFlag();
  BoundPropertyChangedAtDesignTime(1);
  InputPut(1);
  return S_OK;
}

HRESULT DConfigPortCtrl::put_Direction(LONG v) {
  m_direction = v;
  SetModifiedFlag();
  BoundPropertyChangedAtDesignTime(2);
  InputPut(2);
  return S_OK;
}

// The constructor does not call this, so until it runs the port is 0, not 10.
void DConfigPortCtrl::set_defaults() {
  m_board = 0;
  m_port = 10;
  m_direction = fm::devlib::kDigitalInput;
}

void DConfigPortCtrl::ExecuteBlock() {
  // Configure gets here without GuardedRun, so the run keeps its own reference while handlers
  // execute.
  fm::ComPtr<IDispatch> hold(self_dispatch());
  m_status_code = 0;
  if (!fire_run_block()) return;
  m_status_code = fmDConfigPort(m_board, m_port, m_direction);
  finish_run();
}

void DConfigPortCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  CDVBaseCtrl::DoPropExchange(px);
  fm::ctl::PX_Long(px, "Port", m_port, 10);
  fm::ctl::PX_Long(px, "Direction", m_direction, 2);
}

fmclasses::ControlEntry dconfigport_control() {
  // Not in the type library, no interface identifiers, nothing registered.
  return {.name = "DConfigPort",
          .clsid = CLSID_DConfigPort,
          .prog_id = "FMDAQ.DConfigPortCtrl.1",
          .user_type_name = "DConfigPort Control",
          .misc_status = kMiscStatus,
          .insertable = true,
          .registered = false,
          .in_type_library = false,
          .toolbox_bitmap = 41,
          .create = &fm::create_instance<DConfigPortCtrl>,
          .dispatch_table = &DConfigPortCtrl::dispatch_table,
          .event_table = &DConfigPortCtrl::event_table};
}

}  // namespace fmdaq
