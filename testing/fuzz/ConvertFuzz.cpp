// libFuzzer entry: the conversions. Text to every scalar type and back; the first eight bytes as a date, whose
// text (when it is a date) reads back.
#include "platform/com/Bstr.h"
#include "platform/com/Convert.h"
#include "platform/com/Variant.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, unsigned long size) {
  if (size >= sizeof(double)) {
    double d;
    std::memcpy(&d, data, sizeof d);
    const std::u16string text = fm::format_date(d);
    if (std::isfinite(d) && d > -657435.0 && d < 2958466.0 && !fm::parse_date_text(text)) std::abort();
  }
  const fm::Variant source(std::string(reinterpret_cast<const char*>(data), size));
  for (VARTYPE vt : {VT_I1, VT_I2, VT_I4, VT_I8, VT_UI1, VT_UI2, VT_UI4, VT_UI8, VT_R4, VT_R8, VT_CY, VT_DATE,
                     VT_BOOL, VT_DECIMAL, VT_ERROR}) {
    fm::Variant to, back;
    if (SUCCEEDED(VariantChangeType(&to, &source, 0, vt))) VariantChangeType(&back, &to, 0, VT_BSTR);
  }
  return 0;
}
