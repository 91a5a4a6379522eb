// Code page 437 text of the stored text fields (units, annotations, comments) to and from UTF-8.
// Bytes 0x00-0x7F are ASCII; characters that have no code page 437 byte become "?".
#pragma once

#include <string>
#include <string_view>

namespace kestra {

std::string Cp437ToUtf8(std::string_view cp437);
// Malformed UTF-8 sequences also become "?", one per byte that cannot start a character.
std::string Utf8ToCp437(std::string_view utf8);

}  // namespace kestra
