// The browser block's window: dialog 103 inside the control's window, the web view hosted as its control 201, the
// navigation buttons and address box above it, the status line below, laid out by BrowserLayout; dropped files,
// Enter in the address box and the container's back colour.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/com/WinTypes.h"
#include "platform/win/Messages.h"

namespace fmbrowser {

class BrowserCtrl;
class BrowserEventSink;

namespace id {
inline constexpr int View = 201, Back = 207, Forward = 208, Stop = 209, Refresh = 210, Home = 211, Search = 212,
                     Status = 213, Address = 215, Go = 216;
}

class BrowserWindow {
 public:
  // The dialog as a child of `parent`, filling `width` x `height`; null when it cannot be made.
  static std::unique_ptr<BrowserWindow> create(BrowserCtrl& block, HWND parent, int width, int height);
  ~BrowserWindow();
  BrowserWindow(const BrowserWindow&) = delete;
  BrowserWindow& operator=(const BrowserWindow&) = delete;

  HWND dialog() const { return m_dialog; }
  // Places the controls for the current size and the block's show flags (once the view and 213 exist).
  void Layout();
  void Resize(int width, int height);
  void SetDropTarget(bool accept);
  // The container's back colour changed: the dialog's ground is painted in it.
  void SetBackColor(COLORREF colour);
  void ShowAddress(const std::string& url);
  void ShowStatus(const std::string& text);
  // The control's keyboard pre-translation: a key message of Enter while the address box has the focus goes to the
  // box's own handler and is taken, so it is neither translated nor dispatched again.
  bool PreTranslateKey(const MSG& msg);

 private:
  explicit BrowserWindow(BrowserCtrl& block);
  friend INT_PTR browser_dialog_proc(HWND, UINT, WPARAM, LPARAM);
  friend LRESULT address_box_proc(HWND, UINT, WPARAM, LPARAM);
  void OnInitDialog();
  void OnCommand(int id);
  void OnDropFiles(HANDLE drop);
  void NavigateToAddressBox();

  BrowserCtrl& m_block;
  HWND m_dialog = nullptr;
  HWND m_view = nullptr;    // the host window of control 201
  HWND m_status = nullptr;  // 213
  int m_width = 301, m_height = 153;
  HBRUSH m_back = nullptr;
  std::array<HBITMAP, 6> m_pictures{};  // Back ... Search, while the dialog lives
  std::unique_ptr<BrowserEventSink> m_sink;
};

}  // namespace fmbrowser
