/*
 * Runs one sample settings box modally, modelessly and as a child, driving it with simulated
 * input. For a modal run the script is queued first, because DialogBoxParam returns only after the
 * box has ended. The box is then created, the script acts on it, and the modal loop handles the
 * input until EndDialog supplies the result. settings_proc records what it saw in the shared log
 * and text_at_ok, which the fixture clears before each test.
 */
#include "WinTestSupport.h"

#include "platform/win/Dialog.h"

using namespace wintest;
using fm::win::DialogTemplate;

namespace {

// The two radio ids must stay next to each other, since CheckRadioButton works on a range of ids.
constexpr int kEdit = 100, kList = 101, kCheck = 102, kRadio1 = 103, kRadio2 = 104, kNumber = 105;

// Positions and sizes are dialog units, scaled by 6/4 across and 13/8 down: 200 by 120 becomes 300
// by 195 pixels. It returns a copy, so a test can change the style or items before creating a box.
DialogTemplate sample() {
  DialogTemplate t;
  t.caption = "Settings";
  t.cx = 200;
  t.cy = 120;
  // The order here is the tab order: the first edit gets the focus and the list comes next.
  // WS_GROUP on "One" and on the edit after "Two" bounds the radio group.
  t.items = {
      {"Edit", "", kEdit, 10, 10, 80, 12, WS_TABSTOP | ES_AUTOHSCROLL},
      {"ListBox", "", kList, 10, 30, 80, 26, WS_TABSTOP | LBS_NOTIFY | LBS_OWNERDRAWFIXED},  // 42 pixels: 3 rows
      {"Button", "&Check", kCheck, 100, 10, 60, 10, WS_TABSTOP | BS_AUTOCHECKBOX},
      {"Button", "One", kRadio1, 100, 24, 60, 10, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON},
      {"Button", "Two", kRadio2, 100, 36, 60, 10, BS_AUTORADIOBUTTON},
      {"Edit", "", kNumber, 100, 50, 60, 12, WS_TABSTOP | WS_GROUP},
      {"Button", "OK", IDOK, 40, 100, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
      {"Button", "Cancel", IDCANCEL, 110, 100, 50, 14, WS_TABSTOP | BS_PUSHBUTTON},
  };
  return t;
}

std::vector<std::string>& log() {
  static std::vector<std::string> l;
  return l;
}
// Read from the edit before EndDialog, because the control no longer exists once a modal call has
// returned.
std::string text_at_ok;
// The list asks for its row height once, while it is being created, so a test must set this before
// it opens the box.
int measured_height = 15;

// Returns TRUE for the messages it handles; FALSE leaves the rest to the default dialog handling.
INT_PTR settings_proc(HWND d, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_INITDIALOG:
      // The lParam is the last argument of the call that created the box.
      log().push_back("init " + std::to_string(l));
      SendDlgItemMessage(d, kEdit, EM_LIMITTEXT, 5, 0);
      for (const char* s : {"a", "b", "c", "d", "e"}) SendDlgItemMessage(d, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      // TRUE lets the dialog set the focus itself, to the first tab stop.
      return TRUE;
    case WM_MEASUREITEM: {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
      log().push_back("measure " + std::to_string(mis->CtlID));
      mis->itemHeight = static_cast<UINT>(measured_height);
      return TRUE;
    }
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
      log().push_back("draw " + std::to_string(dis->itemID) + ((dis->itemState & ODS_SELECTED) ? " selected" : "") +
                      " y" + std::to_string(dis->rcItem.top));
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(w), code = HIWORD(w);
      // Any list code other than a double click is logged as "selchange".
      if (id == kList) log().push_back(code == LBN_DBLCLK ? "dblclk" : "selchange");
      if (id == IDOK || id == IDCANCEL) {
        char buf[32];
        GetDlgItemText(d, kEdit, buf, sizeof buf);
        text_at_ok = buf;
        log().push_back(id == IDOK ? "ok" : "cancel");
        // The button's id becomes the result of the modal call. Enter and Escape arrive here too,
        // as IDOK and IDCANCEL.
        EndDialog(d, id);
      }
      return TRUE;
    }
  }
  return FALSE;
}

class DialogTest : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    log().clear();
    text_at_ok.clear();
    measured_height = 15;
    fm::win::register_dialog_resource(nullptr, "SETTINGSBOX", sample());
    owner = make("main");
  }
  HWND owner = nullptr;
};

