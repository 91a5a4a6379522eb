// Run-time errors the outside controls raise as dispatch exceptions.
#pragma once

#include "platform/com/HResult.h"

namespace fm::outside {

// Error 381: a row, column or tab index outside the control.
inline constexpr SCODE kInvalidArrayIndex = static_cast<SCODE>(0x800A017D);
inline constexpr const char* kInvalidArrayIndexText = "Invalid property array index";
// Error 380: a value the setting does not take.
inline constexpr SCODE kInvalidValue = static_cast<SCODE>(0x800A017C);
inline constexpr const char* kInvalidValueText = "Invalid property value";

}  // namespace fm::outside
