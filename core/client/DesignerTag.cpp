#include "core/client/DesignerTag.h"

#include "platform/com/Bstr.h"
#include "platform/com/Convert.h"

namespace fm {

namespace {

// The types a stored tag may be converted to; any other stored type keeps the text.
bool plain_scalar(LONG vt) {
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

void exchange_designer_tag(ctl::PropExchange& px, Variant& tag) {
  if (px.is_loading()) {
    std::string text;
    LONG type = VT_BSTR;
    px.exchange_string("FlowmeshInfo_tag", text, "");
    px.exchange_long("FlowmeshInfo_tag_type", type, VT_BSTR);
    Variant loaded(text);
    if (plain_scalar(type) && type != VT_BSTR) {
      Variant converted;
      if (SUCCEEDED(VariantChangeType(&converted, &loaded, 0, static_cast<VARTYPE>(type)))) loaded = std::move(converted);
    }
    tag = std::move(loaded);
    return;
  }
  Variant text;
  const bool converts = SUCCEEDED(VariantChangeType(&text, &tag, 0, VT_BSTR));
  if (!converts && !px.uses_stream()) return;
  std::string value = converts ? bstr_to_utf8(text.bstrVal) : std::string();
  LONG type = converts ? static_cast<LONG>(tag.vt) : LONG{VT_EMPTY};
  px.exchange_string("FlowmeshInfo_tag", value, "");
  px.exchange_long("FlowmeshInfo_tag_type", type, VT_BSTR);
}

}  // namespace fm