TEST_F(DialogTest, TypedTextKeepsTheLimitAndEnterPressesTheDefault) {
  fm::win::dialog_script_next("SETTINGSBOX", [](HWND d) {
    fm::dialog::type(d, kEdit, "abcdefg");
    fm::input::key_press(VK_RETURN);
  });
  // The template is found although the case of its name differs from the registered one.
  EXPECT_EQ(DialogBoxParam(nullptr, "SettingsBox", owner, settings_proc, 7), IDOK);
  // The limit of 5 set at WM_INITDIALOG drops the "f" and "g".
  EXPECT_EQ(text_at_ok, "abcde");
  EXPECT_EQ(log().front(), "measure 101");  // before WM_INITDIALOG, once
  EXPECT_EQ(log()[1], "init 7");
  EXPECT_EQ(log().back(), "ok");
  // A modal box disables its owner while it runs, so the owner must be enabled again afterwards.
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(fm::win::top_level_windows().size(), 1u);  // the dialog is gone
}

TEST_F(DialogTest, EscapeAndTheMissingTemplate) {
  fm::win::dialog_script_next("", [](HWND d) { fm::input::key_press(VK_ESCAPE); });
  EXPECT_EQ(DialogBoxParam(nullptr, "SETTINGSBOX", owner, settings_proc, 0), IDCANCEL);
  // Without a template no box is made, and -1 cannot be mistaken for a button id.
  EXPECT_EQ(DialogBoxParam(nullptr, "NOSUCHBOX", owner, settings_proc, 0), -1);
}

TEST_F(DialogTest, UnscriptedDialogsGoToTheResponder) {
  fm::dialog_answer_next(IDCANCEL, "Settings");
  EXPECT_EQ(DialogBoxParam(nullptr, "SETTINGSBOX", owner, settings_proc, 0), IDCANCEL);
  const auto records = fm::dialog_records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, "Dialog");
  EXPECT_EQ(records[0].text, "SETTINGSBOX");
  // Only push buttons are offered as answers; the check box and radio buttons are left out.
  EXPECT_EQ(records[0].buttons, (std::vector<int>{IDOK, IDCANCEL}));
  EXPECT_EQ(records[0].default_answer, IDOK);
}

WNDPROC old_edit = nullptr;
// Logs each character as it arrived, then passes it on in upper case: 'x' is 120, less 32 is 88,
// 'X'. Everything must reach old_edit, or the edit would store and draw nothing.
LRESULT upper_edit(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_CHAR) {
    log().push_back(std::string("sub ") + static_cast<char>(w));
    if (w >= 'a' && w <= 'z') w -= 32;
  }
  return CallWindowProc(old_edit, h, msg, w, l);
}

TEST_F(DialogTest, ASubclassSeesTheCharactersFirst) {
  fm::win::dialog_script_next("SETTINGSBOX", [](HWND d) {
    HWND e = GetDlgItem(d, kEdit);
    // The returned previous procedure has to be kept before any text is typed, since upper_edit
    // calls it.
    old_edit = reinterpret_cast<WNDPROC>(SetWindowLongPtr(e, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(upper_edit)));
    fm::dialog::type(d, kEdit, "xy");
    fm::dialog::press(d, IDOK);
  });
  DialogBoxParam(nullptr, "SETTINGSBOX", owner, settings_proc, 0);
  EXPECT_EQ(text_at_ok, "XY");
  EXPECT_NE(std::find(log().begin(), log().end(), "sub x"), log().end());
}

