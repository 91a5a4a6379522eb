/*
 * Renders a registry key as text by walking it depth first: a key's own values come before its
 * subkeys, whose dumps are appended by recursion.
 */
#include "testing/RegistryDump.h"

namespace fm::testing {

std::string registry_dump(HKEY root, const std::string& path) {
  std::string out;
  if (!reg::key_exists(root, path)) return out;
  out += path + "\n";
  for (const std::string& name : reg::value_names(root, path)) {
    reg::Value v;
    reg::lookup(root, path, name, &v);
    out += "  " + (name.empty() ? std::string("@") : name) + " = ";
    // The bytes are joined lowest first: 2A 01 00 00 prints as dword 298.
    if (v.type == REG_DWORD && v.data.size() == 4)
      out += "dword " + std::to_string(v.data[0] | v.data[1] << 8 | v.data[2] << 16 | v.data[3] << 24);
    else
      out += std::string(v.data.begin(), v.data.end());
    out += "\n";
  }
  for (const std::string& sub : reg::subkeys(root, path)) out += registry_dump(root, path + "\\" + sub);
  return out;
}

}  // namespace fm::testing
