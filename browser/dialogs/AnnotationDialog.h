// Edit User Annotation: one line of text per channel, written into the file's UserAnnotations block; when the
// block's length changes the mark comments behind it move and every comment reference moves with them.
#pragma once

#include "platform/com/WinTypes.h"

#include <string>
#include <vector>

namespace kestraex {

class Browser;

inline constexpr const char* kAnnotationBox = "USERANNOBOX";
inline constexpr int kAnnotationList = 4600, kAnnotationEdit = 4601;
inline constexpr int kAnnotationLimit = 39;

// The channels' texts of the annotation store, in the file's code page.
std::vector<std::string> ChannelAnnotations(const Browser& b);
// The block of `texts` (each with its NUL) written into the open file, which is open for writing; the trailer
// and comments moved when the length changed, AnnotationByteCount in the header and in memory, the store
// replaced. 0, or the message of the failure (5, 1 or 3; 376 for memory).
int WriteAnnotations(Browser& b, const std::vector<std::string>& texts);

// 1 after OK, 0 after Cancel or a file error.
int AnnotationDialog(Browser& b, HWND owner);
// Command 210 once its check passed: the file reopened for writing around the dialog.
void AnnotationCommand(Browser& b);

void RegisterAnnotationDialog(HINSTANCE instance);

}  // namespace kestraex
