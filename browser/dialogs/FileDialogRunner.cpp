/*
 * Runs the common open or save dialog for six kinds of file, with a hook that checks the name
 * before the dialog may close. RunFileDialog builds a RunnerContext on its stack and hands its
 * address over as custom data; DialogHook keeps that pointer on its window, and ValidateChosenName
 * works through it when OK is pressed. The validator either holds the dialog open or completes the
 * outcome, so an output to be created is already open when the dialog call returns. Only then are
 * the extension and the choices stored in the parameters. Templates have to be registered before a
 * kind that uses one is run.
 */
#include "browser/dialogs/FileDialogRunner.h"

#include "browser/app/Help.h"
#include "browser/dialogs/NameRules.h"
#include "browser/export/SaveAsWriters.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/startup/ParameterFile.h"
#include "browser/state/Browser.h"
#include "platform/forms/CommonDialogs.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "platform/services/Volumes.h"
#include "platform/win/Dialog.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"

#include <cstring>
#include <filesystem>
#include <vector>

namespace kestraex {

namespace {

// Indexed by FileDialogKind, so the order must follow that enum.
constexpr const char* kKindTexts[6] = {"Input Files",      "Save As Files",   "Notepad Files",
                                       "Statistics Files", "Frequency Files", "Converted Files"};
// List position i shows text 160 + i, up to 174, so the selected position is itself the input
// type.
constexpr int kFirstInputTypeText = 160, kInputTypes = 15;
constexpr int kSpreadsheetText = 366, kWholeFileNote = 379;

// Lives only for the length of one modal dialog call, and its pointers are borrowed. The meaning
// of choice depends on the kind: a character '1' to ':' for Save As, 0 or 1 for statistics, a list
// position for converted files.
struct RunnerContext {
  Browser* b = nullptr;
  std::uint32_t flags = 0;
  int kind = 0;
  int choice = 0;
  bool visible_only = false;
  std::string default_pattern;
  FileDialogOutcome* out = nullptr;
  // Set just before the dialog is shown; the validator reads the typed name from its lpstrFile
  // buffer.
  OPENFILENAMEA* ofn = nullptr;
};

// The template is picked by kind alone; NoFormatControls only stops its controls from being set up
// and read.
bool format_controls(const RunnerContext& c) {
  return c.kind == kSaveAsFiles && !(c.flags & dialogflag::NoFormatControls);
}

std::string full_name(const std::string& name) { return fm::full_windows_path(name); }

bool exists(const std::string& name) { return fm::file_exists(fm::map_path(name)); }


// The note appears when marker and cursor span the whole file, in either order. Positions are
// compared after multiplying the last scan by the channel count: 4 channels and last scan 999 give
// 3996, so marker 0 and cursor 3996 qualify. The product is taken in 64 bits so that a long file
// does not overflow it. Otherwise the empty text removes a note shown earlier.
void set_note_line(HWND h, const RunnerContext& c) {
  const Browser& b = *c.b;
  const std::int64_t last = static_cast<std::int64_t>(std::max(b.File.ChannelCount, 1)) * b.Screen.LastCursorScan;
  const std::int64_t cursor = b.View.CursorWord, marker = b.View.TimeMarkerWord;
  const bool whole = (cursor == 0 && marker == last) || (marker == 0 && cursor == last);
  const bool note = !c.visible_only && b.View.SamplesPerColumn == 1 && whole;
  SetDlgItemText(h, kNoteLine, note ? LoadText(*c.b, kWholeFileNote).c_str() : "");
}

// Asks about the name as the save dialogs do: the open file is refused, an existing file only after a Yes.
bool accept_target(RunnerContext& c, const std::string& name, bool& asked) {
  // Tested for each name, even after the overwrite question has been answered with Yes.
  if (IsOpenDataFile(*c.b, name)) {
    ShowMessageId(*c.b, c.b->MainWindow, 48);
    return false;
  }
  if (exists(name) && !asked) {
    MessageBeep(0);
    // Set before the answer is known: a Yes covers the remaining names of the same OK press, while
    // a No ends the check at once.
    asked = true;
    if (AskMessageIdTexts(*c.b, c.b->MainWindow, 49, MB_YESNO, {}) != IDYES) return false;
  }
  return true;
}

// Returns the validator's "keep the dialog up" value, so a caller can show the message and leave
// in one statement.
int reject_with_message(RunnerContext& c, const std::string& name) {
  ShowMessageIdText(*c.b, c.b->MainWindow, 0, name);
  return -1;
}

// -1 keeps the dialog up; otherwise the runner's result.
int ValidateChosenName(RunnerContext& c, HWND h) {
  Browser& b = *c.b;
  // RunFileDialog takes an empty name as nothing chosen, so a name left by an earlier refused OK
  // must not survive.
  c.out->Name.clear();
  // The dialog is given no default extension of its own, so it is added here: "report" with the
  // pattern "*.csv" becomes "report.csv".
  const std::string name = ApplyDefaultExtension(c.ofn->lpstrFile, c.default_pattern);
  if (format_controls(c)) {
    c.visible_only = IsDlgButtonChecked(h, kVisibleOnlyBox) == BST_CHECKED;
    for (int id = kFirstFormatButton; id <= kLastFormatButton; ++id)
      if (IsDlgButtonChecked(h, id) == BST_CHECKED) {
        // Button 2210 gives '1' and 2218 gives '9'; the tenth, 2219, gives ':', the character
        // after '9' in ASCII.
        c.choice = '0' + (id - kVisibleOnlyBox);
        break;
      }
  }
  const bool save = (c.flags & dialogflag::SaveDialog) != 0;
  // With this choice the typed name is only the base from which ChannelFileName makes the real
  // names, so those are checked further down instead.
  const bool per_channel = format_controls(c) && c.choice == ':';
  bool asked = false;
  if (save) {
    if (c.kind == kConvertedFiles) {
      const LRESULT sel = SendDlgItemMessage(h, kInputTypeList, LB_GETCURSEL, 0, 0);
      // LB_GETCURSEL gives -1 when nothing is selected; the last used type then stands in.
      c.choice = sel < 0 ? b.Params.LastInputType : static_cast<int>(sel);
      // Type 0 needs no conversion, so it leaves before the overwrite question and creates
      // nothing.
      if (c.choice == 0) {
        c.out->Name = full_name(name);
        return 1;
      }
    }
    if (!per_channel && !accept_target(c, name, asked)) return -1;
    if (format_controls(c)) {
      const bool old_header = b.File.FileOpen && !b.File.CurrentHeader;
      const bool cal = b.File.CalibrationChanged || b.File.CalLoaded;
      // The names are compared without their extensions, so "RUN.CSV" is refused here beside an
      // open "RUN.DAT", although accept_target let it pass. This concerns only an older-header
      // file, with choice 8 or with visible channels only while a calibration is changed or
      // loaded.
      if (old_header && (c.choice == '8' || (c.visible_only && cal)) && SameBaseName(name, b.File.DataFilePath)) {
        ShowMessageId(b, b.MainWindow, 50);
        return -1;
      }
      const int channels = static_cast<int>(OutputChannels(b, c.visible_only).size());
      // At least one channel must go out. The upper limit is kOldChannels for an open older-header
      // file and EntryCount otherwise.
      if (channels == 0 || (old_header && channels > kOldChannels) || (!old_header && channels > b.File.EntryCount)) {
        ShowMessageId(b, b.MainWindow, 51);
        return -1;
      }
    } else if (c.kind == kNotepadFiles || c.kind == kFrequencyFiles) {
      // These kinds have no format buttons, so the caller gets a fixed '2' back through its
      // choice.
      c.choice = '2';
    }
  }

  const std::string full = full_name(name);
  c.out->Name = full;
  // strchr also finds the closing NUL of its string, so a choice of 0 would count as a match
  // without the separate test.
  const bool stream_choice = format_controls(c) && std::strchr("14579", c.choice) && c.choice != 0 &&
                             !(c.flags & dialogflag::HandlePath);
  if (per_channel) {
    // Each channel's own file, last first; the overwrite question once for all.
    const std::vector<int> channels = OutputChannels(b, c.visible_only);
    for (auto ch = channels.rbegin(); ch != channels.rend(); ++ch)
      if (!accept_target(c, ChannelFileName(full, *ch), asked)) return -1;
    // No Output is opened for separate channel files; the outcome carries only the base name.
    return 0;
  }
  if (c.kind == kConvertedFiles) return 0;  // the converter makes the file
  if ((c.flags & dialogflag::TextStream) || stream_choice || (c.flags & dialogflag::Create)) {
    // Moved into the outcome only after Open succeeds, so the caller never receives an output that
    // failed to open.
    auto output = std::make_unique<OutputFile>(full);
    if (!output->Open()) return reject_with_message(c, name);
    c.out->Output = std::move(output);
    return 0;
  }
  // Reached when nothing is to be created: the file must already exist, and the path found
  // replaces the full name set above.
  std::optional<std::string> found = fm::search_path(std::nullopt, name);
  if (!found) return reject_with_message(c, name);
  c.out->Name = *found;
  return 0;
}

// Null until WM_INITDIALOG has stored the pointer; Windows sends a few messages, such as
// WM_SETFONT, before that.
RunnerContext* context_of(HWND h) { return reinterpret_cast<RunnerContext*>(GetWindowLongPtr(h, GWLP_USERDATA)); }

// Runs on the child window that holds the extra controls. The dialog with the OK button is its
// parent, which is why commands and CDM messages go to GetParent(h).
UINT_PTR DialogHook(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_INITDIALOG) {
    const auto* ofn = reinterpret_cast<const OPENFILENAMEA*>(l);
    auto* c = reinterpret_cast<RunnerContext*>(ofn->lCustData);
    // Stored first, because messages caused by the set-up below already look for the context here.
    SetWindowLongPtr(h, GWLP_USERDATA, ofn->lCustData);
    if (c->kind == kConvertedFiles) {
      for (int i = 0; i < kInputTypes; ++i)
        SendDlgItemMessage(h, kInputTypeList, LB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(LoadText(*c->b, kFirstInputTypeText + i).c_str()));
      SendDlgItemMessage(h, kInputTypeList, LB_SETCURSEL, static_cast<WPARAM>(c->choice), 0);
    }
    if (format_controls(*c)) {
      CheckDlgButton(h, kVisibleOnlyBox, c->visible_only ? BST_CHECKED : BST_UNCHECKED);
      // A choice outside '1' to ':' selects the second format: 0 gives 2, hence button 2211, while
      // '5' gives button 2214.
      const int number = c->choice >= '1' && c->choice <= ':' ? c->choice - '0' : 2;
      CheckRadioButton(h, kFirstFormatButton, kLastFormatButton, kVisibleOnlyBox + number);
      set_note_line(h, *c);
    }
    if (c->kind == kStatisticsFiles) {
      // Statistics start as spreadsheet whatever the caller passed in. OK is relabelled to say so,
      // and the Text button is the way to get 0.
      c->choice = 1;
      SendMessage(GetParent(h), CDM_SETCONTROLTEXT, IDOK,
                  reinterpret_cast<LPARAM>(LoadText(*c->b, kSpreadsheetText).c_str()));
    }
    return TRUE;
  }
  RunnerContext* c = context_of(h);
  if (!c) return FALSE;
  if (msg == WM_COMMAND) {
    const int id = LOWORD(w);
    if (id == kVisibleOnlyBox && format_controls(*c)) {
      c->visible_only = IsDlgButtonChecked(h, kVisibleOnlyBox) == BST_CHECKED;
      set_note_line(h, *c);
    } else if (id == kInputTypeList && HIWORD(w) == LBN_DBLCLK) {
      // Posting IDOK makes a double click go through CDN_FILEOK, with the same checks as the OK
      // button.
      PostMessage(GetParent(h), WM_COMMAND, IDOK, 0);
    } else if (id == kTextButton) {
      // Must be set before OK is posted, since the validator leaves the choice of a statistics
      // file alone.
      c->choice = 0;
      PostMessage(GetParent(h), WM_COMMAND, IDOK, 0);
    }
    return FALSE;
  }
  if (msg != WM_NOTIFY) return FALSE;
  const auto* n = reinterpret_cast<const OFNOTIFYA*>(l);
  switch (n->hdr.code) {
    case CDN_FILEOK:
      if (ValidateChosenName(*c, h) == -1) {
        // A refused Text press must not leave 0 behind for the next plain OK. Save As keeps its
        // format, and for converted files a save rereads the list on the next try.
        c->choice = format_controls(*c) ? c->choice : 1;
        c->out->Output.reset();
        // The dialog stays open only when the hook both sets a nonzero message result and returns
        // nonzero.
        SetWindowLongPtr(h, DWLP_MSGRESULT, 1);
        return TRUE;
      }
      return FALSE;
    case CDN_HELP:
      // HTML Help, else WinHelp.
      HelpForCommand(*c->b, 1201 + c->kind);
      return FALSE;
    case CDN_SELCHANGE: {
      char spec[260] = {};
      SendMessage(GetParent(h), CDM_GETSPEC, sizeof spec, reinterpret_cast<LPARAM>(spec));
      std::string typed = spec;
      if (!typed.empty() && (typed.back() == '\\' || typed.back() == '/')) typed.pop_back();
      const std::size_t cut = typed.find_last_of("\\/");
      const std::string last = cut == std::string::npos ? typed : typed.substr(cut + 1);
      // A typed pattern becomes the source of the default extension: after "C:\DATA\*.DAT" the
      // pattern is "*.DAT", and a later "RUN1" is taken as "RUN1.DAT".
      if (HasWildcard(last)) c->default_pattern = last;
      if (c->kind != kSaveAsFiles) c->choice = 1;
      return FALSE;
    }
    case CDN_FOLDERCHANGE:
      if (c->kind != kSaveAsFiles && c->kind != kConvertedFiles) c->choice = 1;
      return FALSE;
    default: return FALSE;
  }
}

// The common dialog embeds this template in itself, hence WS_CHILD. The static with id stc32 is
// the placeholder by which Windows positions its standard controls relative to the added ones.
fm::win::DialogTemplate ChildTemplate(int cy, std::vector<fm::win::DialogItemTemplate> items) {
  fm::win::DialogTemplate t;
  t.style = WS_CHILD | DS_CONTROL | DS_3DLOOK;
  t.cx = 280;
  t.cy = cy;
  items.push_back({"Static", "", stc32, 0, 0, 280, 10, 0});  // the standard part
  t.items = std::move(items);
  return t;
}

}  // namespace

