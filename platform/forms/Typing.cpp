// Keystrokes: the keys of a text, and typing into a text box.
#include "platform/forms/Typing.h"

#include "platform/forms/Intrinsics.h"

#include <algorithm>

namespace fm::forms {

// ---- EditText --------------------------------------------------------------------------------------------------

LONG EditText::length() const { return static_cast<LONG>(utf8_to_utf16(m_text).size()); }

// Setting the same text returns early and keeps the selection and the caret's end. A real change
// runs the old selection through select, which also puts the caret back at its start.
bool EditText::set(std::string text) {
  if (text == m_text) return false;
  m_text = std::move(text);
  select(m_sel_start, m_sel_length);
  return true;
}

void EditText::select(LONG start, LONG length) {
  const LONG size = this->length();
  // The start is clamped first because it limits the length: in a text of 5 units select(3, 9)
  // gives start 3 and length 2. This keeps start + length within the text, which sel_text and
  // replace_selection rely on when they index the wide string.
  m_sel_start = std::clamp<LONG>(start, 0, size);
  m_sel_length = std::clamp<LONG>(length, 0, size - m_sel_start);
  m_caret_at_end = false;
}

void EditText::extend_to(LONG caret) {
  // The anchor is the end the caret is not at. With 2 to 5 selected and the caret at 2 it is 5, so
  // extend_to(7) selects 5 to 7 with the caret at 7. The flag is set after select, which clears
  // it.
  const LONG anchor = m_caret_at_end ? m_sel_start : m_sel_start + m_sel_length;
  const LONG to = std::clamp<LONG>(caret, 0, length());
  select(std::min(anchor, to), std::abs(to - anchor));
  m_caret_at_end = to > anchor;
}

std::string EditText::sel_text() const {
  const std::u16string wide = utf8_to_utf16(m_text);
  return utf16_to_utf8(std::u16string_view(wide).substr(static_cast<std::size_t>(m_sel_start),
                                                        static_cast<std::size_t>(m_sel_length)));
}

bool EditText::replace_selection(std::string_view text) {
  std::u16string wide = utf8_to_utf16(m_text);
  const std::u16string inserted = utf8_to_utf16(text);
  wide.replace(static_cast<std::size_t>(m_sel_start), static_cast<std::size_t>(m_sel_length), inserted);
  const LONG caret = m_sel_start + static_cast<LONG>(inserted.size());
  const bool changed = set(utf16_to_utf8(wide));
  // Needed even when the text stayed the same: typing b over a selected b returns false, yet the
  // selection must still collapse behind it.
  select(caret, 0);
  return changed;
}

// ---- Keystrokes ------------------------------------------------------------------------------------------------

namespace {

// The key of a printable ASCII character on a US keyboard, and whether it takes Shift.
struct KeyOf {
  SHORT code;
  bool shift;
};
KeyOf key_of(char16_t u) {
  if (u >= u'a' && u <= u'z') return {static_cast<SHORT>(u - u'a' + 'A'), false};
  if (u >= u'A' && u <= u'Z') return {static_cast<SHORT>(u), true};
  if ((u >= u'0' && u <= u'9') || u == u' ') return {static_cast<SHORT>(u), false};
  // The punctuation keys: each key's plain and shifted character.
  static constexpr struct {
    char16_t plain, shifted;
    SHORT code;
  } kKeys[] = {{u'0', u')', '0'}, {u'1', u'!', '1'}, {u'2', u'@', '2'}, {u'3', u'#', '3'}, {u'4', u'$', '4'},
               {u'5', u'%', '5'}, {u'6', u'^', '6'}, {u'7', u'&', '7'}, {u'8', u'*', '8'}, {u'9', u'(', '9'},
               {u';', u':', 186}, {u'=', u'+', 187}, {u',', u'<', 188}, {u'-', u'_', 189}, {u'.', u'>', 190},
               {u'/', u'?', 191}, {u'`', u'~', 192}, {u'[', u'{', 219}, {u'\\', u'|', 220}, {u']', u'}', 221},
               {u'\'', u'"', 222}};
  for (const auto& k : kKeys) {
    if (u == k.plain) return {k.code, false};
    if (u == k.shifted) return {k.code, true};
  }
  return {231, false};  // any other character comes as a packet of its own
}

}  // namespace

std::vector<Keystroke> keystrokes_of(std::string_view text) {
  std::vector<Keystroke> keys;
  for (char16_t u : utf8_to_utf16(text)) {
    // Either one is an Enter of its own, so "\r\n" gives two.
    if (u == u'\r' || u == u'\n') {
      keys.push_back(kEnter);
    } else if (u == u'\b') {
      keys.push_back(kBackspace);
    } else if (u == u'\t') {
      keys.push_back(kTab);
    } else {
      const KeyOf k = key_of(u);
      keys.push_back({k.code, k.shift ? kShiftMask : SHORT{0}, static_cast<SHORT>(u)});
    }
  }
  return keys;
}

std::string text_of_key_ascii(SHORT ascii) {
  // keystrokes_of stores a unit above 32767 as a negative SHORT; the unsigned cast brings it back,
  // so -255 is 65281 again.
  const char16_t unit = static_cast<char16_t>(static_cast<USHORT>(ascii));
  return utf16_to_utf8(std::u16string_view(&unit, 1));
}

void TextBox::key_stroke(const Keystroke& k) {
  const LONG start = sel_start(), length = sel_length(), at = caret();
  // m_locked is tested inside the callbacks, after the KeyDown or KeyPress handler has run. Being
  // locked therefore does not stop the key events, but it drops caret moves as well as edits.
  run_keystroke(
      *this, k,
      [this, &k](SHORT code) {
        if (!m_locked) apply_edit_key(*this, code, k.shift);
      },
      [this](SHORT ascii) {
        if (!m_locked) apply_typed_character(*this, ascii, m_multi_line != FALSE, m_max_length);
      });
  if (start != sel_start() || length != sel_length() || at != caret()) InvalidateControl();
}

void TextBox::type(std::string_view keys) {
  for (const Keystroke& k : keystrokes_of(keys)) key_stroke(k);
}

}  // namespace fm::forms
