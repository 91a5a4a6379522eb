// The dialog manager and the behaviour of the controls its templates make.
#include "platform/win/Dialog.h"

#include "platform/win/Input.h"
#include "platform/win/MessageBox.h"
#include "platform/win/WinState.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace {

// The system window class name for dialogs. ensure_class registers it and create_impl makes dialog
// windows from it.
constexpr const char* kDialogClass = "#32770";
// Pixel size of one dialog base unit cell. Four horizontal template units make kBaseX pixels and
// eight vertical units make kBaseY, so the same scaling appears in create_impl and MapDialogRect.
constexpr int kBaseX = 6, kBaseY = 13;

// What the manager knows about one open dialog. The entry is made in create_impl right after the
// window exists and goes away in DefDlgProc on WM_NCDESTROY.
struct DlgInfo {
  DLGPROC proc = nullptr;
  bool modal = false;
  // Set by EndDialog. The window still exists at that point; run_modal sees the flag, leaves its
  // loop and destroys the window itself.
  bool ended = false;
  INT_PTR result = 0;
  // Id of the button that Enter presses, or 0 when the dialog has none.
  int def_id = 0;
  HWND owner = nullptr;
  // May name a control that has since been destroyed, so DefDlgProc checks it before use.
  HWND last_focus = nullptr;
};


// Per-edit state beside the text, which stays in the window itself. The two selection ends may be
// in either order and may lie past the end of a text that has shrunk, so edit_replace and the
// backspace code sort and clamp them first.
struct EditState {
  std::size_t limit = 30000;
  std::size_t sel_start = 0, sel_end = 0;
  // The mask character; 0 means the text is shown as it is.
  char password = 0;
};

struct ListItem {
  std::string text;
  ULONG_PTR data = 0;
};

// Contents and view of one list box. sel is -1 when nothing is selected, and top is the index of
// the first row drawn.
struct ListState {
  std::vector<ListItem> items;
  int sel = -1;
  int top = 0;
  int item_height = kBaseY;
  std::vector<int> tab_stops;
  int extent = 0;
};

// An answer prepared for a coming modal dialog. An empty expect matches whichever dialog opens
// next.
struct Script {
  std::string expect;
  std::function<void(HWND)> run;
};

// All state shared by the dialogs and their controls, under one mutex. The mutex is not recursive
// and the window procedures lock it themselves, so it must be released before sending a message,
// moving the focus or calling a dialog procedure; otherwise the thread would block on itself.
struct DlgState {
  std::mutex mu;
  std::map<HWND, DlgInfo> dialogs;
  std::map<std::string, std::pair<std::string, fm::win::DialogTemplate>> templates;  // key -> (name, template)
  std::map<HWND, EditState> edits;
  // A button without an entry counts as unchecked.
  std::map<HWND, int> checks;
  std::map<HWND, ListState> lists;
  std::deque<Script> scripts;
};

// Built on first use, so it does not depend on the initialisation order of other static objects.
DlgState& ds() {
  static DlgState s;
  return s;
}

// Controls tell their dialog when they take the focus, so it can be given back on activation.
void remember_focus(HWND control) {
  // Only the direct parent is looked up; a control whose parent is not a registered dialog changes
  // nothing.
  HWND dialog = GetParent(control);
  std::lock_guard lk(ds().mu);
  auto it = ds().dialogs.find(dialog);
  if (it != ds().dialogs.end()) it->second.last_focus = control;
}

// GetWindowText writes a terminating zero, so the buffer gets one extra byte, which the last
// resize drops again.
std::string text_of(HWND h) {
  const int n = GetWindowTextLength(h);
  std::string s(static_cast<std::size_t>(n) + 1, '\0');
  GetWindowText(h, s.data(), n + 1);
  s.resize(static_cast<std::size_t>(n));
  return s;
}

DWORD style_of(HWND h) { return static_cast<DWORD>(GetWindowLongPtr(h, GWL_STYLE)); }

// Window class names are case-insensitive, so the name is lowered here and callers compare with
// "edit", "button" or "listbox".
std::string class_of(HWND h) {
  char buf[64] = {};
  GetClassName(h, buf, sizeof buf);
  std::string s = buf;
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

// Sends WM_COMMAND with the control's id in the low word and the code in the high word. It returns
// only after the parent has handled it, and the parent may call back into this control, so the
// lock must not be held.
void notify(HWND control, UINT code) {
  if (HWND parent = GetParent(control))
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), static_cast<WORD>(code)),
                reinterpret_cast<LPARAM>(control));
}

// Call with the mutex held, and drop the pointer before releasing it: another call may erase the
// entry.
DlgInfo* info_locked(HWND h) {
  auto it = ds().dialogs.find(h);
  return it == ds().dialogs.end() ? nullptr : &it->second;
}

// Decides which focused buttons take Enter for themselves in IsDialogMessage. Check boxes, radio
// buttons and group boxes do not, so Enter goes to the default button there.
bool is_push_button(HWND h) {
  if (class_of(h) != "button") return false;
  const DWORD t = style_of(h) & BS_TYPEMASK;
  return t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_OWNERDRAW;
}

// ---- edit

void set_edit_text_raw(HWND h, const std::string& s) { DefWindowProc(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.c_str())); }

// The single path for typed, deleted and replaced text: it swaps the selection for the new text,
// puts the caret behind it and tells the parent.
void edit_replace(HWND h, const std::string& insert) {
  std::string text = text_of(h);
  EditState st;
  {
    std::lock_guard lk(ds().mu);
    st = ds().edits[h];
  }
  // With 10 characters, a selection from 2 to 5 and 4 characters to insert, s is 2, e is 5, the
  // new length is 10 - 3 + 4 = 11 and the caret lands at 6.
  const std::size_t s = std::min({st.sel_start, st.sel_end, text.size()});
  const std::size_t e = std::min(std::max(st.sel_start, st.sel_end), text.size());
  // Text that would not fit is refused whole, not cut: the old text and selection stay and the
  // parent gets EN_MAXTEXT.
  if (text.size() - (e - s) + insert.size() > st.limit) {
    notify(h, EN_MAXTEXT);
    return;
  }
  text = text.substr(0, s) + insert + text.substr(e);
  // Goes straight to DefWindowProc. Passing through edit_proc's WM_SETTEXT would move the caret to
  // 0 and send EN_CHANGE a second time.
  set_edit_text_raw(h, text);
  {
    std::lock_guard lk(ds().mu);
    auto& es = ds().edits[h];
    es.sel_start = es.sel_end = s + insert.size();
  }
  // Sent last, so a handler that reads the control sees the new text and caret.
  notify(h, EN_CHANGE);
}