bool IsOpenDataFile(const Browser& b, const std::string& name) {
  if (!b.File.FileOpen || b.File.DataFilePath.empty()) return false;
  return SameFileName(full_name(name), full_name(b.File.DataFilePath)) || fm::same_file(name, b.File.DataFilePath);
}

// Runs modally and returns after the dialog has closed. A cancel leaves *choice, the record and
// the stored parameters untouched; only the filter index is kept either way.
FileDialogOutcome RunFileDialog(Browser& b, HWND owner, const std::string& title, std::uint32_t flags, int kind,
                                std::string name, int* choice, OpenFileRecord* record) {
  FileDialogOutcome out;
  // The kind indexes the extensions, the filter texts and the templates below, so any other value
  // returns the default outcome, -1.
  if (kind < 0 || kind > 5) return out;
  RunnerContext c;
  c.b = &b;
  c.flags = flags;
  c.kind = kind;
  c.out = &out;
  c.visible_only = b.Params.VisibleOnly;
  c.choice = choice ? *choice : 0;
  const std::string& last = b.Params.LastExtensions[static_cast<std::size_t>(kind)];
  c.default_pattern = "*." + last;

  // A pattern in the name: its folder is the dialog's folder, the pattern the default one.
  std::string folder;
  // "C:\DATA\*.DAT" opens in "C:\DATA\" with the pattern "*.DAT" and an empty name field.
  // Converted files take the pattern but not the folder.
  if (HasWildcard(name)) {
    const std::size_t cut = name.find_last_of("\\/");
    if (cut != std::string::npos && kind != kConvertedFiles) folder = name.substr(0, cut + 1);
    c.default_pattern = cut == std::string::npos ? name : name.substr(cut + 1);
    name.clear();
  }
  std::string padded = last;
  // Fills the extension shown in the filter text up to three characters; the pattern itself is not
  // padded.
  padded.resize(std::max<std::size_t>(padded.size(), 3), ' ');
  // Windows expects pairs of text and pattern, each ended by NUL, with one more NUL after the last
  // pair. The NULs are added as characters because a literal holding them would be cut at the
  // first.
  const std::string filter = std::string("All Files (*.*)") + '\0' + "*.*" + '\0' + kKindTexts[kind] + " (*." +
                             padded + ")" + '\0' + c.default_pattern + '\0' + '\0';
  std::vector<char> file(260, '\0');
  // Leaves room for the closing NUL in the 260-character buffer.
  name.resize(std::min<std::size_t>(name.size(), 259));
  std::copy(name.begin(), name.end(), file.begin());

  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.hInstance = b.Win.Instance;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = b.Dialogs.FilterIndex;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  ofn.lpstrTitle = title.c_str();
  // No overwrite prompt is requested, since accept_target asks that question itself.
  ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_ENABLEHOOK | OFN_SHOWHELP | OFN_HIDEREADONLY;
  ofn.lpfnHook = DialogHook;
  ofn.lCustData = reinterpret_cast<LPARAM>(&c);
  static constexpr int kTemplates[6] = {0, kSaveAsTemplate, 0, kStatisticsTemplate, 0, kInputTypeTemplate};
  if (kTemplates[kind]) {
    ofn.Flags |= OFN_ENABLETEMPLATE;
    // A resource number passed in place of a name pointer; it corresponds to the "#4301" style
    // names used at registration.
    ofn.lpTemplateName = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(kTemplates[kind]));
  }
  c.ofn = &ofn;
  const BOOL ok = (flags & dialogflag::SaveDialog) ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
  b.Dialogs.FilterIndex = ofn.nFilterIndex;
  if (!ok) {
    out.Output.reset();
    out.Result = -1;
    return out;
  }
  // The validator's 1 does not come back through the dialog call, so it is worked out again from
  // the kind and the choice.
  out.Result = c.out->Name.empty() ? -1 : (kind == kConvertedFiles && c.choice == 0 ? 1 : 0);
  if (out.Result == -1) return out;
  if (record) {
    record->FullPath = out.Name;
    // GetDriveTypeA wants the root with its backslash, so the first three characters are taken:
    // "C:\" from "C:\DATA\RUN.DAT".
    const std::string root = out.Name.starts_with("\\\\") ? std::string() : out.Name.substr(0, 3);
    record->FixedDisk = root.empty() || GetDriveTypeA(root.c_str()) == DRIVE_FIXED;
  }
  RememberExtension(b, kind, ExtensionOf(out.Name));
  if (choice) *choice = c.choice;
  if (kind == kSaveAsFiles && !(flags & dialogflag::NoFormatControls)) {
    b.Params.SaveAsChoice = c.choice - '0';
    b.Params.VisibleOnly = c.visible_only;
    // The format number sits in the low bits and the visible-only mark in the top bit: '5' with
    // the box ticked is stored as 0x85, ':' without it as 0x0A.
    const std::uint8_t byte = static_cast<std::uint8_t>((c.choice - '0') | (c.visible_only ? 0x80 : 0));
    WriteParameterField(b, param::LastSaveAsChoice, std::span<const std::uint8_t>(&byte, 1));
  } else if (kind == kConvertedFiles) {
    b.Params.LastInputType = c.choice;
    const std::uint8_t byte = static_cast<std::uint8_t>(c.choice);
    WriteParameterField(b, param::LastInputType, std::span<const std::uint8_t>(&byte, 1));
  }
  return out;
}

