// The list file the list controls fill themselves from: one item a line, "text" or "text,number" (the number,
// read by Val, becomes the item's ItemData, else its position). Lines are read by Line Input (they end at CR,
// CR LF or a lone LF); empty lines are skipped.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/WinTypes.h"

namespace fmui {

// What a list file is read into: a list control's own members, so everything they do happens as for any caller.
class ListTarget {
 public:
  virtual ~ListTarget() = default;
  virtual void Clear() = 0;
  virtual bool AddItem(const std::string& text) = 0;            // appended; false when the list is full
  virtual bool SetItemData(SHORT index, double number) = 0;     // rounded half to even; false out of range
  virtual SHORT ListCount() = 0;
  virtual void SetListIndex(SHORT index) = 0;
};

// Reads the file (a path in the machine root) into the list. A file that cannot be opened changes nothing; a
// number out of the 32-bit range or an item past the 32767th stops the load there, leaving nothing selected;
// otherwise the first item is selected (-1 for none). Returns whether the file was read to its end.
bool LoadListFile(std::string_view file_name, ListTarget& list);

}  // namespace fmui