// Window procedure put on edit controls by create_impl. Messages it does not finish go to
// DefWindowProc, which keeps the text.
LRESULT edit_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_CHAR: {
      const char c = static_cast<char>(w);
      const DWORD style = style_of(h);
      if (c == '\b') {
        std::string text = text_of(h);
        std::size_t s, e;
        {
          std::lock_guard lk(ds().mu);
          auto& es = ds().edits[h];
          s = std::min({es.sel_start, es.sel_end, text.size()});
          e = std::min(std::max(es.sel_start, es.sel_end), text.size());
          // With only a caret, the character before it becomes the selection, and edit_replace
          // then deletes it. A caret at 0 leaves s equal to e, so nothing changes and no EN_CHANGE
          // is sent.
          if (s == e && s > 0) --s;
          es.sel_start = s;
          es.sel_end = e;
        }
        if (s != e) edit_replace(h, "");
        return 0;
      }
      if (c == '\r' || c == '\n') {
        // A single-line edit swallows the line break; a multiline one stores it as the two
        // characters CR LF.
        if (style & ES_MULTILINE) edit_replace(h, "\r\n");
        return 0;
      }
      // The cast matters where char is signed: characters from 128 up would be negative and would
      // be dropped as control characters.
      if (static_cast<unsigned char>(c) < 32) return 0;
      // Applies to typed characters only; WM_SETTEXT and EM_REPLACESEL can still put other text
      // into a number field.
      if ((style & ES_NUMBER) && (c < '0' || c > '9')) {
        MessageBeep(0xFFFFFFFF);
        return 0;
      }
      edit_replace(h, std::string(1, c));
      return 0;
    }
    case WM_SETTEXT: {
      // Text set this way is not measured against the limit, which only edit_replace enforces.
      const LRESULT r = DefWindowProc(h, msg, w, l);
      {
        std::lock_guard lk(ds().mu);
        auto& es = ds().edits[h];
        es.sel_start = es.sel_end = 0;
      }
      notify(h, EN_CHANGE);
      return r;
    }
    case EM_LIMITTEXT: {
      std::lock_guard lk(ds().mu);
      // Zero asks for no practical limit and is stored as the largest value used here.
      ds().edits[h].limit = w ? static_cast<std::size_t>(w) : 0x7FFFFFFE;
      return 0;
    }
    case EM_GETLIMITTEXT: {
      std::lock_guard lk(ds().mu);
      return static_cast<LRESULT>(ds().edits[h].limit);
    }
    case EM_SETSEL: {
      const std::size_t len = text_of(h).size();
      const auto s = static_cast<std::intptr_t>(w), e = static_cast<std::intptr_t>(l);
      std::lock_guard lk(ds().mu);
      auto& es = ds().edits[h];
      // A negative start removes the selection and leaves the caret at its stored end. Otherwise a
      // negative end means the end of the text, so (0, -1) selects everything.
      if (s < 0) {
        es.sel_start = es.sel_end = std::min(es.sel_end, len);
      } else {
        es.sel_start = std::min(static_cast<std::size_t>(s), len);
        es.sel_end = e < 0 ? len : std::min(static_cast<std::size_t>(e), len);
      }
      return 0;
    }
    case EM_GETSEL: {
      std::lock_guard lk(ds().mu);
      const auto& es = ds().edits[h];
      const auto s = static_cast<DWORD>(std::min(es.sel_start, es.sel_end));
      const auto e = static_cast<DWORD>(std::max(es.sel_start, es.sel_end));
      // The pointers receive full 32-bit positions, while the return value packs them into 16 bits
      // each, so positions above 65535 are only right through the pointers.
      if (w) *reinterpret_cast<DWORD*>(w) = s;
      if (l) *reinterpret_cast<DWORD*>(l) = e;
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(s), static_cast<WORD>(e)));
    }
    case EM_REPLACESEL: edit_replace(h, l ? reinterpret_cast<const char*>(l) : ""); return 0;
    case EM_SETPASSWORDCHAR: {
      std::lock_guard lk(ds().mu);
      ds().edits[h].password = static_cast<char>(w);
      return 0;
    }
    case EM_GETPASSWORDCHAR: {
      std::lock_guard lk(ds().mu);
      return static_cast<unsigned char>(ds().edits[h].password);
    }
    case WM_SETFOCUS:
      remember_focus(h);
      notify(h, EN_SETFOCUS);
      break;
    case WM_KILLFOCUS: notify(h, EN_KILLFOCUS); break;
    case WM_LBUTTONDOWN: SetFocus(h); return 0;
  }
  return DefWindowProc(h, msg, w, l);
}

// ---- buttons

void set_check(HWND h, int check) {
  {
    // The lock covers only the map write and is released before the window is invalidated.
    std::lock_guard lk(ds().mu);
    ds().checks[h] = check;
  }
  InvalidateRect(h, nullptr, TRUE);
}

int get_check(HWND h) {
  std::lock_guard lk(ds().mu);
  auto it = ds().checks.find(h);
  return it == ds().checks.end() ? 0 : it->second;
}

// The radio buttons of h's group: from the sibling that starts the group (WS_GROUP) to the next group.
std::vector<HWND> radio_group(HWND h) {
  // The order of the siblings defines the groups. With A, B, C, D and WS_GROUP on A and D, asking
  // for B walks back to A and collects A, B and C.
  const auto siblings = fm::win::child_windows(GetParent(h));
  auto at = std::find(siblings.begin(), siblings.end(), h);
  if (at == siblings.end()) return {h};
  auto first = at;
  while (first != siblings.begin() && !(style_of(*first) & WS_GROUP)) --first;
  std::vector<HWND> out;
  for (auto it = first; it != siblings.end(); ++it) {
    // The group's own first button carries WS_GROUP too, so it must not end the scan.
    if (it != first && (style_of(*it) & WS_GROUP)) break;
    const DWORD t = style_of(*it) & BS_TYPEMASK;
    if (class_of(*it) == "button" && (t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON)) out.push_back(*it);
  }
  return out;
}

