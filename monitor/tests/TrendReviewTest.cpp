// The trend review window on the loaded program: text trend files written as the monitor writes them, opened
// through a scripted dialog; the header's rate, the marker scan and the order of its deliveries, the views, the
// navigation, the cursor read-outs and the marker finder, all through the window's wired blocks.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "monitor/globals/ListFormat.h"
#include "monitor/globals/TrendFiles.h"
#include "monitor/tests/PulsaraFixture.h"
#include "monitor/windows/TrendReviewWindow.h"
#include "platform/com/SafeArray.h"
#include "platform/forms/ComboBox.h"
#include "platform/forms/CommonDialogs.h"
#include "platform/forms/Intrinsics.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/UserControl.h"
#include "platform/ole/Container.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/MessageBox.h"

namespace pulsara {
namespace {

using fm::ComPtr;
using fm::Variant;

ComPtr<IDispatch> control(const char* name, int index = -1) { return fm::forms::form("Form6")->control(name, index); }
std::string get_text(const char* name, const char* member = "Text") {
  return fm::forms::get(control(name), member).to_text().value_or("?");
}

// One record of a test file; the marker column comes from the record's place.
struct Row {
  float spo2 = 97.5f, heart_rate = 500, pulse_distention = 150, breath_distention = 40, breath_rate = 120,
        error_code = 0;
};

// A text trend file as the monitor writes it: the header with `rate` as line 1's ninth item (none: no ninth
// item), then `records` records; marker(i) gives record i's marker column (record 0 is line 4).
void write_trend_file(const std::string& name, const char* rate, int records,
                      const std::function<float(int)>& marker = [](int) { return 0.0f; },
                      const std::function<Row(int)>& row = [](int) { return Row{}; }) {
  // The ninth item as the monitor writes it (a whole number), or as given.
  std::string text = list_line({"Elapsed", "File", "Arterial O2", "Heart", "Pulse", "Breath", "Breath", "Error"});
  if (rate) text = text.substr(0, text.size() - 2) + "," + rate + "\r\n";
  text += list_line({"Time", "Marker", "Saturation", "Rate", "Distention", "Distention", "Rate", "Code"});
  text += list_line({"(sec)", "(#)", "(%)", "(bpm)", "(um)", "(um)", "(brpm)", "(#)"});
  for (int i = 0; i < records; ++i) {
    const Row r = row(i);
    text += text_trend_line(static_cast<float>(i) / 15, marker(i), r.spo2, r.heart_rate, r.pulse_distention,
                            r.breath_distention, r.breath_rate, r.error_code);
  }
  ListFile f;
  ASSERT_EQ(f.create(name), ERROR_SUCCESS) << name;
  ASSERT_EQ(f.write(text), ERROR_SUCCESS);
}

// The marker file of most tests: 15 per second, the first mark at line 25, the second at line 57.
float two_marks(int record) {
  const int line = record + 4;
  return line >= 57 ? 2.0f : line >= 25 ? 1.0f : 0.0f;
}

std::string joined(const std::vector<std::string>& entries) {
  std::string out;
  for (const std::string& e : entries) out += (out.empty() ? "" : ", ") + e;
  return out;
}
std::string zeros(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += ",0";
  return s;
}

struct TrendReview : testing::ProgramTest {
  std::vector<std::string> trace;
  std::vector<std::string> boxes;

  TrendReviewWindow& window() { return *trend_review_window(); }

