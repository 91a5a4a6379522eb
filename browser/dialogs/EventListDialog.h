// View Event Markers: every mark of the open file as one line (its time from the start, its distance from the
// time marker, its place in percent of the file, and for marks kept in the trailer its date, time and comment);
// the list goes to the clipboard, and OK sends the cursor to the chosen mark.
#pragma once

#include "platform/com/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestraex {

class Browser;

inline constexpr const char* kEventBox = "EVENTBOX";
inline constexpr int kEventCursorTime = 1800, kEventHeading = 1801, kEventList = 1802, kEventToClipboard = 1803;

// The marks of the file as the list holds them: in trailer mode each item is the index of the mark's first
// trailer entry, else the mark's byte position. False after message 64.
struct EventList {
  bool TrailerMode = false;
  std::vector<std::int64_t> Items;
  int CursorMark = 0;  // the last mark at or before the cursor, 0 when none is
};
bool BuildEventList(Browser& b, EventList& list);

// The heading over the list.
std::string EventHeading(Browser& b, bool trailerMode);
// One line of the list in the file's code page (no line end); a mark that cannot be read gives the line's
// placeholders.
std::string FormatEventLine(Browser& b, const EventList& list, int index);
// Every line, each ended by CR LF, then a NUL: what To Clipboard hands over.
std::string EventListText(Browser& b, const EventList& list);

// 1 when the cursor goes to TargetScan.
int EventListDialog(Browser& b, HWND owner);
// Command 304.
void EventMarkersCommand(Browser& b);

void RegisterEventListDialog(HINSTANCE instance);

}  // namespace kestraex