// Shared by mouse clicks and BM_CLICK. The check state changes before BN_CLICKED goes out, so the
// parent reads the new state in its handler.
void button_clicked(HWND h) {
  const DWORD t = style_of(h) & BS_TYPEMASK;
  // Any non-zero state goes back to 0, so the automatic toggle has just two states.
  if (t == BS_AUTOCHECKBOX) set_check(h, get_check(h) ? 0 : 1);
  if (t == BS_AUTORADIOBUTTON)
    for (HWND r : radio_group(h)) set_check(r, r == h ? 1 : 0);
  notify(h, BN_CLICKED);
}

void send_draw_item(HWND owner_of, UINT type, HWND item, UINT index, UINT state, HDC dc, RECT rc, ULONG_PTR data) {
  // The structure lives on this stack frame. That works because SendMessage returns after the
  // parent has drawn, but the parent must not keep the pointer.
  DRAWITEMSTRUCT dis{type, static_cast<UINT>(GetDlgCtrlID(item)), index, ODA_DRAWENTIRE, state, item, dc, rc, data};
  SendMessage(owner_of, WM_DRAWITEM, static_cast<WPARAM>(GetDlgCtrlID(item)), reinterpret_cast<LPARAM>(&dis));
}

LRESULT button_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // Capture marks the button as pressed and brings the release here even when the mouse has
      // left it. A group box never captures, so it cannot be clicked.
      if (is_push_button(h) || (style_of(h) & BS_TYPEMASK) != BS_GROUPBOX) SetCapture(h);
      return 0;
    case WM_LBUTTONUP: {
      // A release counts only if the press began on this button.
      if (GetCapture() != h) return 0;
      // Capture ends before the click is reported, because the handler may close the dialog or
      // open another one.
      ReleaseCapture();
      RECT rc{};
      GetClientRect(h, &rc);
      const int x = GET_X_LPARAM(l), y = GET_Y_LPARAM(l);
      // Dragging off the button cancels the click. With capture the coordinates can be negative,
      // hence the lower bounds.
      if (x >= 0 && y >= 0 && x < rc.right && y < rc.bottom) button_clicked(h);
      return 0;
    }
    case BM_CLICK: button_clicked(h); return 0;
    case WM_SETFOCUS: remember_focus(h); break;
    case BM_SETCHECK: set_check(h, static_cast<int>(w)); return 0;
    case BM_GETCHECK: return get_check(h);
    case WM_PAINT:
      if ((style_of(h) & BS_TYPEMASK) == BS_OWNERDRAW) {
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(h, &ps);
        RECT rc{};
        GetClientRect(h, &rc);
        // The button's parent does the drawing, between BeginPaint and EndPaint, and the device
        // context is valid only there.
        send_draw_item(GetParent(h), ODT_BUTTON, h, 0, GetFocus() == h ? ODS_FOCUS : 0, dc, rc, 0);
        EndPaint(h, &ps);
        return 0;
      }
      break;
  }
  return DefWindowProc(h, msg, w, l);
}

// ---- list boxes

bool less_no_case(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return low(x) < low(y);
  });
}

// Rounds up so that a partly visible last row is drawn too: a height of 100 with rows of 13 gives
// (100 + 12) / 13 = 8, seven full rows and a part.
int visible_rows(HWND h, int item_height) {
  RECT rc{};
  GetClientRect(h, &rc);
  return item_height > 0 ? (rc.bottom + item_height - 1) / item_height : 0;
}

void list_clicked(HWND h, LPARAM l, bool dbl) {
  // Must come before the lock: gaining the focus runs remember_focus, which takes the same mutex.
  SetFocus(h);
  int index;
  {
    std::lock_guard lk(ds().mu);
    auto& st = ds().lists[h];
    // Maps the click to a row: with top 3 and rows of 13 pixels, y = 30 gives 3 + 2 = 5.
    index = st.top + GET_Y_LPARAM(l) / std::max(1, st.item_height);
    // A click below the last item takes the focus but keeps the selection and sends no notice.
    if (index < 0 || index >= static_cast<int>(st.items.size())) return;
    st.sel = index;
  }
  InvalidateRect(h, nullptr, TRUE);
  if (style_of(h) & LBS_NOTIFY) notify(h, dbl ? LBN_DBLCLK : LBN_SELCHANGE);
}

