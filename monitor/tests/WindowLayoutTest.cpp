// The windows on a screen: every control of each layout lies inside its window (or its frame), no two shown
// controls cover each other, each window is sized to its controls and fits the screen, and the captions and
// texts, the stored ones and those the program puts at run time, fit their controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "monitor/app/WindowPicture.h"
#include "monitor/tests/PulsaraFixture.h"
#include "platform/forms/Choices.h"
#include "platform/forms/ControlPictures.h"
#include "platform/forms/Layout.h"
#include "platform/forms/tests/Golden.h"
#include "platform/gdi/Gdi.h"

namespace pulsara::testing {
namespace {

// Compares the real windows of the running program with the layout files they are built from.
// loaded() walks a layout, finds the live window of each listed control and keeps its place
// relative to its holder; the geometry tests work on that tree of rectangles, and the text tests
// draw captions into a scratch device context to see how much room they take. Faults are gathered
// as text per window, so one run lists them together. Every test calls start() before it asks for
// a form.
constexpr int kScreenWidth = 1024, kScreenHeight = 768;
// What a window may keep free beyond its controls, right and below.
constexpr int kMostMargin = 24;

// Gives names such as Text13(1) for a member of a control array, whose index is 0 or more.
// place_fault takes this form apart again, so the two must change together.
std::string label_of(const fm::ole::Placement& p) {
  return p.index >= 0 ? p.name + "(" + std::to_string(p.index) + ")" : p.name;
}

std::string text_of(const RECT& r) {
  std::ostringstream s;
  s << "(" << r.left << ", " << r.top << ") " << r.right - r.left << " x " << r.bottom - r.top;
  return s.str();
}

// Shared edges count as inside, since the right and bottom of a RECT lie just outside it.
bool within(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Returns null for an object without IOleWindow or without a window, which lets callers pass over
// controls that have nothing on the screen.
HWND window_of(IDispatch* object) {
  fm::ComPtr<IOleWindow> w = fm::ComPtr<IUnknown>(object).query<IOleWindow>();
  HWND h = nullptr;
  if (!w || FAILED(w->GetWindow(&h))) return nullptr;
  return h;
}

// A control seen on the screen, its place in its holder's client area (the window, or the frame it is in).
struct Shown {
  std::string name;
  std::string kind;
  HWND hwnd = nullptr;
  RECT place{};
  bool stored_hidden = false;  // it or its holder stored hidden: service controls nothing shows
  std::vector<Shown> inside;
};

// Takes the outer rectangle, borders included, and subtracts the screen position of the parent's
// client corner. A control at screen x 130 in a parent whose client area starts at 100 gets 30.
RECT place_in_parent(HWND h) {
  RECT outer{};
  GetWindowRect(h, &outer);
  POINT origin{0, 0};
  ClientToScreen(GetParent(h), &origin);
  OffsetRect(&outer, -origin.x, -origin.y);
  return outer;
}

// Builds the tree recursively and hands hiddenness down, so a visible control in a hidden frame
// counts as hidden. Hidden controls stay in the list, because their place and text are still
// checked.
std::vector<Shown> shown_controls(const fm::forms::Form& form, const std::vector<fm::forms::LayoutControl>& layout,
                                  bool hidden_holder) {
  std::vector<Shown> out;
  for (const fm::forms::LayoutControl& c : layout) {
    const fm::ComPtr<IDispatch> object = form.control_object(c.placement.name, c.placement.index);
    const HWND h = object ? window_of(object.get()) : nullptr;
    const bool hidden = hidden_holder || !c.placement.visible;
    // A control without a window is left out together with its children.
    if (!h) continue;
    Shown s{label_of(c.placement), c.kind, h, place_in_parent(h), hidden, shown_controls(form, c.children, hidden)};
    out.push_back(std::move(s));
  }
  return out;
}

bool is_frame(const Shown& s) { return fm::fold_name(std::string_view(s.kind)) == "forms.frame"; }

// Frames on one spot are alternatives: the program shows one of them at a time.
bool alternatives(const Shown& a, const Shown& b) { return is_frame(a) && is_frame(b) && EqualRect(&a.place, &b.place); }

// Reports controls that stick out of the client area or have no size, then pairs that overlap, and
// repeats this inside each control. Coordinates are relative to the holder, so only siblings are
// compared.
void check_holder(const std::string& holder, const RECT& client, const std::vector<Shown>& controls,
                  std::vector<std::string>& faults) {
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const Shown& a = controls[i];
    RECT inside{};
    IntersectRect(&inside, &a.place, &client);
    // The intersection equals the control's own place exactly when nothing sticks out. The empty
    // test is separate, since an empty rectangle could otherwise pass.
    if (!EqualRect(&inside, &a.place) || IsRectEmpty(&a.place))
      faults.push_back(a.name + " " + text_of(a.place) + " is not inside " + holder + " " + text_of(client));
    // Starting after i compares each pair once and a control never with itself.
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      const Shown& b = controls[j];
      RECT both{};
      // Controls that merely touch have an empty intersection, for which IntersectRect returns
      // false, so they are no fault.
      if (a.stored_hidden || b.stored_hidden || alternatives(a, b) || !IntersectRect(&both, &a.place, &b.place)) continue;
      faults.push_back(a.name + " " + text_of(a.place) + " overlaps " + b.name + " " + text_of(b.place));
    }
    RECT own{};
    // The children's places are measured from this client area, which excludes the frame's border.
    GetClientRect(a.hwnd, &own);
    check_holder(a.name, own, a.inside, faults);
  }
}

std::string listed(const std::vector<std::string>& faults) {
  std::string all;
  for (const std::string& f : faults) all += "\n  " + f;
  return all;
}

// Holds a reference to the form beside the window handles taken from it, so the form is kept while
// the handles are in use.
struct Loaded {
  fm::ComPtr<fm::forms::Form> form;
  std::vector<Shown> controls;
};

Loaded loaded(const std::string& name) {
  Loaded l;
  l.form = fm::forms::form(name);
  fm::forms::Layout layout;
  fm::forms::LayoutError error;
  // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
  // function that returns one. The callers assert that the form exists.
  EXPECT_TRUE(fm::forms::read_layout(built_layouts() / (name + ".layout"), name, layout, error)) << error.text();
  if (l.form) l.controls = shown_controls(*l.form, layout.controls, false);
  return l;
}

std::vector<std::string> window_names() {
  std::vector<std::string> names;
  for (int i = 1; i <= 23; ++i) names.push_back("Form" + std::to_string(i));
  return names;
}

struct WindowLayout : ProgramTest {};

TEST_F(WindowLayout, EveryControlLiesInsideItsHolderAndNoneCoversAnother) {
  start();
  for (const std::string& name : window_names()) {
    const Loaded l = loaded(name);
    // Stops the test here, since the next lines use the form's window.
    ASSERT_TRUE(l.form) << name;
    RECT client{};
    GetClientRect(l.form->hwnd(), &client);
    std::vector<std::string> faults;
    check_holder(name, client, l.controls, faults);
    EXPECT_TRUE(faults.empty()) << name << ":" << listed(faults);
  }
}

TEST_F(WindowLayout, EachWindowIsSizedToItsControlsAndFitsTheScreen) {
  start();
  for (const std::string& name : window_names()) {
    const Loaded l = loaded(name);
    ASSERT_TRUE(l.form) << name;
    RECT client{}, outer{};
    GetClientRect(l.form->hwnd(), &client);
    GetWindowRect(l.form->hwnd(), &outer);
    const RECT screen{0, 0, kScreenWidth, kScreenHeight};
    EXPECT_TRUE(within(outer, screen)) << name << " at " << text_of(outer);
    // UnionRect ignores an empty rectangle, so the first shown control sets the area alone and the
    // corner at 0, 0 is not drawn in.
    RECT used{};
    for (const Shown& s : l.controls)
      if (!s.stored_hidden) UnionRect(&used, &used, &s.place);
    // With nothing shown, the margins below would measure the window instead of its unused space.
    EXPECT_FALSE(IsRectEmpty(&used)) << name;
    // A client width of 600 with controls ending at 576 leaves 24 and passes; ending at 575 fails.
    // Controls beyond the edge give a negative margin and pass here, but the holder test reports
    // them.
    EXPECT_LE(client.right - used.right, kMostMargin) << name << ": controls end at " << text_of(used);
    EXPECT_LE(client.bottom - used.bottom, kMostMargin) << name << ": controls end at " << text_of(used);
  }
}

// ---- Captions and texts --------------------------------------------------------------------------------------

struct Scratch {
  HDC dc = CreateCompatibleDC(nullptr);
  ~Scratch() { DeleteDC(dc); }
};

// Why the text does not fit the plain control, or empty when it fits (or the control shows no text of its own).
std::string misfit(IDispatch* object, const RECT& place, const std::string* text_put = nullptr) {
  using namespace fm::forms;
  Scratch s;
  // Moved to the origin, so the text rectangle returned by the drawing can be compared directly
  // with the bounds.
  const RECT bounds{0, 0, place.right - place.left, place.bottom - place.top};
  // A text passed in replaces the stored caption for the measurement alone; the control itself is
  // not written to.
  const auto caption = [&] { return text_put ? *text_put : get(object, "Caption").to_text().value_or(""); };
  const auto say = [&](const std::string& text, const RECT& took) {
    return "\"" + text + "\" takes " + text_of(took) + " of " + text_of(bounds);
  };
  // The casts find out which plain control stands behind the interface, so its own look, font
  // included, is used for drawing. An object of another class falls through to the empty result.
  if (auto* b = dynamic_cast<CommandButton*>(object)) {
    const std::string t = caption();
    const PictureParts p = draw_command_button(s.dc, bounds, b->look(), t, false, true);
    RECT room = bounds;
    // Leaves 3 pixels free on each side: on a button of 80 x 25 the text must lie between 3 and 77
    // across and 3 and 22 down.
    InflateRect(&room, -3, -3);
    return within(p.text, room) ? "" : say(t, p.text);
  }
  if (auto* c = dynamic_cast<CheckBox*>(object)) {
    const std::string t = caption();
    const PictureParts p = draw_check_box(s.dc, bounds, c->look(), t, 0, 0);
    return within(p.text, bounds) ? "" : say(t, p.text);
  }
  if (auto* o = dynamic_cast<OptionButton*>(object)) {
    const std::string t = caption();
    const PictureParts p = draw_option_button(s.dc, bounds, o->look(), t, false, 0);
    return within(p.text, bounds) ? "" : say(t, p.text);
  }
  if (auto* f = dynamic_cast<Frame*>(object)) {
    const std::string t = caption();
    if (t.empty()) return "";
    const PictureParts p = draw_frame(s.dc, bounds, f->look(), t);
    RECT room = bounds;
    // Only the sides are narrowed, as the caption sits at the frame's top edge.
    InflateRect(&room, -8, 0);
    return within(p.text, room) ? "" : say(t, p.text);
  }
  if (auto* l = dynamic_cast<Label*>(object)) {
    const std::string t = caption();
    const PictureParts p = draw_label(s.dc, bounds, l->look(), t, 0);
    return within(p.text, bounds) ? "" : say(t, p.text);
  }
  if (auto* x = dynamic_cast<TextBox*>(object)) {
    const std::string t = text_put ? *text_put : get(object, "Text").to_text().value_or("");
    const PictureParts p = draw_text_box(s.dc, bounds, x->look(), x->edit_look(), t.empty() ? " " : t, 0, 0, 0);
    // A text box is measured against its inner face, not the full bounds, because its border takes
    // part of them.
    RECT room = p.face;
    InflateRect(&room, -1, -1);
    return within(p.text, room) ? "" : say(t, p.text);
  }
  return "";
}

// Splits the label: Text13(1) becomes Text13 with index 1, since stoi stops at the bracket.
// Without a bracket the index is -1, the form control_object takes for a single control.
std::string place_fault(const fm::forms::Form& form, const Shown& s) {
  const fm::ComPtr<IDispatch> object = form.control_object(s.name.substr(0, s.name.find('(')),
                                                           s.name.find('(') == std::string::npos
                                                               ? -1
                                                               : std::stoi(s.name.substr(s.name.find('(') + 1)));
  const std::string why = object ? misfit(object.get(), s.place) : "";
  return why.empty() ? "" : s.name + ": " + why;
}

// Goes into frames as well and includes controls stored hidden, whose texts must fit too.
void collect_misfits(const fm::forms::Form& form, const std::vector<Shown>& controls, std::vector<std::string>& out) {
  for (const Shown& s : controls) {
    if (const std::string f = place_fault(form, s); !f.empty()) out.push_back(f);
    collect_misfits(form, s.inside, out);
  }
}

TEST_F(WindowLayout, StoredCaptionsAndTextsFitTheirControls) {
  start();
  for (const std::string& name : window_names()) {
    const Loaded l = loaded(name);
    ASSERT_TRUE(l.form) << name;
    std::vector<std::string> faults;
    collect_misfits(*l.form, l.controls, faults);
    EXPECT_TRUE(faults.empty()) << name << ":" << listed(faults);
  }
}

// What the program puts into its controls while it runs must fit as well as what the layouts store.
TEST_F(WindowLayout, TextsPutAtRunTimeFitTheirControls) {
  start();
  struct Put {
    const char* form;
    const char* control;
    int index;
    const char* text;
  };
  // A vector rather than an array, because the loop below adds the error texts to it.
  std::vector<Put> puts = {
      {"Form4", "Command10", -1, "TEXT FILE RECORDING IN PROGRESS Press to stop"},
      {"Form4", "Command10", -1, "KESTRA RECORDING IN PROGRESS Press to stop"},
      {"Form4", "Check9", -1, "Cruise Control OFF"},
      {"Form4", "Command9", -1, "Turn Sound On"},
      {"Form4", "Text11", -1, "50"},
      {"Form9", "Text1", -1, "50"},
      {"Form4", "Text10", -1, "12:59:59 PM"},
      {"Form4", "Text8", -1, "100.0"},
      {"Form4", "Text13", 0, "\xC2\xB5m"},
      {"Form5", "Text1", -1, "Pulsara not Detected"},
      {"Form11", "Command1", -1, "Run New Diagnostics"},
      {"Form6", "Label6", -1, "Loading File Please Wait"},
      {"Form6", "Label6", -1, "Click '< ' to Refresh Data"},
      {"Form3", "Text12", -1, "Not Enough DC too Much AC"},
      {"Form3", "Text2", -1, "Increasing Red Drive Voltage"},
      {"Form3", "Text3", -1, "Decreasing IR Drive Voltage"},
      {"Form7", "Label9", 0, "(\xC2\xB5m)"},
  };
  // Each code text is tried in Text12 of three windows and in a label of Form4, giving 12 more
  // entries. Only the pointers are stored, which is enough because the literals outlive the list.
  for (const char* code : {"5-Unstable Pulse & Lost SpO2", "7-Lost Breath Rate & Lost SpO2", "9-Signal Optimization"}) {
    for (const char* form : {"Form4", "Form9", "Form10"}) puts.push_back({form, "Text12", -1, code});
    puts.push_back({"Form4", "Label3", -1, code});
  }
  for (const Put& p : puts) {
    const fm::ComPtr<fm::forms::Form> form = fm::forms::form(p.form);
    const fm::ComPtr<IDispatch> object = form->control_object(p.control, p.index);
    ASSERT_TRUE(object) << p.form << "." << p.control;
    const HWND h = window_of(object.get());
    ASSERT_TRUE(h) << p.form << "." << p.control;
    // misfit takes a pointer to a string, so the text needs a named object that lasts through the
    // call.
    const std::string text = p.text;
    EXPECT_EQ(misfit(object.get(), place_in_parent(h), &text), "") << p.form << "." << p.control;
  }
}

// ---- The reviewed pictures ------------------------------------------------------------------------------------

void paint_all(HWND h) {
  UpdateWindow(h);
  for (HWND c : fm::win::child_windows(h)) paint_all(c);
}

// A window as the screen shows it after start-up. The component-suite blocks draw through constituents of their
// own, so their places are filled with one grey: the picture pins the layout and the plain controls' looks.
formstest::Shot reviewed_shot(const std::string& name) {
  const Loaded l = loaded(name);
  ShowWindow(l.form->hwnd(), SW_SHOW);
  paint_all(l.form->hwnd());
  formstest::Shot shot = formstest::shot_of(l.form->hwnd());
  for (const Shown& s : l.controls) {
    // rfind with start 0 tests for the prefix. Invisible blocks are skipped, since greying them
    // would cover what the screen shows in their place.
    if (fm::fold_name(std::string_view(s.kind)).rfind("fmuictls.", 0) != 0 || !IsWindowVisible(s.hwnd)) continue;
    // Limited to the shot's size, because a control reaching past the edge would index outside the
    // pixel array. The casts give std::max and std::min arguments of one type.
    for (int y = std::max(0L, long(s.place.top)); y < std::min(long(shot.height), long(s.place.bottom)); ++y)
      for (int x = std::max(0L, long(s.place.left)); x < std::min(long(shot.width), long(s.place.right)); ++x)
        shot.pixels[std::size_t(y) * std::size_t(shot.width) + std::size_t(x)] = 0x808080;
  }
  return shot;
}

TEST_F(WindowLayout, TheKeyWindowsLookAsReviewed) {
  start();
  // Each form is paired with the name of its stored picture; an intended change of one of these
  // windows needs a new picture.
  for (const auto& [form, golden] : {std::pair{"Form4", "monitor-window"}, std::pair{"Form7", "alarm-limits-window"},
                                      std::pair{"Form5", "main-menu-window"}})
    EXPECT_TRUE(formstest::matches_golden(reviewed_shot(form), golden)) << form;
}

}  // namespace
}  // namespace pulsara::testing
