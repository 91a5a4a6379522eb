/*
 * Implements a scriptable font object and reads a plain description back from any font object.
 * Script calls arrive by name or number through the dispatch table, which routes them to getters
 * and setters working on one FontDesc held by the object. Bold and weight are two views of the
 * same thing there, so setting either one updates the other. font_desc_of goes the opposite way,
 * turning an object into a FontDesc.
 */
#include "platform/ole/Font.h"

#include "platform/com/Variant.h"

namespace fm::ole {

enum FontDispid : DISPID {
  kName = 0, kSize = 2, kBold = 3, kItalic = 4, kUnderline = 5, kStrikethrough = 6, kWeight = 7, kCharset = 8,
};

using M = Members<Font>;

// Built once, on the first call, and shared by all fonts. Each entry ties a name and number to a
// getter, a setter and the type the value travels as. Number 0 is the standard default member, so
// a font used as a plain value stands for its Name.
const DispatchTable& Font::dispatch_table() {
  static const DispatchTable table(IID_IFontDisp, "IFontDisp", {
      M::prop<&Font::get_Name, &Font::put_Name, VT_BSTR>("Name", kName),
      M::prop<&Font::get_Size, &Font::put_Size, VT_R4>("Size", kSize),
      M::prop<&Font::get_Bold, &Font::put_Bold, VT_BOOL>("Bold", kBold),
      M::prop<&Font::get_Italic, &Font::put_Italic, VT_BOOL>("Italic", kItalic),
      M::prop<&Font::get_Underline, &Font::put_Underline, VT_BOOL>("Underline", kUnderline),
      M::prop<&Font::get_Strikethrough, &Font::put_Strikethrough, VT_BOOL>("Strikethrough", kStrikethrough),
      M::prop<&Font::get_Weight, &Font::put_Weight, VT_I2>("Weight", kWeight),
      M::prop<&Font::get_Charset, &Font::put_Charset, VT_I2>("Charset", kCharset),
  });
  return table;
}

ComPtr<Font> Font::create(FontDesc desc) { return ComPtr<Font>::adopt(new Font(std::move(desc))); }

// Each call allocates a new string that the caller must free.
HRESULT Font::get_Name(BSTR* out) {
  *out = alloc_bstr_utf8(m_desc.name);
  return *out ? S_OK : E_OUTOFMEMORY;
}
HRESULT Font::put_Name(BSTR value) { m_desc.name = bstr_to_utf8(value); return S_OK; }
HRESULT Font::get_Size(float* out) { *out = m_desc.size; return S_OK; }
HRESULT Font::put_Size(float value) {
  // Written as !(value > 0) so that NaN is refused along with zero and negatives; 2048 itself is
  // accepted. A refused value leaves the old size in place.
  if (!(value > 0) || value > 2048) return raise(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  m_desc.size = value;
  return S_OK;
}
HRESULT Font::get_Bold(VARIANT_BOOL* out) { *out = m_desc.bold ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
// Any nonzero value counts as true. The weight is overwritten, so a font of weight 900 set to bold
// again drops to 700.
HRESULT Font::put_Bold(VARIANT_BOOL value) {
  m_desc.bold = value != 0;
  m_desc.weight = m_desc.bold ? 700 : 400;
  return S_OK;
}
HRESULT Font::get_Italic(VARIANT_BOOL* out) { *out = m_desc.italic ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
HRESULT Font::put_Italic(VARIANT_BOOL value) { m_desc.italic = value != 0; return S_OK; }
HRESULT Font::get_Underline(VARIANT_BOOL* out) { *out = m_desc.underline ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
HRESULT Font::put_Underline(VARIANT_BOOL value) { m_desc.underline = value != 0; return S_OK; }
HRESULT Font::get_Strikethrough(VARIANT_BOOL* out) {
  *out = m_desc.strikethrough ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
HRESULT Font::put_Strikethrough(VARIANT_BOOL value) { m_desc.strikethrough = value != 0; return S_OK; }
HRESULT Font::get_Weight(SHORT* out) { *out = m_desc.weight; return S_OK; }
// 600 is the lowest weight that counts as bold: 500 is kept as 500 with bold off, while 600 turns
// it on.
HRESULT Font::put_Weight(SHORT value) {
  m_desc.weight = value;
  m_desc.bold = value >= 600;
  return S_OK;
}
HRESULT Font::get_Charset(SHORT* out) { *out = m_desc.charset; return S_OK; }
HRESULT Font::put_Charset(SHORT value) { m_desc.charset = value; return S_OK; }

FontDesc font_desc_of(IDispatch* font) {
  if (!font) return {};
  // Our own fonts answer their description directly; another font object by its members.
  if (auto* own = dynamic_cast<Font*>(font)) return own->desc();
  // Starts from the defaults, and a property that cannot be read leaves its field alone.
  FontDesc d;
  DispatchDriver drv{ComPtr<IDispatch>(font)};
  Variant v;
  if (SUCCEEDED(drv.get("Name", &v)) && v.vt == VT_BSTR) d.name = bstr_to_utf8(v.bstrVal);
  // A Size that does not convert to a number keeps the default 8.25.
  if (SUCCEEDED(drv.get("Size", &v))) d.size = static_cast<float>(v.to_r8().value_or(d.size));
  if (SUCCEEDED(drv.get("Bold", &v))) d.bold = v.to_bool().value_or(false);
  if (SUCCEEDED(drv.get("Italic", &v))) d.italic = v.to_bool().value_or(false);
  if (SUCCEEDED(drv.get("Underline", &v))) d.underline = v.to_bool().value_or(false);
  if (SUCCEEDED(drv.get("Strikethrough", &v))) d.strikethrough = v.to_bool().value_or(false);
  return d;
}

}  // namespace fm::ole