// Window procedure put on list boxes by create_impl. Indexes arrive unsigned, so -1 becomes a huge
// value and fails the same upper bound check as any other bad index.
LRESULT list_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  auto& s = ds();
  switch (msg) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      const std::string text = l ? reinterpret_cast<const char*>(l) : "";
      LRESULT at;
      {
        std::lock_guard lk(s.mu);
        auto& items = s.lists[h].items;
        std::size_t pos = items.size();
        // A position of -1 appends, and one past the end is pulled back to the end.
        if (msg == LB_INSERTSTRING && static_cast<std::intptr_t>(w) >= 0) pos = std::min<std::size_t>(w, items.size());
        // Only LB_ADDSTRING sorts. upper_bound places a new item behind equal ones, so items that
        // differ only in case keep the order they were added in. It relies on the list being
        // sorted already.
        if (msg == LB_ADDSTRING && (style_of(h) & LBS_SORT))
          pos = static_cast<std::size_t>(
              std::upper_bound(items.begin(), items.end(), text,
                               [](const std::string& t, const ListItem& i) { return less_no_case(t, i.text); }) -
              items.begin());
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(pos), ListItem{text, 0});
        at = static_cast<LRESULT>(pos);
      }
      InvalidateRect(h, nullptr, TRUE);
      return at;
    }
    case LB_DELETESTRING: {
      std::lock_guard lk(s.mu);
      auto& st = s.lists[h];
      if (w >= st.items.size()) return LB_ERR;
      st.items.erase(st.items.begin() + static_cast<std::ptrdiff_t>(w));
      // The selection follows its item: with row 5 selected, deleting row 2 makes it 4, and
      // deleting row 5 clears it.
      if (st.sel == static_cast<int>(w)) st.sel = -1;
      else if (st.sel > static_cast<int>(w)) --st.sel;
      return static_cast<LRESULT>(st.items.size());
    }
    case LB_RESETCONTENT: {
      {
        std::lock_guard lk(s.mu);
        auto& st = s.lists[h];
        st.items.clear();
        st.sel = -1;
        st.top = 0;
      }
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case LB_SETCURSEL: {
      std::lock_guard lk(s.mu);
      auto& st = s.lists[h];
      const auto i = static_cast<std::intptr_t>(w);
      st.sel = i >= 0 && i < static_cast<std::intptr_t>(st.items.size()) ? static_cast<int>(i) : -1;
      // Asking for -1 is a valid way to clear the selection; other bad indexes also clear it but
      // report LB_ERR.
      return i == -1 || st.sel >= 0 ? st.sel : LB_ERR;
    }
    case LB_GETCURSEL: {
      std::lock_guard lk(s.mu);
      return s.lists[h].sel;
    }
    case LB_GETCOUNT: {
      std::lock_guard lk(s.mu);
      return static_cast<LRESULT>(s.lists[h].items.size());
    }
    case LB_GETTEXT:
    case LB_GETTEXTLEN: {
      std::lock_guard lk(s.mu);
      auto& st = s.lists[h];
      if (w >= st.items.size()) return LB_ERR;
      const std::string& t = st.items[w].text;
      // The caller's buffer must hold the length plus one byte for the terminator. LB_GETTEXTLEN
      // returns the length without it.
      if (msg == LB_GETTEXT && l) std::memcpy(reinterpret_cast<char*>(l), t.c_str(), t.size() + 1);
      return static_cast<LRESULT>(t.size());
    }
    case LB_FINDSTRING: {
      const std::string want = l ? reinterpret_cast<const char*>(l) : "";
      std::lock_guard lk(s.mu);
      const auto& items = s.lists[h].items;
      const std::size_t n = items.size();
      // The search begins after row w and wraps, so w itself is tried last: with 5 items and w = 3
      // the order is 4, 0, 1, 2, 3. A w of -1 starts at row 0.
      const std::size_t start = static_cast<std::intptr_t>(w) < 0 ? 0 : w + 1;
      for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = (start + k) % n;
        const std::string& t = items[i].text;
        // A prefix matches when neither side sorts before the other, which makes the comparison
        // ignore ASCII case.
        if (t.size() >= want.size() && !less_no_case(t.substr(0, want.size()), want) &&
            !less_no_case(want, t.substr(0, want.size())))
          return static_cast<LRESULT>(i);
      }
      return LB_ERR;
    }
    case LB_SETTOPINDEX: {
      {
        std::lock_guard lk(s.mu);
        auto& st = s.lists[h];
        // The lower bound of 1 lets index 0 succeed on an empty list.
        if (w >= std::max<std::size_t>(1, st.items.size())) return LB_ERR;
        st.top = static_cast<int>(w);
      }
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case LB_GETTOPINDEX: {
      std::lock_guard lk(s.mu);
      return s.lists[h].top;
    }
    case LB_SETTABSTOPS: {
      std::lock_guard lk(s.mu);
      auto& tabs = s.lists[h].tab_stops;
      const int* p = reinterpret_cast<const int*>(l);
      // A null pointer gives an empty range and so clears the tab stops.
      tabs.assign(p, p + (p ? w : 0));
      return TRUE;
    }
    case LB_SETHORIZONTALEXTENT: {
      std::lock_guard lk(s.mu);
      s.lists[h].extent = static_cast<int>(w);
      return 0;
    }
    case LB_GETHORIZONTALEXTENT: {
      std::lock_guard lk(s.mu);
      return s.lists[h].extent;
    }
    case LB_SETITEMDATA:
    case LB_GETITEMDATA: {
      std::lock_guard lk(s.mu);
      auto& st = s.lists[h];
      if (w >= st.items.size()) return LB_ERR;
      if (msg == LB_GETITEMDATA) return static_cast<LRESULT>(st.items[w].data);
      st.items[w].data = static_cast<ULONG_PTR>(l);
      return 0;
    }
    case LB_SETITEMHEIGHT: {
      std::lock_guard lk(s.mu);
      // Kept at 1 or more, because the height is a divisor when clicks and visible rows are worked
      // out.
      s.lists[h].item_height = std::max(1, static_cast<int>(LOWORD(static_cast<std::uintptr_t>(l))));
      return 0;
    }
    case LB_GETITEMHEIGHT: {
      std::lock_guard lk(s.mu);
      return s.lists[h].item_height;
    }
    case WM_SETFOCUS: remember_focus(h); break;
    case WM_LBUTTONDOWN: list_clicked(h, l, false); return 0;
    case WM_LBUTTONDBLCLK: list_clicked(h, l, true); return 0;
    case WM_PAINT: {
      if (!(style_of(h) & LBS_OWNERDRAWFIXED)) break;
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(h, &ps);
      ListState st;
      {
        std::lock_guard lk(s.mu);
        // Painting works on a copy, so the parent can send list messages from its WM_DRAWITEM
        // handler without meeting the lock, and changes it makes do not disturb this loop.
        st = s.lists[h];
      }
      RECT rc{};
      GetClientRect(h, &rc);
      const int rows = visible_rows(h, st.item_height);
      const bool focused = GetFocus() == h;
      // Stops at the last item or the last visible row, whichever comes first. Row i is drawn at
      // (i - top) times the row height, the inverse of the sum in list_clicked.
      for (int i = st.top; i < std::min<int>(static_cast<int>(st.items.size()), st.top + rows); ++i) {
        const int y = (i - st.top) * st.item_height;
        UINT state = i == st.sel ? ODS_SELECTED | (focused ? ODS_FOCUS : 0) : 0;
        send_draw_item(GetParent(h), ODT_LISTBOX, h, static_cast<UINT>(i), state, dc,
                       RECT{0, y, rc.right, y + st.item_height}, st.items[static_cast<std::size_t>(i)].data);
      }
      EndPaint(h, &ps);
      return 0;
    }
  }
  return DefWindowProc(h, msg, w, l);
}

