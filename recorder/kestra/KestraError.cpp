/*
 * Builds the one-line error text, leaving off the colon when there is no detail.
 */
#include "recorder/kestra/KestraError.h"

namespace kestra {

std::string KestraError::message() const {
  std::string text = "Kestra file: bad " + field + " at offset " + std::to_string(offset);
  if (!detail.empty()) text += ": " + detail;
  return text;
}

}  // namespace kestra
