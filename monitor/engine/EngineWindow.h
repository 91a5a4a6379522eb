// Form1 ("Duruduri RiD2"): the engine window, the program's start-up object. Its public variables are plain
// fields that the other windows read and write; its public procedures are called by them.
#pragma once

#include <cstdint>

#include "monitor/engine/EngineValues.h"
#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class EngineWindow final : public ProgramWindow<EngineWindow>, public EngineValues {
 public:
  explicit EngineWindow(const std::filesystem::path& layouts) : ProgramWindow("Form1", layouts) {}

  // Clears the processing buffers and the smoothing for a new run.
  void RestartClearBuffers() {}
  // One amplifier gain step up (Direction True) or down.
  void Transamp(bool& Direction) {}
  // The LED wavelengths and extinction coefficients for the present drives.
  void CompCoeffForCurrent(float ir_drive, float red_drive) {}
  // One vital-sign evaluation into the averaging diagnostics.
  void FeedAveragingDiagnostics(float increment_seconds, std::int32_t error_code) {}
};

// The engine window of the program (made, not necessarily loaded); null before the windows are registered.
EngineWindow* engine_window();
// Its values; all zero and false without an engine window.
const EngineValues& engine_values();

}  // namespace pulsara
