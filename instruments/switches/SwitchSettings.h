// What the toggle switch, LED and bar meter share beyond the instrument core: text settings read and written
// through BSTRs, and the drawing font made from the container's font.
#pragma once

#include <string>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/com/TypeInfo.h"
#include "platform/ctl/FontHolder.h"

namespace fmvi {

// The text as a new BSTR for a getter.
HRESULT text_out(const std::string& text, BSTR* out);
// Stores a put text; true when it differs from what was there.
bool assign_text(std::string& field, BSTR value);

// A class's own events followed by the protocol's.
std::vector<fm::EventDecl> with_instrument_events(std::vector<fm::EventDecl> own);

// The container's font, as a drawing font; follows the ambient font when it changes.
class AmbientFontCache {
 public:
  HFONT get(IDispatch* ambient_font);

 private:
  fm::ctl::FontHolder m_holder;
};

}  // namespace fmvi
