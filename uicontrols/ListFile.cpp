// Reading list files.
#include "uicontrols/ListFile.h"

#include <fstream>
#include <iterator>

#include "platform/services/MachineRoot.h"
#include "platform/services/RuntimeFunctions.h"

namespace fmui {

// Reads the whole file into memory before touching the list, then adds items line by line; a
// failure after Clear returns false and leaves the items added so far.
bool LoadListFile(std::string_view file_name, ListTarget& list) {
  if (file_name.empty()) return false;
  const auto path = fm::map_path(file_name);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  list.Clear();
  SHORT counter = 0;
  std::size_t at = 0;
  std::string line;
  while (fm::LineInput(text, at, line)) {
    // An empty line does not advance counter, so counter stays the index of the item just added.
    if (line.empty()) continue;
    const std::size_t comma = line.find(',');
    if (!list.AddItem(comma == std::string::npos ? line : line.substr(0, comma))) return false;  // full
    // The first comma splits the line: "a,5,6" gives the text "a" and hands "5,6" to Val, while
    // "a," sets no number.
    if (comma != std::string::npos && comma + 1 < line.size()) {
      double number = 0;
      if (FAILED(fm::try_Val(std::string_view(line).substr(comma + 1), &number)) || !list.SetItemData(counter, number))
        return false;  // out of range: the load stops here
    }
    ++counter;
  }
  list.SetListIndex(list.ListCount() > 0 ? 0 : -1);
  return true;
}

}  // namespace fmui
