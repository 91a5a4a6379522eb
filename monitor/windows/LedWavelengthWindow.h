// Form2 ("Set LED Wavelengths"): the peak wavelengths of the sensor's LEDs. SET hands them to the engine with
// the four extinction coefficients derived from them and records them in the wavelength file; the engine's
// coefficient step derives its own once it runs.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class LedWavelengthWindow final : public ProgramWindow<LedWavelengthWindow> {
 public:
  explicit LedWavelengthWindow(const std::filesystem::path& layouts);

  struct Coefficients {
    float RedEHb, RedEHbO2, IREHb, IREHbO2;
  };
  // From the red and infrared wavelengths in nm: single-precision polynomial coefficients, evaluated in double
  // from the highest power down.
  static Coefficients coefficients(float red, float ir);

 protected:
  void after_initialize() override;

 private:
  void Command1_Click();  // SET
  void Command2_Click();  // Insert Defaults
};

}  // namespace pulsara
