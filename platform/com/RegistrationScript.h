// Registration scripts: a deliverable's registry rows as text (docs/registration-scripts.md), with %NAME%
// placeholders that a caller's replacements fill. The whole script is read, filled and checked before the first
// write; a replacement becomes part of one parsed name or value and is never read as script text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/HResult.h"
#include "platform/com/WinTypes.h"

namespace fm {

struct ScriptReplacement {
  std::string name;  // matched without case: "MODULE" fills %module% and %MODULE%
  std::string text;
};

// Register: every row written (a `replace` key emptied first). Unregister: the keys of `key` and `replace` rows
// go with everything below them, `keep` keys stay (their own values go). S_OK, E_FAIL for a script that does
// not read or fill (error then says where and why), or the registry's failure as 0x8007xxxx.
HRESULT run_registration_script(std::string_view script, const std::vector<ScriptReplacement>& replacements,
                                bool unregister, std::string* error = nullptr);

}  // namespace fm
