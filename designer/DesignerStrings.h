// The designer library's string table: the error box's caption (100) and the texts it shows by number.
#pragma once

#include "platform/com/WinTypes.h"

namespace fm::designer {

enum DesignerString : UINT {
  kStrCaption = 100,
  kStrAddinNotRunning = 221,
  kStrCreateWindowFailed = 222,
  kStrAddControlFailed = 224,
  kStrClearSelectionFailed = 226,
  kStrWireAddFailed = 227,
  kStrDoubleClickFailed = 228,
  kStrAddSymbolFailed = 229,
  kStrDeleteControlFailed = 230,
  kStrPasteFailed = 231,
  kStrNoOpenForms = 234,
  kStrResizeFailed = 235,
  kStrConnectFailed = 236,
  kStrCopyInfoFailed = 237,
  kStrControlNotRegistered = 238,
  kStrIdeRefusedControl = 239,
};

// The text of a string id; null for an id the table lacks.
const char* designer_string(UINT id);

}  // namespace fm::designer
