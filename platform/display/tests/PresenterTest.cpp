// With an X display (skipped without $DISPLAY): a window appears, shows its surface, and a click on the X window
// arrives as WM_LBUTTONDOWN at the right client coordinates.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/display/Presenter.h"
#include "platform/forms/CommonDialogs.h"
#include "platform/forms/Form.h"
#include "platform/forms/Forms.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/ScreenDialogs.h"
#include "platform/gdi/Display.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Surface.h"
#include "platform/win/Clipboard.h"
#include "platform/ole/PropertyFrame.h"
#include "platform/win/Input.h"
#include "testing/PerTestSetup.h"
#include "platform/win/User.h"

// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

std::vector<LPARAM>& clicks() {
  static std::vector<LPARAM> c;
  return c;
}

std::vector<WPARAM>& keys() {
  static std::vector<WPARAM> k;
  return k;
}

LRESULT CALLBACK_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(h, &ps);
      RECT r{0, 0, 40, 30};
      HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
      FillRect(hdc, &r, b);
      DeleteObject(b);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN: clicks().push_back(l); return 0;
    case WM_KEYDOWN: keys().push_back(w); return 0;
    default: return DefWindowProc(h, m, w, l);
  }
}

// Real-time waits are generous: under a loaded machine the X server can lag the presenter's own connection by
// far more than a frame, and each wait ends as soon as what it waits for is there.
template <class Pred>
bool wait_until(Pred done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    fm::display::pump();
    fm::pump_pending();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

unsigned long pixel_of(::Display* dpy, unsigned long win, int x, int y) {
  XImage* img = XGetImage(dpy, win, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return ~0ul;
  unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
  XDestroyImage(img);
  return p;
}

}  // namespace

TEST(Presenter, WindowAppearsAndClicksComeBack) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) GTEST_SKIP() << "no X display";
  // The test's own connection stays open from here on: a server that resets when its last client leaves
  // would refuse the presenter's connection while it resets.
  ::Display* test = XOpenDisplay(name);
  if (!test) GTEST_SKIP() << "X display " << name << " does not answer";
  ASSERT_TRUE(fm::display::start());
  clicks().clear();
  WNDCLASS wc{};
  wc.lpfnWndProc = CALLBACK_proc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(std::uintptr_t(COLOR_WINDOW + 1));
  wc.lpszClassName = "PresenterTestWindow";
  RegisterClass(&wc);
  RECT r{0, 0, 120, 80};
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  HWND h = CreateWindow("PresenterTestWindow", "Presenter", WS_OVERLAPPEDWINDOW, 20, 20, r.right - r.left,
                        r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(h, SW_SHOW);
  UpdateWindow(h);
  unsigned long xw = fm::display::x_window(h);
  ASSERT_NE(xw, 0ul);
  // Wait (in real time) until the X window is viewable and shows the surface.
  unsigned long red = ~0ul, white = ~0ul;
  wait_until([&] {
    XSync(test, False);
    XWindowAttributes a;
    if (XGetWindowAttributes(test, xw, &a) && a.map_state == IsViewable) {
      red = pixel_of(test, xw, 10, 10);
      white = pixel_of(test, xw, 100, 60);
    }
    return red == 0xFF0000 && white == 0xFFFFFF;
  });
  EXPECT_EQ(red, 0xFF0000ul);
  EXPECT_EQ(white, 0xFFFFFFul);
  // The caret shows as an inverted bar.
  CreateCaret(h, nullptr, 2, 10);
  SetCaretPos(60, 40);
  ShowCaret(h);
  // The presenter's drawing travels on its own connection: poll until the server has done it.
  unsigned long bar = ~0ul, beside = ~0ul;
  wait_until([&] {
    XSync(test, False);
    bar = pixel_of(test, xw, 61, 45);
    beside = pixel_of(test, xw, 62, 45);
    return bar == 0x000000 && beside == 0xFFFFFF;
  });
  EXPECT_EQ(bar, 0x000000ul);
  EXPECT_EQ(beside, 0xFFFFFFul);
  DestroyCaret();
  // A synthetic click at (12, 7) of the X window.
  XEvent ev{};
  ev.xbutton.type = ButtonPress;
  ev.xbutton.display = test;
  ev.xbutton.window = xw;
  ev.xbutton.x = 12;
  ev.xbutton.y = 7;
  ev.xbutton.button = Button1;
  ev.xbutton.same_screen = True;
  XSendEvent(test, xw, True, ButtonPressMask, &ev);
  ev.xbutton.type = ButtonRelease;
  XSendEvent(test, xw, True, ButtonReleaseMask, &ev);
  XSync(test, False);
  wait_until([] { return !clicks().empty(); });
  ASSERT_EQ(clicks().size(), 1u);
  EXPECT_EQ(GET_X_LPARAM(clicks()[0]), 12);
  EXPECT_EQ(GET_Y_LPARAM(clicks()[0]), 7);
  // Keys: F5 and an arrow arrive as their virtual keys at the focus window.
  keys().clear();
  SetFocus(h);
  for (KeySym sym : {KeySym(XK_F5), KeySym(XK_Left)}) {
    XEvent kev{};
    kev.xkey.type = KeyPress;
    kev.xkey.display = test;
    kev.xkey.window = xw;
    kev.xkey.keycode = XKeysymToKeycode(test, sym);
    kev.xkey.same_screen = True;
    XSendEvent(test, xw, True, KeyPressMask, &kev);
  }
  XSync(test, False);
  wait_until([] { return keys().size() >= 2; });
  EXPECT_EQ(keys(), (std::vector<WPARAM>{VK_F5, VK_LEFT}));
  DestroyWindow(h);
  fm::display::pump();
  EXPECT_EQ(fm::display::x_window(h), 0ul);
  XCloseDisplay(test);
  fm::display::stop();
}

