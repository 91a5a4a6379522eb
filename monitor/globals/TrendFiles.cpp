// The text and Kestra trend files: their starts, their writers, their stops and the writer block's errors.
#include "monitor/globals/TrendFiles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <span>
#include <string_view>
#include <utility>

#include "monitor/globals/ListFormat.h"
#include "monitor/windows/WindowControls.h"
#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"
#include "platform/forms/Forms.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"
#include "platform/services/Files.h"
#include "platform/services/RuntimeFunctions.h"
#include "platform/services/WinError.h"
#include "platform/win/Clock.h"

namespace pulsara {

namespace {

// ---- Tables ----------------------------------------------------------------------------------------------------

// Form8's Option1 to Option3.
constexpr const char* kRateOptions[] = {"Option1", "Option2", "Option3"};
constexpr RecordRate kRates[] = {{1, 1, 15}, {5, 4, 3}, {15, 20, 1}};
constexpr const char* kTextPrefixes[] = {"C:\\1Trend ", "C:\\5Trend ", "C:\\15Trend "};
constexpr const char* kKestraPrefixes[] = {"C:\\Kestra\\1kestra ", "C:\\Kestra\\5kestra ", "C:\\Kestra\\15kestra "};

// The Kestra file's channels in scan order; each spans 0 to its maximum, so its half-range is half of that.
struct RecorderChannel {
  const char* tag;
  double max;
  std::vector<float> Globals::*buffer;
};
constexpr RecorderChannel kChannels[] = {
    {"Fmkr", 50, &Globals::RecordMarkers},          {" %O2", 100, &Globals::RecordSpO2},
    {"Puls", 900, &Globals::RecordHeartRate},       {"PDst", 1600, &Globals::RecordPulseDistention},
    {"BDst", 800, &Globals::RecordBreathDistention}, {"Brth", 600, &Globals::RecordBreathRate},
    {"Eror", 9, &Globals::RecordErrorCode},
};
constexpr std::int16_t kChannelCount = static_cast<std::int16_t>(std::size(kChannels));

constexpr const char* kTitle = "Kemra";
constexpr const char* kIdleCaption = "Start Recording Data";
constexpr const char* kTextCaption = "TEXT FILE RECORDING IN PROGRESS Press to stop";
constexpr const char* kKestraCaption = "KESTRA RECORDING IN PROGRESS Press to stop";
constexpr std::int32_t kFileExists = 80;

// While a stop closes the writer: an error of that Close is told, the recording is already ending.
bool g_closing_recorder = false;

// ---- The windows' controls -------------------------------------------------------------------------------------

void set_window_enabled(std::string_view form, bool enabled) {
  if (const fm::ComPtr<fm::forms::Form> w = fm::forms::form(form)) w->set_enabled(enabled);
}

void message(const std::string& text) { fm::forms::MsgBox(text, MB_OK, kTitle); }

// The rate option set on Form8, in option order, with the rate fields and fresh record buffers; null when none
// is set (then everything keeps its value).
const RecordRate* choose_rate(Globals& g, std::size_t& option) {
  for (option = 0; option < std::size(kRateOptions); ++option) {
    const fm::Variant on = fm::forms::get(control_of("Form8", kRateOptions[option]), "Value");
    if (!on.to_bool().value_or(false)) continue;
    const RecordRate& r = kRates[option];
    g.RecordRateHz = r.hz;
    g.RecordsPerWrite = r.records_per_write;
    g.BlocksPerRecord = r.blocks_per_record;
    for (const RecorderChannel& c : kChannels) (g.*c.buffer).assign(static_cast<std::size_t>(r.records_per_write), 0);
    return &r;
  }
  return nullptr;
}

// Form8's save dialog, offered `name`; the dialog's FileName (no folder) whether or not the user confirmed.
std::string ask_file_name(const std::string& name, const char* extension) {
  const fm::ComPtr<IDispatch> dialog = control_of("Form8", "FmFileSaveDlg1");
  // Its ControlIn is wired: only the ControlIn put opens the dialog.
  fm::forms::put(dialog, "InitialFileName", name);
  fm::forms::put(dialog, "DefaultExtension", extension);
  fm::forms::put(dialog, "ControlIn", true);
  return fm::forms::get(dialog, "FileName").to_text().value_or("");
}

// The OK wire puts True into TextBox1's text.
bool confirmed() {
  return fm::forms::get(control_of("Form8", "TextBox1"), "Text").to_bool().value_or(false);
}
void clear_confirmation() { put_on("Form8", "TextBox1", "Text", false); }

// The marker count restarts with each file, here and on the summary window, whose label tells a file records.
void show_recording(Globals& g, const char* caption) {
  put_on("Form4", "Command10", "Caption", caption);
  g.FileMarkerNumber = 0;
  put_on("Form4", "Text11", "Text", "0");
  put_on("Form9", "Text1", "Text", "0");
  put_on("Form9", "Label2", "Visible", true);
}

void show_idle() {
  put_on("Form4", "Command10", "Caption", kIdleCaption);
  put_on("Form9", "Label2", "Visible", false);
}

// The rest of the monitor window's stop: Form8 may still be up when a failure ends the recording.
void finish_stop() {
  set_window_enabled("Form4", true);
  if (const fm::ComPtr<fm::forms::Form> w = fm::forms::form("Form8")) w->Hide();
}

fm::ComPtr<IDispatch> writer() { return control_of("Form4", "WriteVerixFile1"); }

float rounded(float v, int decimals) { return static_cast<float>(fm::Round(v, decimals)); }

}  // namespace

// ---- Names and values ------------------------------------------------------------------------------------------

std::string trend_time_stamp() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char text[40];
  std::snprintf(text, sizeof text, "%02u%02u%02u%02u%02u%02u", unsigned{now.wMonth}, unsigned{now.wDay},
                unsigned{now.wYear} % 100u, unsigned{now.wHour}, unsigned{now.wMinute}, unsigned{now.wSecond});
  return text;
}