// ---- the dialog window

LRESULT CALLBACK_dialog(HWND h, UINT msg, WPARAM w, LPARAM l) {
  // Messages that arrive while CreateWindowEx is still running find no entry, so the dialog
  // procedure does not see them and DefDlgProc handles them.
  DLGPROC proc = nullptr;
  {
    std::lock_guard lk(ds().mu);
    if (DlgInfo* d = info_locked(h)) proc = d->proc;
  }
  if (proc) {
    const INT_PTR r = proc(h, msg, w, l);
    // A handled notice answers with what the procedure left in DWLP_MSGRESULT.
    if (r && msg == WM_NOTIFY) return GetWindowLongPtr(h, DWLP_MSGRESULT);
    // A non-zero answer ends the handling. WM_INITDIALOG returns even a zero, because create_impl
    // uses it to decide about the focus.
    if (r || msg == WM_INITDIALOG) return r;
  }
  return DefDlgProc(h, msg, w, l);
}

void ensure_class() {
  WNDCLASS wc{};
  // Registers once; later calls find the class and leave.
  if (GetClassInfo(nullptr, kDialogClass, &wc)) return;
  wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
  wc.lpfnWndProc = CALLBACK_dialog;
  // Reserves the extra window bytes where DWLP_MSGRESULT is stored.
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.lpszClassName = kDialogClass;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(15 + 1));  // COLOR_BTNFACE + 1
  RegisterClass(&wc);
}

bool tab_stop(HWND c) {
  return (style_of(c) & WS_TABSTOP) && IsWindowVisible(c) && IsWindowEnabled(c);
}

// The order of child_windows is the tab order. An unknown or null starting point gives the first
// tab stop, or the last one when going back; create_impl and DefDlgProc pass null for that reason.
HWND next_tab(HWND dialog, HWND from, bool back) {
  auto kids = fm::win::child_windows(dialog);
  std::erase_if(kids, [](HWND c) { return !tab_stop(c); });
  if (kids.empty()) return nullptr;
  auto it = std::find(kids.begin(), kids.end(), from);
  if (it == kids.end()) return back ? kids.back() : kids.front();
  const auto n = static_cast<std::ptrdiff_t>(kids.size());
  // Adding n - 1 steps back without going negative: with 4 stops, going back from index 0 gives (0
  // + 3) % 4 = 3.
  const auto i = (it - kids.begin() + (back ? n - 1 : 1)) % n;
  return kids[static_cast<std::size_t>(i)];
}

