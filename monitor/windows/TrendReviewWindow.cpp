// The trend review window's handlers: opening a file, the marker scan, the views, the cursor and the markers.
#include "monitor/windows/TrendReviewWindow.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "monitor/globals/Globals.h"
#include "monitor/windows/CursorReadout.h"
#include "monitor/windows/ScopeScale.h"
#include "monitor/windows/Smoothing.h"
#include "platform/com/SafeArray.h"
#include "platform/forms/Forms.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"
#include "platform/ole/Container.h"

namespace pulsara {

namespace {

constexpr const char* kTitle = "Kemra";
constexpr const char* kScopes[] = {"CScope1", "CScope2", "CScope3", "CScope4"};
constexpr const char* kViewButtons[] = {"CommandButton3", "CommandButton4", "CommandButton5", "CommandButton6"};
// The value read-outs in the order of the error codes' grey sets.
constexpr const char* kValueTexts[] = {"Text6", "Text8", "Text5", "Text4", "Text7"};
constexpr std::int32_t kButtonFace = static_cast<std::int32_t>(0x8000000Fu);
constexpr std::int32_t kBlack = 0;
constexpr const char* kLoading = "Loading File Please Wait";
constexpr const char* kRefresh = "Click '< ' to Refresh Data";
constexpr const char* kMicrons = " \u00B5m";
constexpr float kFirstViewLine = 4;
constexpr int kMarkerChunk = 10;  // lines per scan chunk

// The view lengths of a record rate; any other rate reads as 15 per second.
struct RateViews {
  std::int32_t rate, full, zoom;
};
constexpr RateViews kRateViews[] = {{1, 134, 67}, {5, 667, 333}, {15, 2000, 1000}};

const RateViews& views_of(std::int32_t rate) {
  for (const RateViews& v : kRateViews)
    if (v.rate == rate) return v;
  return kRateViews[2];
}

// A single as the runtime writes it: 1000, 333.5.
std::string number_text(float value) { return fm::Variant(value).to_text().value_or(""); }

// Seconds with two decimals, halves to the even neighbour: "66.70 sec".
std::string time_text(double seconds) {
  const long long hundredths = std::llrint(seconds * 100.0);
  const long long magnitude = hundredths < 0 ? -hundredths : hundredths;
  const long long cents = magnitude % 100;
  return std::string(hundredths < 0 ? "-" : "") + std::to_string(magnitude / 100) + "." + (cents < 10 ? "0" : "") +
         std::to_string(cents) + " sec";
}

// The elements of a one-dimensional numeric array as doubles; none for anything else.
std::optional<std::vector<double>> doubles_of(const fm::Variant& v) {
  if (!(v.vt & VT_ARRAY) || !v.parray || SafeArrayGetDim(v.parray) != 1) return std::nullopt;
  const fm::SafeArray a = fm::SafeArray::copy_of(v.parray);
  std::vector<double> out;
  switch (v.vt & VT_TYPEMASK) {
    case VT_R8:
      for (double d : a.elements<double>()) out.push_back(d);
      return out;
    case VT_R4:
      for (float f : a.elements<float>()) out.push_back(f);
      return out;
    case VT_VARIANT:
      for (const fm::Variant& e : a.elements<fm::Variant>()) out.push_back(e.to_r8().value_or(0));
      return out;
    default: return std::nullopt;
  }
}

}  // namespace

TrendReviewWindow* trend_review_window() { return fm::forms::form_as<TrendReviewWindow>("Form6"); }

TrendReviewWindow::TrendReviewWindow(const std::filesystem::path& layouts) : ProgramWindow("Form6", layouts) {
  on("CommandButton1_Click", &TrendReviewWindow::CommandButton1_Click);
  on("FmFileOpenDlg1_OKChosen", &TrendReviewWindow::FmFileOpenDlg1_OKChosen);
  on("FmFileOpenDlg1_CancelChosen", &TrendReviewWindow::FmFileOpenDlg1_CancelChosen);
  on("ForLoop1_RunBlock", &TrendReviewWindow::ForLoop1_RunBlock);
  on("ForLoop1_ControlOut", &TrendReviewWindow::ForLoop1_ControlOut);
  on("FMReadFile2_ErrorOccurred", &TrendReviewWindow::FMReadFile2_ErrorOccurred);
  on("User12_RunBlock", &TrendReviewWindow::User12_RunBlock);
  on("User6_RunBlock", &TrendReviewWindow::User6_RunBlock);
  on("User9_RunBlock", &TrendReviewWindow::User9_RunBlock);
  on("User10_RunBlock", &TrendReviewWindow::User10_RunBlock);
  on("CommandButton3_RunBlock", &TrendReviewWindow::CommandButton3_RunBlock);
  on("CommandButton4_RunBlock", &TrendReviewWindow::CommandButton4_RunBlock);
  on("CommandButton5_RunBlock", &TrendReviewWindow::CommandButton5_RunBlock);
  on("CommandButton6_RunBlock", &TrendReviewWindow::CommandButton6_RunBlock);
  for (int check = 1; check <= 4; ++check)
    on("Check" + std::to_string(check), "Click", fm::forms::Handler([this, check](fm::forms::EventArgs&) {
         toggle_scale(check);
       }));
  on("Command6", "Click", &TrendReviewWindow::Command6_Click);
  on("Command7", "Click", &TrendReviewWindow::Command7_Click);
  on("User1_RunBlock", &TrendReviewWindow::User1_RunBlock);
  on("User2_RunBlock", [this](fm::forms::EventArgs&) { show_value("User2", "Text4", 1, " %"); });
  on("User3_RunBlock", [this](fm::forms::EventArgs&) { show_value("User3", "Text5", 0, " bpm"); });
  on("User4_RunBlock", [this](fm::forms::EventArgs&) { show_value("User4", "Text6", 1, kMicrons); });
  on("User5_RunBlock", [this](fm::forms::EventArgs&) { show_value("User5", "Text7", 0, " brpm"); });
  on("User11_RunBlock", [this](fm::forms::EventArgs&) { show_value("User11", "Text8", 1, kMicrons); });
  on("User8_RunBlock", &TrendReviewWindow::User8_RunBlock);
  on("User7_RunBlock", &TrendReviewWindow::User7_RunBlock);
  on("Command1_Click", &TrendReviewWindow::Command1_Click);
}

void TrendReviewWindow::after_initialize() {
  const fm::ComPtr<IDispatch> list = control("ComboBox1");
  fm::forms::call(list, "AddItem", "Select File Marker");
  for (int k = 1; k <= 50; ++k) fm::forms::call(list, "AddItem", "Goto File Marker  " + std::to_string(k));
  MarkerCount = -1;
  ViewStartLine = kFirstViewLine;
  ViewLength = 2000;
  enable_view(false);
  enable_scopes(false);
}

void TrendReviewWindow::enable_view(bool enabled) {
  for (const char* button : kViewButtons) fm::forms::put(control(button), "Enabled", enabled);
  fm::forms::put(control("ComboBox1"), "Enabled", enabled);
}

// Through the extender's own Enabled: a disabled scope takes no cursor.
void TrendReviewWindow::enable_scopes(bool enabled) {
  for (const char* scope : kScopes)
    if (fm::ComPtr<IDispatch> extender = control(scope))
      fm::DispatchDriver(extender).put(fm::ole::kExtEnabled, fm::Variant(enabled));
}

// ---- Opening a file and the marker scan -------------------------------------------------------------------------

void TrendReviewWindow::CommandButton1_Click() {
  fm::forms::put(control("TextBox4"), "Text", "");
  MarkerLines.fill(0);
  MarkerCount = -1;
  enable_view(false);
  enable_scopes(false);
  FileRecordRate = 15;
  ViewLength = 2000;
  ZoomViewLength = 1000;
  FullViewLength = 2000;
}

// The dialog's StatusReady follows and hands its path to the readers, then its ControlOut starts ForLoop1.
void TrendReviewWindow::start_scan() {
  fm::forms::put(control("CommandButton1"), "Enabled", false);
  fm::forms::put(control("Label6"), "Caption", kLoading);
  fm::forms::put(control("FMReadFile2"), "LineCount", 0);
  const fm::ComPtr<IDispatch> loop = control("ForLoop1");
  fm::forms::put(loop, "StartIndex", 0);
  fm::forms::put(loop, "Step", 1);
  // Only the first run after a Reset outputs InitialValue: every scan's first chunk counts 0.
  const fm::ComPtr<IDispatch> count = control("Count1");
  fm::forms::put(count, "Reset", true);
  fm::forms::put(count, "InitialValue", 0);
  ViewStartLine = kFirstViewLine;
  fm::forms::put(control("Text3"), "Text", " ");
  m_scanning = true;
  m_scan_failed = false;
}

void TrendReviewWindow::FmFileOpenDlg1_OKChosen() {
  m_file_accepted = true;
  start_scan();
}

// The stored wiring goes on with the last accepted path either way: that file is scanned again from its start,
// and without one nothing scans (ForLoop1_RunBlock).
void TrendReviewWindow::FmFileOpenDlg1_CancelChosen() {
  fm::forms::put(control("Label6"), "Caption", "");
  if (m_file_accepted) start_scan();
}

// A run no accepted file started (the diagram's start, a cancel before any file) scans nothing.
void TrendReviewWindow::ForLoop1_RunBlock() {
  if (!m_scanning) fm::forms::put(control("ForLoop1"), "CancelBlock", 1);
}

// The loop's end, by the end of the file or with its passes spent (more marks than the table holds).
void TrendReviewWindow::ForLoop1_ControlOut() {
  if (m_scanning) end_scan(!m_scan_failed);
}

// A scan reader that cannot read its file would never meet its end: the scan stops there.
void TrendReviewWindow::FMReadFile2_ErrorOccurred() {
  if (!m_scanning) return;
  m_scan_failed = true;
  fm::forms::put(control("DoLoop1"), "Break", true);
  fm::forms::put(control("ForLoop1"), "Break", true);
}

void TrendReviewWindow::end_scan(bool scanned) {
  m_scanning = false;
  if (scanned) {
    enable_view(true);
    enable_scopes(true);
    fm::forms::put(control("Label6"), "Caption", kRefresh);
  } else {
    fm::forms::put(control("Label6"), "Caption", "");
  }
  fm::forms::put(control("CommandButton1"), "Enabled", true);
}

void TrendReviewWindow::User12_RunBlock() {
  const fm::ComPtr<IDispatch> user = control("User12");
  const std::int32_t written = fm::forms::get(user, "InputX").to_i4().value_or(0);
  const RateViews& v = views_of(written);
  FileRecordRate = v.rate;
  FullViewLength = v.full;
  ZoomViewLength = v.zoom;
  ViewLength = static_cast<float>(FullViewLength);
  fm::forms::put(user, "Value", std::to_string(FileRecordRate) + " Hz");
}

void TrendReviewWindow::User6_RunBlock() {
  if (!fm::forms::get(control("User6"), "InputX").to_bool().value_or(false)) return;
  // A chunk of one line comes as one line's fields, whose first is the elapsed time: no marker column.
  const fm::Variant chunk = fm::forms::get(control("FMReadFile2"), "Value");
  if (!chunk.is_array() || SafeArrayGetDim(chunk.parray) != 2) return;
  ++MarkerCount;
  // Changes past the table's last entry are not kept; the comparand still follows them.
  if (MarkerCount >= 0 && static_cast<std::size_t>(MarkerCount) < kMarkerEntries)
    MarkerLines[static_cast<std::size_t>(MarkerCount)] =
        kMarkerChunk * fm::forms::get(control("Count1"), "Value").to_r8().value_or(0);
  fm::forms::put(control("FMNotEqual1"), "InputY", MarkerCount);
}

void TrendReviewWindow::User9_RunBlock() {
  if (fm::forms::get(control("User9"), "InputX").to_bool().value_or(false)) end_scan(true);
}

void TrendReviewWindow::User10_RunBlock() {
  const fm::ComPtr<IDispatch> user = control("User10");
  std::optional<std::vector<double>> a = doubles_of(fm::forms::get(user, "InputX"));
  if (!a || a->empty()) return;
  std::vector<double> b = doubles_of(fm::forms::get(user, "InputY")).value_or(std::vector<double>{});
  b.resize(a->size(), 0.0);
  fm::SafeArray c = fm::SafeArray::create(VT_R4, {{2}, {static_cast<ULONG>(a->size())}});
  std::span<float> out = c.elements<float>();
  for (std::size_t i = 0; i < a->size(); ++i) {
    out[2 * i] = static_cast<float>((*a)[i]);
    out[2 * i + 1] = static_cast<float>(b[i]);
  }
  fm::forms::put(user, "Value", fm::Variant(std::move(c)));
}

// ---- Navigation and read-outs -------------------------------------------------------------------------------------

// The view reader rounds both to whole lines, halves to the even neighbour.
void TrendReviewWindow::prepare_read() {
  const fm::ComPtr<IDispatch> reader = control("FMReadFile1");
  fm::forms::put(reader, "LineCount", ViewStartLine);
  fm::forms::put(reader, "LinesToRead", ViewLength);
}

void TrendReviewWindow::write_extent() {
  const float start = ViewStartLine - kFirstViewLine;
  const float end = start + ViewLength;
  fm::forms::put(control("Text1"), "Text", number_text(start));
  fm::forms::put(control("Text10"), "Text", time_text(double{start} / FileRecordRate));
  fm::forms::put(control("Text2"), "Text", number_text(end));
  fm::forms::put(control("Text11"), "Text", time_text(double{end} / FileRecordRate));
  fm::forms::put(control("Label6"), "Caption", "");
}

void TrendReviewWindow::CommandButton3_RunBlock() {
  enable_scopes(true);
  ViewStartLine = std::max(ViewStartLine - ViewLength / 2, kFirstViewLine);
  prepare_read();
  write_extent();
}

// At the end of the file the view stays; the read the button still makes finds no line.
void TrendReviewWindow::CommandButton4_RunBlock() {
  if (fm::forms::get(control("FMReadFile1"), "EndOfFile").to_bool().value_or(false)) return;
  enable_scopes(true);
  ViewStartLine += ViewLength / 2;
  prepare_read();
  write_extent();
}

void TrendReviewWindow::CommandButton5_RunBlock() {
  enable_scopes(true);
  ViewLength = static_cast<float>(FullViewLength);
  prepare_read();
  write_extent();
}

void TrendReviewWindow::CommandButton6_RunBlock() {
  enable_scopes(true);
  ViewLength = static_cast<float>(ZoomViewLength);
  prepare_read();
  write_extent();
}

// Ticked halves the span, cleared doubles it; the saturation scope keeps its top, the others their bottom.
void TrendReviewWindow::toggle_scale(int check) {
  const bool ticked = fm::forms::get(control("Check" + std::to_string(check)), "Value").to_i4().value_or(0) == 1;
  const double f = ticked ? 0.5 : 2.0;
  const fm::ComPtr<IDispatch> scale = first_linear_scale(control("CScope" + std::to_string(check)).get());
  if (!scale) return;
  const double low = fm::forms::get(scale, "MinValue").to_r8().value_or(0);
  const double high = fm::forms::get(scale, "MaxValue").to_r8().value_or(0);
  if (check == 3)
    fm::forms::put(scale, "MinValue", high - (high - low) * f);
  else
    fm::forms::put(scale, "MaxValue", low + (high - low) * f);
}

void TrendReviewWindow::Command6_Click(fm::forms::EventArgs& a) {
  globals().ScopeAxisUp(this, static_cast<std::int16_t>(a.index));
}

void TrendReviewWindow::Command7_Click(fm::forms::EventArgs& a) {
  globals().ScopeAxisDown(this, static_cast<std::int16_t>(a.index));
}

// The cursor's X is the record's place in the view; its wires hand it to the pickers as their index.
void TrendReviewWindow::User1_RunBlock() {
  const std::optional<double> at = cursor_x(fm::forms::get(control("User1"), "InputX"));
  if (!at || !std::isfinite(*at)) return;
  const float x = static_cast<float>(*at);
  const float sample = ViewStartLine - kFirstViewLine + x;
  fm::forms::put(control("Text3"), "Text", number_text(sample));
  fm::forms::put(control("Text12"), "Text", time_text(double{sample} / FileRecordRate));
  fm::forms::put(control("User1"), "Value", x);
}

void TrendReviewWindow::show_value(const char* user, const char* text, int decimals, const char* unit) {
  const std::optional<double> v = fm::forms::get(control(user), "InputX").to_r8();
  if (!v) return;
  const float value = static_cast<float>(*v);
  fm::forms::put(control(text), "Text", (decimals ? one_decimal_text(value) : whole_number_text(value)) + unit);
}

void TrendReviewWindow::User8_RunBlock() {
  const fm::ComPtr<IDispatch> user = control("User8");
  const std::int32_t code = fm::forms::get(user, "InputX").to_i4().value_or(-1);
  const ErrorCodeLook* look = error_code_look(code);
  if (look) {
    fm::forms::put(control("TextBox2"), "BackColor", code == 0 ? kButtonFace : kBlack);
    for (std::size_t i = 0; i < std::size(kValueTexts); ++i)
      fm::forms::put(control(kValueTexts[i]), "ForeColor", look->greyed[i] ? kGreyedColour : kWindowTextColour);
  }
  fm::forms::put(user, "Value", look ? look->text : "");
}

void TrendReviewWindow::User7_RunBlock() {
  const fm::ComPtr<IDispatch> user = control("User7");
  const double m = fm::forms::get(user, "InputX").to_r8().value_or(0);
  if (m == 0) return;
  const double k = std::nearbyint(m);
  const bool known = k >= 0 && k < static_cast<double>(kMarkerEntries);
  const double line = known ? MarkerLines[static_cast<std::size_t>(k)] : 0;
  if (line > 0)
    ViewStartLine = static_cast<float>(line);
  else
    fm::forms::MsgBox("There is no Filemarker " + fm::Variant(m).to_text().value_or("") + " on file", MB_OK, kTitle);
  prepare_read();
  fm::forms::put(user, "Value", true);
  write_extent();
}

void TrendReviewWindow::Command1_Click() {
  Hide();
  if (const fm::ComPtr<fm::forms::Form> menu = fm::forms::form("Form5")) menu->Show();
}

}  // namespace pulsara
