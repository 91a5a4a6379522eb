// The designer library's module: its feature table and the replacements registration builds from it, the
// registration script, and the one class object that holds the one designer object.
#pragma once

#include <string>
#include <vector>

#include "platform/com/ClassRegistry.h"
#include "platform/com/RegistrationScript.h"

namespace fm::designer {

// One row of the designer feature table: kind, value, pointer and two further words; kind 0 ends the table.
struct FeatureRow {
  DWORD kind = 0;
  DWORD value = 0;
  const void* pointer = nullptr;
  DWORD more[2] = {0, 0};
};

enum FeatureKind : DWORD {
  kRequiredFeatures = 1,
  kOptionalFeatures = 2,
  kItemCount = 3,
  kNameId = 4,
  kStartId = 5,
  kInstanceClsid = 6,
  kMiscStatus = 7,
  kTypeLibId = 8,
  kToolboxBitmap = 9,
};

// The table registration uses.
const FeatureRow* feature_table();

// The replacements a table gives (a CLSID in braces, a number in decimal; a 0 word or a null pointer none);
// OR-ed kinds join their rows. E_FAIL for an unknown kind, E_OUTOFMEMORY when the rows cannot be allocated.
HRESULT build_replacements(const FeatureRow* table, std::vector<ScriptReplacement>& out);

// The registration script (docs/registration-scripts.md).
const char* registration_script();

// Registration over a table: the script with its replacements and %MODULE%, then the type library.
HRESULT register_designer(const FeatureRow* table, const std::string& module);
// The script in reverse; the type library stays. Always S_OK.
HRESULT unregister_designer(const FeatureRow* table, const std::string& module);

// The kept class object (made on first use, with the designer inside); a reference for the caller.
IClassFactory* designer_class_object();
// The module's lock count, which DllCanUnloadNow reads.
long designer_module_locks();
// Drops the kept class object and its designer (per test).
void discard_designer_class_object();

}  // namespace fm::designer
