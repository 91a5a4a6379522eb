// "COMMENTBOX": one line of text for an output file or a printout. The edit takes at most |limit| characters
// (0 takes none); a non-negative limit stores the text in code page 437, a negative one as typed.
#pragma once

#include "platform/com/WinTypes.h"

#include <string>

namespace kestraex {

class Browser;

inline constexpr const char* kCommentBox = "COMMENTBOX";
inline constexpr int kCommentPrompt = 1300, kCommentEdit = 1301;

// 1 for OK (text replaced), 0 for Cancel (text kept).
int AskComment(Browser& b, HWND owner, std::string& text, int limit, const std::string& caption,
               const std::string& prompt);

// The edit subclass of the comment fields: Ctrl+Q types the time readout of the cursor point without its first
// 3 characters; every other message goes on to the edit.
void SubclassCommentEdit(Browser& b, HWND edit);
void RemoveCommentEditSubclass(HWND edit);

void RegisterCommentDialog(HINSTANCE instance);

}  // namespace kestraex
