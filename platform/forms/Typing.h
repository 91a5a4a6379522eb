// Keys as a driver types them into a plain control. One keystroke is KeyDown, then KeyPress when the key makes a
// character, then what the control does with the character (the key's own action for keys without one), then
// KeyUp. The arguments go by reference: a KeyDown handler that sets KeyCode 0 cancels the key's action, a
// KeyPress handler that sets KeyAscii 0 swallows the character, and one that writes another character types it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/com/WinTypes.h"

namespace fm::forms {

// The text of an edit field with its selection (caret at sel_start), counted in UTF-16 units as the runtime
// counts characters.
class EditText {
 public:
  const std::string& text() const { return m_text; }
  // True when the text changed; the selection is kept within the new text.
  bool set(std::string text);
  LONG sel_start() const { return m_sel_start; }
  LONG sel_length() const { return m_sel_length; }
  void select(LONG start, LONG length);  // clamped into the text; the caret at the start
  void select_all() { select(0, length()); }
  std::string sel_text() const;
  // The selection replaced, the caret after the new text; true when the text changed.
  bool replace_selection(std::string_view text);
  LONG length() const;
  // The end of the selection the caret is at; extend_to moves it there and keeps the other end (Shift with the
  // editing keys, a drag, Shift and a click).
  LONG caret() const { return m_caret_at_end ? m_sel_start + m_sel_length : m_sel_start; }
  void extend_to(LONG caret);

 private:
  std::string m_text;
  LONG m_sel_start = 0;
  LONG m_sel_length = 0;
  bool m_caret_at_end = false;
};

constexpr SHORT kShiftMask = 1, kCtrlMask = 2, kAltMask = 4;

struct Keystroke {
  SHORT key_code;  // the key: 'A' 65 for a and A, '0' 48, Enter 13
  SHORT shift;     // kShiftMask, kCtrlMask, kAltMask
  SHORT ascii;     // the character it makes (KeyAscii); 0 for none (arrows, Delete)
};

constexpr SHORT kKeyBack = 8, kKeyTab = 9, kKeyReturn = 13, kKeyEscape = 27, kKeyEnd = 35, kKeyHome = 36,
                kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40, kKeyDelete = 46, kKeyF4 = 115;

constexpr Keystroke kEnter{kKeyReturn, 0, 13};
constexpr Keystroke kCtrlEnter{kKeyReturn, kCtrlMask, 10};  // a new line in a multi-line box
constexpr Keystroke kBackspace{kKeyBack, 0, 8};
constexpr Keystroke kEscape{kKeyEscape, 0, 27};
constexpr Keystroke kTab{kKeyTab, 0, 9};
constexpr Keystroke key_only(SHORT key_code, SHORT shift = 0) { return Keystroke{key_code, shift, 0}; }

// One keystroke per character, by its key on a US keyboard (Shift for capitals and the shifted signs: "." is key
// 190, ">" key 190 with Shift); "\r" and "\n" Enter, "\b" Backspace, "\t" Tab; a character of no key comes as
// key 231 (a packet). KeyAscii is the character.
std::vector<Keystroke> keystrokes_of(std::string_view text);
// The text of a KeyAscii (a code point; UTF-8).
std::string text_of_key_ascii(SHORT ascii);

// Runs one keystroke on control c (its key_down, key_press, key_up fire the events by reference): on_key(code)
// for the key's own action with the KeyCode as KeyDown left it, on_char(ascii) for the character as KeyPress
// left it. Nothing while the control is disabled.
template <class C, class OnKey, class OnChar>
void run_keystroke(C& c, const Keystroke& k, OnKey on_key, OnChar on_char) {
  if (!c.input_allowed()) return;
  SHORT code = k.key_code, shift = k.shift;
  c.key_down(code, shift);
  if (code != 0) on_key(code);
  if (k.ascii != 0) {
    SHORT ascii = k.ascii;
    c.key_press(ascii);
    if (ascii != 0) on_char(ascii);
  }
  SHORT up_code = k.key_code, up_shift = k.shift;
  c.key_up(up_code, up_shift);
}

// A character applied to an edit field at its caret: a printable one replaces the selection; Backspace removes
// the selection or the character before the caret; Enter (13) and Ctrl-Enter (10) start a new line ("\r\n") in a
// multi-line field and do nothing in a single-line one; other control characters do nothing. MaxLength above 0
// bounds the text. E answers text(), sel_start(), sel_length(), select(start, length), replace_selection(text).
template <class E>
void apply_typed_character(E& edit, SHORT ascii, bool multi_line, LONG max_length) {
  std::string inserted;
  if (ascii == 8) {
    if (edit.sel_length() == 0) {
      if (edit.sel_start() == 0) return;
      edit.select(edit.sel_start() - 1, 1);
    }
    edit.replace_selection("");
    return;
  }
  if (ascii == 13 || ascii == 10) {
    if (!multi_line) return;
    inserted = "\r\n";
  } else if (ascii > 0 && ascii < 32) {
    return;
  } else {
    inserted = text_of_key_ascii(ascii);
  }
  const LONG size = static_cast<LONG>(utf8_to_utf16(edit.text()).size());
  const LONG grown = size - edit.sel_length() + static_cast<LONG>(utf8_to_utf16(inserted).size());
  if (max_length > 0 && grown > max_length) return;
  edit.replace_selection(inserted);
}

// The action of Delete, Home, End, Left and Right on an edit field (the caret moves, the selection collapses;
// with Shift the caret moves and the selection follows it). E answers caret() and extend_to(caret) too.
template <class E>
void apply_edit_key(E& edit, SHORT key_code, SHORT shift = 0) {
  const LONG size = static_cast<LONG>(utf8_to_utf16(edit.text()).size());
  const LONG start = edit.sel_start(), length = edit.sel_length();
  if ((shift & kShiftMask) && key_code != kKeyDelete) {
    const LONG caret = edit.caret();
    switch (key_code) {
      case kKeyHome: edit.extend_to(0); return;
      case kKeyEnd: edit.extend_to(size); return;
      case kKeyLeft: edit.extend_to(caret - 1); return;
      case kKeyRight: edit.extend_to(caret + 1); return;
      default: return;
    }
  }
  switch (key_code) {
    case kKeyDelete:
      if (length == 0) {
        if (start >= size) return;
        edit.select(start, 1);
      }
      edit.replace_selection("");
      return;
    case kKeyHome: edit.select(0, 0); return;
    case kKeyEnd: edit.select(size, 0); return;
    case kKeyLeft: edit.select(length ? start : start - 1, 0); return;
    case kKeyRight: edit.select(length ? start + length : start + 1, 0); return;
    default: return;
  }
}

}  // namespace fm::forms
