// HHCTRL.OCX: our HTML Help library, which programs load by file name from the drivers folder. It hands every
// call to the platform's recorder.
#include "platform/services/Help.h"

extern "C" __attribute__((visibility("default"))) HWND HtmlHelpA_export(HWND owner, const char* file, UINT command,
                                                                         DWORD_PTR data) asm("HtmlHelpA");

extern "C" HWND HtmlHelpA_export(HWND owner, const char* file, UINT command, DWORD_PTR data) {
  return ::HtmlHelpA(owner, file, command, data);
}