std::string text_trend_line(float elapsed, float marker, float spo2, float heart_rate, float pulse_distention,
                            float breath_distention, float breath_rate, float error_code) {
  return list_line({rounded(elapsed, 2), marker, rounded(spo2, 1), heart_rate, rounded(pulse_distention, 1),
                    rounded(breath_distention, 1), rounded(breath_rate, 0), error_code});
}

std::int16_t recorder_word(double v, double half_range) {
  const double x = std::nearbyint(32767.0 * (v - half_range) / half_range);
  if (!(x < 32767.0)) return std::numeric_limits<std::int16_t>::max();  // NaN too: above the span
  if (x < -32768.0) return std::numeric_limits<std::int16_t>::min();
  return static_cast<std::int16_t>(x);
}

// ---- The text trend file ---------------------------------------------------------------------------------------

void Globals::StartTextTrendFile() {
  std::size_t option = 0;
  if (choose_rate(*this, option)) TrendFileName = kTextPrefixes[option] + trend_time_stamp() + ".txt";
  TrendFileName = ask_file_name(TrendFileName, "txt");
  if (!confirmed()) return;
  show_recording(*this, kTextCaption);
  RecordIndex = 0;
  TrendElapsedSeconds = 0;
  if (!TextTrendFile) TextTrendFile = std::make_shared<ListFile>();
  if (TextTrendFile->create(TrendFileName) != ERROR_SUCCESS) {
    show_idle();
    message("Could not create the trend file " + TrendFileName);
  } else {
    TextFileOpen = true;
    TextRecording = true;
    const std::string header =
        list_line({"Elapsed", "File", "Arterial O2", "Heart", "Pulse", "Breath", "Breath", "Error", RecordRateHz}) +
        list_line({"Time", "Marker", "Saturation", "Rate", "Distention", "Distention", "Rate", "Code"}) +
        list_line({"(sec)", "(#)", "(%)", "(bpm)", "(um)", "(um)", "(brpm)", "(#)"});
    if (TextTrendFile->write(header) != ERROR_SUCCESS) {
      stop_text_recording(*this);
      message("Could not write the trend file " + TrendFileName + "; recording stopped");
    }
  }
  clear_confirmation();
}

void write_text_trend_record(Globals& g) {
  if (!g.TextTrendFile || !g.TextTrendFile->is_open() || g.RecordRateHz < 1) return;
  const auto n = static_cast<std::size_t>(std::max(g.RecordsPerWrite, 0));
  for (const RecorderChannel& c : kChannels)
    if ((g.*c.buffer).size() < n) return;
  // The group in one write and one flush.
  std::string lines;
  for (std::size_t i = 0; i < n; ++i) {
    lines += text_trend_line(g.TrendElapsedSeconds, g.RecordMarkers[i], g.RecordSpO2[i], g.RecordHeartRate[i],
                             g.RecordPulseDistention[i], g.RecordBreathDistention[i], g.RecordBreathRate[i],
                             g.RecordErrorCode[i]);
    g.TrendElapsedSeconds = static_cast<float>(double{g.TrendElapsedSeconds} + 1.0 / g.RecordRateHz);
  }
  if (g.TextTrendFile->write(lines) == ERROR_SUCCESS) return;
  // Stopped first: a click while the message is up finds no recording to stop.
  stop_text_recording(g);
  message("Could not write the trend file " + g.TrendFileName + "; recording stopped");
}

