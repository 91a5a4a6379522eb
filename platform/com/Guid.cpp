/*
 * Formats a GUID as braced upper-case text in guid_string and derives the UTF-16 forms from that
 * by widening its ASCII characters.
 */
#include "platform/com/Guid.h"

#include <cstdio>

namespace fm {

std::string guid_string(const GUID& g) {
  // The text takes 38 characters and its terminator one more, so 39 bytes are used.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.Data1),
                unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

std::u16string guid_u16string(const GUID& g) {
  const std::string s = guid_string(g);
  return std::u16string(s.begin(), s.end());
}

}  // namespace fm

int StringFromGUID2(REFGUID guid, OLECHAR* buf, int cchMax) {
  // A buffer that is too small is left untouched.
  if (!buf || cchMax < 39) return 0;
  const std::string s = fm::guid_string(guid);
  for (int i = 0; i < 38; ++i) buf[i] = static_cast<OLECHAR>(s[i]);
  buf[38] = 0;
  return 39;
}