namespace {

class ButtonForm final : public fm::forms::FormClass<ButtonForm> {
 public:
  ButtonForm()
      : FormClass("Screen", fm::forms::LayoutText{R"(Form Screen
  Caption = "Monitor Anesthetized Subject"
  Width = 4800
  Height = 3000
  Begin Forms.TextBox Text1
    Left = 120
    Top = 120
    Width = 1800
    Height = 315
    Text = "95.1"
  End
  Begin Forms.CommandButton Command1
    Left = 120
    Top = 720
    Width = 1200
    Height = 375
    Caption = "Start"
  End
End
)"}) {
    on("Command1_Click", &ButtonForm::Command1_Click);
  }
  void Command1_Click() { ++clicks; }
  int clicks = 0;
};

bool same_as_composed(::Display* dpy, HWND h, unsigned long xw, int* misses) {
  int w = 0, hh = 0;
  const std::vector<std::uint32_t> want = fm::display::composed_pixels(h, &w, &hh);
  XImage* img = XGetImage(dpy, xw, 0, 0, unsigned(w), unsigned(hh), AllPlanes, ZPixmap);
  if (!img) return false;
  int n = 0;
  for (int y = 0; y < hh; ++y)
    for (int x = 0; x < w; ++x)
      if ((XGetPixel(img, x, y) & 0xFFFFFF) != want[std::size_t(y) * std::size_t(w) + std::size_t(x)]) ++n;
  XDestroyImage(img);
  *misses = n;
  return n == 0;
}

}  // namespace

