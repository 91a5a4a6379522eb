// Form2 ("Set LED Wavelengths"): the LED wavelength set-up.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class LedWavelengthWindow final : public ProgramWindow<LedWavelengthWindow> {
 public:
  explicit LedWavelengthWindow(const std::filesystem::path& layouts) : ProgramWindow("Form2", layouts) {}
};

}  // namespace pulsara
