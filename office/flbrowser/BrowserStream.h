// The browser block's settings in its stream form: a 32-bit version (0x0300), the extent as two 32-bit values,
// each property as its 16-bit VARTYPE and its value (a boolean in 2 bytes; a text as a 32-bit byte count that
// counts the terminator, 0 for none, and its UTF-16 bytes), then the designer tag as a 32-bit count of UTF-16
// units with the terminator (0 for none), the units, and its VARTYPE in 32 bits. Pinned in docs/flbrowser-stream.md.
#pragma once

#include <string>

#include "platform/com/Variant.h"
#include "platform/ole/OleInterfaces.h"

namespace fmbrowser {

inline constexpr DWORD kStreamVersion = 0x0300;

struct BrowserSettings {
  LONG extent_cx = 7964;  // 1/100 mm of 301 x 153 pixels
  LONG extent_cy = 4048;
  std::string address = "about:blank";
  bool offline = false;
  bool register_as_drop_target = true;
  bool silent = false;
  bool show_toolbar = false;
  bool show_statusbar = false;
  fm::Variant tag = fm::Variant("");
};

// S_OK, or the stream's failure.
HRESULT write_browser_settings(IStream* stream, const BrowserSettings& settings);
// S_OK with *settings filled; E_FAIL for a later version, a wrong VARTYPE, a count beyond the bytes left or an odd
// byte count (nothing is allocated for it), or a stream that ends early. *settings is only changed on success.
HRESULT read_browser_settings(IStream* stream, BrowserSettings* settings);

}  // namespace fmbrowser
