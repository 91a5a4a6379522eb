// The browser's skeleton: the window class, the window procedure that routes every message, the background
// fill run from the message loop while the queue is empty, and the fatal path that ends the program.
#include "browser/app/PlaybackWindow.h"

#include "browser/app/Help.h"
#include "browser/calibration/CalibrationDialogs.h"
#include "browser/commands/MenuRules.h"
#include "browser/commands/PlaybackCommand.h"
#include "browser/dialogs/CommentDialog.h"
#include "browser/dialogs/AboutBox.h"
#include "browser/dialogs/AnnotationDialog.h"
#include "browser/dialogs/EventListDialog.h"
#include "browser/dialogs/DisplayDialogs.h"
#include "browser/dialogs/SearchDialogs.h"
#include "browser/dialogs/FileDialogRunner.h"
#include "browser/printing/PrintDialog.h"
#include "browser/dialogs/SaveAsDialogs.h"
#include "browser/export/Notepad.h"
#include "browser/readouts/Readouts.h"
#include "browser/files/CloseDataFile.h"
#include "browser/files/SaveChanges.h"
#include "browser/interaction/ChannelAssignment.h"
#include "browser/interaction/Mouse.h"
#include "browser/interaction/Scrolling.h"
#include "browser/interaction/WindowFit.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/resources/PlaybackMenu.h"
#include "browser/startup/InitPlayback.h"
#include "browser/state/Browser.h"
#include "browser/statistics/StatsDialog.h"
#include "browser/state/FatalError.h"
#include "browser/view/ViewMessages.h"
#include "platform/gdi/Gdi.h"
#include "platform/services/SystemInfo.h"
#include "platform/win/Accelerator.h"
#include "platform/win/Input.h"
#include "platform/win/Menu.h"
#include "platform/win/ScrollBar.h"
#include "platform/win/Timer.h"
#include "platform/win/Window.h"

namespace kestraex {

namespace {

// Null until WM_NCCREATE stores the pointer and again after WM_NCDESTROY clears it.
Browser* BrowserOf(HWND hwnd) { return reinterpret_cast<Browser*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)); }

