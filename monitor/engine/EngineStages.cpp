// The stages' stand-ins.
#include "monitor/engine/EngineStages.h"

#include "platform/com/SafeArray.h"

namespace pulsara {

std::optional<fm::Variant> pass_chunk_on(const fm::Variant& chunk) {
  if (!chunk.is_array() || !chunk.parray || SafeArrayGetDim(chunk.parray) != 2) return std::nullopt;
  SAFEARRAY* in = chunk.parray;
  VARTYPE type = VT_EMPTY;
  LONG channel_low = 0, channel_high = -1, sample_low = 0, sample_high = -1;
  SafeArrayGetVartype(in, &type);
  SafeArrayGetLBound(in, 1, &channel_low);
  SafeArrayGetUBound(in, 1, &channel_high);
  SafeArrayGetLBound(in, 2, &sample_low);
  SafeArrayGetUBound(in, 2, &sample_high);
  if ((type != VT_R4 && type != VT_R8) || channel_high - channel_low < 3) return std::nullopt;
  const LONG samples = sample_high - sample_low + 1;
  fm::SafeArray out = fm::SafeArray::create(VT_R8, {{14, 0}, {ULONG(samples), 0}});
  if (!out) return std::nullopt;
  for (LONG row = 0; row < 4; ++row)
    for (LONG s = 0; s < samples; ++s) {
      const LONG at_in[2] = {channel_low + row, sample_low + s};
      double x = 0;
      if (type == VT_R4) {
        float f = 0;
        SafeArrayGetElement(in, at_in, &f);
        x = f;
      } else {
        SafeArrayGetElement(in, at_in, &x);
      }
      const LONG at_out[2] = {row, s};
      SafeArrayPutElement(out.get(), at_out, &x);
    }
  return fm::Variant(std::move(out));
}

EngineStages default_stages() {
  EngineStages s;
  s.front_end = [](EngineState&, EngineControls&, const fm::Variant& input) { return pass_chunk_on(input); };
  s.pulse = s.pulse_spectrum = s.breath = [](EngineState&, EngineControls&, const fm::Variant&) {
    return std::optional<fm::Variant>();
  };
  return s;
}

}  // namespace pulsara