TEST_F(DialogTest, OwnerDrawnListDrawsEachShownItemAndNotifiesClicks) {
  measured_height = 14;  // 42 pixels tall: 3 rows shown
  fm::win::dialog_script_next("SETTINGSBOX", [](HWND d) {
    // Drops the lines logged during creation, so the expected text starts with the forced paint.
    log().clear();
    InvalidateRect(GetDlgItem(d, kList), nullptr, TRUE);
    // Paints at once, which puts the first three draw lines ahead of the clicks.
    UpdateWindow(GetDlgItem(d, kList));
    fm::dialog::select(d, kList, 1);
    fm::dialog::double_click(d, kList, 2);
    // The clicks wait in the queue. Reading the selection only when idle lets them and the repaint
    // finish first.
    fm::input::when_idle([d] {
      log().push_back("sel " + std::to_string(SendDlgItemMessage(d, kList, LB_GETCURSEL, 0, 0)));
      EndDialog(d, 5);
    });
  });
  EXPECT_EQ(DialogBoxParam(nullptr, "SETTINGSBOX", owner, settings_proc, 0), 5);
  std::string all;
  for (const auto& s : log()) all += (all.empty() ? "" : ", ") + s;
  // The double click gives a selection change for its first press and then "dblclk". One repaint
  // covers both changes, with item 2 at 2 * 14 = 28.
  EXPECT_EQ(all,
            "draw 0 y0, draw 1 y14, draw 2 y28, selchange, selchange, dblclk, "
            "draw 0 y0, draw 1 y14, draw 2 selected y28, sel 2");
}

TEST_F(DialogTest, ItemsChecksRadioGroupsAndNumbers) {
  fm::win::dialog_script_next("SETTINGSBOX", [](HWND d) {
    fm::dialog::check(d, kCheck);
    // Checking the second button and then the first shows that an automatic radio button clears
    // the others in its group.
    fm::dialog::check(d, kRadio2);
    fm::dialog::check(d, kRadio1);
    fm::input::when_idle([d] {
      log().push_back("check " + std::to_string(IsDlgButtonChecked(d, kCheck)) + " radio " +
                      std::to_string(IsDlgButtonChecked(d, kRadio1)) + std::to_string(IsDlgButtonChecked(d, kRadio2)));
      CheckRadioButton(d, kRadio1, kRadio2, kRadio2);
      log().push_back("radio " + std::to_string(IsDlgButtonChecked(d, kRadio1)) +
                      std::to_string(IsDlgButtonChecked(d, kRadio2)));
      // Covers a sign where none is allowed, empty text, trailing letters and a number too large
      // for 32 bits. Each of these must give ok FALSE and the value 0.
      const struct {
        const char* text;
        BOOL is_signed, ok;
        UINT value;
      } cases[] = {{"42", FALSE, TRUE, 42}, {"-7", TRUE, TRUE, static_cast<UINT>(-7)}, {"-7", FALSE, FALSE, 0},
                   {"", FALSE, FALSE, 0},   {"12x", FALSE, FALSE, 0},               {"99999999999", FALSE, FALSE, 0}};
      for (const auto& c : cases) {
        SetDlgItemText(d, kNumber, c.text);
        // Starts as neither TRUE nor FALSE, so the check fails if the call leaves it unwritten.
        BOOL ok = -1;
        const UINT v = GetDlgItemInt(d, kNumber, &ok, c.is_signed);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
      }
      // TRUE makes the value signed; otherwise the text would be 4294967293.
      SetDlgItemInt(d, kNumber, static_cast<UINT>(-3), TRUE);
      char buf[8];
      GetDlgItemText(d, kNumber, buf, sizeof buf);
      log().push_back(buf);
      EndDialog(d, 0);
    });
  });
  DialogBoxParam(nullptr, "SETTINGSBOX", owner, settings_proc, 0);
  // Only the last three lines count, as creating and painting the box log others before them.
  const std::vector<std::string> tail(log().end() - 3, log().end());
  EXPECT_EQ(tail, (std::vector<std::string>{"check 1 radio 10", "radio 01", "-3"}));
}

int ticks = 0;
void CALLBACK_tick(HWND, UINT, UINT_PTR, DWORD) { ++ticks; }

TEST_F(DialogTest, TimersRunInTheModalLoop) {
  ticks = 0;
  // A timer without a window reaches its callback only if the box's own loop dispatches its
  // messages.
  SetTimer(nullptr, 0, 10, CALLBACK_tick);
  fm::win::dialog_script_next("SETTINGSBOX", [](HWND d) {
    fm::input::at_ms(100, [d] { EndDialog(d, 3); });
  });
  EXPECT_EQ(DialogBoxParam(nullptr, "SETTINGSBOX", owner, settings_proc, 0), 3);
  // A 10 ms timer is due about ten times in 100 ms; one may fall on the closing edge.
  EXPECT_GE(ticks, 9);
}

