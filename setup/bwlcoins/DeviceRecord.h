// What the co-installer remembers of a board while SetupAPI works on it; SetupAPI holds its address as the
// context's private data between calls.
#pragma once

#include "platform/com/WinTypes.h"

namespace bwlcoins {

struct DeviceRecord {
  // Two texts of their own, each always terminated: 100 and 99 characters at most.
  char description[101] = {};   // SPDRP_DEVICEDESC
  char manufacturer[100] = {};  // SPDRP_MFG
  // 0: nothing to report; else the last change: a property change's state change (1 enable, 2 disable,
  // 3 property change, 4 start, 5 stop), or 4 after a new device's installation finished.
  DWORD state = 0;
};

}  // namespace bwlcoins
