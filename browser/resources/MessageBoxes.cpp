/*
 * Shows string-table texts in message boxes. The functions that show a message by id differ in
 * icon, buttons and number of arguments, and share one helper that loads the text, fills its
 * placeholders, beeps and opens the box. An id without a text ends in a fixed message and a thrown
 * FatalError, so no caller has to handle an absent text.
 */
#include "browser/resources/MessageBoxes.h"

#include "browser/state/Browser.h"
#include "browser/state/FatalError.h"
#include "platform/win/MessageBox.h"

namespace kestraex {

// Works in a single pass, so a percent sign inside an argument is not expanded: "%s: 50%%" with
// "A" gives "A: 50%".
std::string FillPlaceholders(std::string_view text, std::initializer_list<std::string_view> arguments) {
  std::string out;
  auto next = arguments.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    if (text[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < text.size() && (text[j] == 'l' || text[j] == 'h')) ++j;
    if (j < text.size() && std::string_view("sdciuxX").find(text[j]) != std::string_view::npos) {
      // A placeholder with no argument left vanishes; surplus arguments are ignored.
      if (next != arguments.end()) out += *next++;
      i = j;
      continue;
    }
    out += text[i];
  }
  return out;
}

namespace {

int Show(Browser& b, HWND owner, int id, UINT style, std::initializer_list<std::string_view> arguments) {
  std::optional<std::string> text = b.Strings.load(id);
  if (!text) MissingMessageText(b, owner);
  // MessageBeep takes the icon bits alone, without buttons or modality.
  MessageBeep(style & MB_ICONMASK);
  return MessageBox(owner, FillPlaceholders(*text, arguments).c_str(), kMessageCaption, style);
}

}  // namespace

void ShowMessageId(Browser& b, HWND owner, int id) { Show(b, owner, id, MB_ICONEXCLAMATION, {}); }

int ShowMessageIdText(Browser& b, HWND owner, int id, std::string_view text) {
  return Show(b, owner, id, MB_ICONEXCLAMATION, {text});
}

int ShowMessageIdTexts(Browser& b, HWND owner, int id, std::string_view text1, std::string_view text2) {
  return Show(b, owner, id, MB_ICONEXCLAMATION, {text1, text2});
}

int ShowErrorIdText(Browser& b, HWND owner, int id, std::string_view text) {
  return Show(b, owner, id, MB_ICONHAND, {text});
}

int AskMessageIdTexts(Browser& b, HWND owner, int id, UINT buttons, std::string_view text1,
                      std::string_view text2) {
  return Show(b, owner, id, MB_ICONEXCLAMATION | buttons, {text1, text2});
}

// If the id has no text, Show throws code 2 before code 8 is reached.
void FatalMessageId(Browser& b, int id) {
  Show(b, b.MainWindow, id, MB_ICONHAND | MB_SYSTEMMODAL, {});
  throw FatalError{8};
}

// Uses a fixed text and bypasses Show, which would need the string table again.
void MissingMessageText(Browser& b, HWND owner) {
  MessageBeep(MB_ICONHAND);
  MessageBox(owner, "Cannot load error message.", kMessageCaption, MB_ICONHAND | MB_SYSTEMMODAL);
  throw FatalError{2};
}

std::string LoadText(Browser& b, int id) {
  std::optional<std::string> text = b.Strings.load(id);
  if (!text) MissingMessageText(b, b.MainWindow);
  return *text;
}

}  // namespace kestraex
