// The DoLoop block: once triggered, counts LoopIndex from 1 without end inside its own run, firing StatusReady
// on every pass, until a Break, a cancel, a Break block or the application's quit stops it.
#pragma once

#include "core/blocks/FMBaseCtrl.h"

namespace fm {
class LoopEntry;
}

namespace fmcore {

class DoLoopCtrl final : public Block<DoLoopCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  DoLoopCtrl();

  // ---- Members, in the table's order -------------------------------------------------------------------------
  HRESULT get_LoopIndex(LONG* out);
  HRESULT put_LoopIndex(LONG value);
  HRESULT get_YieldInterval(LONG* out);
  HRESULT put_YieldInterval(LONG value);
  HRESULT put_Break(const VARIANT& value);

  void DoPropExchange(fm::ctl::PropExchange& px) override;

 protected:
  void ExecuteBlock() override;
  void OnResetState() override;

 private:
  void run_passes(fm::LoopEntry& entry);

  LONG m_loop_index = 0;
  LONG m_yield_interval = 1;
  BOOL m_break_requested = FALSE;
};

}  // namespace fmcore
