// The browser's help: HTML Help through our HHCTRL.OCX while it serves, WinHelp on KESTRAEX.HLP once it does not.
#pragma once

#include "platform/com/WinTypes.h"

namespace kestraex {

class Browser;

// Builds the help paths in the program folder, loads HHCTRL.OCX from the drivers folder and initialises it.
void InitHelp(Browser& b);
// HtmlHelpA on the .chm's window type; true when it was handled. A missing .chm unbinds HTML Help for good.
bool ShowHelpTopic(Browser& b, UINT command, DWORD_PTR data);
// Help for a command chosen in help mode (the items of one family share a topic).
void HelpForCommand(Browser& b, int id);
// The Help menu's commands 1101-1105.
void HelpMenuCommand(Browser& b, int id);
// Uninitialises HTML Help, or quits WinHelp; once.
void ShutDownHelp(Browser& b);
// The topic a command's help shows.
int HelpContextOf(int id);

}  // namespace kestraex