// Cuts after the last backslash or colon, so both C:\DATA\RUN1 and C:RUN1 give RUN1. A name with
// neither comes back whole.
std::string FilePart(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// ---- messages of the window's life

void OnCreate(Browser& b, HWND hwnd) {
  RECT client;
  GetClientRect(hwnd, &client);
  const int barHeight = GetSystemMetrics(SM_CYHSCROLL);
  const StartupState& s = b.Start;
  // The bar reaches one pixel past the client edge: with a client width of 640 and a margin of 40
  // it starts at 40 and is 601 wide. The HMENU argument of a child window is its id, 0 here and 1
  // for the bottom bar.
  b.Win.TopBar = CreateWindowEx(0, WC_SCROLLBAR, "", WS_CHILD | SBS_HORZ, s.LabelMargin,
                                b.View.PlotHeight + s.TextHeight, client.right - s.LabelMargin + 1, barHeight, hwnd,
                                reinterpret_cast<HMENU>(0), b.Win.Instance, nullptr);
  b.Win.BottomBar = CreateWindowEx(0, WC_SCROLLBAR, "", WS_CHILD | SBS_HORZ, s.PaneLeft,
                                   client.bottom - barHeight + 1, client.right - s.PaneLeft + 1, barHeight, hwnd,
                                   reinterpret_cast<HMENU>(1), b.Win.Instance, nullptr);
  // A result of 1 ends the start-up early: help is closed and the title and menus stay untouched.
  // WM_CREATE still answers 0, so the creation of the window itself goes on.
  if (InitPlayback(b, b.Win.CommandLine) == 1) {
    ShutDownHelp(b);
    return;
  }
  RefreshTitleAndMenus(b);
}

void OnDestroy(Browser& b, HWND hwnd) {
  KillTimer(hwnd, kNoteTimer);
  CloseNotepad(b);
  StartupState& s = b.Start;
  // The DC goes first because a font or bitmap cannot be deleted properly while it is selected
  // into one. The handles are then cleared so that no later code uses them.
  if (s.MemoryDc) DeleteDC(s.MemoryDc);
  if (s.ScreenFont) DeleteObject(s.ScreenFont);
  if (s.GlyphBitmap) DeleteObject(s.GlyphBitmap);
  if (s.RotatedFont) DeleteObject(s.RotatedFont);
  s.MemoryDc = nullptr;
  s.ScreenFont = s.RotatedFont = nullptr;
  s.GlyphBitmap = nullptr;
  ReleaseViewDevice(b);
  // The fatal path clears FileOpen before it sends WM_DESTROY, and so skips this close.
  if (b.File.FileOpen) CloseDataFile(b);
  ShutDownHelp(b);
  PostQuitMessage(0);
}

// Serves both WM_CLOSE and WM_QUERYENDSESSION. For a session end the result is the answer to the
// system, where FALSE holds the session open, and the window is not destroyed here. For a plain
// close the result is 0 and the window goes only if the user did not cancel.
LRESULT OnClose(Browser& b, HWND hwnd, bool endingSession) {
  if (!b.File.FileOpen) {
    if (endingSession) return TRUE;
    DestroyWindow(hwnd);
    return 0;
  }
  const int goOn = AskSaveChanges(b, kExitSaveBox, 0);
  if (endingSession) return goOn ? TRUE : FALSE;
  if (goOn) DestroyWindow(hwnd);
  return 0;
}

void OnSysCommand(Browser& b, HWND hwnd, WPARAM w, LPARAM l) {
  if (w != kAlwaysOnTop) {
    DefWindowProc(hwnd, WM_SYSCOMMAND, w, l);
    return;
  }
  b.Win.AlwaysOnTop = !b.Win.AlwaysOnTop;
  CheckMenuItem(GetSystemMenu(hwnd, FALSE), kAlwaysOnTop,
                MF_BYCOMMAND | (b.Win.AlwaysOnTop ? MF_CHECKED : MF_UNCHECKED));
  SetWindowPos(hwnd, b.Win.AlwaysOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
}

// The smallest window that still holds the label margins, three text lines and the bars.
void OnGetMinMaxInfo(Browser& b, LPARAM l) {
  auto* info = reinterpret_cast<MINMAXINFO*>(l);
  const WindowState& w = b.Win;
  const StartupState& s = b.Start;
  // With a frame of 4 and characters 8 wide, the smallest width is 2 * (4 + 88) + 32 = 216 pixels.
  info->ptMinTrackSize.x = 2 * (w.FrameWidth + 11 * s.CharWidth) + 32;
  info->ptMinTrackSize.y = 3 * s.TextHeight + w.MenuHeight + 2 * w.FrameHeight + 2 + w.CaptionHeight +
                           w.ScrollBarHeight;
}

// Autoscroll runs on only while the window has the focus, unless the program follows a recording (-A).
void OnFocus(Browser& b, HWND hwnd, bool gained) {
  WindowState& w = b.Win;
  if (!w.Autoscroll || b.Start.AutoMode) return;
  if (!gained) {
    // Autoscroll stays set while the timer is stopped; that is how the next gain of focus knows to
    // start it again.
    KillTimer(hwnd, kAutoscrollTimer);
    return;
  }
  if (!SetTimer(hwnd, kAutoscrollTimer, 55, nullptr)) {
    w.Autoscroll = false;
    ShowMessageId(b, hwnd, 120);
  }
}

// ---- menus and help mode

void OnMenuSelect(Browser& b, WPARAM w, LPARAM l) {
  const UINT flags = HIWORD(w);
  // Windows reports a closing menu with flags of 0xFFFF and a null menu handle.
  const bool closing = flags == 0xFFFF && l == 0;
  b.Win.MenuOpen = !closing;
  if (!closing) {
    // Kept from the last item highlighted and left alone on closing, so that the test below can
    // still tell whether that item could give a command.
    b.Win.MenuItemChoosable = !(flags & (MF_GRAYED | MF_DISABLED | MF_POPUP | MF_SEPARATOR));
    return;
  }
  // F1 over an item that gives no command would otherwise leave help mode waiting for the next command.
  if (b.Win.HelpMode && !b.Win.MenuItemChoosable) b.Win.HelpMode = false;
}

void OnEnterIdle(Browser& b, WPARAM w) {
  // A negative key state has its top bit set, which means F1 is down at this moment.
  if (w != MSGF_MENU || GetAsyncKeyState(VK_F1) >= 0) return;
  b.Win.HelpMode = true;
  // The posted Return chooses the highlighted item, whose WM_COMMAND then reaches OnCommand with
  // HelpMode set and shows its help instead of running it.
  PostMessage(b.MainWindow, WM_KEYDOWN, VK_RETURN, 0);
}

void OnCommand(Browser& b, HWND hwnd, WPARAM w) {
  const int id = LOWORD(w);
  if (b.Win.HelpMode) {
    // Cleared before the help is shown, so one F1 covers one command.
    b.Win.HelpMode = false;
    HelpForCommand(b, id);
    return;
  }
  if (PlaybackCommand(b, hwnd, id)) RefreshTitleAndMenus(b);
}

// ---- mouse: the window keeps the double-click and menu flags; the gestures belong to the interaction code

bool RouteMouse(Browser& b, UINT msg, WPARAM w, LPARAM l) {
  // A handler installed in Win.Mouse takes the messages in place of MouseMessage, and its result
  // says whether the message was handled.
  return b.Win.Mouse ? b.Win.Mouse(b, msg, w, l) : MouseMessage(b, msg, w, l);
}

void OnMouse(Browser& b, HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  WindowState& win = b.Win;
  switch (msg) {
    case WM_LBUTTONDOWN:
      // A press while the split bar is dragged ends the drag as a release would.
      RouteMouse(b, win.SplitDrag ? WM_LBUTTONUP : WM_LBUTTONDOWN, w, l);
      break;
    case WM_LBUTTONUP:
      // Windows sends down, up, double-click, up. If the double-click was handled, its trailing
      // release is swallowed here, so it cannot end a gesture that never began.
      if (win.LeftDoubleClick) win.LeftDoubleClick = false;
      else RouteMouse(b, msg, w, l);
      break;
    case WM_LBUTTONDBLCLK:
      win.LeftDoubleClick = RouteMouse(b, msg, w, l);
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: {
      // While a menu is open the position is taken as screen coordinates and converted for this
      // test only; the handler still gets the original lParam. A press outside the client area is
      // ignored.
      if (win.MenuOpen) {
        POINT at{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        ScreenToClient(hwnd, &at);
        RECT client;
        GetClientRect(hwnd, &client);
        if (!PtInRect(&client, at)) break;
      }
      const bool handled = RouteMouse(b, msg, w, l);
      // Only a double-click writes the flag, and the release that follows clears it.
      if (msg == WM_RBUTTONDBLCLK) win.RightDoubleClick = handled;
      break;
    }
    case WM_RBUTTONUP:
      if (win.RightDoubleClick) win.RightDoubleClick = false;
      else RouteMouse(b, msg, w, l);
      break;
    case WM_MOUSEMOVE:
      RouteMouse(b, msg, w, l);
      break;
  }
}

}  // namespace

// ---- start-up

bool RegisterPlaybackClass(Browser& b, HINSTANCE instance) {
  b.Win.Instance = instance;
  // The menu and dialog resources are registered before the class, which names the menu and is
  // used to create the window.
  RegisterPlaybackResources(instance);
  RegisterSaveChangesDialogs(instance);
  RegisterFileDialogTemplates(instance);
  RegisterCommentDialog(instance);
  RegisterDisplayDialogs(instance);
  RegisterSearchDialogs(instance);
  RegisterAboutBox(instance);
  RegisterCalibrationDialogs(instance);
  RegisterEventListDialog(instance);
  RegisterAnnotationDialog(instance);
  RegisterPrintDialogs(instance);
  RegisterStatisticsDialog(instance);
  RegisterSaveAsDialogs(instance);
  WNDCLASS wc{};
  // CS_DBLCLKS is needed for the double-click messages OnMouse handles. CS_OWNDC gives the window
  // one device context that keeps its settings between uses.
  wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC;
  wc.lpfnWndProc = PlaybackWndProc;
  wc.hInstance = instance;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszMenuName = kPlaybackMenu;
  wc.lpszClassName = kPlaybackClass;
  // A class that is already registered counts as success.
  return RegisterClass(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool InitInstance(Browser& b, HINSTANCE instance, int show) {
  b.Win.Instance = instance;
  // Set before the window is created, because WM_SIZE already consults it while the window is
  // being made and shown.
  b.Win.StartedHidden = show == SW_SHOWMINNOACTIVE;
  // Help has to be ready before CreateWindowEx, since a failed start inside WM_CREATE shuts it
  // down again.
  InitHelp(b);
  // The last argument reaches PlaybackWndProc in WM_NCCREATE. OnCreate, and with it InitPlayback,
  // has run by the time this call returns.
  HWND hwnd = CreateWindowEx(0, kPlaybackClass, "KESTRA", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, &b);
  if (!hwnd || !b.MainWindow) return false;
  ShowWindow(hwnd, show);
  if (!b.Win.StartedHidden) FitWindowToPlot(b);
  UpdateWindow(hwnd);
  return true;
}

void AddAlwaysOnTopItem(Browser& b) {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  // Major and minor are packed into one number: 3.10 gives 3 * 256 + 10 = 778 and passes, as does
  // 4.0 with 1024, while 3.1 gives 769 and gets no item.
  if (!GetVersionExA(&version) || version.dwMajorVersion * 256 + version.dwMinorVersion < 778) return;
  HMENU system = GetSystemMenu(b.MainWindow, FALSE);
  AppendMenu(system, MF_SEPARATOR, 0, nullptr);
  AppendMenu(system, MF_STRING, kAlwaysOnTop, LoadText(b, 229).c_str());
}

void ReadScreenMetrics(Browser& b) {
  WindowState& w = b.Win;
  w.FrameWidth = GetSystemMetrics(SM_CXFRAME);
  w.FrameHeight = GetSystemMetrics(SM_CYFRAME);
  w.MenuHeight = GetSystemMetrics(SM_CYMENU);
  w.ScrollBarHeight = GetSystemMetrics(SM_CYHSCROLL);
  w.CaptionHeight = GetSystemMetrics(SM_CYCAPTION);
  w.ScreenWidth = GetSystemMetrics(SM_CXFULLSCREEN);
  // SM_CYFULLSCREEN is the client height of a maximized window and leaves out the caption, so the
  // caption is added back: 728 + 20 gives 748.
  w.ScreenHeight = GetSystemMetrics(SM_CYFULLSCREEN) + w.CaptionHeight;
}

void PrepareMenusAndKeys(Browser& b) {
  ReadScreenMetrics(b);
  b.Win.Accelerators = LoadAccelerators(b.Win.Instance, kPlaybackMenu);
  b.Win.Menu = GetMenu(b.MainWindow);
  DeleteMenu(b.Win.Menu, 918, MF_BYCOMMAND);
  DeleteMenu(b.Win.Menu, 919, MF_BYCOMMAND);
  b.Win.StripMenuStates.fill(-1);
  // Room for 98 characters and the terminator; a longer title is cut.
  char title[99] = {};
  GetWindowText(b.MainWindow, title, sizeof title);
  // RefreshTitleAndMenus builds each title from this saved text, so it must be stored before the
  // first refresh.
  b.Start.InitialTitle = title;
}

void RefreshTitleAndMenus(Browser& b) {
  // Starting from the saved title keeps file names from piling up: KESTRA becomes KESTRA -
  // RUN1.KTQ, and plain KESTRA again once the file is closed.
  std::string title = b.Start.InitialTitle;
  if (b.File.FileOpen) title += " - " + FilePart(b.File.DataFileName);
  SetWindowText(b.MainWindow, title.c_str());
  ApplyMenuRules(b);
}

// ---- the window procedure

LRESULT PlaybackWndProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCT*>(l);
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  Browser* browser = BrowserOf(hwnd);
  // Messages that arrive before WM_NCCREATE or after the pointer was cleared get the default
  // handling.
  if (!browser) return DefWindowProc(hwnd, msg, w, l);
  Browser& b = *browser;
  // Set on every message, so the handlers of WM_CREATE can use MainWindow although CreateWindowEx
  // has not returned yet.
  b.MainWindow = hwnd;
  switch (msg) {
    case WM_CREATE:
      OnCreate(b, hwnd);
      return 0;
    case WM_DESTROY:
      OnDestroy(b, hwnd);
      return 0;
    case WM_NCDESTROY:
      // Nothing reaches the browser through a window that is gone.
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      return DefWindowProc(hwnd, msg, w, l);
    case WM_SIZE:
      if (w != SIZE_RESTORED && w != SIZE_MAXIMIZED) return 0;
      // Started minimized: the sizes of creation and of the minimized show pass; the first restore or maximize
      // fits the window to the file, and nothing else.
      if (b.Win.StartedHidden) {
        if (IsWindowVisible(hwnd)) {
          // Cleared first, so that a WM_SIZE raised by the fit takes the normal path below.
          b.Win.StartedHidden = false;
          FitWindowToPlot(b);
        }
        return 0;
      }
      OnViewSize(b);
      StartAutoscrollOnce(b);
      return 0;
    case WM_PAINT:
      OnViewPaint(b, hwnd);
      return 0;
    case WM_ERASEBKGND:
      return OnEraseBackground(b, reinterpret_cast<HDC>(w));
    case WM_SETTINGCHANGE:
      OnSettingChange(b);
      return 0;
    case WM_DISPLAYCHANGE:
      OnDisplayChange(b);
      return 0;
    case WM_CLOSE:
      return OnClose(b, hwnd, false);
    case WM_QUERYENDSESSION:
      return OnClose(b, hwnd, true);
    case WM_GETMINMAXINFO:
      OnGetMinMaxInfo(b, l);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      OnFocus(b, hwnd, msg == WM_SETFOCUS);
      return 0;
    case WM_KEYUP:
      b.Win.KeyRepeat = 0;
      if (w == VK_SHIFT) b.Win.ShiftDown = false;
      if (w == VK_CONTROL) b.Win.CtrlDown = false;
      return 0;
    case WM_KEYDOWN:
      // The modifier flags are updated before KeyDown runs, so it sees the state that includes
      // this key.
      if (w == VK_SHIFT) b.Win.ShiftDown = true;
      if (w == VK_CONTROL) b.Win.CtrlDown = true;
      KeyDown(b, w);
      return 0;
    case WM_CHAR:
      if (b.File.FileOpen) TypeChar(b, static_cast<char>(w));
      return 0;
    case WM_COMMAND:
      OnCommand(b, hwnd, w);
      return 0;
    case WM_SYSCOMMAND:
      OnSysCommand(b, hwnd, w, l);
      return 0;
    case WM_TIMER:
      if (w == kNoteTimer) {
        // A Windows timer repeats until it is killed, and the note needs only one tick to expire.
        // The status text then returns if a file is open.
        KillTimer(hwnd, kNoteTimer);
        b.Win.NoteShown = false;
        if (b.File.FileOpen) WriteStatus(b, 0, DataKindText(b));
      }
      if (w == kAutoscrollTimer && AutoscrollStep(b)) RefreshTitleAndMenus(b);
      return 0;
    case WM_HSCROLL:
      if (!b.File.FileOpen) return 0;
      // Scrolling by hand ends autoscroll, even when the bar turns out to be the bottom one.
      StopAutoscroll(b);
      // The bottom pane's bar belongs to the frequency display.
      if (reinterpret_cast<HWND>(l) == b.Win.BottomBar) return 0;
      EraseSelection(b);
      if (ScrollView(b, w, reinterpret_cast<HWND>(l))) RefreshTitleAndMenus(b);
      return 0;
    case WM_MENUSELECT:
      OnMenuSelect(b, w, l);
      return 0;
    case WM_ENTERIDLE:
      OnEnterIdle(b, w);
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
      OnMouse(b, hwnd, msg, w, l);
      return 0;
    // RunMessageLoop dispatches this message itself when the queue is empty and the fill has work
    // left.
    case WM_USER:
      RunIdleBatch(b);
      return 0;
  }
  return DefWindowProc(hwnd, msg, w, l);
}

// ---- the idle batch and the loop

void RunIdleBatch(Browser& b) {
  // FillStep has to add its cost to IdleWork, since that sum ends a batch whose fill is not
  // complete. If each step adds a third of kIdleBatchCost, three steps run before the loop looks
  // at the queue again.
  b.Win.IdleWork = 0;
  do {
    const int complete = b.Win.FillStep ? b.Win.FillStep(b) : 1;
    // Idle means that fill work remains. Without a FillStep the work counts as complete, and the
    // message loop goes back to waiting.
    b.Win.Idle = complete == 0;
    if (complete) break;
  } while (b.Win.IdleWork < kIdleBatchCost);
}

int RunMessageLoop(Browser& b) {
  MSG msg{};
  for (;;) {
    bool got = false;
    // With no fill work the loop blocks in GetMessage and uses no processor time.
    if (!b.Win.Idle) {
      const BOOL r = GetMessage(&msg, nullptr, 0, 0);
      if (r == -1) return 1;  // a failing queue ends the program instead of repeating its last message
      if (r == 0) {
        // GetMessage also delivers sent messages to the window procedure, so Idle can turn true
        // during the call.
        if (!b.Win.Idle) break;
        // The fill became due while the quit arrived: the batch's pass takes the quit again instead of losing it.
        PostQuitMessage(static_cast<int>(msg.wParam));
      } else {
        got = true;
      }
    }
    if (!got) {
      // The queue is empty while the fill has work: one batch, dispatched with the last message's arguments.
      if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) break;
      } else {
        msg.hwnd = b.MainWindow;
        msg.message = WM_USER;
        // Dispatched directly and not posted, so batches never collect in the queue, and waiting
        // input is delayed by one batch at most.
        DispatchMessage(&msg);
        continue;
      }
    }
    // Accelerators are off while the split bar is dragged. A translated key has already been sent
    // as a command, so it must not be dispatched again.
    if (!b.Win.SplitDrag && TranslateAccelerator(b.MainWindow, b.Win.Accelerators, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  // For WM_QUIT, wParam holds the exit code given to PostQuitMessage, which is 0 after a normal
  // WM_DESTROY.
  return static_cast<int>(msg.wParam);
}

int WinMain(Browser& b, HINSTANCE instance, HINSTANCE previous, std::string_view commandLine, int show) {
  // Stored before InitInstance, because OnCreate hands it to InitPlayback while the window is
  // being created.
  b.Win.CommandLine = std::string(commandLine);
  if (!previous && !RegisterPlaybackClass(b, instance)) return 0;
  // The fatal path: WM_DESTROY runs the clean-up with the file no longer open; nothing is saved.
  auto fatalEnd = [&b](const FatalError& e) {
    // With the flag down, OnDestroy frees its objects but does not call CloseDataFile.
    b.File.FileOpen = false;
    // The error may come before a window exists or after it is gone, and then there is nothing to
    // clean up through it.
    if (HWND main = b.MainWindow; main && IsWindow(main)) {
      // This runs OnDestroy at once but does not destroy the window. No WM_NCDESTROY follows, so
      // the stored pointer has to be cleared by hand below.
      SendMessage(main, WM_DESTROY, 0, 0);
      // The window itself goes with the process; nothing of it reaches the browser again.
      SetWindowLongPtr(main, GWLP_USERDATA, 0);
    }
    b.MainWindow = nullptr;
    // The message loop is not entered again, so the process ends with the error's code and not
    // with the 0 that OnDestroy posted.
    return e.code;
  };
  try {
    // Start-up work runs inside CreateWindowEx through WM_CREATE, so a fatal error there surfaces
    // here, before the message loop exists.
    if (!InitInstance(b, instance, show)) return 0;
  } catch (const FatalError& e) {
    return fatalEnd(e);
  }
  try {
    return RunMessageLoop(b);
  } catch (const FatalError& e) {
    return fatalEnd(e);
  }
}

}  // namespace kestraex