void RegisterFileDialogTemplates(HINSTANCE instance) {
  std::vector<fm::win::DialogItemTemplate> formats = {
      {"Button", "Visible channels only", kVisibleOnlyBox, 6, 4, 120, 10, BS_AUTOCHECKBOX | WS_TABSTOP}};
  static constexpr const char* kFormatTexts[10] = {
      "&1) ASCII (sequential)", "&2) Binary (with TAVIS header)", "&3) Binary (without TAVIS header)",
      "&4) ASYST(ANT)",         "&5) Spreadsheet print (CSV)",    "&6) Deferred Hard Copy",
      "&7) DADiSP",             "&8) CALC",                       "&9) EASYEST LX or AG",
      "&A) nSoft DAC"};
  for (int i = 0; i < 10; ++i)
    formats.push_back({"Button", kFormatTexts[i], kFirstFormatButton + i, 6 + 136 * (i / 5), 18 + 12 * (i % 5), 130, 10,
                       BS_AUTORADIOBUTTON | static_cast<DWORD>(i == 0 ? WS_GROUP | WS_TABSTOP : 0)});
  formats.push_back({"Static", "", kNoteLine, 6, 80, 268, 10, 0});
  fm::win::register_dialog_resource(instance, "#" + std::to_string(kSaveAsTemplate), ChildTemplate(94, formats));
  fm::win::register_dialog_resource(
      instance, "#" + std::to_string(kInputTypeTemplate),
      ChildTemplate(80, {{"ListBox", "", kInputTypeList, 6, 4, 268, 70, LBS_NOTIFY | WS_TABSTOP | WS_VSCROLL}}));
  fm::win::register_dialog_resource(instance, "#" + std::to_string(kStatisticsTemplate),
                                    ChildTemplate(20, {{"Button", "&Text", kTextButton, 6, 4, 50, 14, WS_TABSTOP}}));
}

}  // namespace kestraex
