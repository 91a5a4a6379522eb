// What the file-dialog runner keeps between dialogs.
#pragma once

#include "platform/com/WinTypes.h"

namespace kestraex {

struct FileDialogsState {
  DWORD FilterIndex = 2;  // the user's last filter choice, for the next dialog of any kind
};

}  // namespace kestraex