void stop_text_recording(Globals& g) {
  put_on("Form4", "Command10", "Caption", kIdleCaption);
  g.TextRecording = false;
  put_on("Form9", "Label2", "Visible", false);
  if (g.TextTrendFile) g.TextTrendFile->close();
  g.TextFileOpen = false;
  finish_stop();
}

// ---- The Kestra trend file -------------------------------------------------------------------------------------

void Globals::StartRecorderTrendFile() {
  std::size_t option = 0;
  // After an existing file the name of that attempt is offered again.
  if (choose_rate(*this, option) && !RecorderFileError)
    TrendFileName = kKestraPrefixes[option] + trend_time_stamp() + ".ktq";
  TrendFileName = ask_file_name(TrendFileName, "ktq");
  const fm::ComPtr<IDispatch> w = writer();
  fm::forms::put(w, "FileName", TrendFileName);
  RecorderFileError = false;
  if (!confirmed()) return;
  fm::forms::put(w, "SampleRate", static_cast<double>(RecordRateHz));
  fm::forms::put(w, "ChannelCount", kChannelCount);
  for (std::int16_t c = 0; c < kChannelCount; ++c) {
    fm::forms::call(w, "EUTag", kChannels[c].tag, c);
    fm::forms::call(w, "EUCal", kChannels[c].max, 0.0, c);
  }
  show_recording(*this, kKestraCaption);
  RecordIndex = 0;
  // A FileError inside Open clears this; an existing file has the start run again in there.
  RecorderFileOpen = true;
  fm::forms::call(w, "Open");
  if (RecorderFileOpen) RecorderRecording = true;
  else show_idle();
  clear_confirmation();
}

void write_recorder_trend_record(Globals& g) {
  const auto n = static_cast<std::size_t>(std::max(g.RecordsPerWrite, 0));
  if (n == 0) return;
  for (const RecorderChannel& c : kChannels)
    if ((g.*c.buffer).size() < n) return;
  fm::SafeArray words = fm::SafeArray::create_vector(VT_I2, static_cast<ULONG>(n * std::size(kChannels)));
  const std::span<std::int16_t> out = words.elements<std::int16_t>();
  if (out.empty()) return;
  std::size_t k = 0;
  for (std::size_t i = 0; i < n; ++i)
    for (const RecorderChannel& c : kChannels) out[k++] = recorder_word((g.*c.buffer)[i], c.max / 2);
  const auto total = static_cast<std::int32_t>(out.size());
  fm::forms::call(writer(), "SaveDataEx", fm::Variant(std::move(words)), total);
}

void stop_recorder_recording(Globals& g) {
  put_on("Form4", "Command10", "Caption", kIdleCaption);
  g.RecorderRecording = false;
  put_on("Form9", "Label2", "Visible", false);
  g.RecorderFileOpen = false;
  if (!g_closing_recorder) {
    g_closing_recorder = true;
    fm::forms::try_call(writer().get(), "Close");
    g_closing_recorder = false;
  }
  finish_stop();
}

void recorder_file_error(Globals& g, std::int32_t code) {
  if (code == kFileExists) {
    DeleteFileA(g.TrendFileName.c_str());
    g.RecorderFileError = true;
    g.RecorderFileOpen = false;
    fm::forms::call(writer(), "Close");
    // The first dialog's confirmation must not stand for the second one.
    clear_confirmation();
    g.StartRecorderTrendFile();
    return;
  }
  const std::string text = "Could not write the Kestra file (error " + std::to_string(code) + "); recording stopped";
  if (g_closing_recorder) {
    message(text);
    return;
  }
  // What arrives with no recording running or starting is the echo of a failure already told.
  if (!g.RecorderRecording && !g.RecorderFileOpen) return;
  stop_recorder_recording(g);
  message(text);
}

}  // namespace pulsara
