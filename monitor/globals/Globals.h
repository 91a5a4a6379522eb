// The monitor's shared state: one record of public fields that the engine and every window read and write
// directly for the whole run, and the procedures that work on it (the trend history shift, the trend scopes' axis
// shifts). There is no accessor layer and no notification.
//
// Field names are the program's own ("Globals.SmoothSpO2" is globals().SmoothSpO2). Long is int32_t, Single
// float, Double double. The initialisers are the start values, so a fresh record is the record at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/WinTypes.h"

struct IDispatch;

namespace pulsara {

struct EngineValues;
struct Globals;
class ListFile;

// The one record of the program.
Globals& globals();
// The trend-file writers (TrendFiles.cpp), on the program's record.
void write_text_trend_record(Globals& g);
void write_recorder_trend_record(Globals& g);

constexpr std::size_t kLongWindow = 200;    // entries of the long smoothing windows (0 to 199)
constexpr std::size_t kShortWindow = 100;   // entries of the short smoothing windows (0 to 99)
constexpr std::size_t kTrendPoints = 1001;  // points of each trend history (0 oldest, 1000 newest)

struct Globals {
  // ---- Recording state --------------------------------------------------------------------------------------
  std::string TrendFileName;
  bool TextRecording = false;
  bool RecorderRecording = false;
  bool RecorderFileError = false;
  bool TextFileOpen = false;
  bool RecorderFileOpen = false;  // the writer block holds a file: set before its Open, cleared by its FileError
  std::shared_ptr<ListFile> TextTrendFile;
  std::int32_t RecordRateHz = 0;
  std::int32_t RecordsPerWrite = 0;
  std::int32_t BlocksPerRecord = 0;
  std::int32_t RecordIndex = 0;
  std::vector<float> RecordMarkers, RecordSpO2, RecordHeartRate, RecordPulseDistention, RecordBreathDistention,
      RecordBreathRate, RecordErrorCode;
  float TrendElapsedSeconds = 0;
  float FileMarkerNumber = 0;
  // The trend-file writers: each writes the buffered records to its file (tests may put their own in).
  std::function<void()> WriteTextTrendRecord = [] { write_text_trend_record(globals()); };
  std::function<void()> WriteRecorderTrendRecord = [] { write_recorder_trend_record(globals()); };

  // ---- Monitoring state -------------------------------------------------------------------------------------
  bool MonitoringHalted = true;
  bool MonitoringPaused = false;
  bool MonitoringStopped = false;
  bool FullRestartPending = true;
  bool InputUnitFound = false;
  bool OutputUnitFound = false;
  float SavedRedDrive = 0;
  float SavedIRDrive = 0;
  bool AlarmSilenced = false;
  std::int32_t CursorSettleBlocks = 0;
  bool ShowFilteredSignal = true;
  double Pi = start_pi();

  // ---- Alarm limits and alarm state -------------------------------------------------------------------------
  float PulseDistentionLowLimit = 10, PulseDistentionHighLimit = 800;
  float HeartRateLowLimit = 120, HeartRateHighLimit = 900;
  float SpO2LowLimit = 80, SpO2HighLimit = 100;
  float BreathRateLowLimit = 40, BreathRateHighLimit = 450;
  float DistentionRatioHigh = 1.0f, DistentionRatioLow = 0.2f;
  // Divided in doubles, then stored as singles.
  float RateRatioHighInverse = static_cast<float>(1.0 / 7.5);
  float RateRatioLowInverse = static_cast<float>(1.0 / 3.5);
  bool LowPulseDistentionAlarm = false, LowHeartRateAlarm = false, LowSpO2Alarm = false, LowBreathRateAlarm = false;
  bool HighPulseDistentionAlarm = false, HighHeartRateAlarm = false, HighSpO2Alarm = false,
       HighBreathRateAlarm = false;
  bool DistentionCompareAlarm = false, RateCompareAlarm = false;
  bool AlarmEntryInvalid = false;

  // ---- Smoothed values and the smoothing windows ------------------------------------------------------------
  float SmoothPulseDistention = 0, SmoothBreathDistention = 0, SmoothHeartRate = 0, SmoothSpO2 = 0,
        SmoothBreathRate = 0;
  std::int32_t SmoothErrorCode = 0;
  std::array<float, kLongWindow> PulseDistentionWindow{}, BreathDistentionWindow{}, SpO2Window{}, BreathRateWindow{},
      ErrorFlagWindow1{}, ErrorFlagWindow3{};
  std::array<float, kShortWindow> HeartRateWindow{}, ErrorFlagWindow2{};
  std::int32_t SmoothWindowLong = 199;
  std::int32_t SmoothWindowShort = 99;

