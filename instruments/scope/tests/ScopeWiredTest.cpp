// The scope on a loaded form: a Wire on its AllCursorsReady carries Cursors into a User block, as the monitor
// window's cursor readout is fed; the press comes through the platform's mouse input.
#include <gtest/gtest.h>

#include <cmath>

#include "instruments/base/tests/WiredInstruments.h"
#include "instruments/scope/ScopeGeometry.h"
#include "instruments/scope/ScopePainter.h"
#include "platform/com/SafeArray.h"
#include "platform/ole/OleInterfaces.h"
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

TEST_F(ScopeWired, ACursorPressReachesTheUserBlockThroughTheWire) {
  fm::forms::Form* f = start("Form Form1\n  Width = 18000\n  Height = 6000\n" +
                             block("fmVI.CScope", "CScope1",
                                   "    Width = 16500\n    Height = 3000\n    XSpacing = 0.1\n") +
                             block("FmCore.User.1", "User1") +
                             wire("Wire1", "Form1.CScope1.AllCursorsReady:Cursors", "Form1.User1.InputX", 6) +
                             "End\n");
  // The diagram's start: the scope, a wired head without an initial value, runs once, idle.
  EXPECT_EQ(trace(), "CScope1.RunBlock, CScope1.ErrorOut(0,\"No Errors\"), CScope1.DataReady, CScope1.ControlOut");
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
  EXPECT_EQ(trace(), "CScope1.RunBlock, CScope1.ErrorOut(0,\"No Errors\"), CScope1.DataReady, CScope1.ControlOut");

  fm::Variant object = get("CScope1", "Object");
  fm::ComPtr<IOleWindow> window = fm::ComPtr<IUnknown>(object.pdispVal).query<IOleWindow>();
  ASSERT_TRUE(window);
  HWND hwnd = nullptr;
  ASSERT_EQ(window->GetWindow(&hwnd), S_OK);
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
  // The press fires AllCursorsReady only; the Wire reads Cursors and the User block runs with it.
  EXPECT_EQ(trace(), "CScope1.AllCursorsReady, Wire1.Action(Array), User1.RunBlock, User1.ValidateGroup(1), "
                     "User1.ErrorOut(0,\"No Errors\"), User1.ControlOut, Wire1.Done");
  const float x = static_cast<float>(372 * double(0.1f));
  EXPECT_EQ(floats_of(get("User1", "InputX")), (std::vector<float>{x, 472.0f, x, -372.0f}));
}

}  // namespace
}  // namespace fmvi
