// Form1 ("Duruduri RiD2"): the engine window, the program's start-up object. Its public variables (EngineValues,
// the first part of its state) are members of its interface, a get and a put each, in their order of
// declaration; its public procedures are called by the other windows. Its User blocks run the engine's stages.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>
#include <string>

#include "monitor/engine/EngineControls.h"
#include "monitor/engine/EngineStages.h"
#include "monitor/engine/EngineState.h"
#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class EngineWindow final : public ProgramWindow<EngineWindow>, public EngineState {
 public:
  explicit EngineWindow(const std::filesystem::path& layouts);

  static const fm::DispatchTable& dispatch_table();

  // Clears the processing buffers and the smoothing for a new run; each call is a lifecycle step
  // ("Form1.RestartClearBuffers"), so that a test sees when a start clears.
  void RestartClearBuffers();
  // One amplifier gain step up (Direction True) or down.
  void Transamp(VARIANT_BOOL& Direction);
  // The DC goal of red (Color True) or infrared half a volt up (Direction True) or down.
  void adjustDCGoal(VARIANT_BOOL& Color, VARIANT_BOOL& Direction);
  // One large step of a colour's drive towards more light (Direction True) or less.
  void Speedy_Controler(VARIANT_BOOL& Color, VARIANT_BOOL& Direction);
  // A gain corrected for the pulse rate; raises Division by zero where the correction's denominator is 0.
  float GainCorectionFactor(float& Gain, float& pulse);
  // The LED wavelengths and extinction coefficients for the present drives.
  void CompCoeffForCurrent(float ir_drive, float red_drive);
  // One vital-sign evaluation into the averaging diagnostics.
  void FeedAveragingDiagnostics(float increment_seconds, std::int32_t error_code);
  // A windowed-sinc kernel of filtersize + 1 taps, pi from the shared record.
  std::vector<double> WindowedSincFilterKernel(const std::int32_t& filtersize, const double& Fc, const double& LPFc);
  // The unit's eight gain factors into UnitGainTable and onto Label11: the first half of the calibration table,
  // else (GetGainValues2) the second, else the default row and a message. Boardnumber is not changed.
  void GetGainValues1(float& Boardnumber);
  void GetGainValues2(float& Boardnumber);
  // Whether a file of that name exists (mapped into the machine root; a file of length 0 does). Not changed.
  bool FileExist(std::string& sTestFile);

  // The stages the User blocks run; a test installs its own.
  EngineStages& stages() { return m_stages; }
  void set_stages(EngineStages stages) { m_stages = std::move(stages); }
  // How the stages reach the windows: the live windows unless a test sets its own.
  EngineControls& controls() { return *m_controls; }
  void set_controls(std::unique_ptr<EngineControls> controls);

  // ---- Members, in the table's order ------------------------------------------------------------------------
  template <float EngineValues::*F>
  HRESULT get_r4(float* out) { *out = this->*F; return S_OK; }
  template <float EngineValues::*F>
  HRESULT put_r4(float value) { this->*F = value; return S_OK; }
  template <std::int32_t EngineValues::*F>
  HRESULT get_i4(LONG* out) { *out = this->*F; return S_OK; }
  template <std::int32_t EngineValues::*F>
  HRESULT put_i4(LONG value) { this->*F = value; return S_OK; }
  template <bool EngineValues::*F>
  HRESULT get_bool(VARIANT_BOOL* out) { *out = this->*F ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
  template <bool EngineValues::*F>
  HRESULT put_bool(VARIANT_BOOL value) { this->*F = value != VARIANT_FALSE; return S_OK; }
  HRESULT call_RestartClearBuffers();
  HRESULT call_Transamp(VARIANT_BOOL direction);
  HRESULT call_adjustDCGoal(VARIANT_BOOL color, VARIANT_BOOL direction);
  HRESULT call_Speedy_Controler(VARIANT_BOOL color, VARIANT_BOOL direction);
  HRESULT call_GainCorectionFactor(float gain, float pulse, VARIANT* result);
  HRESULT call_CompCoeffForCurrent(float ir_drive, float red_drive);
  HRESULT call_FeedAveragingDiagnostics(float increment_seconds, LONG error_code);
  HRESULT call_WindowedSincFilterKernel(LONG filtersize, double Fc, double LPFc, VARIANT* result);
  HRESULT call_GetGainValues1(const VARIANT& Boardnumber);
  HRESULT call_GetGainValues2(const VARIANT& Boardnumber);
  HRESULT call_FileExist(const VARIANT& sTestFile, VARIANT_BOOL* result);

 protected:
  // The start-up: the engine window's work after every window has loaded. A step that fails is reported with
  // its name and the program does not start.
  void after_initialize() override;

 private:
  // The buttons to the other windows, all shown modeless.
  void Command1_Click();
  void Command2_Click();
  void Command3_Click();

  // Runs one stage for a User block's run: its InputX in, its Value out when the stage gives one. An error
  // leaving the stage is reported with the stage's name and the block puts nothing, so that chunk stops there.
  void run_stage(const char* block, const char* stage_name, Stage EngineStages::*stage);

  EngineStages m_stages = default_stages();
  std::unique_ptr<EngineControls> m_controls;
};

// The engine window of the program (made, not necessarily loaded); null before the windows are registered.
EngineWindow* engine_window();
// Its values; all zero and false without an engine window.
const EngineValues& engine_values();
// The engine's display switch (LiveControls'), which the monitor window's own displays follow too; true without
// an engine window or with other controls.
bool engine_displays_shown();

}  // namespace pulsara
