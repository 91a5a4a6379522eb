// Message boxes on a screen: windows of their own class ("FmMessageBox"), not forms (never in Forms, never
// counted by the close rule). A box is centred on its owner (else on the screen) and is its owner's; every form
// is disabled while one is up. The answer comes from the responder first (its queue or handler; a box kept up
// for after_ms shows its window meanwhile), else from the user at the window: Enter or Space the focused button
// (the MB_DEFBUTTONn one at first), Tab and the arrows move the focus, a click on a button, Esc and the close box
// Cancel (OK on an OK box, nothing on Yes/No). On the virtual clock a box that nobody answers in the loop's time
// counts as unscripted (a test fails at once).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"

namespace fm::forms {

// The presenter turns them on when it finds a display; a test may, headless. Only the thread that turned them on
// shows boxes as windows; another thread's box is answered by the responder as without a screen. Without
// wait_for_user (the presenter on the virtual clock, where nobody can keep pace) a box nothing answers gets its
// default answer at once, as without a screen; one kept up still shows.
void set_screen_dialogs(bool on, bool wait_for_user = true);
bool screen_dialogs();

// Where a box's parts are, in its client area.
struct BoxLayout {
  RECT client{};
  RECT icon{};  // empty without an icon
  RECT text{};
  std::vector<RECT> buttons;  // 75 x 23 each, in the request's order
};
// The box windows up now, first opened first.
std::vector<HWND> box_windows();
BoxLayout box_layout(HWND box);
// The index of the button that has the focus; -1 for no box.
int box_focus(HWND box);

// The file dialog on a screen (class "FmFileDialog", opened like a box): the folder as a C:\ path, its folders
// ("[name]", ".." first below the drive's root) then the files of the chosen type, the name field, the type
// list, OK and Cancel. A click on a row chooses it (a file's name goes into the field), a double click opens a
// folder or takes a file; a click on the type list takes the next type; typing edits the name; Enter is OK
// (the folder's path and the name, for the caller's checks), Esc and the close box Cancel.
struct FileDialogLayout {
  RECT client{}, folder{}, list{}, name{}, type{}, ok{}, cancel{};
};
std::vector<HWND> file_dialog_windows();
FileDialogLayout file_dialog_layout(HWND dialog);
std::vector<std::string> file_dialog_rows(HWND dialog);
std::string file_dialog_name(HWND dialog);

// The colour dialog on a screen (class "FmColourDialog"): 48 swatches, the caller's 16 custom colours, the chosen
// colour, the red, green and blue fields. A click on a swatch takes its colour; digits type into the focused field
// (a click or Tab moves it), up to 255; "Add to Custom Colors" puts the chosen colour into the next custom box;
// Enter is OK ("#RRGGBB", then the custom colours on a line of their own), Esc and the close box Cancel.
struct ColourDialogLayout {
  RECT client{}, chosen{}, ok{}, cancel{};
  RECT fields[3]{};
  std::vector<RECT> swatches;
  std::vector<RECT> custom;  // 16, row by row
  RECT add{};
};
COLORREF colour_swatch(int index);  // 0..47, row by row
std::vector<HWND> colour_dialog_windows();
ColourDialogLayout colour_dialog_layout(HWND dialog);
HWND open_colour_dialog(const DialogRequest& request);
bool colour_dialog_answer(HWND dialog, DialogAnswer& answer);
void close_colour_dialog(HWND dialog);

// What the box windows and the file dialog share: every enabled form disabled, and the owner's top-level
// window too when it is no form (a dialog window of ours); the ones it disabled come back.
std::vector<HWND> disable_every_form(HWND owner = nullptr);
void enable_again(const std::vector<HWND>& forms);
// A dialog window of that class (registered on first use) with that client size, titled with the request's
// caption, owned by and centred on the owner's top-level window (else the screen); null when it cannot be
// made. Shown, active and focused by show_dialog_window once its state is in place for its first paint.
HWND create_dialog_window(const char* class_name, WNDPROC proc, UINT class_style, const RECT& client,
                          const DialogRequest& request);
void show_dialog_window(HWND dialog);
HFONT dialog_font();  // MS Sans Serif 8.25 points

// What each of these dialog windows keeps beside its own state, and the windows of one class up now.
struct DialogWindowState {
  int answer = 0;  // the user's, once given
  std::vector<HWND> disabled;
  HFONT font = nullptr;
  int pressed = -1;  // the button drawn pressed: 0 OK, 1 Cancel
  bool capturing = false;
};
// OK and Cancel under the mouse: a press on one captures and draws it pressed (true when it was on one); the
// release gives the button it was pressed and released on (0 OK, 1 Cancel), else -1. Both repaint.
bool press_dialog_button(HWND dialog, DialogWindowState& state, const RECT& ok, const RECT& cancel, POINT p);
int release_dialog_button(HWND dialog, DialogWindowState& state, const RECT& ok, const RECT& cancel, POINT p);
// Takes the window away (null for none): the capture, the window, the forms' input again, the font.
void release_dialog_window(HWND dialog, DialogWindowState& state);
template <class W>
class DialogWindowsOf {
 public:
  W* find(HWND h) {
    auto it = m_all.find(h);
    return it == m_all.end() ? nullptr : it->second.get();
  }
  // The forms disabled, the window made with the dialog font, its state in place, shown; null when it cannot be.
  HWND open(std::unique_ptr<W> w, const char* class_name, WNDPROC proc, UINT class_style, const RECT& client,
            const DialogRequest& request) {
    w->font = dialog_font();
    w->disabled = disable_every_form(request.owner);
    HWND h = create_dialog_window(class_name, proc, class_style, client, request);
    if (!h) {
      release_dialog_window(nullptr, *w);
      return nullptr;
    }
    m_all[h] = std::move(w);
    show_dialog_window(h);
    return h;
  }
  void close(HWND h) {
    auto it = m_all.find(h);
    if (it == m_all.end()) return;
    std::unique_ptr<W> w = std::move(it->second);
    m_all.erase(it);
    release_dialog_window(h, *w);
  }
  std::vector<HWND> handles() const {
    std::vector<HWND> out;
    for (const auto& entry : m_all) out.push_back(entry.first);
    return out;
  }