// A form's X window shows exactly its composed surfaces, also after a put that repaints one control (only that
// is sent), and a click sent to the X window at a button runs the button's handler.
TEST(Presenter, AFormIsAnXWindowAndAClickRunsItsButton) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) GTEST_SKIP() << "no X display";
  ::Display* test = XOpenDisplay(name);
  if (!test) GTEST_SKIP() << "X display " << name << " does not answer";
  fm::gdi::set_display_colours(0);
  ASSERT_TRUE(fm::display::start());
  fm::forms::register_form_class("Screen", [] { return fm::ComPtr<fm::forms::Form>(fm::make_object<ButtonForm>()); });
  auto* form = fm::forms::form_as<ButtonForm>("Screen");
  ASSERT_EQ(form->Show(), S_OK);
  const HWND h = form->hwnd();
  const unsigned long xw = fm::display::x_window(h);
  ASSERT_NE(xw, 0ul);
  char* title = nullptr;
  XSync(test, False);
  if (XFetchName(test, xw, &title) && title) {
    EXPECT_STREQ(title, "Monitor Anesthetized Subject");
    XFree(title);
  }
  int misses = -1;
  EXPECT_TRUE(wait_until([&] {
    XSync(test, False);
    XWindowAttributes a;
    return XGetWindowAttributes(test, xw, &a) && a.map_state == IsViewable && same_as_composed(test, h, xw, &misses);
  })) << misses << " pixels differ";
  fm::forms::put(form->control("Text1"), "Text", "96.3");
  fm::forms::put(form->control("Text1"), "BackColor", 0x80FFFF);
  EXPECT_TRUE(wait_until([&] {
    XSync(test, False);
    return same_as_composed(test, h, xw, &misses);
  })) << misses << " pixels differ after the put";
  // The button's middle, in the X window's coordinates.
  const HWND button = reinterpret_cast<HWND>(
      static_cast<std::intptr_t>(fm::forms::get(form->control("Command1"), "hWnd").to_i4().value_or(0)));
  ASSERT_NE(button, nullptr);
  POINT p{10, 10};
  ClientToScreen(button, &p);
  ScreenToClient(h, &p);
  XEvent ev{};
  ev.xbutton.display = test;
  ev.xbutton.window = xw;
  ev.xbutton.x = int(p.x);
  ev.xbutton.y = int(p.y);
  ev.xbutton.button = Button1;
  ev.xbutton.same_screen = True;
  ev.xbutton.type = ButtonPress;
  XSendEvent(test, xw, True, ButtonPressMask, &ev);
  ev.xbutton.type = ButtonRelease;
  XSendEvent(test, xw, True, ButtonReleaseMask, &ev);
  XSync(test, False);
  EXPECT_TRUE(wait_until([&] { return form->clicks == 1; }));
  EXPECT_EQ(form->clicks, 1);
  // A box kept up 500 ms is an X window of its own at 250 ms; OK then gives IDOK and enables the form again.
  fm::dialog_answer_next(IDOK, "Must stop recording", 500);
  unsigned long box_x = 0;
  bool form_enabled = true;
  fm::input::at_ms(250, [&] {
    const std::vector<HWND> boxes = fm::forms::box_windows();
    if (boxes.size() == 1) box_x = fm::display::x_window(boxes[0]);
    form_enabled = IsWindowEnabled(h) != FALSE;
  });
  EXPECT_EQ(MessageBox(h, "Must stop recording before closing program", "Kemra", MB_OK), IDOK);
  EXPECT_NE(box_x, 0ul);
  EXPECT_NE(box_x, xw);
  EXPECT_FALSE(form_enabled);
  EXPECT_TRUE(IsWindowEnabled(h));
  fm::forms::reset_forms_for_test();
  XCloseDisplay(test);
  fm::display::stop();
}

// What the program copies is the CLIPBOARD selection: a picture as image/png, text as UTF-8.
TEST(Presenter, AnXClientPastesTheClipboardsPictureAndText) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) GTEST_SKIP() << "no X display";
  ::Display* test = XOpenDisplay(name);
  if (!test) GTEST_SKIP() << "X display " << name << " does not answer";
  ASSERT_TRUE(fm::display::start());
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "PresenterClipboardWindow";
  RegisterClass(&wc);
  HWND h = CreateWindow("PresenterClipboardWindow", "Copy", WS_OVERLAPPEDWINDOW, 20, 20, 200, 150, nullptr, nullptr,
                        nullptr, nullptr);
  HDC screen = GetDC(h);
  HBITMAP picture = CreateCompatibleBitmap(screen, 100, 50);
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(memory, picture);
  RECT all{0, 0, 100, 50};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(memory, &all, red);
  DeleteObject(red);
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(h, screen);
  HGLOBAL text = GlobalAlloc(GHND, 4);
  std::memcpy(GlobalLock(text), "5\xE6V", 4);  // "5µV" in code page 437
  GlobalUnlock(text);
  ASSERT_TRUE(OpenClipboard(h));
  EmptyClipboard();
  SetClipboardData(CF_BITMAP, picture);
  SetClipboardData(CF_OEMTEXT, text);
  CloseClipboard();

  const Atom clipboard = XInternAtom(test, "CLIPBOARD", False);
  const ::Window asker = XCreateSimpleWindow(test, DefaultRootWindow(test), 0, 0, 1, 1, 0, 0, 0);
  auto paste = [&](const char* target) {
    const Atom type = XInternAtom(test, target, False), into = XInternAtom(test, "FM_PASTE", False);
    EXPECT_TRUE(wait_until([&] { XSync(test, False); return XGetSelectionOwner(test, clipboard) != None; }));
    XConvertSelection(test, clipboard, type, into, asker, CurrentTime);
    XFlush(test);
    XEvent ev{};
    bool answered = false;
    wait_until([&] {
      while (XPending(test)) {
        XNextEvent(test, &ev);
        if (ev.type == SelectionNotify) answered = true;
      }
      return answered;
    });
    std::string bytes;
    if (!answered || ev.xselection.property == None) return bytes;
    Atom got = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(test, asker, into, 0, 1 << 20, True, AnyPropertyType, &got, &format, &count, &left, &data);
    if (data) bytes.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    return bytes;
  };
  const std::string png = paste("image/png");
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "fm_presenter_paste.png";
  std::ofstream(file, std::ios::binary).write(png.data(), std::streamsize(png.size()));
  auto image = fm::gdi::read_png(file.string());
  std::filesystem::remove(file);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 100);
  EXPECT_EQ(image->height(), 50);
  EXPECT_EQ(image->rgb_at(50, 25) & 0xFFFFFF, RGB(255, 0, 0));
  EXPECT_EQ(paste("UTF8_STRING"), "5\u00B5V");
  XDestroyWindow(test, asker);
  XCloseDisplay(test);
  DestroyWindow(h);
  fm::display::stop();
}