  // ---- Trend histories --------------------------------------------------------------------------------------
  std::array<std::string, kTrendPoints> TimeHistory{};
  std::array<float, kTrendPoints> SpO2History{}, MarkerHistory{}, HeartRateHistory{}, PulseDistentionHistory{},
      BreathRateHistory{}, BreathDistentionHistory{};
  std::array<std::int32_t, kTrendPoints> ErrorCodeHistory{};

  // ---- Averaging diagnostics --------------------------------------------------------------------------------
  float AverageSeconds = 0;
  bool AveragingActive = false;
  bool AutoRunActive = false;
  float AvgTimePulseDistention = 0, AvgTimeBreathDistention = 0, AvgTimeHeartRate = 0, AvgTimeSpO2 = 0,
        AvgTimeBreathRate = 0;
  std::int32_t AvgCountPulseDistention = 0, AvgCountBreathDistention = 0, AvgCountHeartRate = 0, AvgCountSpO2 = 0,
               AvgCountBreathRate = 0;
  float AvgPulseDistention = 0, AvgBreathDistention = 0, AvgHeartRate = 0, AvgSpO2 = 0, AvgBreathRate = 0;
  bool AvgDonePulseDistention = false, AvgDoneBreathDistention = false, AvgDoneHeartRate = false,
       AvgDoneSpO2 = false, AvgDoneBreathRate = false;
  float DiagPulseDistention = 0, DiagBreathDistention = 0, DiagHeartRate = 0, DiagSpO2 = 0, DiagBreathRate = 0;
  // Two marks: the window's own file write, and the engine's run of the diagnostics.
  bool DiagDataWritten = false;
  bool DiagnosticsStarted = false;
  bool DiagSaveCancelled = false;

  // ---- Subject and sensor set-up ----------------------------------------------------------------------------
  bool SubjectAwake = false;
  bool SmallCollarSensor = false, SmallThroatSensor = false, ThighSensor = false, LargeCollarSensor = false,
       LargeThroatSensor = false, FootSensor = false, TailSensor = false;
  bool LimbSensor = false;
  float SensorThreshold = 0, PeakThreshold = 0;
  std::int32_t StartGain = 0;
  float RedDCGoalPreset = 0, IRDCGoalPreset = 0;
  float RedDCTolerance = 0.5f, IRDCTolerance = 0.5f;
  bool DCGoalAdjusted = false;

  // ---- Other fields -----------------------------------------------------------------------------------------
  bool ResetBeatHistory = false;
  bool SuppressLightWarning = false;
  float BreathingCutoff = 25;
  std::string WaveDefaultFileName;
  // Kept here, read and written by the engine only.
  std::int32_t RailSampleCount = 0, RailSamplePercent = 0, RailEntryCount = 0;
  bool HarmonicRateLock = false;
  bool BreathRateLost = false;
  bool BothDCSwinging = false;

  // ---- Procedures -------------------------------------------------------------------------------------------
  // Appends one trend point from the smoothed values and the engine window's values (time of day from the
  // platform clock), then has the monitor window draw the histories.
  void ShiftTrendHistory();
  // Move the first Y axis of the window's CScope1 to CScope4 (by Index 0 to 3) up or down by its step; any other
  // Index does nothing. No bounds.
  void ScopeAxisUp(IDispatch* window, const std::int16_t& Index);
  void ScopeAxisDown(IDispatch* window, const std::int16_t& Index);
  // The trend file starts of the Save File Type window's buttons (TrendFiles.cpp): the rate chosen there, the
  // save dialog, and with a confirmation the file and the recording state.
  void StartTextTrendFile();
  void StartRecorderTrendFile();

  static double start_pi();
};

// A fresh record (tests; the record lives from program start to program end).
void reset_globals();

// Every element of the eight smoothing windows 0 (the smoothed values themselves stay).
void clear_smoothing_windows(Globals& g);
// The six value histories 0; the time and error-code histories stay.
void clear_trend_values(Globals& g);

// The shift itself: point i takes point i + 1, then point 1000 takes the values whose condition holds.
void shift_trend_history(Globals& g, const EngineValues& engine, std::string time_of_day);

// "HH:MM:SS" of the platform clock's local time.
std::string time_of_day_text();

}  // namespace pulsara
