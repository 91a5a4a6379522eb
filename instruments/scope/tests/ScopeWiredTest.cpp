// The scope on a loaded form: a Wire on its AllCursorsReady carries Cursors into a User block, as the monitor
// window's cursor readout is fed; the press comes through the platform's mouse input.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "instruments/base/tests/WiredInstruments.h"
#include "instruments/scope/ScopeGeometry.h"
#include "instruments/scope/ScopePainter.h"
#include "platform/com/SafeArray.h"
#include "platform/ole/OleInterfaces.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Input.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"

namespace fmvi {
namespace {

using testing::block;
using testing::wire;
using ScopeWired = testing::WiredInstruments;

void pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

std::vector<float> floats_of(const VARIANT& v) {
  std::vector<float> out;
  if (v.vt != (VT_ARRAY | VT_R4) || !v.parray) return out;
  const float* data = static_cast<const float*>(v.parray->pvData);
  out.assign(data, data + fm::safearray_count(v.parray));
  return out;
}

HWND window_of(const fm::Variant& object) {
  fm::ComPtr<IOleWindow> window = fm::ComPtr<IUnknown>(object.pdispVal).query<IOleWindow>();
  HWND hwnd = nullptr;
  if (window) window->GetWindow(&hwnd);
  return hwnd;
}

TEST_F(ScopeWired, ACursorPressReachesTheUserBlockThroughTheWire) {
  fm::forms::Form* f = start("Form Form1\n  Width = 18000\n  Height = 6000\n" +
                             block("fmVI.CScope", "CScope1",
                                   "    Width = 16500\n    Height = 3000\n    XSpacing = 0.1\n") +
                             block("FmCore.User.1", "User1") +
                             wire("Wire1", "Form1.CScope1.AllCursorsReady:Cursors", "Form1.User1.InputX", 6) +
                             "End\n");
  // The diagram's start: the scope, a wired head without an initial value, runs once, idle, and makes its
  // cursor path valid again; the User block relays that no data came.
  EXPECT_EQ(trace(), "CScope1.RunBlock, CScope1.ErrorOut(0,\"No Errors\"), CScope1.DataReady, CScope1.ValidateGroup(6), "
                     "User1.ValidateGroup(0), CScope1.ControlOut");
  ASSERT_EQ(f->Show(), S_OK);
  pump();

  // The monitor window's two plots of 1001 trend points.
  fm::SafeArray a = fm::SafeArray::create(VT_R4, {{2}, {1001}});
  float* values = static_cast<float*>(a.get()->pvData);
  for (int i = 0; i < 1001; ++i) {
    values[2 * i] = 100.0f + i;
    values[2 * i + 1] = -1.0f * i;
  }
  put("CScope1", "Data", fm::Variant(std::move(a)));
  // The cursor path is valid already: nothing goes down it.
  EXPECT_EQ(trace(), "CScope1.RunBlock, CScope1.ErrorOut(0,\"No Errors\"), CScope1.DataReady, CScope1.ValidateGroup(6), "
                     "CScope1.ControlOut");

  const HWND hwnd = window_of(get("CScope1", "Object"));
  ASSERT_TRUE(hwnd);
  RECT client{};
  GetClientRect(hwnd, &client);
  const RECT area = plot_area(client.right, client.bottom, text_height(nullptr));
  const XAxisMap axis{0, double(0.1f), 1001};
  // The pixel of X 37.23: its point is 372.
  const int column = int(std::floor(x_to_column(area, axis, 37.23)));
  ASSERT_EQ(cursor_hit(area, axis, column, area.top + 10), std::optional<std::size_t>(372));
  fm::input::mouse_down(hwnd, fm::input::Button::Left, column, area.top + 10);
  fm::input::mouse_up(hwnd, fm::input::Button::Left, column, area.top + 10);
  pump();
  // The press fires AllCursorsReady only; the Wire makes its sink invalid, reads Cursors and the User block runs
  // with it. No Wire logs a stranded path.
  EXPECT_EQ(trace(), "CScope1.AllCursorsReady, User1.InvalidateGroup(0), Wire1.Action(Array), User1.RunBlock, "
                     "User1.ValidateGroup(1), "
                     "User1.ErrorOut(0,\"No Errors\"), User1.ControlOut, Wire1.Done");
  const float x = static_cast<float>(372 * double(0.1f));
  EXPECT_EQ(floats_of(get("User1", "InputX")), (std::vector<float>{x, 472.0f, x, -372.0f}));
}

// The trend review's road: a view read from a file reaches an element picker and a scope through one
// unpacker; the scope's cursor feeds the pickers' ArrayIndex through a User block. The view read makes every
// cursor path invalid before data moves; the scope's run makes them valid again, so the picker, whose Array
// came first, picks at the cursor's position from the new view.
TEST_F(ScopeWired, ANewViewRefreshesThePickerAtTheCursorPosition) {
  const std::string path = "C:\\trends\\view.txt";
  std::filesystem::create_directories(fm::map_path("C:\\trends"));
  std::ofstream(fm::map_path(path), std::ios::binary) << "\"File\",\"head\"\n1,10\n2,20\n3,30\n4,40\n5,50\n6,60\n";
  fm::forms::Form* f = start(
      "Form Form1\n  Width = 18000\n  Height = 6000\n" +
      block("FmCore.User.1", "User7") + block("FMSYSTEMLib.FMReadFile", "FMReadFile1", "    Delimiter = 44\n") +
      block("FMMATHCTRLLib.FMUnpack", "FMUnpack1", "    ArrayNumber = 1\n") +
      block("FMMATHCTRLLib.FMUnpack", "FMUnpack2", "    ArrayNumber = 0\n") +
      block("FMMATHCTRLLib.FMGetElement", "FMGetElement1") + block("FMMATHCTRLLib.FMGetElement", "FMGetElement2") +
      block("fmVI.CScope", "CScope1", "    Width = 16500\n    Height = 3000\n    XSpacing = 1!\n") +
      block("FmCore.User.1", "User1") +
      wire("Wire1", "Form1.User7.StatusReady:Value", "Form1.FMReadFile1.ControlIn", 1) +
      wire("Wire2", "Form1.FMReadFile1.StatusReady:Value", "Form1.FMUnpack1.InputArray", 1) +
      wire("Wire3", "Form1.FMReadFile1.StatusReady:Value", "Form1.FMUnpack2.InputArray", 1) +
      wire("Wire4", "Form1.FMUnpack1.StatusReady:OutputArray", "Form1.FMGetElement1.Array", 1) +
      wire("Wire5", "Form1.FMUnpack1.StatusReady:OutputArray", "Form1.CScope1.Data", 1) +
      wire("Wire6", "Form1.FMUnpack2.StatusReady:OutputArray", "Form1.FMGetElement2.Array", 1) +
      wire("Wire7", "Form1.CScope1.AllCursorsReady:Cursors", "Form1.User1.InputX", 6) +
      wire("Wire8", "Form1.User1.StatusReady:Value", "Form1.FMGetElement1.ArrayIndex", 1) +
      wire("Wire9", "Form1.User1.StatusReady:Value", "Form1.FMGetElement2.ArrayIndex", 1) + "End\n",
      [this](fm::forms::Form& form) {
        // The view buttons' block hands a read on (not the 0 of the start); User1 puts the cursor's X, the
        // point's index at spacing 1.
        form.on("User7_RunBlock", [this](fm::forms::EventArgs&) {
          const fm::Variant x = get("User7", "InputX");
          if (x.to_r8().value_or(0) != 0) put("User7", "Value", x);
        });
        form.on("User1_RunBlock", [this](fm::forms::EventArgs&) {
          const std::vector<float> cursors = floats_of(get("User1", "InputX"));
          if (!cursors.empty()) put("User1", "Value", fm::Variant(cursors[0]));
        });
      });
  ASSERT_EQ(f->Show(), S_OK);
  pump();
  put("FMReadFile1", "FileName", fm::Variant(path.c_str()));
  const auto read_view = [this](int first_line, int lines) {
    put("FMReadFile1", "LineCount", fm::Variant(static_cast<float>(first_line)));
    put("FMReadFile1", "LinesToRead", fm::Variant(static_cast<float>(lines)));
    put("User7", "InputX", fm::Variant(1));
  };
  read_view(1, 3);
  EXPECT_EQ(floats_of(get("CScope1", "Cursors")), std::vector<float>{});
  trace();

  const HWND hwnd = window_of(get("CScope1", "Object"));
  ASSERT_TRUE(hwnd);
  RECT client{};
  GetClientRect(hwnd, &client);
  const RECT area = plot_area(client.right, client.bottom, text_height(nullptr));
  const XAxisMap axis{0, 1.0, 3};
  const int column = int(std::floor(x_to_column(area, axis, 2.0)));
  ASSERT_EQ(cursor_hit(area, axis, column, area.top + 10), std::optional<std::size_t>(2));
  fm::input::mouse_down(hwnd, fm::input::Button::Left, column, area.top + 10);
  fm::input::mouse_up(hwnd, fm::input::Button::Left, column, area.top + 10);
  pump();
  EXPECT_EQ(get("FMGetElement1", "Element").to_r8(), 30.0);
  EXPECT_EQ(get("FMGetElement2", "Element").to_r8(), 3.0);
  trace();

  read_view(4, 3);
  // The first wire of the read makes every sink below invalid, the cursor path and both ArrayIndex included.
  // FMGetElement1 takes its Array and waits; the scope's run makes the cursor path valid, User1 relays it, and
  // the picker runs. FMGetElement2's ArrayIndex is valid by then: it runs as its Array arrives.
  EXPECT_EQ(trace(),
            "FMReadFile1.ValidateGroup(0), User7.RunBlock, User7.StatusReady, FMReadFile1.InvalidateGroup(0), "
            "FMUnpack1.InvalidateGroup(0), FMGetElement1.InvalidateGroup(0), CScope1.InvalidateGroup(0), "
            "User1.InvalidateGroup(0), FMGetElement1.InvalidateGroup(0), FMGetElement2.InvalidateGroup(0), "
            "FMUnpack2.InvalidateGroup(0), FMGetElement2.InvalidateGroup(0), Wire1.Action(1), FMReadFile1.RunBlock, "
            "FMReadFile1.ErrorOut(0,\"No Errors\"), FMReadFile1.StatusReady, Wire2.Action(Array), FMUnpack1.RunBlock, "
            "FMUnpack1.StatusReady, Wire4.Action(Array), Wire4.Done, Wire5.Action(Array), CScope1.RunBlock, "
            "CScope1.ErrorOut(0,\"No Errors\"), CScope1.DataReady, CScope1.ValidateGroup(6), User1.ValidateGroup(0), "
            "FMGetElement1.RunBlock, FMGetElement1.StatusReady, FMGetElement1.ErrorOut(0,\"No Errors\"), "
            "FMGetElement1.ControlOut, CScope1.ControlOut, Wire5.Done, FMUnpack1.ErrorOut(0,\"No Errors\"), "
            "FMUnpack1.ControlOut, Wire2.Done, Wire3.Action(Array), FMUnpack2.RunBlock, FMUnpack2.StatusReady, "
            "Wire6.Action(Array), FMGetElement2.RunBlock, FMGetElement2.StatusReady, "
            "FMGetElement2.ErrorOut(0,\"No Errors\"), FMGetElement2.ControlOut, Wire6.Done, "
            "FMUnpack2.ErrorOut(0,\"No Errors\"), FMUnpack2.ControlOut, Wire3.Done, FMReadFile1.ControlOut, Wire1.Done, "
            "User7.ErrorOut(0,\"No Errors\"), User7.ControlOut");
  EXPECT_EQ(get("FMGetElement1", "Element").to_r8(), 60.0);
  EXPECT_EQ(get("FMGetElement2", "Element").to_r8(), 6.0);
}

}  // namespace
}  // namespace fmvi