TEST_F(DialogTest, AModelessBoxTakesItsKeysThroughIsDialogMessage) {
  DialogTemplate t = sample();
  t.style = WS_VISIBLE;
  HWND d = fm::win::create_dialog_indirect(t, owner, settings_proc, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, kEdit));
  // The keys are only queued here. In the loop below, "hi" goes to the edit, Tab moves to the
  // list, and Enter still presses the default button.
  fm::input::type_text("hi");
  fm::input::key_press(VK_TAB);
  fm::input::key_press(VK_RETURN);
  MSG m{};
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    // Messages the box uses must not be dispatched again. IsWindow comes first because the loop
    // may outlive the box.
    if (IsWindow(d) && IsDialogMessage(d, &m)) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  EXPECT_EQ(text_at_ok, "hi");
  EXPECT_EQ(log().back(), "ok");
  EXPECT_EQ(GetFocus(), GetDlgItem(d, kList));
  EXPECT_FALSE(IsWindowVisible(d));  // EndDialog hides a modeless box
  DestroyWindow(d);
}

// A child dialog is a control's window: in its owner's corner, its client area the template's size, no frame.
TEST_F(DialogTest, AChildDialogSitsInItsOwnersCorner) {
  DialogTemplate t = sample();
  t.style = WS_CHILD;
  HWND d = fm::win::create_dialog_indirect(t, owner, settings_proc, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(GetParent(d), owner);
  RECT r{};
  GetWindowRect(d, &r);
  // Converts both corners from screen to owner coordinates, so the owner's own position does not
  // matter.
  MapWindowPoints(nullptr, owner, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  RECT client{};
  GetClientRect(d, &client);
  // Equal window and client widths prove that there is no frame.
  EXPECT_EQ(client.right, r.right - r.left);
  EXPECT_EQ(client.right, t.cx * 6 / 4);
  EXPECT_EQ(client.bottom, t.cy * 13 / 8);
  DestroyWindow(d);
}

TEST_F(DialogTest, EditSelectionPasswordAndUnits) {
  DialogTemplate t = sample();
  t.items[0].style |= ES_PASSWORD;
  HWND d = fm::win::create_dialog_indirect(t, owner, settings_proc, 0);
  HWND e = GetDlgItem(d, kEdit);
  SetWindowText(e, "abc");
  // Only the display is masked; GetWindowText below still returns the real characters.
  EXPECT_EQ(fm::win::edit_shown_text(e), "***");
  // Selects the "b". Replacing it by "XY" gives "aXYc" and leaves an empty selection after the new
  // text, at 1 + 2 = 3.
  SendMessage(e, EM_SETSEL, 1, 2);
  SendMessage(e, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("XY"));
  char buf[16];
  GetWindowText(e, buf, sizeof buf);
  EXPECT_STREQ(buf, "aXYc");
  DWORD s = 0, end = 0;
  SendMessage(e, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(s, 3u);
  EXPECT_EQ(end, 3u);
  SendMessage(e, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("toolong"));  // over the limit of 5: refused
  GetWindowText(e, buf, sizeof buf);
  EXPECT_STREQ(buf, "aXYc");
  EXPECT_EQ(GetDialogBaseUnits(), static_cast<LONG>(MAKELONG(6, 13)));
  RECT r{4, 8, 200, 120};
  MapDialogRect(d, &r);
  // 4 * 6 / 4 = 6 and 8 * 13 / 8 = 13; the other two corners scale in the same way.
  EXPECT_EQ(r.left, 6);
  EXPECT_EQ(r.top, 13);
  EXPECT_EQ(r.right, 300);
  EXPECT_EQ(r.bottom, 195);
  RECT client{};
  GetClientRect(d, &client);
  EXPECT_EQ(client.right, 300);
  EXPECT_EQ(client.bottom, 195);
  DestroyWindow(d);
}

}  // namespace
