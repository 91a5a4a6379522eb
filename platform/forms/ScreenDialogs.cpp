// Message boxes as windows: the layout (text wrapped at 480 pixels, a 32-pixel icon, 75 x 23 buttons), the
// picture, the keys and the mouse, and the two ways in: a scripted answer kept up, or the user's answer.
#include "platform/forms/ScreenDialogs.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/forms/ControlPictures.h"
#include "platform/forms/Form.h"
#include "platform/forms/Forms.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Clock.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"

namespace fm::forms {

namespace {

constexpr const char* kBoxClass = "FmMessageBox";
constexpr int kMargin = 12, kIcon = 32, kButtonW = 75, kButtonH = 23, kButtonGap = 6, kWrap = 480;

// The focus and pressed fields index both layout.buttons and request.buttons, which run in the
// same order. An answer of 0 means none yet, which works because the button ids are nonzero.
struct Box {
  DialogRequest request;
  BoxLayout layout;
  int focus = 0;
  int pressed = -1;
  bool capturing = false;
  int answer = 0;
  std::vector<HWND> disabled;  // the forms this box disabled
  HFONT font = nullptr;
};

// The map owns the state of the open boxes and finds it by window, while order keeps the sequence
// they opened in. open_message_box adds to both and close_box removes from both, so the two hold
// the same windows.
struct BoxesState {
  bool on = false;
  DWORD thread = 0;
  std::vector<HWND> order;
  std::map<HWND, std::unique_ptr<Box>> boxes;
};

BoxesState& boxes() {
  static BoxesState s;
  return s;
}

// Null for a window that is not in the map, which includes a box still being created and one
// already taken out by close_box.
Box* box_of(HWND h) {
  auto it = boxes().boxes.find(h);
  return it == boxes().boxes.end() ? nullptr : it->second.get();
}

const char* label_of(int id) {
  switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    case IDYES: return "Yes";
    case IDNO: return "No";
    default: return "";
  }
}

// Measures the wrapped text on the screen's DC first, since the icon, the button row and the
// client size all follow from it. The result is kept in the Box, so painting and hit testing use
// the same rectangles.
BoxLayout lay_out(const DialogRequest& r, HFONT font) {
  BoxLayout l;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  RECT text{0, 0, kWrap, 0};
  // A blank stands in for an empty message, so that there is a line to measure.
  const std::string t = r.text.empty() ? " " : r.text;
  // DT_CALCRECT draws nothing and writes the measured size into the rectangle. The wrapping flags
  // must match those in paint, or the lines would break elsewhere than measured.
  DrawText(dc, t.c_str(), int(t.size()), &text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  const bool icon = (r.style & MB_ICONMASK) != 0;
  int x = kMargin;
  if (icon) {
    l.icon = RECT{kMargin, kMargin, kMargin + kIcon, kMargin + kIcon};
    x += kIcon + kMargin;
  }
  const int text_h = text.bottom - text.top, text_w = text.right - text.left;
  // Text shorter than the icon is centred beside it: a height of 13 gives 12 + (32 - 13) / 2 = 21.
  // Taller text starts at the margin.
  const int top = icon && text_h < kIcon ? kMargin + (kIcon - text_h) / 2 : kMargin;
  l.text = RECT{x, top, x + text_w, top + text_h};
  const int n = int(r.buttons.size());
  // Three buttons make 3 * 75 + 2 * 6 = 237 pixels, so with both margins the box is at least 261
  // wide. A single OK needs only 99 and gets the minimum of 120, which puts the button at x = 22.
  const int row_w = n * kButtonW + (n - 1) * kButtonGap;
  const int width = std::max({int(l.text.right) + kMargin, row_w + 2 * kMargin, 120});
  const int row_y = std::max<int>(int(l.text.bottom), icon ? int(l.icon.bottom) : 0) + kMargin;
  for (int i = 0, bx = (width - row_w) / 2; i < n; ++i, bx += kButtonW + kButtonGap)
    l.buttons.push_back(RECT{bx, row_y, bx + kButtonW, row_y + kButtonH});
  l.client = RECT{0, 0, width, row_y + kButtonH + kMargin};
  return l;
}

void draw_icon(HDC dc, const RECT& r, UINT style) {
  const UINT icon = style & MB_ICONMASK;
  HPEN pen = CreatePen(PS_SOLID, 1, 0);
  HBRUSH fill = CreateSolidBrush(icon == MB_ICONEXCLAMATION ? RGB(255, 255, 0)
                                 : icon == MB_ICONHAND       ? RGB(255, 0, 0)
                                                             : RGB(0, 0, 255));
  HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, fill);
  const char* mark = "i";
  if (icon == MB_ICONEXCLAMATION) {
    const POINT tri[3] = {{(r.left + r.right) / 2, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}};
    Polygon(dc, tri, 3);
    mark = "!";
  } else {
    Ellipse(dc, r.left, r.top, r.right, r.bottom);
    mark = icon == MB_ICONHAND ? "X" : icon == MB_ICONQUESTION ? "?" : "i";
  }
  // The pen and brush leave the DC before they are deleted, because GDI objects must not be
  // deleted while selected.
  SelectObject(dc, op);
  SelectObject(dc, ob);
  DeleteObject(pen);
  DeleteObject(fill);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, icon == MB_ICONEXCLAMATION ? RGB(0, 0, 0) : RGB(255, 255, 255));
  RECT t = r;
  // A triangle is widest at its foot, so the mark is centred in a rectangle cut by 6 at the top,
  // which lowers it by 3 pixels.
  if (icon == MB_ICONEXCLAMATION) t.top += 6;
  DrawText(dc, mark, 1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// Draws the whole box from its stored state, so a handler that changes the focus or the pressed
// button only has to invalidate the window.
void paint(HWND h, Box& b) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(h, &ps);
  RECT client{};
  GetClientRect(h, &client);
  // The whole client area is filled here because the handlers invalidate without asking for the
  // background to be erased.
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  // Without an icon style lay_out leaves this rectangle empty, and nothing is drawn.
  if (b.layout.icon.right > b.layout.icon.left) draw_icon(dc, b.layout.icon, b.request.style);
  SelectObject(dc, b.font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  RECT text = b.layout.text;
  DrawText(dc, b.request.text.c_str(), int(b.request.text.size()), &text, DT_WORDBREAK | DT_NOPREFIX);
  for (std::size_t i = 0; i < b.layout.buttons.size(); ++i) {
    Look look;
    look.back = GetSysColor(COLOR_BTNFACE);
    look.fore = GetSysColor(COLOR_BTNTEXT);
    look.font = b.font;
    look.focused = int(i) == b.focus;
    draw_command_button(dc, b.layout.buttons[i], look, label_of(b.request.buttons[i]), int(i) == b.pressed,
                        int(i) == b.focus);
  }
  EndPaint(h, &ps);
}

// Esc and the close box: Cancel where there is one, OK on an OK box, nothing on Yes/No.
int cancel_answer(const DialogRequest& r) {
  const auto has = [&](int id) { return std::find(r.buttons.begin(), r.buttons.end(), id) != r.buttons.end(); };
  if (has(IDCANCEL)) return IDCANCEL;
  if (r.buttons == std::vector<int>{IDOK}) return IDOK;
  // A 0 is the same as no answer yet, so the loop in ask_user goes on and the box stays up.
  return 0;
}

// The right and bottom edges are outside the button, and a point in the 6-pixel gap between two
// buttons gives -1.
int button_at(const Box& b, POINT p) {
  for (std::size_t i = 0; i < b.layout.buttons.size(); ++i) {
    const RECT& r = b.layout.buttons[i];
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return int(i);
  }
  return -1;
}

// Input only records an answer here and does not close the window. The loop in ask_user sees the
// nonzero answer and calls close_box. There is at least one button, as open_message_box refuses a
// request without any, so the focus arithmetic cannot divide by zero.
LRESULT box_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  Box* b = box_of(h);
  // Creating and destroying the window sends messages while the box is not in the map, and those
  // get the default handling.
  if (!b) return DefWindowProc(h, msg, w, l);
  const int n = int(b->layout.buttons.size());
  switch (msg) {
    case WM_PAINT: paint(h, *b); return 0;
    case WM_KEYDOWN: {
      const bool shift = GetKeyState(VK_SHIFT) < 0;
      if (w == VK_TAB || w == VK_RIGHT || w == VK_DOWN || w == VK_LEFT || w == VK_UP) {
        const int step = (w == VK_LEFT || w == VK_UP || (w == VK_TAB && shift)) ? -1 : 1;
        // Adding n keeps the remainder from going negative: with three buttons, a step back from 0
        // gives (0 - 1 + 3) % 3 = 2, the last one.
        b->focus = (b->focus + step + n) % n;
        InvalidateRect(h, nullptr, FALSE);
      } else if (w == VK_RETURN || w == VK_SPACE) {
        b->answer = b->request.buttons[std::size_t(b->focus)];
      } else if (w == VK_ESCAPE) {
        b->answer = cancel_answer(b->request);
      }
      return 0;
    }
    case WM_CLOSE:
      // Returning without DefWindowProc matters, since its handling of WM_CLOSE destroys the
      // window before the answer could be read.
      b->answer = cancel_answer(b->request);
      return 0;
    case WM_LBUTTONDOWN: {
      const int i = button_at(*b, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
      if (i < 0) return 0;
      b->focus = b->pressed = i;
      b->capturing = true;
      // With the capture, the button-up arrives here even when the mouse has left the window.
      SetCapture(h);
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    }
    case WM_LBUTTONUP: {
      if (!b->capturing) return 0;
      b->capturing = false;
      ReleaseCapture();
      const int i = button_at(*b, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
      // Only a release on the button that was pressed answers, so sliding off before letting go
      // takes the click back.
      if (i >= 0 && i == b->pressed) b->answer = b->request.buttons[std::size_t(i)];
      b->pressed = -1;
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    }
    default: break;
  }
  return DefWindowProc(h, msg, w, l);
}

// A window's messages are handled on the thread that created it, so the boxes must be made on the
// thread that runs their loop.
bool on_screen_thread() {
  const BoxesState& s = boxes();
  return s.on && GetCurrentThreadId() == s.thread;
}

bool is_file_dialog(const DialogRequest& r) { return r.kind == "FileOpen" || r.kind == "FileSave"; }

// Null tells the caller that no window was made. On success the map owns the Box, and close_box
// must later undo what is set up here: the disabled forms, the font and the window.
HWND open_message_box(const DialogRequest& r) {
  if (!on_screen_thread() || r.kind != "MessageBox" || r.buttons.empty()) return nullptr;
  auto box = std::make_unique<Box>();
  box->request = r;
  box->font = dialog_font();
  box->layout = lay_out(r, box->font);
  // MB_DEFBUTTON2 is 0x100, so the shift by 8 gives index 1. An index past the last button falls
  // back to the first: MB_DEFBUTTON3 on a Yes/No box gives 2, which becomes 0.
  const std::size_t def = (r.style & MB_DEFMASK) >> 8;
  box->focus = int(def < r.buttons.size() ? def : 0);
  // Every form takes no input while the box is up.
  box->disabled = disable_every_form(r.owner);
  HWND h = create_dialog_window(kBoxClass, &box_proc, 0, box->layout.client, r);
  // Without a window close_box would never run for this box, so the forms and the font are given
  // back here.
  if (!h) {
    enable_again(box->disabled);
    DeleteObject(box->font);
    return nullptr;
  }
  // The box goes into the map before it is shown, because show_dialog_window paints at once and
  // box_proc needs to find it.
  boxes().boxes[h] = std::move(box);
  boxes().order.push_back(h);
  show_dialog_window(h);
  return h;
}

HWND open_box(const DialogRequest& r) {
  if (is_file_dialog(r)) return on_screen_thread() ? open_file_dialog(r) : nullptr;
  if (r.kind == "ChooseColor") return on_screen_thread() ? open_colour_dialog(r) : nullptr;
  if (r.kind == "PropertyFrame") return on_screen_thread() ? open_property_frame(r) : nullptr;
  return open_message_box(r);
}

// A handle does not tell its kind, so one that is not a message box is passed to the closers of
// the other three.
void close_box(HWND h) {
  BoxesState& s = boxes();
  auto it = s.boxes.find(h);
  if (it == s.boxes.end()) {
    close_file_dialog(h);
    close_colour_dialog(h);
    close_property_frame(h);
    return;
  }
  // The state leaves the map before the window goes, so messages sent during destruction find no
  // box. The local pointer keeps the form list and the font alive until the end.
  std::unique_ptr<Box> box = std::move(it->second);
  s.boxes.erase(it);
  s.order.erase(std::remove(s.order.begin(), s.order.end(), h), s.order.end());
  if (GetCapture() == h) ReleaseCapture();
  DestroyWindow(h);
  enable_again(box->disabled);
  DeleteObject(box->font);
}

// A dialog form is a form on the screen already: the user works its own controls until it goes down.
DialogAnswer user_works_form(const DialogRequest& r) {
  // For this kind the request's text is the name the form is looked up by.
  const ComPtr<Form> f = form(r.text);
  const auto up = [&f] { return f && f->loaded() && f->visible(); };
  if (!up()) return DialogAnswer{};
  run_nested_loop([&] { return !up(); });
  // A form that went down counts as OK. If it is still up, the loop ended for another reason and
  // the answer stays empty.
  return up() ? DialogAnswer{} : DialogAnswer{IDOK, {}, 0};
}

// ---- Boxes asked for on another thread -------------------------------------------------------------------------
// The asker waits while the screen's thread shows the box (a message to a window of its own wakes it there).

constexpr const char* kRelayClass = "FmBoxRelay";
constexpr UINT kRelayAsk = WM_APP + 0x4B0;

// Lives on the asking thread's stack and is queued by pointer, so that thread has to stay in its
// wait until done is set.
struct Ask {
  DialogRequest request;
  DialogAnswer answer;
  bool done = false;
};

// The mutex guards the queue, the window handle, and the answer and done flag of each Ask.
struct Relay {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<Ask*> waiting;
  HWND window = nullptr;
};

Relay& relay() {
  static Relay* r = new Relay;  // worker threads may still wait during exit
  return *r;
}

DialogAnswer ask_user(const DialogRequest& r);

// Empties the queue on each message, so one message may serve several askers and a later one may
// find nothing left.
LRESULT relay_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg != kRelayAsk) return DefWindowProc(h, msg, w, l);
  Relay& rl = relay();
  for (;;) {
    Ask* ask = nullptr;
    {
      std::lock_guard lk(rl.mu);
      if (rl.waiting.empty()) break;
      ask = rl.waiting.front();
      rl.waiting.pop_front();
    }
    // The lock is not held while the user answers: askers must be able to queue meanwhile, and the
    // nested loop may enter this procedure again on the same thread, which would lock the mutex
    // twice.
    const DialogAnswer answer = ask_user(ask->request);
    {
      std::lock_guard lk(rl.mu);
      ask->answer = answer;
      // Once done is seen the asker returns and its Ask is gone, so nothing after this block may
      // touch it.
      ask->done = true;
    }
    // The askers share one condition variable, so all are woken and each checks its own flag.
    rl.cv.notify_all();
  }
  return 0;
}

DialogAnswer ask_on_screen_thread(const DialogRequest& r) {
  Relay& rl = relay();
  Ask ask{r, {}, false};
  HWND target = nullptr;
  {
    std::lock_guard lk(rl.mu);
    if (!rl.window) return DialogAnswer{};
    // Queued before the message is posted, so that relay_proc finds the request when the message
    // arrives.
    rl.waiting.push_back(&ask);
    target = rl.window;
  }
  if (!PostMessage(target, kRelayAsk, 0, 0)) {
    std::lock_guard lk(rl.mu);
    rl.waiting.erase(std::remove(rl.waiting.begin(), rl.waiting.end(), &ask), rl.waiting.end());
    return DialogAnswer{};
  }
  std::unique_lock lk(rl.mu);
  // The condition covers a wake meant for another asker, and an answer given before the wait
  // began.
  rl.cv.wait(lk, [&ask] { return ask.done; });
  return ask.answer;
}

// Must run on the screen's thread, since posted requests are handled on the thread that made this
// window. The window is never shown and serves only to receive them.
void start_relay() {
  WNDCLASS existing{};
  if (!::GetClassInfo(nullptr, kRelayClass, &existing)) {
    WNDCLASS wc{};
    wc.lpfnWndProc = &relay_proc;
    wc.lpszClassName = kRelayClass;
    RegisterClass(&wc);
  }
  HWND h = CreateWindowEx(0, kRelayClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  std::lock_guard lk(relay().mu);
  relay().window = h;
}

// Screen dialogs off: the askers still waiting get no answer (the responder's default then).
void stop_relay() {
  Relay& rl = relay();
  HWND h = nullptr;
  {
    std::lock_guard lk(rl.mu);
    // Clearing the handle under the same lock that empties the queue means a later asker sees no
    // window and returns at once instead of waiting for good.
    h = std::exchange(rl.window, nullptr);
    for (Ask* ask : rl.waiting) ask->done = true;
    rl.waiting.clear();
  }
  rl.cv.notify_all();
  if (h && IsWindow(h)) DestroyWindow(h);
}

// The user's answer at the box's window; 0 when the loop ran out of things to wait for first.
DialogAnswer ask_user(const DialogRequest& r) {
  // Another thread's request goes through the relay, which calls this function again on the
  // screen's thread and then passes this test.
  if (!on_screen_thread()) return ask_on_screen_thread(r);
  if (r.kind == "Form") return user_works_form(r);
  if (is_file_dialog(r) || r.kind == "ChooseColor" || r.kind == "PropertyFrame") {
    HWND h = open_box(r);
    if (!h) return DialogAnswer{};
    DialogAnswer a;
    run_nested_loop([&] {
      return !IsWindow(h) || file_dialog_answer(h, a) || colour_dialog_answer(h, a) || property_frame_answer(h, a);
    });
    close_box(h);
    return a;
  }
  HWND h = open_box(r);
  if (!h) return DialogAnswer{};
  // The box is looked up afresh on each pass, because it may be closed while the loop runs, for
  // instance when screen dialogs are turned off. That ends the loop with answer 0.
  run_nested_loop([h] {
    const Box* b = box_of(h);
    return !b || b->answer != 0;
  });
  const Box* b = box_of(h);
  DialogAnswer a{b ? b->answer : 0, {}, 0};
  close_box(h);
  return a;
}

}  // namespace

// The calling thread becomes the one that shows boxes. Turning off unhooks the callbacks first, so
// no new box opens through them, then closes message boxes newest first, then the other dialogs,
// and last releases the waiting threads.
void set_screen_dialogs(bool on, bool wait_for_user) {
  BoxesState& s = boxes();
  s.on = on;
  s.thread = GetCurrentThreadId();
  if (on) {
    if (!IsWindow(relay().window)) start_relay();
    dialog_set_windows(DialogWindows{&open_box, &close_box});
    // Without a presenter nobody waits for the user, but the window callbacks stay set, so a box
    // that is kept up can still show.
    dialog_set_presenter(wait_for_user ? std::function<DialogAnswer(const DialogRequest&)>(&ask_user) : nullptr);
  } else {
    dialog_set_windows(DialogWindows{});
    dialog_set_presenter(nullptr);
    while (!s.order.empty()) close_box(s.order.back());
    for (HWND h : file_dialog_windows()) close_file_dialog(h);
    for (HWND h : colour_dialog_windows()) close_colour_dialog(h);
    for (HWND h : property_frame_windows()) close_property_frame(h);
    stop_relay();
  }
}

// Returns only the windows it disabled itself, which makes nesting work: a second box finds the
// forms already disabled and lists none, so closing it leaves them disabled for the first.
std::vector<HWND> disable_every_form(HWND owner) {
  std::vector<HWND> out;
  for (const ComPtr<Form>& f : loaded_forms())
    if (f->hwnd() && IsWindowEnabled(f->hwnd())) {
      EnableWindow(f->hwnd(), FALSE);
      out.push_back(f->hwnd());
    }
  // A box over one of our dialog windows (a page's refusal over the frame) takes its input too.
  const HWND top = owner && IsWindow(owner) ? GetAncestor(owner, GA_ROOT) : nullptr;
  // When the owner belongs to a form, the loop above has already disabled it, and this test keeps
  // it from being listed twice.
  if (top && IsWindowEnabled(top)) {
    EnableWindow(top, FALSE);
    out.push_back(top);
  }
  return out;
}

// A form may have been destroyed while the dialog was up, so handles that are no longer windows
// are skipped.
void enable_again(const std::vector<HWND>& forms) {
  for (HWND f : forms)
    if (IsWindow(f)) EnableWindow(f, TRUE);
}

// The class is registered once, so the procedure and style given on the first call hold for later
// windows of that class name.
HWND create_dialog_window(const char* class_name, WNDPROC proc, UINT class_style, const RECT& client,
                          const DialogRequest& r) {
  WNDCLASS existing{};
  if (!::GetClassInfo(nullptr, class_name, &existing)) {
    WNDCLASS wc{};
    wc.style = class_style;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = class_name;
    RegisterClass(&wc);
  }
  constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  RECT frame = client;
  // Grows the client rectangle by the caption and borders. Its left and top may become negative,
  // so the size is taken from differences.
  AdjustWindowRect(&frame, kStyle, FALSE);
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  HWND owner = r.owner ? GetAncestor(r.owner, GA_ROOT) : nullptr;
  RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (owner) GetWindowRect(owner, &around);
  // Centred, but kept on the screen: a title bar above its top could not be reached.
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // On a screen 800 wide, a 300-pixel dialog over an owner from 700 to 900 would start at 650 and
  // is held to 500. For a dialog wider than the screen the upper bound is 0, so its left edge
  // stays visible.
  const int x = std::clamp(int(around.left + around.right - w) / 2, 0, std::max(0, sw - w));
  const int y = std::clamp(int(around.top + around.bottom - h) / 2, 0, std::max(0, sh - h));
  return CreateWindowEx(0, class_name, r.caption.c_str(), kStyle, x, y, w, h, owner, nullptr, nullptr, nullptr);
}

// A null dialog is the case where the window could not be made: the forms and the font still have
// to be given back.
void release_dialog_window(HWND dialog, DialogWindowState& state) {
  if (dialog) {
    if (GetCapture() == dialog) ReleaseCapture();
    DestroyWindow(dialog);
  }
  enable_again(state.disabled);
  DeleteObject(state.font);
}

namespace {
bool within(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
}  // namespace

bool press_dialog_button(HWND dialog, DialogWindowState& state, const RECT& ok, const RECT& cancel, POINT p) {
  if (!within(ok, p) && !within(cancel, p)) return false;
  state.pressed = within(ok, p) ? 0 : 1;
  state.capturing = true;
  SetCapture(dialog);
  InvalidateRect(dialog, nullptr, FALSE);
  return true;
}

int release_dialog_button(HWND dialog, DialogWindowState& state, const RECT& ok, const RECT& cancel, POINT p) {
  // A button-up whose press was not on OK or Cancel has nothing to finish.
  if (!state.capturing) return -1;
  state.capturing = false;
  ReleaseCapture();
  const int was = std::exchange(state.pressed, -1);
  InvalidateRect(dialog, nullptr, FALSE);
  return was == 0 && within(ok, p) ? 0 : was == 1 && within(cancel, p) ? 1 : -1;
}

// UpdateWindow paints straight away instead of waiting for the loop, so the dialog's state must be
// in place before this call.
void show_dialog_window(HWND h) {
  ShowWindow(h, SW_SHOW);
  SetActiveWindow(h);
  SetFocus(h);
  UpdateWindow(h);
}

// A negative height asks for the character height in pixels: 8.25 points at 96 dpi is 8.25 * 96 /
// 72 = 11. The caller owns the font and must delete it.
HFONT dialog_font() {
  LOGFONTA lf{};
  lf.lfHeight = -11;  // 8.25 points
  lf.lfWeight = 400;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "MS Sans Serif");
  return CreateFontIndirectA(&lf);
}

namespace {
// The first visible row is worked out from the hot one and not stored, so drawing and hit testing
// agree. With 20 items, 8 rows and hot at 10, it is 10 - 8 + 1 = 3, which shows rows 3 to 10.
int drop_list_top(const DropList& l) {
  const int rows = drop_down_rows(l.count);
  return std::clamp(l.hot - rows + 1, 0, std::max(0, l.count - rows));
}
}  // namespace

void open_drop_list(HWND dialog, DropList& l, int owner, int count, int hot, const RECT& field, HFONT font) {
  HDC dc = GetDC(dialog);
  l.row_height = row_height(dc, font);
  ReleaseDC(dialog, dc);
  l.owner = owner;
  l.count = count;
  l.hot = hot;
  // The extra 4 are the 2-pixel borders above and below the rows, which drop_list_row_at leaves
  // out again.
  const int height = drop_down_rows(count) * l.row_height + 4;
  RECT client{};
  GetClientRect(dialog, &client);
  l.rect = RECT{field.left, field.bottom, field.right, field.bottom + height};
  // Moving up by both heights puts the list's bottom on the field's top: for a field from 200 to
  // 220 and a height of 108, 220..328 becomes 92..200.
  if (l.rect.bottom > client.bottom) OffsetRect(&l.rect, 0, -(height + (field.bottom - field.top)));
}

void draw_drop_list(HDC dc, const DropList& l, HFONT font, const std::function<std::string(int)>& item) {
  if (!l.open()) return;
  ListLook list;
  list.count = l.count;
  list.item = item;
  list.index = l.hot;
  list.top = drop_list_top(l);
  Look field;
  field.back = GetSysColor(COLOR_WINDOW);
  field.fore = GetSysColor(COLOR_WINDOWTEXT);
  field.font = font;
  draw_list_box(dc, l.rect, field, list);
  FrameRect(dc, &l.rect, GetSysColorBrush(COLOR_WINDOWFRAME));
}

int drop_list_row_at(const DropList& l, POINT p) {
  if (!l.open() || p.x < l.rect.left || p.x >= l.rect.right || p.y < l.rect.top + 2 || p.y >= l.rect.bottom - 2)
    return -1;
  // With rows of 13 pixels and row 3 on top, a point 30 below the list's edge gives 3 + 28 / 13 =
  // 5. The lower bound of 1 keeps a zero row height from dividing by zero.
  const int row = drop_list_top(l) + (p.y - l.rect.top - 2) / std::max(1, l.row_height);
  return row < l.count ? row : -1;
}

// Stops at the ends and does not wrap as a box's buttons do. An empty list gives 0.
void step_drop_list(DropList& l, int step) { l.hot = std::clamp(l.hot + step, 0, std::max(0, l.count - 1)); }

bool screen_dialogs() { return boxes().on; }

std::vector<HWND> box_windows() { return boxes().order; }

// A window that is no open message box gives a layout of empty rectangles and no buttons.
BoxLayout box_layout(HWND box) {
  const Box* b = box_of(box);
  return b ? b->layout : BoxLayout{};
}

int box_focus(HWND box) {
  const Box* b = box_of(box);
  return b ? b->focus : -1;
}

}  // namespace fm::forms
