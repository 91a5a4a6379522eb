/*
 * Persists a VARIANT as two properties, its text and its type number, with one routine for both
 * directions. A save converts the value to text and writes its own type beside it; a load reads
 * both and converts the text back. The two public functions differ in what a load leaves when that
 * conversion is not possible.
 */
#include "core/client/DesignerTag.h"

#include "platform/com/Bstr.h"
#include "platform/com/Convert.h"

namespace fm {

namespace {

// The types a stored tag may be converted to; any other stored type keeps the text.
bool plain_scalar(LONG vt) {
  // The match is exact, so a type combined with VT_ARRAY or VT_BYREF is refused.
  switch (vt) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE:
    case VT_BSTR: case VT_BOOL: case VT_DECIMAL: case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8:
    case VT_UI8: case VT_INT: case VT_UINT:
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace {

// What a load does with a text its type cannot take: keep the text, or leave the value empty.
enum class Unconvertible { KeepText, Empty };

void exchange_as_text(ctl::PropExchange& px, const char* text_name, const char* type_name, Variant& value,
                      Unconvertible unconvertible) {
  if (px.is_loading()) {
    std::string text;
    LONG type = VT_BSTR;
    px.exchange_string(text_name, text, "");
    px.exchange_long(type_name, type, VT_BSTR);
    Variant loaded(text);
    if (type != VT_BSTR) {
      Variant converted;
      // "42" stored with VT_I4 loads as the number 42, while "abc" with VT_I4 stays text or
      // becomes empty. The type is tested as a LONG before it is narrowed: 65539 would otherwise
      // pass as 3, VT_I4.
      if (plain_scalar(type) &&
          SUCCEEDED(VariantChangeType(&converted, &loaded, 0, static_cast<VARTYPE>(type))))
        loaded = std::move(converted);
      else if (unconvertible == Unconvertible::Empty)
        loaded = Variant();
    }
    value = std::move(loaded);
    return;
  }
  Variant text;
  const bool converts = SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR));
  // A value with no text form is left out unless a stream is used; there an empty text and
  // VT_EMPTY are still written, as the load always reads both fields.
  if (!converts && !px.uses_stream()) return;
  std::string t = converts ? bstr_to_utf8(text.bstrVal) : std::string();
  LONG type = converts ? static_cast<LONG>(value.vt) : LONG{VT_EMPTY};
  px.exchange_string(text_name, t, "");
  px.exchange_long(type_name, type, VT_BSTR);
}

}  // namespace

void exchange_designer_tag(ctl::PropExchange& px, Variant& tag) {
  exchange_as_text(px, "FlowmeshInfo_tag", "FlowmeshInfo_tag_type", tag, Unconvertible::KeepText);
}

void exchange_value_as_text(ctl::PropExchange& px, const char* text_name, const char* type_name, Variant& value) {
  exchange_as_text(px, text_name, type_name, value, Unconvertible::Empty);
}

}  // namespace fm
