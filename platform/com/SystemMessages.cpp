// Our own wording for the system's message table and the multimedia error table.
#include "platform/com/SystemMessages.h"

#include <algorithm>
#include <cstring>

#include "platform/com/Bstr.h"

namespace {

// Finds texts for error codes in fixed tables and serves them through the fm functions and the
// FormatMessage and mciGetErrorString calls. System codes pass through message_for to
// system_message; multimedia codes go to mci_error_text, which asks a replaceable source before
// its table. The buffer calls first write an empty string and return 0 when no text is found. A
// system text that does not fit is refused whole, while a multimedia text is cut to fit.
struct Text { DWORD code; const char* text; };

// Win32 codes; their 0x8007xxxx HRESULTs read the same entries.
constexpr Text kWin32[] = {
    {2, "The file could not be found."},
    {13, "The data is not valid."},
    {14, "There is not enough memory to finish the operation."},
    {24, "The length given with the command is wrong."},
    {29, "The device could not be written to."},
    {30, "The device could not be read from."},
    {87, "A parameter is not valid."},
    {258, "The wait timed out."},
    {1243, "The named service does not exist."},
    {10060, "The connection timed out because the other side did not answer in time."},
};

// Matched on the whole code and searched first, so an entry here would win over a Win32 text for
// the same code.
constexpr Text kHresults[] = {
    {0x80004002, "The interface is not supported."},
    {0x80004003, "A pointer is not valid."},
    {0x80004005, "The operation failed for an unspecified reason."},
    {0x80010101, "A resource the call needs could not be allocated."},
    {0x80020004, "A parameter was not found."},
    {0x80020005, "The types do not match."},
    {0x8002000A, "The value is out of the range of its type."},
    {0x80028CA0, "Type mismatch."},
    {0x80028CA1, "An index is out of bounds."},
    {0x80040154, "The class is not registered."},
    {0x800A017C, "Invalid property value."},
};

// Multimedia error codes (their low 16 bits).
constexpr Text kMci[] = {
    {257, "The device identifier is not valid."},
    {259, "The command is not known to the device."},
    {263, "The device name is not known or not installed."},
    {264, "There is not enough memory for the multimedia operation."},
    {266, "The driver of the device failed to load."},
    {271, "The device has no such operation."},
    {274, "The multimedia file could not be found."},
    {275, "The device is not ready."},
    {277, "The device reported an error of its own."},
    {282, "A parameter of the command is not valid."},
    {286, "The file is not in a format the device can read."},
    {320, "The multimedia sequencer could not be opened."},
};

const char* find(const Text* begin, const Text* end, DWORD code) {
  for (const Text* t = begin; t != end; ++t)
    if (t->code == code) return t->text;
  return nullptr;
}

// The local static is built on first use, so a source can be set even while other static objects
// are still being initialised.
fm::MciTextSource& mci_source() {
  static fm::MciTextSource source;
  return source;
}

}  // namespace

namespace fm {

std::optional<std::string> system_message(DWORD code) {
  const char* text = find(std::begin(kHresults), std::end(kHresults), code);
  // Unwraps a Win32 code from its HRESULT: 0x80070057 has the low half 0x57, which is 87, a
  // parameter that is not valid.
  if (!text && (code & 0xFFFF0000u) == 0x80070000u) text = find(std::begin(kWin32), std::end(kWin32), code & 0xFFFF);
  if (!text && code <= 0xFFFF) text = find(std::begin(kWin32), std::end(kWin32), code);
  if (!text) return std::nullopt;
  // The line ending is part of the text, so it counts in the sizes that FormatMessage checks and
  // returns.
  return std::string(text) + "\r\n";
}

std::optional<std::string> mci_error_text(WORD code) {
  // The source may decline a code by returning no value; the table is then tried.
  if (mci_source())
    if (auto t = mci_source()(code)) return t;
  if (const char* text = find(std::begin(kMci), std::end(kMci), code)) return std::string(text);
  return std::nullopt;
}

void set_mci_text_source(MciTextSource source) { mci_source() = std::move(source); }

}  // namespace fm

namespace {
std::optional<std::string> message_for(DWORD flags, DWORD id) {
  // Serves only system texts written to the caller's own buffer. With the allocate flag, lpBuffer
  // would be the address of a pointer rather than text space.
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_STRING)))
    return std::nullopt;
  return fm::system_message(id);
}
}  // namespace

DWORD FormatMessageA(DWORD dwFlags, const void*, DWORD dwMessageId, DWORD, char* lpBuffer, DWORD nSize, void*) {
  if (!lpBuffer || nSize == 0) return 0;
  lpBuffer[0] = 0;
  const auto text = message_for(dwFlags, dwMessageId);
  // The extra 1 is the terminator, which must fit but is not counted in the returned length.
  if (!text || text->size() + 1 > nSize) return 0;
  std::memcpy(lpBuffer, text->c_str(), text->size() + 1);
  return static_cast<DWORD>(text->size());
}

DWORD FormatMessageW(DWORD dwFlags, const void*, DWORD dwMessageId, DWORD, OLECHAR* lpBuffer, DWORD nSize, void*) {
  if (!lpBuffer || nSize == 0) return 0;
  lpBuffer[0] = 0;
  const auto text = message_for(dwFlags, dwMessageId);
  if (!text) return 0;
  // Converted before the size check, because nSize counts UTF-16 units here and not UTF-8 bytes.
  const std::u16string wide = fm::utf8_to_utf16(*text);
  if (wide.size() + 1 > nSize) return 0;
  std::memcpy(lpBuffer, wide.c_str(), (wide.size() + 1) * sizeof(OLECHAR));
  return static_cast<DWORD>(wide.size());
}

BOOL mciGetErrorStringA(DWORD mcierr, char* pszText, UINT cchText) {
  if (!pszText || cchText == 0) return FALSE;
  pszText[0] = 0;
  // Drops the high half before the lookup: 0x00010113 becomes 0x113, which is 275, the device not
  // ready.
  const auto text = fm::mci_error_text(static_cast<WORD>(mcierr & 0xFFFF));
  if (!text) return FALSE;
  // Keeps one place for the terminator: a cchText of 10 takes at most 9 bytes. A cut text still
  // returns TRUE.
  const std::size_t n = std::min<std::size_t>(text->size(), cchText - 1);
  std::memcpy(pszText, text->data(), n);
  pszText[n] = 0;
  return TRUE;
}
