// Form12: the window that shows the pulse's frequency content and the heart rate read from it.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class HeartRateFrequencyWindow final : public ProgramWindow<HeartRateFrequencyWindow> {
 public:
  explicit HeartRateFrequencyWindow(const std::filesystem::path& layouts);

 protected:
  // The LED shows the filtered-signal choice from the start.
  void after_initialize() override;

 private:
  void Command1_Click();  // Close
  void Command2_Click();  // zoom in Y
  void Command3_Click();  // zoom out Y
  void Command4_Click();  // zoom in X
  void Command5_Click();  // zoom out X
  void Command6_Click();  // Before / After filtering
  void Command7_Click();  // See Breath Filters
  void Command8_Click();  // triple ffts
  void Command9_Click();  // Sin Comp TD
};

}  // namespace pulsara