// The dialog windows under a display: a message box, the colour dialog and a property frame, each kept up by a
// scripted answer, is an X window of its own showing exactly its composed surface.
TEST(Presenter, EachDialogWindowIsAnXWindowShowingItsSurface) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) GTEST_SKIP() << "no X display";
  ::Display* test = XOpenDisplay(name);
  if (!test) GTEST_SKIP() << "X display " << name << " does not answer";
  fm::gdi::set_display_colours(0);
  ASSERT_TRUE(fm::display::start());
  fm::forms::register_form_class("Screen", [] { return fm::ComPtr<fm::forms::Form>(fm::make_object<ButtonForm>()); });
  auto* form = fm::forms::form_as<ButtonForm>("Screen");
  ASSERT_EQ(form->Show(), S_OK);
  const HWND h = form->hwnd();
  const CLSID page_class = fm::guid("{7E2A4C60-1D3B-4F85-A6C9-0B1D2E3F4A51}");
  fm::ole::register_page_class(page_class, [] {
    return fm::ComPtr<IPropertyPage>(fm::make_object<fm::ole::PropertyPage>(
        "General", std::vector<fm::ole::PageControl>{fm::ole::static_text(1, "The value's text"),
                                                     fm::ole::edit(2, "&Text", "Text")}).get());
  });
  // At 250 ms of each 500 the dialog's X window shows its surface.
  std::vector<std::string> seen;
  const auto check = [&](const char* what, std::vector<HWND> (*windows)()) {
    fm::input::at_ms(250, [&seen, what, windows, test, h] {
      const std::vector<HWND> all = windows();
      const unsigned long xw = all.size() == 1 ? fm::display::x_window(all[0]) : 0;
      int misses = -1;
      std::string sizes;
      const bool same = xw && xw != fm::display::x_window(h) && wait_until([&] {
        XSync(test, False);
        XWindowAttributes a;
        int w = 0, hh = 0;
        fm::display::composed_pixels(all[0], &w, &hh);
        if (!XGetWindowAttributes(test, xw, &a) || a.map_state != IsViewable) return false;
        sizes = std::to_string(a.width) + "x" + std::to_string(a.height) + " for " + std::to_string(w) + "x" +
                std::to_string(hh);
        return a.width == w && a.height == hh && same_as_composed(test, all[0], xw, &misses);
      });
      seen.push_back(std::string(what) + (same ? " shown" : " not shown (" + sizes + ", " + std::to_string(misses) + " misses)"));
    });
  };
  check("box", &fm::forms::box_windows);
  fm::dialog_answer_next(IDOK, "Must stop recording", 500);
  EXPECT_EQ(MessageBox(h, "Must stop recording before closing program", "Kemra", MB_OK), IDOK);
  check("colour dialog", &fm::forms::colour_dialog_windows);
  fm::dialog_answer_next(fm::DialogAnswer{IDCANCEL, {}, 500});
  COLORREF custom[16] = {};
  CHOOSECOLORA cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = h;
  cc.lpCustColors = custom;
  EXPECT_FALSE(ChooseColorA(&cc));
  check("property frame", &fm::forms::property_frame_windows);
  fm::dialog_answer_next(IDCANCEL, "General", 500);
  IUnknown* objects[] = {form->control("Text1").get()};
  EXPECT_EQ(OleCreatePropertyFrame(h, 0, 0, u"Text", 1, objects, 1, &page_class, 0, 0, nullptr), S_OK);
  EXPECT_EQ(seen, (std::vector<std::string>{"box shown", "colour dialog shown", "property frame shown"}));
  fm::ole::unregister_page_class(page_class);
  fm::forms::reset_forms_for_test();
  XCloseDisplay(test);
  fm::display::stop();
}
