// The one link of the spreadsheet deliverable to the spreadsheet application in a process: the running
// application, the workbooks the blocks have open keyed by their lower-cased file name, and the counts that
// decide what happens to the application when the last block goes.
#pragma once

#include <map>
#include <string>

#include "platform/com/Dispatch.h"
#include "platform/com/Unknown.h"

namespace fmexcel {

struct SpreadsheetLink {
  SHORT BlockCount = 0;
  std::map<std::string, fm::ComPtr<IDispatch>> WorkbookMap;  // never keyed by the empty name
  fm::ComPtr<IDispatch> ApplicationRef;
  LONG KeepOpenCount = 0;
};

// The link, or null when no block is alive.
SpreadsheetLink* spreadsheet_link();
// A block's construction: the first makes the link.
void join_spreadsheet_link();
// A block's destruction: the last ends the application (or leaves it in front of the user) and drops the link.
void leave_spreadsheet_link();

}  // namespace fmexcel
