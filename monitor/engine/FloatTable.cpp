// Float tables as arrays.
#include "monitor/engine/FloatTable.h"

#include <algorithm>

#include "platform/com/SafeArray.h"

namespace pulsara {

// The values go over in one straight copy, because a SAFEARRAY also stores its first dimension,
// here the row, contiguously.
fm::Variant FloatTable::variant() const {
  fm::SafeArray a =
      fm::SafeArray::create(VT_R4, {{static_cast<ULONG>(m_rows)}, {static_cast<ULONG>(columns())}});
  std::ranges::copy(m_values, a.elements<float>().begin());
  return fm::Variant(std::move(a));
}

}  // namespace pulsara
