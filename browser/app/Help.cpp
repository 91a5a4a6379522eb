/*
 * Sends help requests to the HTML Help library and falls back to WinHelp when that cannot serve
 * them. InitHelp has to run first: it stores the file paths, the library handle and the entry
 * point in the browser's WindowState, which the other functions share. ShowHelpTopic reports
 * whether a request was handled, and its callers turn to WinHelp on false. Once the library is
 * unbound, nothing here loads it again except another InitHelp.
 */
#include "browser/app/Help.h"

#include "browser/state/Browser.h"
#include "platform/services/Files.h"
#include "platform/services/Help.h"
#include "platform/services/Libraries.h"
#include "platform/services/MachineRoot.h"

namespace kestraex {

namespace {

// The compiled help's window type "MyWindow".
struct HelpWindowType {
  // The struct is passed by address and holds std::string members, unlike the Win32 HH_WINTYPE, so
  // the library reading it must share this exact layout.
  int cbStruct = sizeof(HelpWindowType);
  const char* pszType = "MyWindow";
  DWORD fsValidMembers = 0x0002 | 0x0200 | 0x2000;  // properties, toolbar flags, tab position
  DWORD fsWinProperties = 0x0020 | 0x0100;          // tri-pane, search tab
  const char* pszCaption = "KESTRA Help";
  DWORD fsToolBarFlags = 0x0002 | 0x0004 | 0x0008 | 0x0040 | 0x0800 | 0x0400 | 0x40000 | 0x80000;
  int tabpos = 0;  // navigation tabs on top
  std::string toc, index, file, home;
};

void UnbindHtmlHelp(Browser& b) {
  WindowState& w = b.Win;
  // The cookie goes back while the library is still loaded, because the function pointer leads
  // into it. Clearing both fields makes a second call do nothing.
  if (w.HtmlHelp) w.HtmlHelp(nullptr, nullptr, HH_UNINITIALIZE, w.HelpCookie);
  w.HtmlHelp = nullptr;
  if (w.HelpLibrary) FreeLibrary(w.HelpLibrary);
  w.HelpLibrary = nullptr;
}

bool ProgramChmExists(Browser& b) { return fm::file_exists(fm::map_path(b.Win.ChmPath)); }

}  // namespace

void InitHelp(Browser& b) {
  WindowState& w = b.Win;
  w.HlpPath = b.ProgramFolder + "KESTRAEX.HLP";
  w.ChmPath = b.ProgramFolder + "Kestraex.chm";
  // The name after the > selects the window type and must match pszType above.
  w.ChmTarget = w.ChmPath + ">MyWindow";
  // Only our library in the drivers folder: nothing is loaded by bare name from a search path.
  w.HelpLibrary = LoadLibraryA("HHCTRL.OCX");
  if (!w.HelpLibrary) return;
  w.HtmlHelp = reinterpret_cast<HtmlHelpProc>(GetProcAddress(w.HelpLibrary, "HtmlHelpA"));
  if (!w.HtmlHelp) {
    FreeLibrary(w.HelpLibrary);
    w.HelpLibrary = nullptr;
    return;
  }
  w.HtmlHelp(nullptr, nullptr, HH_INITIALIZE, reinterpret_cast<DWORD_PTR>(&w.HelpCookie));
}

bool ShowHelpTopic(Browser& b, UINT command, DWORD_PTR data) {
  WindowState& w = b.Win;
  if (!w.HtmlHelp) return false;
  if (!w.HelpWindowTypeSet) {
    // The window type is defined once, at the first topic shown.
    w.HelpWindowTypeSet = true;
    HelpWindowType type;
    const std::string url = "file:" + w.ChmPath + "::/";
    type.toc = url + "tqm.hhc";
    type.index = url + "tqm.hhk";
    type.file = type.home = url + "htm/helpcontents1.htm";
    w.HtmlHelp(nullptr, nullptr, HH_SET_WIN_TYPE, reinterpret_cast<DWORD_PTR>(&type));
  }
  if (w.HtmlHelp(b.MainWindow, w.ChmTarget.c_str(), command, data)) return true;
  // A failed call with the .chm present still counts as handled, so WinHelp does not open. Only a
  // missing .chm unbinds the library.
  if (ProgramChmExists(b)) return true;
  UnbindHtmlHelp(b);
  return false;
}

// Commands of one family share a topic: 325 gives 302 and 1103 gives 1101, while an id outside the
// ranges, such as 500, is its own topic.
int HelpContextOf(int id) {
  if (id >= 321 && id <= 331) return 302;
  if (id >= 921 && id <= 924) return 906;
  if (id >= 931 && id <= 934) return 908;
  if (id >= 1102 && id <= 1106) return 1101;
  return id;
}

void HelpForCommand(Browser& b, int id) {
  const int context = HelpContextOf(id);
  if (!ShowHelpTopic(b, HH_HELP_CONTEXT, static_cast<DWORD_PTR>(context)))
    WinHelpA(b.MainWindow, b.Win.HlpPath.c_str(), HELP_CONTEXT, static_cast<ULONG_PTR>(context));
}

void HelpMenuCommand(Browser& b, int id) {
  WindowState& w = b.Win;
  switch (id) {
    case 1101:
      if (!ShowHelpTopic(b, HH_DISPLAY_TOC, 0)) WinHelpA(b.MainWindow, w.HlpPath.c_str(), HELP_CONTENTS, 0);
      break;
    // These use their own id as the topic, whereas help mode maps both to 1101.
    case 1102:
    case 1103:
      if (!ShowHelpTopic(b, HH_HELP_CONTEXT, static_cast<DWORD_PTR>(id)))
        WinHelpA(b.MainWindow, w.HlpPath.c_str(), HELP_CONTEXT, static_cast<ULONG_PTR>(id));
      break;
    case 1104: {
      static const char kEmptyKey[] = "";
      if (!ShowHelpTopic(b, HH_DISPLAY_INDEX, 0))
        WinHelpA(b.MainWindow, w.HlpPath.c_str(), HELP_PARTIALKEY, reinterpret_cast<ULONG_PTR>(kEmptyKey));
      break;
    }
    case 1105:
      // If any of the three conditions fails, HTML Help is given up for the later requests too.
      if (w.HtmlHelp && ProgramChmExists(b) && w.HtmlHelp(b.MainWindow, "HTMHLP98.CHM", HH_DISPLAY_TOC, 0)) break;
      UnbindHtmlHelp(b);
      WinHelpA(b.MainWindow, "WINHELP.HLP", HELP_CONTENTS, 0);
      break;
  }
}

void ShutDownHelp(Browser& b) {
  WindowState& w = b.Win;
  // A failed start and WM_DESTROY can both get here; the flag lets only the first call act.
  if (w.HelpShutDown) return;
  w.HelpShutDown = true;
  if (w.HtmlHelp) UnbindHtmlHelp(b);
  else WinHelpA(b.MainWindow, w.HlpPath.c_str(), HELP_QUIT, 0);
}

}  // namespace kestraex
