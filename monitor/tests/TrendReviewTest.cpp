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
#include "monitor/windows/ScopeScale.h"
#include "monitor/windows/TrendReviewWindow.h"
#include "platform/com/SafeArray.h"
#include "platform/forms/ComboBox.h"
#include "platform/forms/CommonDialogs.h"
#include "platform/forms/Intrinsics.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/UserControl.h"
#include "platform/ole/Container.h"
#include "platform/services/MachineRoot.h"
#include "platform/ole/OleInterfaces.h"
#include "platform/win/Input.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"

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
  // Before load: what the wires into the scopes' Data deliver, as "CScopeN 2x2000 single".
  void listen_scopes() {
    fm::forms::form("Form1")->on("wire", "Done", [this](fm::forms::EventArgs& a) {
      const char* scope = a.index == 68 ? "CScope1" : a.index == 69 ? "CScope2" : a.index == 73 ? "CScope3"
                          : a.index == 67 ? "CScope4" : nullptr;
      if (!scope) return;
      const ComPtr<IDispatch> w = fm::forms::form("Form1")->control("wire", a.index);
      trace.push_back(std::string(scope) + " " + shape(fm::forms::get(w, "Value")));
    });
  }
  // "2x2000 single" for [plot, point], "2000 double" for one plot.
  static std::string shape(const Variant& v) {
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


// The header's rate: the view lengths by rate, any other rate or none as 15 per second (without a ninth item
// TextBox4 stays empty). Each file after the first starts afresh.
TEST_F(TrendReview, TheHeaderRateSetsTheViewLengths) {
  start_here();
  const struct Case {
    const char* rate;
    const char* shown;
    std::int32_t full, zoom;
  } cases[] = {{"1", "1 Hz", 134, 67}, {"5", "5 Hz", 667, 333}, {"15", "15 Hz", 2000, 1000},
               {"7", "15 Hz", 2000, 1000}, {"5", "5 Hz", 667, 333}, {nullptr, "", 2000, 1000}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "C:\\trend\\rate" + std::to_string(n++) + ".txt";
    write_trend_file(name, c.rate, 40);
    open(name);
    EXPECT_EQ(get_text("TextBox4"), c.shown) << name;
    EXPECT_EQ(window().FileRecordRate, c.full == 2000 ? 15 : c.full == 667 ? 5 : 1) << name;
    EXPECT_EQ(window().FullViewLength, c.full) << name;
    EXPECT_EQ(window().ZoomViewLength, c.zoom) << name;
    EXPECT_EQ(window().ViewLength, static_cast<float>(c.full)) << name;
    EXPECT_EQ(controls_state(), "11111 1111 open") << name;
  }
}

// Where the marks fall decides the chunk that finds them; a file without marks ends in the scan's second pass.
TEST_F(TrendReview, MarkerPositionsAreResolvedToTheirChunk) {
  prepare();
  listen("ForLoop1", "StatusReady");
  run();
  const struct Case {
    const char* name;
    std::function<float(int)> marker;
    std::string lines;
    int passes;
  } cases[] = {
      {"none", [](int) { return 0.0f; }, "0" + zeros(50), 2},
      {"in the first records", [](int r) { return r + 4 >= 9 ? 1.0f : 0.0f; }, "0,10" + zeros(49), 3},
      {"two between sampled lines", [](int r) { return r + 4 >= 43 ? 2.0f : r + 4 >= 42 ? 1.0f : 0.0f; },
       "0,50,60" + zeros(48), 4},
      {"two marks", two_marks, "0,30,60" + zeros(48), 4},
  };
  for (const Case& c : cases) {
    write_trend_file("C:\\trend\\m.txt", "15", 100, c.marker);
    trace.clear();
    open("C:\\trend\\m.txt");
    EXPECT_EQ(markers(), c.lines) << c.name;
    EXPECT_EQ(static_cast<int>(trace.size()), c.passes) << c.name;
  }
}

// The deliveries the scan relies on, at the block level: a change seen counts before the do-loop breaks, so
// a chunk's count is the chunk's own; the same file opened again gives the same table.
TEST_F(TrendReview, ASecondOpeningScansFromTheStartWithTheCountAfresh) {
  start_here();
  write_trend_file("C:\\trend\\a.txt", "15", 100, two_marks);
  write_trend_file("C:\\trend\\b.txt", "5", 100, [](int r) { return r + 4 >= 71 ? 1.0f : 0.0f; });
  open("C:\\trend\\a.txt");
  EXPECT_EQ(markers(), "0,30,60" + zeros(48));
  open("C:\\trend\\b.txt");
  EXPECT_EQ(markers(), "0,70" + zeros(49));
  EXPECT_EQ(window().MarkerCount, 1);
  open("C:\\trend\\a.txt");
  EXPECT_EQ(markers(), "0,30,60" + zeros(48));
  EXPECT_EQ(window().MarkerCount, 2);
}

// ---- Views ----------------------------------------------------------------------------------------------------------

// A view's records reach the scopes: CScope1 the two distentions as [plot, point] singles, the others their
// column. A view of one line or of none leaves every scope as it was.
TEST_F(TrendReview, AViewReachesTheScopesAndAShortOneLeavesThem) {
  prepare();
  listen("User10", "RunBlock");
  listen_scopes();
  run();
  write_trend_file("C:\\trend\\long.txt", "15", 2500, two_marks, [](int r) {
    return Row{90, 400, static_cast<float>(r), static_cast<float>(r % 7), 100, 0};
  });
  open("C:\\trend\\long.txt");
  trace.clear();
  click("CommandButton3");
  // In the unpackers' order: the breath rate's, then the pulse distention's, which completes User10's pair.
  EXPECT_EQ(joined(trace), "CScope4 2000 double, User10.RunBlock, CScope1 2x2000 single, CScope2 2000 double, "
                           "CScope3 2000 double");
  // Point i of both plots is record i + 1.
  const fm::SafeArray joined_columns = fm::SafeArray::copy_of(fm::forms::get(control("User10"), "Value").parray);
  const std::span<const float> points = joined_columns.elements<float>();
  EXPECT_EQ(std::vector<float>(points.begin(), points.begin() + 6), (std::vector<float>{1, 1, 2, 2, 3, 3}));
  EXPECT_EQ(points[2 * 1999] * 100 + points[2 * 1999 + 1], 2000.0f * 100 + 2000 % 7);
  // 2503 lines: a view from line 2502 has one line, from 2503 none.
  for (float from : {2502.0f, 2503.0f}) {
    window().ViewStartLine = from;
    trace.clear();
    click("CommandButton5");
    EXPECT_EQ(joined(trace), "") << from;
  }
  // Fewer lines than a view: every scope gets what there is.
  window().ViewStartLine = 2000;
  click("CommandButton5");
  EXPECT_EQ(joined(trace), "CScope4 503 double, User10.RunBlock, CScope1 2x503 single, CScope2 503 double, "
                           "CScope3 503 double");
}

// 15 per second: "<" on the first view stays there, ">" and "<" move half a view, zoomed half as far.
TEST_F(TrendReview, TheViewButtonsMoveByHalfAView) {
  start_here();
  write_trend_file("C:\\trend\\nav.txt", "15", 5000);
  open("C:\\trend\\nav.txt");
  const struct Step {
    const char* button;
    std::string view;
  } steps[] = {
      {"CommandButton3", "4+2000 [0 0.00 sec .. 2000 133.33 sec]"},
      {"CommandButton4", "1004+2000 [1000 66.67 sec .. 3000 200.00 sec]"},
      {"CommandButton4", "2004+2000 [2000 133.33 sec .. 4000 266.67 sec]"},
      {"CommandButton3", "1004+2000 [1000 66.67 sec .. 3000 200.00 sec]"},
      {"CommandButton6", "1004+1000 [1000 66.67 sec .. 2000 133.33 sec]"},
      {"CommandButton4", "1504+1000 [1500 100.00 sec .. 2500 166.67 sec]"},
      {"CommandButton3", "1004+1000 [1000 66.67 sec .. 2000 133.33 sec]"},
      {"CommandButton5", "1004+2000 [1000 66.67 sec .. 3000 200.00 sec]"},
      {"CommandButton3", "4+2000 [0 0.00 sec .. 2000 133.33 sec]"},
      {"CommandButton3", "4+2000 [0 0.00 sec .. 2000 133.33 sec]"},
  };
  for (const Step& s : steps) {
    click(s.button);
    EXPECT_EQ(view(), s.view) << s.button;
  }
  EXPECT_EQ(get_text("Label6", "Caption"), "");
}

// 5 per second, full view: half a view is 333.5 records; the reader skips 337.5 lines rounded to even, 338. At
// the end of the file ">" changes neither the view nor its texts.
TEST_F(TrendReview, AHalfRecordStepIsRoundedToEvenByTheReader) {
  start_here();
  // Heart rate holds the record's line.
  write_trend_file("C:\\trend\\five.txt", "5", 1100, [](int) { return 0.0f; },
                   [](int r) { return Row{90, static_cast<float>(r + 4), 100, 20, 100, 0}; });
  open("C:\\trend\\five.txt");
  click("CommandButton3");
  click("CommandButton4");
  EXPECT_EQ(view(), "337.5+667 [333.5 66.70 sec .. 1000.5 200.10 sec]");
  cursor_at(0);
  EXPECT_EQ(get_text("Text5"), "339 bpm");  // line 339: 338 skipped
  click("CommandButton4");
  const std::string at_end = view();
  EXPECT_EQ(at_end, "671+667 [667 133.40 sec .. 1334 266.80 sec]");
  click("CommandButton4");
  EXPECT_EQ(view(), at_end);
  EXPECT_EQ(get_text("Text5"), "672 bpm");
}

// ---- Cursor read-outs -------------------------------------------------------------------------------------------------

// A cursor at x 10 on a 15 Hz view from line 4: the sample and its time, then the pickers in their wires' order
// and the values' texts.
TEST_F(TrendReview, TheCursorReadsOutTheRecordAtItsPlace) {
  prepare();
  for (const char* picker : {"FMGetElement1", "FMGetElement3", "FMGetElement4", "FMGetElement5", "FMGetElement6",
                             "FMGetElement7", "FMGetElement8"})
    listen(picker, "StatusReady");
  run();
  // Record 11 is line 15, the eleventh line shown.
  write_trend_file("C:\\trend\\c.txt", "15", 200, [](int r) { return r == 11 ? 2.0f : 0.0f; }, [](int r) {
    return r == 11 ? Row{97.5f, 512.3456f, 153.2f, 40, 120, 0} : Row{};
  });
  open("C:\\trend\\c.txt");
  click("CommandButton3");
  trace.clear();
  cursor_at(10);
  EXPECT_EQ(get_text("Text3") + ", " + get_text("Text12"), "10, 0.67 sec");
  EXPECT_EQ(joined(trace),
            "FMGetElement8.StatusReady, FMGetElement4.StatusReady, FMGetElement5.StatusReady, "
            "FMGetElement6.StatusReady, FMGetElement7.StatusReady, FMGetElement3.StatusReady, "
            "FMGetElement1.StatusReady");
  EXPECT_EQ(get_text("Text4") + ", " + get_text("Text5") + ", " + get_text("Text6") + ", " + get_text("Text8") +
                ", " + get_text("Text7") + ", " + get_text("TextBox1"),
            "97.5 %, 512 bpm, 153.2 \u00B5m, 40.0 \u00B5m, 120 brpm, 2");
  // A new view picks at the same place; the cursor's sample and time stay those of its placement.
  click("CommandButton6");
  EXPECT_EQ(get_text("Text4"), "97.5 %");
  // Beyond a shorter view the read-outs stay.
  cursor_at(1500);
  EXPECT_EQ(get_text("Text4") + ", " + get_text("TextBox1"), "97.5 %, 2");
  // A press inside a scope places its cursor on a drawn point, which its wire hands to User1.
  HWND hwnd = nullptr;
  const Variant object = fm::forms::get(control("CScope2"), "Object");
  ComPtr<IUnknown>(object.pdispVal).query<IOleWindow>()->GetWindow(&hwnd);
  RECT client{};
  GetClientRect(hwnd, &client);
  const LPARAM at = MAKELPARAM(client.right / 2, client.bottom / 2);
  SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessage(hwnd, WM_LBUTTONUP, 0, at);
  const Variant cursors = fm::forms::get(control("CScope2"), "Cursors");
  ASSERT_TRUE(cursors.is_array());
  const float x = fm::SafeArray::copy_of(cursors.parray).elements<float>()[0];
  EXPECT_GT(x, 0);
  EXPECT_EQ(get_text("Text3"), Variant(x).to_text());
}

// The error code at the cursor: its text on black, greyed read-outs; 0 on the button face; an unknown code
// empties the text and leaves the colours.
TEST_F(TrendReview, TheErrorCodeSetsTheReadOutColours) {
  start_here();
  write_trend_file("C:\\trend\\e.txt", "15", 100, [](int) { return 0.0f; }, [](int r) {
    Row row;
    row.error_code = static_cast<float>(r < 20 ? r : 0);
    return row;
  });
  open("C:\\trend\\e.txt");
  click("CommandButton3");
  const auto colours = [] {
    std::string s = get_text("TextBox2") + " on " + std::to_string(fm::forms::get(control("TextBox2"), "BackColor").to_i4().value_or(-1)) + ":";
    for (const char* t : {"Text6", "Text8", "Text5", "Text4", "Text7"})
      s += fm::forms::get(control(t), "ForeColor").to_i4().value_or(-1) == 0xE0E0E0 ? " grey" : " text";
    return s;
  };
  const struct Case {
    int code;
    std::string look;
  } cases[] = {
      {2, "2-Lost Pulse on 0: grey grey grey text grey"},
      {11, " on 0: grey grey grey text grey"},
      {4, "4-Lost SpO2 on 0: text text text grey text"},
      {0, " on -2147483633: text text text text text"},
      {9, "9-Signal Optimization on 0: grey grey grey grey grey"},
  };
  for (const Case& c : cases) {
    cursor_at(static_cast<float>((c.code ? c.code : 20) - 1));  // record r is at x r - 1: line 4 is not shown
    EXPECT_EQ(colours(), c.look) << c.code;
  }
}

// ---- Markers, scales, main menu ------------------------------------------------------------------------------

TEST_F(TrendReview, GoingToAMarkerReadsTheViewThereOrTellsItIsMissing) {
  prepare();
  listen("FMReadFile1", "StatusReady", [this] { return Variant(window().ViewStartLine).to_text().value_or("?"); });
  run();
  write_trend_file("C:\\trend\\g.txt", "15", 3000, two_marks);
  open("C:\\trend\\g.txt");
  trace.clear();
  choose_marker(2);
  EXPECT_EQ(joined(trace), "FMReadFile1.StatusReady 60");
  EXPECT_EQ(view(), "60+2000 [56 3.73 sec .. 2056 137.07 sec]");
  click("CommandButton3");
  EXPECT_EQ(view(), "4+2000 [0 0.00 sec .. 2000 133.33 sec]");
  click("CommandButton4");
  trace.clear();
  choose_marker(3);
  EXPECT_EQ(boxes, std::vector<std::string>{"Kemra: There is no Filemarker 3 on file"});
  EXPECT_EQ(joined(trace), "FMReadFile1.StatusReady 1004");
  EXPECT_EQ(view(), "1004+2000 [1000 66.67 sec .. 3000 200.00 sec]");
  trace.clear();
  choose_marker(0);
  EXPECT_EQ(joined(trace), "");
  EXPECT_EQ(boxes.size(), 1u);
}

// "2 X": ticked halves the span (the saturation scope keeps its top), cleared doubles it.
TEST_F(TrendReview, TwoXHalvesEachScopesSpan) {
  start_here();
  const auto range = [](int scope) {
    const ComPtr<IDispatch> scale = first_linear_scale(control(("CScope" + std::to_string(scope)).c_str()).get());
    return fm::forms::get(scale, "MinValue").to_text().value_or("?") + ".." +
           fm::forms::get(scale, "MaxValue").to_text().value_or("?");
  };
  const auto tick = [](int check) {
    dynamic_cast<fm::forms::CheckBox*>(
        fm::forms::form("Form6")->control_object("Check" + std::to_string(check)).get())->click();
  };
  const std::string halved[] = {"0..100", "300..500", "80..100", "0..200"};
  const std::string stored[] = {"0..200", "300..700", "60..100", "0..400"};
  for (int i = 1; i <= 4; ++i) {
    tick(i);
    EXPECT_EQ(range(i), halved[i - 1]);
    tick(i);
    EXPECT_EQ(range(i), stored[i - 1]);
    tick(i);
    EXPECT_EQ(range(i), halved[i - 1]);
  }
}

TEST_F(TrendReview, MainMenuHidesTheWindowAndKeepsTheFile) {
  start_here();
  write_trend_file("C:\\trend\\k.txt", "5", 1000, two_marks);
  open("C:\\trend\\k.txt");
  click("CommandButton3");
  click("CommandButton4");
  const std::string before = view() + " " + markers();
  dynamic_cast<fm::forms::CommandButton*>(fm::forms::form("Form6")->control_object("Command1").get())->click();
  EXPECT_FALSE(fm::forms::form("Form6")->visible());
  EXPECT_TRUE(fm::forms::form("Form5")->visible());
  fm::forms::form("Form6")->Show();
  EXPECT_EQ(view() + " " + markers(), before);
  EXPECT_EQ(get_text("TextBox3"), "C:\\trend\\k.txt");
}

// ---- Faults built soundly -----------------------------------------------------------------------------------

// A cancel after an accepted file rescans that file as an opening does; before any, nothing scans.
TEST_F(TrendReview, ACancelledDialogRescansTheLastFileOrNothing) {
  prepare();
  listen("Count1", "StatusReady");
  run();
  fm::dialog_answer_next(IDCANCEL);
  click("CommandButton1");
  EXPECT_EQ(joined(trace), "");
  EXPECT_EQ(controls_state(), "00000 0000 open");
  EXPECT_EQ(get_text("Label6", "Caption"), "");
  write_trend_file("C:\\trend\\a.txt", "15", 100, two_marks);
  open("C:\\trend\\a.txt");
  fm::dialog_answer_next(IDCANCEL);
  click("CommandButton1");
  EXPECT_EQ(markers(), "0,30,60" + zeros(48));
  EXPECT_EQ(controls_state(), "11111 1111 open");
  EXPECT_EQ(get_text("Label6", "Caption"), "Click '< ' to Refresh Data");
}

// A last chunk of one line is no marker change; more changes than the table holds are not stored, and the scan
// whose passes run out still ends with the controls on.
TEST_F(TrendReview, AOneLineChunkAndMarksBeyondFiftyChangeNoStoredMarker) {
  start_here();
  // 3 + 98 lines: the eleventh chunk is line 101 alone, its elapsed time unlike the marker count.
  write_trend_file("C:\\trend\\one.txt", "15", 98, [](int r) { return r + 4 >= 25 ? 1.0f : 0.0f; });
  open("C:\\trend\\one.txt");
  EXPECT_EQ(markers(), "0,30" + zeros(49));
  EXPECT_EQ(window().MarkerCount, 1);
  // A new marker number every chunk from line 11: 60 changes.
  write_trend_file("C:\\trend\\many.txt", "15", 700, [](int r) { return static_cast<float>((r + 4 - 1) / 10); });
  open("C:\\trend\\many.txt");
  std::string expected = "0";
  for (int k = 1; k <= 50; ++k) expected += "," + std::to_string(10 * k);
  EXPECT_EQ(markers(), expected);
  EXPECT_EQ(controls_state(), "11111 1111 open");
}

// "Open Trend File" is off from the dialog's close to the end of the scan it starts; a file that cannot be read
// stops the scan, the view controls stay off.
TEST_F(TrendReview, TheScanRunsWholeAndStopsOnAFileItCannotRead) {
  prepare();
  listen("Count1", "StatusReady", [] { return controls_state(); });
  bool remove = false;
  fm::forms::form("Form6")->on("FmFileOpenDlg1", "OKChosen", [&](fm::forms::EventArgs&) {
    if (remove) std::filesystem::remove(fm::map_path("C:\\trend\\gone.txt"));
  });
  run();
  write_trend_file("C:\\trend\\a.txt", "15", 30);
  open("C:\\trend\\a.txt");
  EXPECT_EQ(joined(trace), "Count1.StatusReady 00000 0000 busy, Count1.StatusReady 00000 0000 busy, "
                           "Count1.StatusReady 00000 0000 busy, Count1.StatusReady 00000 0000 busy, "
                           "Count1.StatusReady 00000 0000 busy");
  write_trend_file("C:\\trend\\gone.txt", "15", 30);
  remove = true;
  trace.clear();
  open("C:\\trend\\gone.txt");
  EXPECT_EQ(controls_state(), "00000 0000 open");
  EXPECT_EQ(get_text("Label6", "Caption"), "");
  EXPECT_EQ(joined(trace), "Count1.StatusReady 00000 0000 busy, Count1.StatusReady 00000 0000 busy");
}

}  // namespace
}  // namespace pulsara
