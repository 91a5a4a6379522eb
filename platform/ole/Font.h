// A font object (IFontDisp-like): the container's ambient font and a control's stock Font. Size is a float so
// 9.75 stays 9.75.
#pragma once

#include <string>

#include "platform/com/Dispatch.h"
#include "platform/ole/OleInterfaces.h"

namespace fm::ole {

struct FontDesc {
  std::string name = "MS Sans Serif";
  float size = 8.25f;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  SHORT weight = 400;
  SHORT charset = 0;
};

class Font final : public DispatchObject<Font> {
 public:
  static ComPtr<Font> create(FontDesc desc = {});
  static const DispatchTable& dispatch_table();

  const FontDesc& desc() const { return m_desc; }
  void set_desc(FontDesc desc) { m_desc = std::move(desc); }
  ComPtr<Font> clone() const { return create(m_desc); }

  HRESULT get_Name(BSTR* out);
  HRESULT put_Name(BSTR value);
  HRESULT get_Size(float* out);
  HRESULT put_Size(float value);
  HRESULT get_Bold(VARIANT_BOOL* out);
  HRESULT put_Bold(VARIANT_BOOL value);
  HRESULT get_Italic(VARIANT_BOOL* out);
  HRESULT put_Italic(VARIANT_BOOL value);
  HRESULT get_Underline(VARIANT_BOOL* out);
  HRESULT put_Underline(VARIANT_BOOL value);
  HRESULT get_Strikethrough(VARIANT_BOOL* out);
  HRESULT put_Strikethrough(VARIANT_BOOL value);
  HRESULT get_Weight(SHORT* out);
  HRESULT put_Weight(SHORT value);
  HRESULT get_Charset(SHORT* out);
  HRESULT put_Charset(SHORT value);

 private:
  explicit Font(FontDesc desc) : m_desc(std::move(desc)) {}
  FontDesc m_desc;
};

// The description behind any font object: ours directly, another by its Name and Size (defaults otherwise).
FontDesc font_desc_of(IDispatch* font);

}  // namespace fm::ole