 private:
  std::map<HWND, std::unique_ptr<W>> m_all;
};
// A drop-down list inside a dialog window: under its field, or above it when it would leave the client area, at
// most 8 rows, the hot row highlighted and kept in view.
struct DropList {
  int owner = -1;  // what opened it; -1: closed
  int hot = -1;
  int count = 0;
  int row_height = 13;
  RECT rect{};
  bool open() const { return owner >= 0; }
};
void open_drop_list(HWND dialog, DropList& list, int owner, int count, int hot, const RECT& field, HFONT font);
void draw_drop_list(HDC dc, const DropList& list, HFONT font, const std::function<std::string(int)>& item);
int drop_list_row_at(const DropList& list, POINT p);  // -1 off the rows
// The hot row one step up or down, within the list.
void step_drop_list(DropList& list, int step);

// The file dialog's window for a request, the user's answer once given (false until then), its closing.
HWND open_file_dialog(const DialogRequest& request);
bool file_dialog_answer(HWND dialog, DialogAnswer& answer);
void close_file_dialog(HWND dialog);

// The property frame on a screen (class "FmPropertyFrame", opened like a box over the open frame): the pages'
// titles as tabs, the page's template laid out by the frame (labels, then the fields after the widest, rows of 25
// pixels; a spin at the end of its edit, a Browse button after it), OK, Cancel and Apply (enabled while a page is
// dirty). The fields hold nothing of their own: typing, choosing, checking, spinning and clicking go to the page's
// calls and the picture reads the page afresh, so refusals behave as headless: OK applies every page and a refusal
// (its box owned by the frame) keeps the frame up. Tab and Shift+Tab move the focus (leaving a field tells the
// page), Ctrl+Tab the page; Enter is OK (a focused button presses it, Ctrl+Enter a new line in a multi-line
// edit), Esc and the close box Cancel; Space checks and presses; the arrows choose in a list or group and step a
// spin's edit; F4 opens a drop-down list, which a click or Enter chooses from and Esc or a click elsewhere closes.
struct PropertyFrameField {
  int id = 0;
  int sub = -1;   // a check group's bit, a radio group's option
  RECT label{};   // empty without a label beside the field
  RECT field{};
};
struct PropertyFrameLayout {
  RECT client{}, page{}, ok{}, cancel{}, apply{};
  std::vector<RECT> tabs;
  std::vector<PropertyFrameField> fields;  // of the page shown, in template order
};
std::vector<HWND> property_frame_windows();
PropertyFrameLayout property_frame_layout(HWND frame);
int property_frame_page(HWND frame);   // the page shown
int property_frame_focus(HWND frame);  // the id of the field with the focus; 0 for a button or none
HWND open_property_frame(const DialogRequest& request);
bool property_frame_answer(HWND frame, DialogAnswer& answer);
void close_property_frame(HWND frame);

}  // namespace fm::forms
