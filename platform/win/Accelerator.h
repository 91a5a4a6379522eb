// Accelerator tables: virtual keys with Ctrl, Alt and Shift, or typed characters, mapped to command ids.
#pragma once

#include "platform/com/WinTypes.h"
#include "platform/win/Messages.h"

#include <string>
#include <vector>

constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FNOINVERT = 0x02;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

struct ACCEL {
  BYTE fVirt;  // FVIRTKEY for a virtual key (modifiers must match exactly); else `key` is a typed character
  WORD key;
  WORD cmd;
};

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
int CopyAcceleratorTable(HACCEL table, ACCEL* out, int capacity);  // out NULL: the count
HACCEL LoadAccelerators(HINSTANCE instance, const char* name);      // the module's table of that name, shared

// For a key message (WM_KEYDOWN, WM_SYSKEYDOWN: virtual-key entries) or a character (WM_CHAR, WM_SYSCHAR: typed
// entries, Alt by FALT) that matches an entry, sends WM_COMMAND (the command, high word 1, lParam 0) to hwnd and
// returns TRUE. When the command is an item of hwnd's menu or system menu that is grey or disabled, nothing is sent
// but the key is still taken (TRUE); a system-menu command goes as WM_SYSCOMMAND. Commands in no menu always pass.
int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg);

namespace fm::win {

void register_accelerator_resource(HINSTANCE instance, const std::string& name, std::vector<ACCEL> entries);
std::size_t live_accelerator_tables();
void reset_accelerators();

}  // namespace fm::win
