// The DoLoop block: once triggered, counts LoopIndex from 1 without end inside its own run, firing StatusReady
// on every pass, until a Break, a cancel, a Break block or the application's quit stops it.
#pragma once

#include "core/blocks/LoopSupport.h"

namespace fmcore {

class DoLoopCtrl final : public LoopBlock<DoLoopCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  DoLoopCtrl();

  // Its members (LoopIndex, YieldInterval, Break) and its run are the loop's.
  void DoPropExchange(fm::ctl::PropExchange& px) override;

 protected:
  void OnResetState() override;

 private:
  void run_passes(fm::LoopEntry& entry) override;
};

}  // namespace fmcore