  // Before load: the event goes to the trace as "Control.Event", with what `detail` says at that moment.
  void listen(const char* name, const char* event, std::function<std::string()> detail = {}) {
    fm::forms::form("Form6")->on(name, event, [this, name, event, detail](fm::forms::EventArgs&) {
      trace.push_back(std::string(name) + "." + event + (detail ? " " + detail() : ""));
    });
  }
  void run() {
    load();
    testing::settle_diagram();
    fm::dialog_reset();
    fm::forms::reset_common_dialogs_for_test();
    fm::dialog_set_handler([this](const fm::DialogRequest& r, fm::DialogAnswer& a) {
      if (r.kind != "MessageBox") return false;
      boxes.push_back(r.caption + ": " + r.text);
      a.button = IDOK;
      return true;
    });
    fm::forms::clear_runtime_errors();
    std::filesystem::create_directories(fm::map_path("C:\\trend"));
    fm::forms::form("Form6")->Show();
  }
  void start_here() {
    prepare();
    run();
  }
  void TearDown() override {
    for (const std::string& e : fm::forms::runtime_errors()) ADD_FAILURE() << e;
    ProgramTest::TearDown();
  }

  static void click(const char* name) {
    auto* face = fm::forms::constituent_as<fm::forms::CommandButton>(control(name).get(), "Command1");
    ASSERT_TRUE(face) << name;
    face->click();
  }
  static void open(const std::string& path) {
    fm::dialog_answer_next(fm::DialogAnswer{IDOK, path});
    click("CommandButton1");
  }
  static void choose_marker(int item) {
    auto* box = fm::forms::constituent_as<fm::forms::ComboBox>(control("ComboBox1").get(), "Combo1(0)");
    ASSERT_TRUE(box);
    box->choose(item);
  }
  // The cursor as a scope's wire delivers it: its X first, then a Y.
  static void cursor_at(float x) {
    fm::SafeArray a = fm::SafeArray::create_vector(VT_R4, 2);
    a.elements<float>()[0] = x;
    a.elements<float>()[1] = 1;
    fm::forms::put(control("User1"), "InputX", Variant(std::move(a)));
  }
  static bool flag(const char* name, const char* member) {
    return fm::forms::get(control(name), member).to_bool().value_or(false);
  }
  static bool enabled(const char* name) { return fm::forms::get(control(name), "Enabled").to_bool().value_or(false); }
  static bool scope_enabled(const char* name) {
    Variant v;
    fm::DispatchDriver(control(name)).get(fm::ole::kExtEnabled, &v);
    return v.to_bool().value_or(false);
  }
  // What the user can work: the view buttons, the list, the scopes and "Open Trend File".
  static std::string controls_state() {
    std::string s;
    for (const char* b : {"CommandButton3", "CommandButton4", "CommandButton5", "CommandButton6", "ComboBox1"})
      s += enabled(b) ? "1" : "0";
    s += " ";
    for (const char* c : {"CScope1", "CScope2", "CScope3", "CScope4"}) s += scope_enabled(c) ? "1" : "0";
    return s + (enabled("CommandButton1") ? " open" : " busy");
  }
  std::string markers() {
    std::string s;
    for (double m : window().MarkerLines) s += (s.empty() ? "" : ",") + Variant(m).to_text().value_or("?");
    return s;
  }
  std::string view() {
    return Variant(window().ViewStartLine).to_text().value_or("?") + "+" +
           Variant(window().ViewLength).to_text().value_or("?") + " [" + get_text("Text1") + " " +
           get_text("Text10") + " .. " + get_text("Text2") + " " + get_text("Text11") + "]";
  }
  // The shape a scope was last given: "2x2000" for [plot, point], "2000" for one plot, "none".
  static std::string scope_data(const char* name) {
    const Variant v = fm::forms::get(control(name), "Data");
    if (!v.is_array() || !v.parray) return "none";
    const fm::SafeArray a = fm::SafeArray::copy_of(v.parray);
    std::string s;
    for (UINT d = 1; d <= a.dims(); ++d) s += (d > 1 ? "x" : "") + std::to_string(a.count(d));
    return s + ((v.vt & VT_TYPEMASK) == VT_R4 ? " single" : " double");
  }
};

// ---- Load ---------------------------------------------------------------------------------------------------------

TEST_F(TrendReview, AfterLoadTheListHoldsTheMarkersAndOnlyTheFileCanBeOpened) {
  start_here();
  const ComPtr<IDispatch> list = control("ComboBox1");
  ASSERT_EQ(fm::forms::get(list, "ListCount").to_i4(), 51);
  for (int k : {0, 1, 9, 50}) {
    EXPECT_EQ(fm::forms::get(list, "List", k).to_text(),
              k ? "Goto File Marker  " + std::to_string(k) : std::string("Select File Marker"));
    EXPECT_EQ(fm::forms::get(list, "ItemData", k).to_i4(), k);
  }
  EXPECT_EQ(window().MarkerCount, -1);
  EXPECT_EQ(view(), "4+2000 [  ..  ]");
  EXPECT_EQ(controls_state(), "00000 0000 open");
}

// ---- Opening a file and the marker scan -----------------------------------------------------------------------------

// Two marks, the scan's chunks traced: the header chunk hits first, every later pass reads on to the next
// change; each chunk is counted before it is read, and the change is stored before the do-loop's break ends
// the pass. The status line tells the scan, the controls come on at its end.
TEST_F(TrendReview, TheScanFindsEachMarkerChangeInItsChunk) {
  prepare();
  listen("Label6", "Change", [] { return get_text("Label6", "Caption"); });
  listen("TextBox3", "Change", [] { return get_text("TextBox3"); });
  listen("TextBox4", "Change", [] { return get_text("TextBox4"); });
  listen("Count1", "StatusReady", [] { return get_text("Count1", "Value"); });
  listen("FMReadFile2", "StatusReady", [] { return std::string(flag("FMReadFile2", "EndOfFile") ? "end" : "more"); });
  listen("User6", "RunBlock", [this] { return std::to_string(window().MarkerCount); });
  listen("DoLoop1", "ControlOut");
  listen("ForLoop1", "ControlOut", [] { return controls_state(); });
  run();
  write_trend_file("C:\\trend\\marks.txt", "15", 100, two_marks);
  trace.clear();
  open("C:\\trend\\marks.txt");
  EXPECT_EQ(get_text("TextBox4"), "15 Hz");
  EXPECT_EQ(markers(), "0,30,60" + zeros(48));
  EXPECT_EQ(window().MarkerCount, 2);
  // Count1's 0 after "Loading" is its Reset; the dialog's path reaches the header reader before TextBox3.
  EXPECT_EQ(joined(trace),
            "TextBox4.Change , Label6.Change Loading File Please Wait, Count1.StatusReady 0, TextBox4.Change 15 Hz, "
            "TextBox3.Change C:\\trend\\marks.txt, "
            "Count1.StatusReady 0, FMReadFile2.StatusReady more, User6.RunBlock 0, DoLoop1.ControlOut, "
            "Count1.StatusReady 1, FMReadFile2.StatusReady more, Count1.StatusReady 2, FMReadFile2.StatusReady more, "
            "Count1.StatusReady 3, FMReadFile2.StatusReady more, User6.RunBlock 1, DoLoop1.ControlOut, "
            "Count1.StatusReady 4, FMReadFile2.StatusReady more, Count1.StatusReady 5, FMReadFile2.StatusReady more, "
            "Count1.StatusReady 6, FMReadFile2.StatusReady more, User6.RunBlock 2, DoLoop1.ControlOut, "
            "Count1.StatusReady 7, FMReadFile2.StatusReady more, Count1.StatusReady 8, FMReadFile2.StatusReady more, "
            "Count1.StatusReady 9, FMReadFile2.StatusReady more, Count1.StatusReady 10, FMReadFile2.StatusReady end, "
            "Label6.Change Click '< ' to Refresh Data, DoLoop1.ControlOut, ForLoop1.ControlOut 11111 1111 open");
  EXPECT_EQ(controls_state(), "11111 1111 open");
  EXPECT_EQ(get_text("Label6", "Caption"), "Click '< ' to Refresh Data");
}

}  // namespace
}  // namespace pulsara
