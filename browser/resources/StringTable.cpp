/*
 * Looks texts up by id with a binary search over a table compiled in from a data file, and lets a
 * StringTable object report chosen ids as missing.
 */
#include "browser/resources/StringTable.h"

#include <algorithm>
#include <iterator>

namespace kestraex {

namespace {

struct Entry {
  int id;
  const char* text;
};

// Must stay in ascending id order, because the binary search below relies on it.
constexpr Entry kStrings[] = {
#include "browser/resources/StringTableData.inc"
};

}  // namespace

const char* BuiltInString(int id) {
  auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                             [](const Entry& e, int key) { return e.id < key; });
  return it != std::end(kStrings) && it->id == id ? it->text : nullptr;
}

std::vector<int> BuiltInStringIds() {
  std::vector<int> ids;
  for (const Entry& e : kStrings) ids.push_back(e.id);
  return ids;
}

std::optional<std::string> StringTable::load(int id) const {
  if (m_hidden.count(id)) return std::nullopt;
  const char* text = BuiltInString(id);
  if (!text) return std::nullopt;
  return std::string(text);
}

}  // namespace kestraex
