// The messages that mean the application is closing: WM_QUIT, and the host's own close requests to its main
// windows, recognised by message, parameters and the class of the message's window.
#pragma once

#include <span>

#include "platform/win/Messages.h"

namespace nestbay {

struct QuitMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  const char* window_class;  // compared without case
  bool compare_lparam;
};

std::span<const QuitMessage> QuitMessageTable();

bool IsQuitMessage(const MSG& msg);

}  // namespace nestbay
