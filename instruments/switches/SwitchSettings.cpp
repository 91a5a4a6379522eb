// Text settings and the drawing font.
#include "instruments/switches/SwitchSettings.h"

#include "instruments/base/InstrumentCtrl.h"

namespace fmvi {

HRESULT text_out(const std::string& text, BSTR* out) {
  *out = fm::alloc_bstr_utf8(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// The comparison is made on the UTF-8 form, so putting the text already held returns false and
// leaves the field alone; PutText relies on that to skip its notifications.
bool assign_text(std::string& field, BSTR value) {
  std::string text = fm::bstr_to_utf8(value);
  if (text == field) return false;
  field = std::move(text);
  return true;
}

std::vector<fm::EventDecl> with_instrument_events(std::vector<fm::EventDecl> own) {
  for (fm::EventDecl& e : instrument_events()) own.push_back(std::move(e));
  return own;
}

// A null ambient font loads the default description only while the holder has no font; after that,
// null keeps the font last set.
HFONT AmbientFontCache::get(IDispatch* ambient_font) {
  if (ambient_font) m_holder.set(ambient_font);
  else if (!m_holder.font()) m_holder.set(fm::ole::FontDesc{});
  return m_holder.hfont();
}

}  // namespace fmvi
