// The system's message texts: a FormatMessage stand-in over our own table (FORMAT_MESSAGE_FROM_SYSTEM), and the
// multimedia error texts of mciGetErrorString.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/com/HResult.h"

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;  // refused: callers pass their own buffer
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

// With FORMAT_MESSAGE_FROM_SYSTEM: writes the code's text, ending in CR LF, and its terminator into lpBuffer
// (UTF-8) and returns the characters written without the terminator. Returns 0 and writes an empty text when
// there is no text for the code (unknown codes, 0x80071F40 among them), the buffer is too small, or other
// sources are asked for. A Win32 code and its 0x8007xxxx HRESULT have the same text.
DWORD FormatMessageA(DWORD dwFlags, const void* lpSource, DWORD dwMessageId, DWORD dwLanguageId, char* lpBuffer,
                     DWORD nSize, void* Arguments);
DWORD FormatMessageW(DWORD dwFlags, const void* lpSource, DWORD dwMessageId, DWORD dwLanguageId, OLECHAR* lpBuffer,
                     DWORD nSize, void* Arguments);
inline DWORD FormatMessage(DWORD dwFlags, const void* lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                           char* lpBuffer, DWORD nSize, void* Arguments) {
  return FormatMessageA(dwFlags, lpSource, dwMessageId, dwLanguageId, lpBuffer, nSize, Arguments);
}

// The multimedia text for an error code (its low 16 bits); FALSE and an empty text for a code without one or a
// null buffer; the text is cut to cchText - 1 bytes and always terminated.
BOOL mciGetErrorStringA(DWORD mcierr, char* pszText, UINT cchText);
inline BOOL mciGetErrorString(DWORD mcierr, char* pszText, UINT cchText) {
  return mciGetErrorStringA(mcierr, pszText, cchText);
}

namespace fm {

// The code's text with its trailing CR LF; nullopt when the system has none.
std::optional<std::string> system_message(DWORD code);
// The multimedia text of a 16-bit code, nullopt when there is none.
std::optional<std::string> mci_error_text(WORD code);

// Test and stand-in seam: answers multimedia codes before the built-in table (an empty function restores it).
using MciTextSource = std::function<std::optional<std::string>(WORD code)>;
void set_mci_text_source(MciTextSource source);

}  // namespace fm
