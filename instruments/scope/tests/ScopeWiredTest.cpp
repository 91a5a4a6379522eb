// The scope on a loaded form: a Wire on its AllCursorsReady carries Cursors into a User block, as the monitor
// window's cursor readout is fed; the press comes through the platform's mouse input.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "instruments/scope/ScopeGeometry.h"
#include "instruments/scope/ScopePainter.h"
#include "platform/com/Events.h"
#include "platform/com/TypeInfo.h"
#include "platform/com/SafeArray.h"
#include "platform/forms/Form.h"
#include "platform/forms/Forms.h"
#include "platform/forms/LateBound.h"
#include "platform/ole/OleInterfaces.h"
#include "platform/registry/Registry.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Input.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"
#include "testing/Deliverables.h"

namespace {

using fm::ComPtr;
using fm::Variant;

class LoadedForm final : public fm::forms::FormClass<LoadedForm> {
 public:
  using FormClass::FormClass;
};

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

const char* kLayout =
    "Form Form4\n"
    "  Width = 18000\n"
    "  Height = 6000\n"
    "  Begin fmVI.CScope CScope1\n"
    "    Left = 0\n"
    "    Top = 0\n"
    "    Width = 16500\n"
    "    Height = 3000\n"
    "    XSpacing = 0.1\n"
    "  End\n"
    "  Begin FmCore.User.1 User1\n"
    "  End\n"
    "  Begin WIRE.WireCtrl.1 Wire1\n"
    "    Trigger = \"Form4.CScope1.AllCursorsReady\"\n"
    "    Source = \"Form4.CScope1.AllCursorsReady:Cursors\"\n"
    "    Sink = \"Form4.User1.InputX\"\n"
    "    SourceGroup = 6\n"
    "  End\n"
    "End\n";

struct ScopeWired : ::testing::Test {
  void SetUp() override {
    fm::reg::DeferredWrites batch;
    ASSERT_EQ(fm::testing::register_deliverables({"Nestbay", "FmCore", "Wire", "fmVI"}), S_OK);
  }
  void TearDown() override { fm::forms::reset_forms_for_test(); }
};

TEST_F(ScopeWired, ACursorPressReachesTheUserBlockThroughTheWire) {
  const std::string path = "C:\\forms\\Form4.layout";
  const auto host = fm::map_path(path);
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary) << kLayout;
  fm::forms::register_form_class("Form4", [path] { return ComPtr<fm::forms::Form>(fm::make_object<LoadedForm>("Form4", path)); });
  LoadedForm* f = fm::forms::form_as<LoadedForm>("Form4");
  std::vector<std::vector<float>> delivered;
  std::vector<std::string> scope_events;
  std::vector<fm::EventConnection> recorders;
  f->on("Form_Load", [&](fm::forms::EventArgs&) {
    Variant scope = fm::forms::get(f->control("CScope1"), "Object");
    ComPtr<ITypeInfo> info = fm::source_type_info(scope.pdispVal);
    recorders.push_back(fm::connect_events(scope.pdispVal, [&, info](DISPID dispid, DISPPARAMS*) {
      scope_events.push_back(fm::member_name(info.get(), dispid));
    }));
    fm::forms::call(f->control("Wire1"), "Initialize");
  });
  f->on("User1_RunBlock", [&](fm::forms::EventArgs&) {
    Variant in = fm::forms::get(f->control("User1"), "InputX");
    delivered.push_back(floats_of(in));
  });
  ASSERT_EQ(f->Load(), S_OK) << f->load_error();
  ASSERT_EQ(f->Show(), S_OK);
  pump();
  // The diagram's start: the Wire's probe, then the scope, a wired head without an initial value, runs once, idle.
  EXPECT_EQ(scope_events,
            (std::vector<std::string>{"InvalidateGroup", "RunBlock", "ErrorOut", "DataReady", "ControlOut"}));
  delivered.clear();
  scope_events.clear();

  // The monitor window's two plots of 1001 trend points.
  fm::SafeArray a = fm::SafeArray::create(VT_R4, {{2}, {1001}});
  float* values = static_cast<float*>(a.get()->pvData);
  for (int i = 0; i < 1001; ++i) {
    values[2 * i] = 100.0f + i;
    values[2 * i + 1] = -1.0f * i;
  }
  fm::forms::put(f->control("CScope1"), "Data", Variant(std::move(a)));
  pump();
  ASSERT_TRUE(delivered.empty());

  Variant object = fm::forms::get(f->control("CScope1"), "Object");
  ComPtr<IOleWindow> window = ComPtr<IUnknown>(object.pdispVal).query<IOleWindow>();
  ASSERT_TRUE(window);
  HWND hwnd = nullptr;
  ASSERT_EQ(window->GetWindow(&hwnd), S_OK);
  RECT client{};
  GetClientRect(hwnd, &client);
  const RECT area = fmvi::plot_area(client.right, client.bottom, fmvi::text_height(nullptr));
  const fmvi::XAxisMap axis{0, double(0.1f), 1001};
  // The pixel of X 37.23: its point is 372.
  const int column = int(std::floor(fmvi::x_to_column(area, axis, 37.23)));
  ASSERT_EQ(fmvi::cursor_hit(area, axis, column, area.top + 10), std::optional<std::size_t>(372));
  fm::input::mouse_down(hwnd, fm::input::Button::Left, column, area.top + 10);
  fm::input::mouse_up(hwnd, fm::input::Button::Left, column, area.top + 10);
  pump();
  const float x = static_cast<float>(372 * double(0.1f));
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0], (std::vector<float>{x, 472.0f, x, -372.0f}));
  // The Data put ran the block; the press only places the cursor.
  EXPECT_EQ(scope_events,
            (std::vector<std::string>{"RunBlock", "ErrorOut", "DataReady", "ControlOut", "AllCursorsReady"}));
  recorders.clear();
}

}  // namespace