// Builds the window and controls for both modal and modeless dialogs, sends WM_INITDIALOG and sets
// the first focus. The dialog is still hidden on return; the caller shows it. Null means creation
// failed or the dialog was destroyed on the way.
HWND create_impl(const fm::win::DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param, bool modal) {
  ensure_class();
  // A child dialog (a control's window) sits in its owner's corner, without a frame; others are centred.
  const bool child = (t.style & WS_CHILD) && owner;
  // WS_VISIBLE is removed in both cases so that the dialog stays hidden until its controls exist
  // and WM_INITDIALOG has run.
  const DWORD style = child ? (t.style | WS_CHILD) & ~WS_VISIBLE & ~WS_POPUP
                            : (WS_POPUP | WS_CAPTION | WS_SYSMENU | t.style) & ~WS_VISIBLE & ~WS_CHILD;
  const DWORD ex_style = child ? 0 : WS_EX_DLGMODALFRAME;
  // Template sizes describe the client area: 200 by 100 units become 300 by 162 pixels, and a
  // framed dialog is then enlarged by its borders and caption.
  RECT r{0, 0, t.cx * kBaseX / 4, t.cy * kBaseY / 8};
  if (!child) AdjustWindowRectEx(&r, style, FALSE, ex_style);
  const int w = r.right - r.left, h = r.bottom - r.top;
  const int x = child ? 0 : (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = child ? 0 : (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  HWND dlg = CreateWindowEx(ex_style, kDialogClass, t.caption.c_str(), style, x, y, w, h, owner, nullptr, nullptr,
                            nullptr);
  if (!dlg) return nullptr;
  int def_id = 0;
  {
    std::lock_guard lk(ds().mu);
    // Must precede the controls: from here on the dialog procedure gets messages, including the
    // WM_MEASUREITEM sent below.
    ds().dialogs[dlg] = DlgInfo{proc, modal, false, 0, 0, owner};
  }
  for (const auto& item : t.items) {
    HWND c = CreateWindowEx(0, item.cls.c_str(), item.text.c_str(), WS_CHILD | WS_VISIBLE | item.style,
                            item.x * kBaseX / 4, item.y * kBaseY / 8, item.cx * kBaseX / 4, item.cy * kBaseY / 8, dlg,
                            reinterpret_cast<HMENU>(static_cast<std::intptr_t>(item.id)), nullptr, nullptr);
    if (!c) {
      DestroyWindow(dlg);
      return nullptr;
    }
    const std::string cls = class_of(c);
    WNDPROC p = cls == "edit" ? edit_proc : cls == "button" ? button_proc : cls == "listbox" ? list_proc : nullptr;
    // Replaces the procedure after creation, so the initial text causes no EN_CHANGE. Controls of
    // other classes keep their own procedure.
    if (p) SetWindowLongPtr(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(p));
    if (cls == "edit") {
      std::lock_guard lk(ds().mu);
      auto& es = ds().edits[c];
      if (item.style & ES_PASSWORD) es.password = '*';
    }
    // The first default button in the template wins.
    if (cls == "button" && (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && !def_id) def_id = item.id;
    if (cls == "listbox" && (item.style & LBS_OWNERDRAWFIXED)) {
      // The height starts at kBaseY, so a dialog that does not answer keeps that row height. The
      // question comes before WM_INITDIALOG, so the dialog procedure must not rely on its own
      // set-up here.
      MEASUREITEMSTRUCT mis{ODT_LISTBOX, static_cast<UINT>(item.id), 0, static_cast<UINT>(item.cx * kBaseX / 4),
                            static_cast<UINT>(kBaseY), 0};
      SendMessage(dlg, WM_MEASUREITEM, static_cast<WPARAM>(item.id), reinterpret_cast<LPARAM>(&mis));
      std::lock_guard lk(ds().mu);
      ds().lists[c].item_height = std::max(1, static_cast<int>(mis.itemHeight));
    }
  }
  if (!def_id && GetDlgItem(dlg, IDOK)) def_id = IDOK;
  {
    std::lock_guard lk(ds().mu);
    // Looked up again, because a handler may have destroyed the dialog during the messages above.
    if (DlgInfo* d = info_locked(dlg)) d->def_id = def_id;
  }
  HWND first = next_tab(dlg, nullptr, false);
  // A non-zero answer asks for the default focus; zero means the procedure has chosen its own.
  // IsWindow guards against a procedure that destroys the dialog while initialising.
  if (SendMessage(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && IsWindow(dlg) && first)
    SetFocus(first);
  return IsWindow(dlg) ? dlg : nullptr;
}

// The result points into the map, so callers copy the template before they release the lock. shown
// receives the registered name, which scripts are matched against.
const fm::win::DialogTemplate* find_template_locked(HINSTANCE instance, const char* name, std::string* shown) {
  auto it = ds().templates.find(fm::win_detail::resource_key(instance, name));
  if (it == ds().templates.end()) return nullptr;
  if (shown) *shown = it->second.first;
  return &it->second.second;
}

// A dialog without an entry counts as ended, so a loop also stops when its window was destroyed
// directly.
bool ended(HWND h) {
  std::lock_guard lk(ds().mu);
  const DlgInfo* d = info_locked(h);
  return !d || d->ended;
}

// Disables the owner, creates the dialog and runs a message loop until EndDialog, destruction or
// WM_QUIT. A script or the responder supplies the answer from inside that loop. Returns -1 if the
// dialog cannot be created.
INT_PTR run_modal(const fm::win::DialogTemplate& t, const std::string& name, HWND owner, DLGPROC proc, LPARAM param) {
  // An owner that was already disabled, for instance by an outer modal dialog, must stay disabled
  // afterwards.
  const bool owner_was_enabled = owner && IsWindowEnabled(owner);
  if (owner_was_enabled) EnableWindow(owner, FALSE);
  HWND dlg = create_impl(t, owner, proc, param, true);
  if (!dlg) {
    if (owner_was_enabled) EnableWindow(owner, TRUE);
    return -1;
  }
  // EndDialog may already have been called in WM_INITDIALOG; then the dialog is never shown and
  // the loop below does not start.
  if (!ended(dlg)) ShowWindow(dlg, SW_SHOW);

  std::function<void(HWND)> script;
  {
    std::lock_guard lk(ds().mu);
    auto& q = ds().scripts;
    // Only the front script is considered. If its expect text is in neither the name nor the
    // caption, it stays queued and the responder answers this dialog.
    if (!q.empty() && (q.front().expect.empty() || name.find(q.front().expect) != std::string::npos ||
                       t.caption.find(q.front().expect) != std::string::npos)) {
      script = std::move(q.front().run);
      q.pop_front();
    }
  }
  if (!script) {
    // Nothing scripted: the responder answers with one of the dialog's buttons.
    fm::DialogRequest req;
    req.kind = "Dialog";
    req.caption = t.caption;
    req.text = name;
    req.owner = owner;
    for (const auto& item : t.items)
      if (fm::win_detail::resource_key(nullptr, item.cls.c_str()) == fm::win_detail::resource_key(nullptr, "button") &&
          ((item.style & BS_TYPEMASK) == BS_PUSHBUTTON || (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON))
        req.buttons.push_back(item.id);
    {
      std::lock_guard lk(ds().mu);
      // Without a default button the suggested answer is IDCANCEL.
      if (const DlgInfo* d = info_locked(dlg)) req.default_answer = d->def_id ? d->def_id : IDCANCEL;
    }
    if (req.buttons.empty()) req.buttons.push_back(req.default_answer);
    // The answer is sent as the WM_COMMAND a click would cause. The dialog procedure still has to
    // call EndDialog, or the loop goes on.
    script = [req](HWND d) {
      const fm::DialogAnswer a = fm::dialog_respond(req);
      SendMessage(d, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(a.button), BN_CLICKED),
                  reinterpret_cast<LPARAM>(GetDlgItem(d, a.button)));
    };
  }
  // Queued before the loop starts. The dialog may be gone or ended by the time it runs, so both
  // are checked again.
  fm::input::when_idle([dlg, script] {
    if (IsWindow(dlg) && !ended(dlg)) script(dlg);
  });

  MSG m{};
  bool quit = false;
  int quit_code = 0;
  while (IsWindow(dlg) && !ended(dlg)) {
    // GetMessage returns 0 for WM_QUIT and takes it off the queue, so the exit code is kept and
    // posted again at the end.
    if (!GetMessage(&m, nullptr, 0, 0)) {
      quit = true;
      quit_code = static_cast<int>(m.wParam);
      break;
    }
    if (!IsDialogMessage(dlg, &m)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  INT_PTR result = 0;
  {
    std::lock_guard lk(ds().mu);
    // Read before DestroyWindow, since WM_NCDESTROY erases the entry. The result stays 0 if the
    // dialog went away without EndDialog.
    if (const DlgInfo* d = info_locked(dlg)) result = d->result;
  }
  // The owner is enabled before the dialog is destroyed, so that it can become active again;
  // otherwise activation could go to some other window.
  if (owner_was_enabled && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(dlg)) DestroyWindow(dlg);
  if (quit) PostQuitMessage(quit_code);  // the outer loop still sees it
  return result;
}

}  // namespace

LONG GetDialogBaseUnits() { return static_cast<LONG>(MAKELONG(kBaseX, kBaseY)); }

// Every dialog uses the same base units, so the handle does not matter. The rectangle (4, 8, 40,
// 16) becomes (6, 13, 60, 26); fractions are cut off.
BOOL MapDialogRect(HWND dialog, RECT* rect) {
  if (!rect) return FALSE;
  *rect = RECT{rect->left * kBaseX / 4, rect->top * kBaseY / 8, rect->right * kBaseX / 4, rect->bottom * kBaseY / 8};
  return TRUE;
}

HWND CreateDialogParam(HINSTANCE instance, const char* name, HWND owner, DLGPROC proc, LPARAM param) {
  fm::win::DialogTemplate t;
  {
    std::lock_guard lk(ds().mu);
    const auto* found = find_template_locked(instance, name, nullptr);
    if (!found) return nullptr;
    // Copied so that creation can run without the lock, which the messages sent during creation
    // need.
    t = *found;
  }
  return fm::win::create_dialog_indirect(t, owner, proc, param);
}

INT_PTR DialogBoxParam(HINSTANCE instance, const char* name, HWND owner, DLGPROC proc, LPARAM param) {
  fm::win::DialogTemplate t;
  std::string shown;
  {
    std::lock_guard lk(ds().mu);
    const auto* found = find_template_locked(instance, name, &shown);
    if (!found) return -1;
    t = *found;
  }
  return run_modal(t, shown, owner, proc, param);
}

// Ends a modal dialog by marking it; run_modal does the destroying after the current handler
// returns. A modeless dialog is only hidden, and its creator must destroy it.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  bool modal = false;
  {
    std::lock_guard lk(ds().mu);
    DlgInfo* d = info_locked(dialog);
    if (!d) return FALSE;
    d->ended = true;
    d->result = result;
    modal = d->modal;
  }
  ShowWindow(dialog, SW_HIDE);
  // The loop may be waiting in GetMessage and would not look at the flag without a new message.
  if (modal) PostMessage(dialog, WM_NULL, 0, 0);  // wakes the dialog's loop
  return TRUE;
}

// TRUE means the message has been dealt with, including ordinary ones dispatched here, so the
// caller must not dispatch it again.
BOOL IsDialogMessage(HWND dialog, MSG* msg) {
  if (!msg || !IsWindow(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  if (msg->message == WM_KEYDOWN) {
    HWND focus = GetFocus();
    switch (msg->wParam) {
      case VK_RETURN: {
        // An edit with both styles gets Enter as text: the key is translated as usual and
        // edit_proc inserts a line break.
        if (focus && class_of(focus) == "edit" && (style_of(focus) & (ES_MULTILINE | ES_WANTRETURN)) ==
                                                       (ES_MULTILINE | ES_WANTRETURN))
          break;
        int id = 0;
        // A focused push button wins over the default one. DM_GETDEFID carries DC_HASDEFID in its
        // high word, so only the low word is the id.
        if (focus && is_push_button(focus)) id = GetDlgCtrlID(focus);
        else id = LOWORD(static_cast<std::uintptr_t>(SendMessage(dialog, DM_GETDEFID, 0, 0)));
        HWND b = GetDlgItem(dialog, id);
        // Enter on a disabled button does nothing but is still consumed. An id without a control
        // is sent with a null handle.
        if (id && (!b || IsWindowEnabled(b)))
          SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(b));
        return TRUE;
      }
      // Sent even when the dialog has no cancel button, so a dialog procedure can handle IDCANCEL
      // on its own.
      case VK_ESCAPE:
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                    reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return TRUE;
      case VK_TAB:
        // The high bit of the key state says Shift is down, which reverses the direction.
        if (HWND next = next_tab(dialog, focus, (GetKeyState(VK_SHIFT) & 0x8000) != 0)) SetFocus(next);
        return TRUE;
    }
  }
  TranslateMessage(msg);
  DispatchMessage(msg);
  return TRUE;
}

LRESULT DefDlgProc(HWND dialog, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    // Closing only asks the dialog procedure to cancel; nothing is destroyed here.
    case WM_CLOSE:
      SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                  reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
      return 0;
    case DM_GETDEFID: {
      std::lock_guard lk(ds().mu);
      const DlgInfo* d = info_locked(dialog);
      return d && d->def_id ? static_cast<LRESULT>(MAKELONG(static_cast<WORD>(d->def_id), DC_HASDEFID)) : 0;
    }
    case DM_SETDEFID: {
      std::lock_guard lk(ds().mu);
      if (DlgInfo* d = info_locked(dialog)) d->def_id = static_cast<int>(w);
      return TRUE;
    }
    case WM_SETFOCUS:
      // The dialog passes its focus on to a control: the one that last had it, else the first tab stop.
      {
        HWND target = nullptr;
        {
          std::lock_guard lk(ds().mu);
          if (const DlgInfo* d = info_locked(dialog)) target = d->last_focus;
        }
        // The remembered control may have been destroyed or moved to another parent.
        if (!target || !IsWindow(target) || !IsChild(dialog, target)) target = next_tab(dialog, nullptr, false);
        // Outside the lock, because the control records its new focus through remember_focus.
        if (target) SetFocus(target);
      }
      return 0;
    case WM_NEXTDLGCTL: {
      // With l set, w is the control's handle; otherwise w is a flag, and non-zero means the
      // previous tab stop.
      HWND target = l ? reinterpret_cast<HWND>(w) : next_tab(dialog, GetFocus(), w != 0);
      if (target) SetFocus(target);
      return 0;
    }
    case WM_NCDESTROY: {
      std::lock_guard lk(ds().mu);
      // From here on ended() is true for this handle, which lets a modal loop finish.
      ds().dialogs.erase(dialog);
      break;
    }
  }
  return DefWindowProc(dialog, msg, w, l);
}

BOOL SetDlgItemText(HWND dialog, int id, const char* text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowText(c, text) : FALSE;
}

UINT GetDlgItemText(HWND dialog, int id, char* buffer, int capacity) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) {
    if (buffer && capacity > 0) buffer[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowText(c, buffer, capacity));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed) {
  // The same bits give different text: 0xFFFFFFFF is "-1" when signed and "4294967295" when not.
  const std::string s = is_signed ? std::to_string(static_cast<int>(value)) : std::to_string(value);
  return SetDlgItemText(dialog, id, s.c_str());
}

// Accepts leading spaces, a minus sign if signed, and then digits to the very end. Each failure
// returns 0, so only ok tells a failure from a real zero.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL is_signed) {
  if (ok) *ok = FALSE;
  HWND c = GetDlgItem(dialog, id);
  if (!c) return 0;
  const std::string s = text_of(c);
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (is_signed && i < s.size() && s[i] == '-') {
    negative = true;
    ++i;
  }
  // Empty text, only spaces or a lone minus sign is not a number.
  if (i >= s.size()) return 0;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    v = v * 10 + (s[i] - '0');
    // Stopping as soon as the value leaves 32 bits also keeps the long long from overflowing on a
    // long run of digits.
    if (v > 0xFFFFFFFFLL) return 0;
  }
  if (negative) v = -v;
  if (is_signed ? (v < -2147483648LL || v > 2147483647LL) : false) return 0;
  if (ok) *ok = TRUE;
  // A negative value comes back as its two's complement bits: "-5" gives 0xFFFFFFFB, which the
  // caller casts to int.
  return static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  SendMessage(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(SendMessage(c, BM_GETCHECK, 0, 0)) : 0;
}

// Works on the id range, not on WS_GROUP. Ids without a control are skipped, and a check outside
// the range clears all of them. BM_SETCHECK sends no BN_CLICKED.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  for (int id = first; id <= last; ++id)
    if (HWND c = GetDlgItem(dialog, id)) SendMessage(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM w, LPARAM l) {
  HWND c = GetDlgItem(dialog, id);
  // A missing control also gives 0, which looks the same as a control that answered 0.
  return c ? SendMessage(c, msg, w, l) : 0;
}

namespace fm::win {

void register_dialog_resource(HINSTANCE instance, const std::string& name, DialogTemplate dialog) {
  std::lock_guard lk(ds().mu);
  // Registering the same key again replaces the earlier template.
  ds().templates[fm::win_detail::resource_key(instance, name.c_str())] = {name, std::move(dialog)};
}

HWND create_dialog_indirect(const DialogTemplate& dialog, HWND owner, DLGPROC proc, LPARAM param) {
  HWND dlg = create_impl(dialog, owner, proc, param, false);
  // create_impl strips WS_VISIBLE from the window, so the template's own style decides whether it
  // is shown now.
  if (dlg && (dialog.style & WS_VISIBLE)) ShowWindow(dlg, SW_SHOW);
  return dlg;
}

INT_PTR dialog_box_indirect(const DialogTemplate& dialog, HWND owner, DLGPROC proc, LPARAM param) {
  // There is no resource name here, so the caption is used for matching scripts and for the
  // responder's text.
  return run_modal(dialog, dialog.caption, owner, proc, param);
}

// The window keeps the real text; only this view is masked, one mask character per byte, so "abc"
// reads as "***".
std::string edit_shown_text(HWND edit) {
  std::string s = text_of(edit);
  std::lock_guard lk(ds().mu);
  auto it = ds().edits.find(edit);
  if (it != ds().edits.end() && it->second.password) std::fill(s.begin(), s.end(), it->second.password);
  return s;
}

// Queue the script before opening the dialog, because run_modal picks it at the start and blocks
// its caller until the end. Modeless dialogs take none.
void dialog_script_next(std::string expect, std::function<void(HWND dialog)> script) {
  std::lock_guard lk(ds().mu);
  ds().scripts.push_back(Script{std::move(expect), std::move(script)});
}

// A count above zero after the dialogs have run means that some script was never used.
std::size_t dialog_scripts_pending() {
  std::lock_guard lk(ds().mu);
  return ds().scripts.size();
}

void reset_dialogs() {
  std::lock_guard lk(ds().mu);
  // Windows are not destroyed here. A modal loop still running finds no entry, stops and returns
  // 0.
  ds().dialogs.clear();
  ds().templates.clear();
  ds().edits.clear();
  ds().checks.clear();
  ds().lists.clear();
  ds().scripts.clear();
}

}  // namespace fm::win

namespace fm::dialog {

namespace {

// Goes through simulated mouse input rather than BM_CLICK, so capture and hit testing in
// button_proc take part.
void click_centre(HWND c, bool twice = false) {
  RECT rc{};
  GetClientRect(c, &rc);
  fm::input::click(c, rc.right / 2, rc.bottom / 2);
  if (twice) fm::input::click(c, rc.right / 2, rc.bottom / 2);
}

void click_item(HWND dialog, int id, int index, bool twice) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return;
  const int top = static_cast<int>(SendMessage(c, LB_GETTOPINDEX, 0, 0));
  const int ih = static_cast<int>(SendMessage(c, LB_GETITEMHEIGHT, 0, 0));
  // Aims at the middle of the row: index 4 with top 1 and rows of 13 gives 39 + 6 = 45, which
  // list_clicked turns back into 1 + 3 = 4. Nothing is scrolled, so the row must be in view.
  const int y = (index - top) * ih + ih / 2;
  fm::input::click(c, 2, y);
  if (twice) fm::input::click(c, 2, y);
}

}  // namespace

// Replaces the whole text at once, without the per-character checks that typing goes through.
void set_text(HWND dialog, int id, const std::string& text) { SetDlgItemText(dialog, id, text.c_str()); }

// The focus decides where the characters go, so it is set first. They are inserted at the caret
// and do not replace what is already there.
void type(HWND dialog, int id, const std::string& text) {
  if (HWND c = GetDlgItem(dialog, id)) SetFocus(c);
  fm::input::type_text(text);
}

// A click, not an assignment: it toggles an automatic check box, so calling it twice restores the
// old state.
void check(HWND dialog, int id) {
  if (HWND c = GetDlgItem(dialog, id)) click_centre(c);
}

void select(HWND dialog, int id, int index) { click_item(dialog, id, index, false); }
void double_click(HWND dialog, int id, int index) { click_item(dialog, id, index, true); }

void press(HWND dialog, int id) {
  if (HWND c = GetDlgItem(dialog, id)) click_centre(c);
}

// The key goes in as keyboard input, and the dialog handle plays no part in where it lands.
void key(HWND dialog, UINT vk) { fm::input::key_press(vk); }

}  // namespace fm::dialog
