#include "system/strings/StringBlock.h"

namespace flstring {

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

fmmath::BaseProfile make_profile() {
  fmmath::BaseProfile p;
  p.cancel_groups = {0};
  p.order = fmmath::ReportOrder::ErrorOutFirst;
  p.no_memory_code = 14;
  p.divide_by_zero_text = false;
  return p;
}

}  // namespace

const fmmath::BaseProfile& string_profile() {
  static const fmmath::BaseProfile profile = make_profile();
  return profile;
}

std::string_view trim_left(std::string_view s) {
  const std::size_t b = s.find_first_not_of(kWhiteSpace);
  return b == std::string_view::npos ? std::string_view{} : s.substr(b);
}

std::string_view trim_right(std::string_view s) {
  const std::size_t e = s.find_last_not_of(kWhiteSpace);
  return e == std::string_view::npos ? std::string_view{} : s.substr(0, e + 1);
}

std::string text_setting(const fm::Variant& value) { return value.to_text().value_or(""); }

LONG integer_setting(const fm::Variant& value, LONG def) { return value.to_i4().value_or(def); }

}  // namespace flstring
