// Errors of the Kestra file codec: which stored field is bad and where it sits in the file.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace kestra {

struct KestraError {
  std::string field;    // the stored field at fault, by its stored name ("HeaderSize", "EventMarkTrailer" ...)
  std::uint64_t offset; // byte offset of that field from the start of the file
  std::string detail;   // what is wrong with it

  // "Kestra file: bad HeaderSize at offset 6: ..."
  std::string message() const;
};

// A decoded value or the reason it could not be decoded. Nothing in the codec throws.
template <class T>
class Result {
 public:
  Result(T value) : m_state(std::move(value)) {}
  Result(KestraError error) : m_state(std::move(error)) {}

  bool ok() const { return m_state.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(m_state); }
  const T& value() const& { return std::get<0>(m_state); }
  T&& value() && { return std::get<0>(std::move(m_state)); }
  const KestraError& error() const { return std::get<1>(m_state); }

  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  std::variant<T, KestraError> m_state;
};

}  // namespace kestra
