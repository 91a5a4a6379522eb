// The ForLoop block: once triggered, counts LoopIndex from StartIndex to EndIndex by Step inside its own run,
// firing StatusReady on every pass and pumping messages every YieldInterval passes or when a Yield block asks.
#pragma once

#include "core/blocks/LoopSupport.h"

namespace fmcore {

class ForLoopCtrl final : public LoopBlock<ForLoopCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  ForLoopCtrl();

  // ---- Members, in the table's order -------------------------------------------------------------------------
  HRESULT get_StartIndex(LONG* out);
  HRESULT put_StartIndex(LONG value);
  HRESULT get_EndIndex(LONG* out);
  HRESULT put_EndIndex(LONG value);
  HRESULT get_Step(LONG* out);
  HRESULT put_Step(LONG value);
  // LoopIndex, YieldInterval and Break are the loop's, as is the run.

  void DoPropExchange(fm::ctl::PropExchange& px) override;

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void OnResetState() override;

 private:
  void run_passes(fm::LoopEntry& entry) override;

  LONG m_start_index = 0;
  LONG m_end_index = 9;
  LONG m_step = 1;
};

}  // namespace fmcore
