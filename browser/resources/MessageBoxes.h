// The family of message boxes every user-visible message of the browser goes through: a string-table text by
// its id, its arguments put in as text (never read as a format), under the caption "KESTRA Playback".
#pragma once

#include "platform/com/WinTypes.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace kestraex {

class Browser;

inline constexpr const char* kMessageCaption = "KESTRA Playback";

// The text's placeholders (%s, %d, %ld, %c, %u ...) replaced in turn by the arguments; "%%" is one "%".
std::string FillPlaceholders(std::string_view text, std::initializer_list<std::string_view> arguments);

void ShowMessageId(Browser& b, HWND owner, int id);
int ShowMessageIdText(Browser& b, HWND owner, int id, std::string_view text);
int ShowMessageIdTexts(Browser& b, HWND owner, int id, std::string_view text1, std::string_view text2);
int ShowErrorIdText(Browser& b, HWND owner, int id, std::string_view text);
// The exclamation box with other buttons (OK and Cancel for the disk prompt); returns the button.
int AskMessageIdTexts(Browser& b, HWND owner, int id, UINT buttons, std::string_view text1,
                      std::string_view text2 = {});
// A system-modal stop box owned by the main window, then the fatal exception with code 8.
[[noreturn]] void FatalMessageId(Browser& b, int id);
// "Cannot load error message." in a system-modal stop box, then the fatal exception with code 2.
[[noreturn]] void MissingMessageText(Browser& b, HWND owner);

// The text of an id for the program's own use (titles, labels); a missing one ends through MissingMessageText.
std::string LoadText(Browser& b, int id);

}  // namespace kestraex
