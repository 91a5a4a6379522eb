// The browser's string table: every user-visible text by its id, as the resources of the program hold them.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestraex {

// The text of a built-in id, or null when the table has none.
const char* BuiltInString(int id);
// Every id of the built-in table, ascending.
std::vector<int> BuiltInStringIds();

// One program's view of the table; a test can take an entry out to reach the "cannot load" path.
class StringTable {
 public:
  std::optional<std::string> load(int id) const;
  void hideForTest(int id) { m_hidden.insert(id); }

 private:
  std::set<int> m_hidden;
};

}  // namespace kestraex
