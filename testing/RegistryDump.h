// The registry below a key as text, for tests that compare what registration wrote.
#pragma once

#include <string>

#include "platform/registry/Registry.h"

namespace fm::testing {

// Every key and value below path, one line each, in the registry's order: the key's path, then each value
// indented as `name = text` (`@` for the default value; a DWORD as `dword N`). Empty when the key is missing.
std::string registry_dump(HKEY root, const std::string& path);

}  // namespace fm::testing
