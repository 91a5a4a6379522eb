// The property frame as a window, headless with screen dialogs on: the tabs and the laid-out template, the user
// at the fields through the page's own calls, a refusal keeping the frame up, Apply, Cancel, and the picture.
#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/forms/ScreenDialogs.h"
#include "platform/forms/tests/Fixture.h"
#include "platform/forms/tests/Golden.h"
#include "platform/gdi/Display.h"
#include "platform/ole/PropertyFrame.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "testing/PerTestSetup.h"

namespace formstest {
namespace {

using fm::ole::PageControl;

// The object the pages edit.
class Filter final : public fm::DispatchObject<Filter> {
 public:
  static const fm::DispatchTable& dispatch_table() {
    using M = fm::Members<Filter>;
    static const fm::DispatchTable table(fm::guid("{6A1F3C20-8B4D-4E57-9A12-3C4D5E6F7081}"), "Filter", {
        M::prop<&Filter::get_FilterType, &Filter::put_FilterType, VT_I4>("FilterType", 1),
        M::prop<&Filter::get_NumOfCoeff, &Filter::put_NumOfCoeff, VT_I2>("NumOfCoeff", 2),
        M::prop<&Filter::get_Cutoff, &Filter::put_Cutoff, VT_R8>("Cutoff", 3),
        M::prop<&Filter::get_Armed, &Filter::put_Armed, VT_BOOL>("Armed", 4),
        M::prop<&Filter::get_Label, &Filter::put_Label, VT_BSTR>("Label", 5),
        M::prop<&Filter::get_Mode, &Filter::put_Mode, VT_I4>("Mode", 6),
    });
    return table;
  }
  HRESULT get_FilterType(LONG* out) { *out = type; return S_OK; }
  HRESULT put_FilterType(LONG v) { type = v; return S_OK; }
  HRESULT get_NumOfCoeff(SHORT* out) { *out = coeff; return S_OK; }
  HRESULT put_NumOfCoeff(SHORT v) { coeff = v; return S_OK; }
  HRESULT get_Cutoff(double* out) { *out = cutoff; return S_OK; }
  HRESULT put_Cutoff(double v) { cutoff = v; return S_OK; }
  HRESULT get_Armed(VARIANT_BOOL* out) { *out = armed ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
  HRESULT put_Armed(VARIANT_BOOL v) { armed = v != 0; return S_OK; }
  HRESULT get_Label(BSTR* out) { *out = fm::alloc_bstr_utf8(label); return S_OK; }
  HRESULT put_Label(BSTR v) { label = fm::bstr_to_utf8(v); return S_OK; }
  HRESULT get_Mode(LONG* out) { *out = mode; return S_OK; }
  HRESULT put_Mode(LONG v) { mode = v; return S_OK; }

  LONG type = 0;
  SHORT coeff = 16;
  double cutoff = 0.25;
  bool armed = false;
  std::string label = "FIR";
  LONG mode = 0;
};

constexpr CLSID kGeneralPage = fm::guid("{6A1F3C21-8B4D-4E57-9A12-3C4D5E6F7081}");
constexpr CLSID kOutputPage = fm::guid("{6A1F3C22-8B4D-4E57-9A12-3C4D5E6F7081}");
enum { kType = 10, kCoeff, kCoeffSpin, kCutoff, kArmed, kNote, kLabel, kMode };

class ScreenPropertyFrameTest : public FormsFixture {
 protected:
  void SetUp() override {
    FormsFixture::SetUp();
    fm::gdi::set_display_colours(0);
    fm::forms::set_screen_dialogs(true);
    fm::ole::register_page_class(kGeneralPage, [] {
      return fm::ComPtr<IPropertyPage>(fm::make_object<fm::ole::PropertyPage>(
          "General", std::vector<PageControl>{
                         fm::ole::drop_down(kType, "&Filter type",
                                            "FilterType", {"0 - Low pass", "1 - High pass", "2 - Band pass"}),
                         fm::ole::integer_edit(kCoeff, "Filter &coefficients", "NumOfCoeff",
                                               std::pair<LONG, LONG>{2, 64}, VT_I2),
                         fm::ole::spin(kCoeffSpin, kCoeff),
                         fm::ole::number_edit(kCutoff, "C&utoff", "Cutoff", std::pair<double, double>{0, 0.5}),
                         fm::ole::check_box(kArmed, "&Armed", "Armed"),
                         fm::ole::static_text(kNote, "Must be between 0.0 and 0.5"),
                     }).get());
    });
    fm::ole::register_page_class(kOutputPage, [] {
      return fm::ComPtr<IPropertyPage>(fm::make_object<fm::ole::PropertyPage>(
          "Output", std::vector<PageControl>{
                        fm::ole::edit(kLabel, "&Label", "Label", 8),
                        fm::ole::radio_group(kMode, "Mode", {"Each sample", "Each block", "On demand"}),
                    }).get());
    });
    monitor = declare("Monitor", "Form Monitor\n  Width = 9000\n  Height = 6000\nEnd\n");
    EXPECT_EQ(monitor->Show(), S_OK);
    fm::pump_pending();
  }
  void TearDown() override {
    fm::forms::set_screen_dialogs(false);
    fm::ole::unregister_page_class(kGeneralPage);
    fm::ole::unregister_page_class(kOutputPage);
    FormsFixture::TearDown();
  }
  HRESULT open_frame() {
    IUnknown* objects[] = {static_cast<IDispatch*>(filter.get())};
    const CLSID pages[] = {kGeneralPage, kOutputPage};
    return OleCreatePropertyFrame(monitor->hwnd(), 0, 0, u"Filter", 1, objects, 2, pages, 0, 0, nullptr);
  }
  static HWND frame() {
    const std::vector<HWND> all = fm::forms::property_frame_windows();
    return all.size() == 1 ? all[0] : nullptr;
  }
  // The field of a control (and bit or option) on the page shown.
  static RECT field(int id, int sub = -1) {
    for (const fm::forms::PropertyFrameField& f : fm::forms::property_frame_layout(frame()).fields)
      if (f.id == id && f.sub == sub) return f.field;
    ADD_FAILURE() << "no field " << id;
    return RECT{};
  }
  static void click_at(const RECT& r, int dx = -1, int dy = -1) {
    fm::input::click(frame(), dx < 0 ? (r.left + r.right) / 2 : r.left + dx, dy < 0 ? (r.top + r.bottom) / 2 : r.top + dy);
  }
  static fm::ole::PropertyPage* page(std::size_t i) { return fm::ole::PropertyFrame::current()->framework_page(i); }

