// Keystrokes: the keys of a text, and typing into a text box.
#include "platform/forms/Typing.h"

#include "platform/forms/Intrinsics.h"

#include <algorithm>

namespace fm::forms {

// ---- EditText --------------------------------------------------------------------------------------------------

LONG EditText::length() const { return static_cast<LONG>(utf8_to_utf16(m_text).size()); }

bool EditText::set(std::string text) {
  if (text == m_text) return false;
  m_text = std::move(text);
  select(m_sel_start, m_sel_length);
  return true;
}

void EditText::select(LONG start, LONG length) {
  const LONG size = this->length();
  m_sel_start = std::clamp<LONG>(start, 0, size);
  m_sel_length = std::clamp<LONG>(length, 0, size - m_sel_start);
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
  select(caret, 0);
  return changed;
}

// ---- Keystrokes ------------------------------------------------------------------------------------------------

std::vector<Keystroke> keystrokes_of(std::string_view text) {
  std::vector<Keystroke> keys;
  for (char16_t u : utf8_to_utf16(text)) {
    const auto ch = static_cast<SHORT>(u);
    if (u == u'\r' || u == u'\n') keys.push_back(kEnter);
    else if (u == u'\b') keys.push_back(kBackspace);
    else if (u == u'\t') keys.push_back(kTab);
    else if (u >= u'a' && u <= u'z') keys.push_back({static_cast<SHORT>(u - u'a' + 'A'), 0, ch});
    else if (u >= u'A' && u <= u'Z') keys.push_back({ch, kShiftMask, ch});
    else keys.push_back({ch, 0, ch});
  }
  return keys;
}

std::string text_of_key_ascii(SHORT ascii) {
  const char16_t unit = static_cast<char16_t>(static_cast<USHORT>(ascii));
  return utf16_to_utf8(std::u16string_view(&unit, 1));
}

void TextBox::key_stroke(const Keystroke& k) {
  run_keystroke(
      *this, k,
      [this](SHORT code) {
        if (!m_locked) apply_edit_key(*this, code);
      },
      [this](SHORT ascii) {
        if (!m_locked) apply_typed_character(*this, ascii, m_multi_line != FALSE, m_max_length);
      });
}

void TextBox::type(std::string_view keys) {
  for (const Keystroke& k : keystrokes_of(keys)) key_stroke(k);
}

}  // namespace fm::forms
