/*
 * Asks for one line of text in a modal dialog, and gives edit fields a Ctrl+Q key that types the
 * current time readout. AskComment puts pointers to its arguments into a context on the stack,
 * which the dialog procedure finds through the window's user data; the caller's text is replaced
 * only on OK. The key works by exchanging the edit's window procedure and keeping the former one
 * in a map by window handle. An edit that was subclassed should be released while its window still
 * exists, as both ways out of the dialog do.
 */
#include "browser/dialogs/CommentDialog.h"

#include "browser/readouts/Readouts.h"
#include "browser/state/Browser.h"
#include "platform/win/Dialog.h"
#include "platform/win/Input.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "recorder/kestra/Cp437.h"

#include <cstdlib>
#include <map>

namespace kestraex {

namespace {

struct CommentContext {
  Browser* b;
  std::string* text;
  int limit;
  const std::string* caption;
  const std::string* prompt;
};

// The edits being subclassed and their own procedures; one thread runs the browser.
std::map<HWND, std::pair<WNDPROC, Browser*>>& subclassed() {
  static std::map<HWND, std::pair<WNDPROC, Browser*>> m;
  return m;
}

LRESULT CommentEditProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  auto it = subclassed().find(h);
  // A handle without an entry has no former procedure to call, so the default one answers.
  if (it == subclassed().end()) return DefWindowProc(h, msg, w, l);
  // Copied out of the map, so the forwarded message does not depend on the entry still being
  // there.
  const WNDPROC own = it->second.first;
  Browser* b = it->second.second;
  if (msg == WM_KEYDOWN && w == 'Q' && (GetKeyState(VK_CONTROL) & 0x8000) && b) {
    // The characters go to the edit's own procedure as WM_CHAR, so a selection is replaced and the
    // length limit holds just as for typing.
    const std::string time = TimeReadoutText(*b);
    // Typed as characters, without the Ctrl that would make them control codes.
    for (std::size_t i = 3; i < time.size(); ++i) CallWindowProc(own, h, WM_CHAR, static_cast<unsigned char>(time[i]), 1);
    return 0;
  }
  return CallWindowProc(own, h, msg, w, l);
}

INT_PTR CommentDlgProc(HWND dialog, UINT msg, WPARAM w, LPARAM l) {
  auto* c = reinterpret_cast<CommentContext*>(GetWindowLongPtr(dialog, GWLP_USERDATA));
  switch (msg) {
    case WM_INITDIALOG: {
      c = reinterpret_cast<CommentContext*>(l);
      SetWindowLongPtr(dialog, GWLP_USERDATA, l);
      SetWindowText(dialog, c->caption->c_str());
      SetDlgItemText(dialog, kCommentPrompt, c->prompt->c_str());
      HWND edit = GetDlgItem(dialog, kCommentEdit);
      // EM_LIMITTEXT 0 would mean the largest limit: a limit of 0 takes no characters at all.
      SendMessage(edit, EM_LIMITTEXT, static_cast<WPARAM>(std::max(1, std::abs(c->limit))), 0);
      if (c->limit == 0) EnableWindow(edit, FALSE);
      SubclassCommentEdit(*c->b, edit);
      SetFocus(edit);
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(w) == IDOK) {
        HWND edit = GetDlgItem(dialog, kCommentEdit);
        const int n = GetWindowTextLength(edit);
        // One byte more than the text, because GetWindowText also writes a NUL; the resize below
        // drops it again.
        std::string typed(static_cast<std::size_t>(n) + 1, '\0');
        GetWindowText(edit, typed.data(), n + 1);
        typed.resize(static_cast<std::size_t>(n));
        // Cuts the bytes before any conversion: limits of 20 and -20 both keep 20 of them, and a
        // limit of 0 gives an empty text.
        typed.resize(std::min<std::size_t>(typed.size(), static_cast<std::size_t>(std::abs(c->limit))));
        *c->text = c->limit >= 0 ? kestra::Utf8ToCp437(typed) : typed;
        RemoveCommentEditSubclass(edit);
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(w) == IDCANCEL) {
        RemoveCommentEditSubclass(GetDlgItem(dialog, kCommentEdit));
        EndDialog(dialog, 0);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

void SubclassCommentEdit(Browser& b, HWND edit) {
  if (!edit) return;
  auto& entry = subclassed()[edit];
  entry.second = &b;
  // An edit already subclassed just gets the new browser. Exchanging the procedure twice would
  // record CommentEditProc as its own predecessor, and forwarding would never end.
  if (entry.first) return;
  entry.first = reinterpret_cast<WNDPROC>(SetWindowLongPtr(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CommentEditProc)));
}

void RemoveCommentEditSubclass(HWND edit) {
  auto it = subclassed().find(edit);
  if (it == subclassed().end()) return;
  // The former procedure goes back before the entry is erased; without the entry, messages would
  // bypass the edit's own handling.
  if (it->second.first) SetWindowLongPtr(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.first));
  subclassed().erase(it);
}

int AskComment(Browser& b, HWND owner, std::string& text, int limit, const std::string& caption,
               const std::string& prompt) {
  CommentContext c{&b, &text, limit, &caption, &prompt};
  const INT_PTR r = DialogBoxParam(b.Win.Instance, kCommentBox, owner, CommentDlgProc, reinterpret_cast<LPARAM>(&c));
  // DialogBoxParam returns -1 when the dialog can't be created, which counts as Cancel here.
  return r == 1 ? 1 : 0;
}

void RegisterCommentDialog(HINSTANCE instance) {
  fm::win::DialogTemplate t;
  t.cx = 240;
  t.cy = 52;
  t.style = DS_MODALFRAME | DS_CENTER;
  t.items = {
      {"Static", "", kCommentPrompt, 6, 8, 80, 10, 0},
      {"Edit", "", kCommentEdit, 88, 6, 146, 12, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER},
      {"Button", "OK", IDOK, 66, 30, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {"Button", "Cancel", IDCANCEL, 124, 30, 50, 14, WS_TABSTOP},
  };
  fm::win::register_dialog_resource(instance, kCommentBox, t);
}

}  // namespace kestraex
