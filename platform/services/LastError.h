// The calling thread's last error code, as the Win32 calls leave it.
#pragma once

#include "platform/services/WinError.h"

DWORD GetLastError();
void SetLastError(DWORD code);
