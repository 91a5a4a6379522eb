// The designer's tag that every block persists with its settings (FlowmeshInfo 8): kept as its text and its
// VARTYPE, the same in every block deliverable.
#pragma once

#include "platform/com/Variant.h"
#include "platform/ctl/PropExchange.h"

namespace fm {

// A tag without text is stored, in a stream, as an empty text of type VT_EMPTY (a stream has no gaps); in a bag
// it is left out. On load, a stored type that is not a plain scalar keeps the text as it is.
void exchange_designer_tag(ctl::PropExchange& px, Variant& tag);

// A block's value kept the same way under its own two names ("Value", "Value_type"); on load a text that its
// stored type cannot take, or a type that is no plain scalar, leaves the value empty.
void exchange_value_as_text(ctl::PropExchange& px, const char* text_name, const char* type_name, Variant& value);

}  // namespace fm