  TestForm* monitor = nullptr;
  fm::ComPtr<Filter> filter = fm::make_object<Filter>();
};

// A top-level window of its own, centred on the disabled monitor window; the tabs; the template laid out in
// rows with the fields after the widest label, the spin at its edit's end; the first field focused, and Apply
// no stop of Tab while nothing changed. Esc cancels, writing nothing.
TEST_F(ScreenPropertyFrameTest, TheFrameLaysOutItsPagesAndEscCancels) {
  std::string seen;
  std::vector<int> order;
  fm::input::at_ms(10, [&] {
    const HWND f = frame();
    if (!f) return;
    char caption[32] = {};
    GetWindowText(f, caption, sizeof caption);
    RECT b{}, m{};
    GetWindowRect(f, &b);
    GetWindowRect(monitor->hwnd(), &m);
    seen = std::string(caption) + ((DWORD(GetWindowLong(f, GWL_STYLE)) & WS_CHILD) ? " child" : " top-level") +
           (std::abs((b.left + b.right) - (m.left + m.right)) <= 1 ? " centred" : " elsewhere") +
           (IsWindowEnabled(monitor->hwnd()) ? " monitor enabled" : " monitor disabled");
    const fm::forms::PropertyFrameLayout l = fm::forms::property_frame_layout(f);
    EXPECT_EQ(l.tabs.size(), 2u);
    EXPECT_LT(l.tabs[0].right, l.tabs[1].right);
    EXPECT_LE(l.page.bottom, l.ok.top);
    for (const RECT& r : {l.ok, l.cancel, l.apply}) {
      EXPECT_EQ(r.right - r.left, 75);
      EXPECT_EQ(r.bottom - r.top, 23);
    }
    const RECT type = field(kType), coeff = field(kCoeff), spin = field(kCoeffSpin), cutoff = field(kCutoff);
    EXPECT_EQ(type.left, coeff.left);
    EXPECT_EQ(coeff.left, cutoff.left);
    EXPECT_EQ(coeff.top - type.top, 25);
    EXPECT_EQ(cutoff.top - coeff.top, 25);
    EXPECT_EQ(spin.left, coeff.right) << "the spin at its edit's end";
    EXPECT_EQ(spin.top, coeff.top);
    for (const fm::forms::PropertyFrameField& x : l.fields)
      if (x.label.right > x.label.left) {
        EXPECT_LT(x.label.right, x.field.left) << x.id;
      }
    EXPECT_LT(field(kArmed).top, field(kNote).top);
    // Tab goes round: the fields, OK, Cancel, and back to the first field (Apply is off).
    for (int i = 0; i < 7; ++i) {
      order.push_back(fm::forms::property_frame_focus(f));
      fm::input::key_press(VK_TAB);
      fm::pump_pending();
    }
    fm::input::key_press(VK_ESCAPE);
  });
  EXPECT_EQ(open_frame(), S_OK);
  EXPECT_EQ(seen, "Filter top-level centred monitor disabled");
  EXPECT_EQ(order, (std::vector<int>{kType, kCoeff, kCutoff, kArmed, 0, 0, kType}));
  EXPECT_TRUE(fm::forms::property_frame_windows().empty());
  EXPECT_TRUE(IsWindowEnabled(monitor->hwnd()));
  EXPECT_EQ(filter->coeff, 16);
}

// 65 typed into the 2..64 field, then OK: the page's refusal comes up over the frame (which takes no input
// meanwhile) and the frame stays up with nothing written; 12 then goes through.
TEST_F(ScreenPropertyFrameTest, ARefusedOkKeepsTheFrameUp) {
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, {}, 100}, "between 2 and 64");
  std::string during, after;
  fm::input::at_ms(10, [&] {
    fm::input::key_press(VK_TAB);  // to the coefficients, selected whole
    fm::input::type_text("65");
    fm::input::key_press(VK_RETURN);
  });
  fm::input::at_ms(60, [&] {
    const std::vector<HWND> boxes = fm::forms::box_windows();
    during = std::to_string(boxes.size()) + " box" + (frame() && !IsWindowEnabled(frame()) ? ", frame disabled" : "");
    if (boxes.size() == 1) {
      RECT b{}, f{};
      GetWindowRect(boxes[0], &b);
      GetWindowRect(frame(), &f);
      if (std::abs((b.left + b.right) - (f.left + f.right)) <= 1) during += ", centred on the frame";
    }
  });
  fm::input::at_ms(300, [&] {
    after = frame() ? "frame up" : "frame gone";
    after += ", NumOfCoeff " + std::to_string(filter->coeff) + ", page " + page(0)->text(kCoeff);
    if (frame() && IsWindowEnabled(frame())) after += ", enabled";
    fm::input::key_press(VK_BACK);
    fm::input::key_press(VK_BACK);
    fm::input::type_text("12");
    fm::input::key_press(VK_RETURN);
  });
  EXPECT_EQ(open_frame(), S_OK);
  EXPECT_EQ(during, "1 box, frame disabled, centred on the frame");
  EXPECT_EQ(after, "frame up, NumOfCoeff 16, page 65, enabled");
  EXPECT_EQ(filter->coeff, 12);
  EXPECT_TRUE(fm::forms::property_frame_windows().empty());
  EXPECT_EQ(fm::dialog_pending_answers(), 0u);
}

// The mouse: a drop-down list opened and a row chosen, the spin, the check box, Apply writing at once, the
// second tab with its option group and a typed label; Cancel then keeps what Apply wrote and drops the rest.
TEST_F(ScreenPropertyFrameTest, TheMouseDrivesThePageAndApplyWritesAtOnce) {
  std::vector<std::string> seen;
  fm::input::at_ms(10, [&] {
    click_at(field(kType));
    fm::pump_pending();
    const RECT list_row = field(kType);
    // The list opens under the field: its third row.
    fm::input::click(frame(), list_row.left + 10, list_row.bottom + 2 + 2 * 13 + 6);
    click_at(field(kCoeffSpin), 8, 3);  // the upper half steps up
    click_at(field(kArmed), 6);
    fm::pump_pending();
    seen.push_back(page(0)->text(kType) + ", " + page(0)->text(kCoeff) + ", " +
                   (page(0)->checked(kArmed) ? "armed" : "not armed"));
    click_at(fm::forms::property_frame_layout(frame()).apply);
    fm::pump_pending();
    seen.push_back("applied: type " + std::to_string(filter->type) + ", coeff " + std::to_string(filter->coeff) +
                   (filter->armed ? ", armed" : ""));
    click_at(fm::forms::property_frame_layout(frame()).tabs.at(1));
    fm::pump_pending();
    seen.push_back("page " + std::to_string(fm::forms::property_frame_page(frame())));
    click_at(field(kMode, 2), 6);
    click_at(field(kLabel));
    fm::input::key_press(VK_END);
    fm::input::type_text("2");
    fm::pump_pending();
    seen.push_back(page(1)->text(kLabel) + ", " + page(1)->text(kMode));
    click_at(fm::forms::property_frame_layout(frame()).cancel);
  });
  EXPECT_EQ(open_frame(), S_OK);
  EXPECT_EQ(seen, (std::vector<std::string>{"2 - Band pass, 17, armed", "applied: type 2, coeff 17, armed", "page 1",
                                            "FIR2, On demand"}));
  EXPECT_EQ(filter->label, "FIR");
  EXPECT_EQ(filter->mode, 0);
  EXPECT_EQ(filter->type, 2);
}

// The keys: F4 opens the list and Down, Enter choose; Up steps the spin's edit; Space checks; OK writes.
TEST_F(ScreenPropertyFrameTest, TheKeysDriveThePage) {
  fm::input::at_ms(10, [&] {
    fm::input::key_press(VK_F4);
    fm::input::key_press(VK_DOWN);
    fm::input::key_press(VK_RETURN);  // chooses in the open list, the frame stays
    fm::input::key_press(VK_TAB);
    fm::input::key_press(VK_UP);
    fm::input::key_press(VK_UP);
    fm::input::key_press(VK_TAB);
    fm::input::key_press(VK_TAB);
    fm::input::key_press(VK_SPACE);
  });
  fm::input::at_ms(20, [&] {
    if (frame()) fm::input::key_press(VK_RETURN);
  });
  EXPECT_EQ(open_frame(), S_OK);
  EXPECT_EQ(filter->type, 1);
  EXPECT_EQ(filter->coeff, 18);
  EXPECT_TRUE(filter->armed);
  EXPECT_TRUE(fm::forms::property_frame_windows().empty());
}

// A scripted answer kept up shows the frame meanwhile; a plain scripted answer shows none.
TEST_F(ScreenPropertyFrameTest, AScriptedAnswerKeptUpShowsTheFrame) {
  fm::dialog_answer_next(IDCANCEL, "General", 500);
  bool up = false;
  fm::input::at_ms(250, [&] { up = frame() != nullptr && IsWindowVisible(frame()); });
  EXPECT_EQ(open_frame(), S_OK);
  EXPECT_TRUE(up);
  EXPECT_TRUE(fm::forms::property_frame_windows().empty());
  EXPECT_TRUE(IsWindowEnabled(monitor->hwnd()));
}

TEST_F(ScreenPropertyFrameTest, ThePicture) {
  fm::input::at_ms(10, [] {
    if (!frame()) return;
    fm::input::key_press(VK_TAB);
    fm::input::type_text("65");
    fm::pump_pending();
    EXPECT_TRUE(matches_golden(shot_of(frame()), "property-frame"));
    fm::input::key_press(VK_ESCAPE);
  });
  EXPECT_EQ(open_frame(), S_OK);
}

}  // namespace
}  // namespace formstest
