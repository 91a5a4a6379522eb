// The file and colour dialogs over the dialog responder: the request is built from the caller's structure, the
// answer checked against its flags, and the result written back into the caller's buffers within their sizes.
#include "platform/forms/CommonDialogs.h"

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Printer.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Clock.h"
#include "platform/win/Dialog.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>

namespace {

// Carries out the file, colour and print dialogs, with the answer coming from the dialog responder
// or, in a hooked file dialog, from a scripted OK or Cancel. Each entry point first clears this
// thread's extended error and fills a record as it goes; fail() or record() then closes the run by
// adding that record to a log shared by all threads. A file dialog loops until a name passes both
// check_name and the hook, while the colour and print dialogs take one answer. The hook's windows
// find their HookSession through thread-local maps, so a session has to be registered before its
// child dialog is made and removed before it goes out of scope.
thread_local DWORD t_extended_error = 0;

// Shared by all threads, so the log and the pending failure are touched only under mu; the
// extended error is kept per thread instead.
struct DialogState {
  std::mutex mu;
  std::vector<fm::forms::CommonDialogRecord> log;
  DWORD fail_next = 0;
};

DialogState& dialog_state() {
  static DialogState s;
  return s;
}

// Reads and clears the code under one lock, so an injected failure hits exactly one dialog even
// when two threads open dialogs at once.
DWORD take_injected_failure() {
  auto& s = dialog_state();
  std::lock_guard lk(s.mu);
  return std::exchange(s.fail_next, 0);
}

void record(const fm::forms::CommonDialogRecord& r) {
  auto& s = dialog_state();
  std::lock_guard lk(s.mu);
  s.log.push_back(r);
}

// Ends a dialog with an error: the code goes to the calling thread and into the log. The result is
// FALSE in every case, so callers can write "return fail(r, code)". The record is logged as filled
// so far, which is why callers set its fields before their checks.
BOOL fail(fm::forms::CommonDialogRecord& r, DWORD code) {
  t_extended_error = code;
  r.error = code;
  r.result = FALSE;
  record(r);
  return FALSE;
}

// Asks the responder and keeps the dialog up for the answer's time: the owner is disabled meanwhile and the
// thread's messages and timers run.
fm::DialogAnswer ask(const fm::DialogRequest& request) {
  // The answer is fetched before the wait because its after_ms sets the length of the wait.
  const fm::DialogAnswer answer = fm::dialog_respond(request);
  // An owner that was already disabled is left alone, so the end of this dialog does not enable a
  // window that someone else disabled.
  const bool disable_owner = request.owner && IsWindowEnabled(request.owner);
  if (disable_owner) EnableWindow(request.owner, FALSE);
  // A scripted answer kept up shows the dialog meanwhile when dialogs are on a screen.
  const fm::DialogWindows windows = answer.after_ms > 0 ? fm::dialog_windows() : fm::DialogWindows{};
  HWND shown = windows.open ? windows.open(request) : nullptr;
  // The deadline is in microseconds: after_ms 250 gives now + 250000. A negative value counts as
  // 0.
  fm::run_nested_loop(nullptr, nullptr, fm::clock_now_us() + std::max<std::int64_t>(0, answer.after_ms) * 1000);
  if (shown && windows.close) windows.close(shown);
  // Messages handled during the loop may have destroyed the owner, hence the second IsWindow.
  if (disable_owner && IsWindow(request.owner)) EnableWindow(request.owner, TRUE);
  return answer;
}

// Walks the double-terminated list: "Text\0*.txt\0\0" gives the one pair ("Text", "*.txt"). A null
// filter gives an empty list.
std::vector<std::pair<std::string, std::string>> parse_filter(const char* filter) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!filter) return out;
  while (*filter) {
    std::string description = filter;
    // The + 1 steps over the terminator, onto the pattern or onto the NUL that ends the list.
    filter += description.size() + 1;
    if (!*filter) break;  // a description without a pattern ends the list
    std::string pattern = filter;
    filter += pattern.size() + 1;
    out.emplace_back(std::move(description), std::move(pattern));
  }
  return out;
}

// Judges the last path component only, so the backslash is not among the refused characters;
// callers cut the name out with name_of first.
bool valid_name(const std::string& name) {
  if (name.empty()) return false;
  // Unsigned, so that bytes from 0x80 up are not taken for negative values below 32 and refused.
  for (unsigned char c : name)
    if (c < 32 || std::strchr("<>\"|?*/", c)) return false;
  return true;
}

std::string folder_of(const std::string& full) {
  const std::size_t slash = full.find_last_of('\\');
  // "C:\data\t.txt" gives "C:\data", and "C:\t.txt" gives "C:" and then "C:\". Without a backslash
  // the whole text is returned.
  std::string folder = full.substr(0, slash);
  if (folder.size() == 2 && folder[1] == ':') folder += '\\';  // "C:" alone would mean the drive's current folder
  return folder;
}

// Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is the
// name.
std::string name_of(const std::string& full) { return full.substr(full.find_last_of('\\') + 1); }

// A drive root already ends in a backslash, so "C:\" and "a.txt" give "C:\a.txt" without doubling
// it.
std::string joined(const std::string& folder, const std::string& name) {
  return folder.ends_with('\\') ? folder + name : folder + "\\" + name;
}

// A drive letter is enough: "C:t.txt" counts too and is not joined to the dialog's folder.
bool is_absolute(const std::string& name) {
  return name.starts_with("\\") || (name.size() >= 2 && name[1] == ':');
}

// Why a chosen name is refused (and the box that says so), or accepted.
enum class Check { Accept, AskAgain };

// Runs the tests in a fixed order, and the first one that applies decides, so the user sees one
// box per name. Expects a full path, since both the folder and the name are cut from it.
Check check_name(const std::string& full, bool save, DWORD flags, const std::string& title, HWND owner) {
  const std::string name = name_of(full);
  if (!valid_name(name)) {
    MessageBox(owner, (name + "\nThe file name is not valid.").c_str(), title.c_str(), MB_OK | MB_ICONEXCLAMATION);
    return Check::AskAgain;
  }
  const auto host = fm::map_path(full);
  const bool folder_exists = std::filesystem::is_directory(fm::map_path(folder_of(full)));
  const bool exists = fm::file_exists(host);
  if (exists && std::filesystem::is_directory(host)) {
    MessageBox(owner, (name + "\nThis is a folder, not a file.").c_str(), title.c_str(), MB_OK | MB_ICONEXCLAMATION);
    return Check::AskAgain;
  }
  // Comes before the tests for a missing file, so a wrong folder is reported as such and not as a
  // file to create.
  if (!folder_exists && (flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST))) {
    MessageBox(owner, (full + "\nPath does not exist.\nCheck the path and try again.").c_str(), title.c_str(),
               MB_OK | MB_ICONEXCLAMATION);
    return Check::AskAgain;
  }
  // Stands ahead of the OFN_FILEMUSTEXIST test: with both flags set the user is asked about
  // creating the file, and Yes accepts a name that does not exist yet.
  if (!exists && (flags & OFN_CREATEPROMPT)) {
    const int a = MessageBox(owner, (full + "\nThis file does not exist.\nDo you want to create it?").c_str(),
                             title.c_str(), MB_YESNO | MB_ICONQUESTION);
    return a == IDYES ? Check::Accept : Check::AskAgain;
  }
  if (!exists && !save && (flags & OFN_FILEMUSTEXIST)) {
    MessageBox(owner, (full + "\nFile not found.\nCheck the file name and try again.").c_str(), title.c_str(),
               MB_OK | MB_ICONEXCLAMATION);
    return Check::AskAgain;
  }
  if (exists && save && (flags & OFN_OVERWRITEPROMPT)) {
    const int a = MessageBox(owner, (full + " already exists.\nDo you want to replace it?").c_str(), title.c_str(),
                             MB_YESNO | MB_ICONEXCLAMATION);
    // Any reply but Yes sends the user back for another name and leaves the dialog running.
    return a == IDYES ? Check::Accept : Check::AskAgain;
  }
  return Check::Accept;
}

// "a.txt\r\nb.txt" gives two names. Blank lines are dropped, so empty text gives an empty list,
// which run_file_dialog treats as OK without a new name.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string piece = text.substr(start, end - start);
    if (!piece.empty() && piece.back() == '\r') piece.pop_back();
    if (!piece.empty()) out.push_back(piece);
    // After the last line this is size + 1, which ends the loop; the <= in its condition lets a
    // final piece through.
    start = end + 1;
  }
  return out;
}

// Copies text and its terminator into a caller's buffer of `capacity` characters, cutting it when too long.
void copy_cut(char* buffer, DWORD capacity, const std::string& text) {
  // A capacity of 0 has to leave here, because capacity - 1 below is unsigned and would wrap to a
  // huge size.
  if (!buffer || capacity == 0) return;
  const std::size_t n = std::min<std::size_t>(text.size(), capacity - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// A dialog's answer text in the caller's default extension: "trend" with "txt" gives "trend.txt".
std::string with_default_extension(std::string name, const char* default_ext) {
  std::string ext = default_ext ? default_ext : "";
  while (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  // Only the last component is searched for a dot, so "C:\v1.2\trend" still gets its extension. A
  // name that ends in a dot has one already and gets none.
  const std::string last = name_of(name);
  if (!ext.empty() && last.find('.') == std::string::npos) name += "." + ext;
  return name;
}

// ---- hooks and templates

// One file dialog with a hook: its frame (the standard part) and the hook's child dialog.
struct HookSession {
  OPENFILENAMEA* ofn = nullptr;
  HWND frame = nullptr;
  HWND child = nullptr;
  std::string spec;    // the name box
  std::string folder;  // the folder shown
  // Control texts by control id, as set through CDM_SETCONTROLTEXT; the IDOK entry is preset to
  // the button's caption.
  std::map<int, std::string> texts;
  // Set by the frame's WM_COMMAND and consumed by run_file_dialog after the script, so a press
  // takes effect only once the script has returned.
  bool ok_pressed = false;
  bool cancel_pressed = false;
};

// Holds plain pointers to a session that lives on run_file_dialog's stack; close_session must
// erase both entries before that frame is left.
thread_local std::map<HWND, HookSession*> t_sessions;  // by frame and by child
thread_local HookSession* t_creating = nullptr;         // the session whose child is being made

struct ScriptQueue {
  std::mutex mu;
  std::deque<std::function<void(HWND)>> scripts;
};

ScriptQueue& script_queue() {
  static ScriptQueue q;
  return q;
}

HookSession* session_of(HWND h) {
  auto it = t_sessions.find(h);
  return it == t_sessions.end() ? nullptr : it->second;
}

// Returns what the hook's dialog answered, which matters for CDN_FILEOK, where non-zero refuses
// the name. If the child is already destroyed the answer is 0, so it cannot hold the dialog open.
LRESULT notify_hook(HookSession& s, UINT code) {
  if (!IsWindow(s.child)) return 0;
  OFNOTIFYA n{{s.frame, 0, code}, s.ofn, nullptr};
  return SendMessage(s.child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// Copies text into the caller's buffer of `capacity` characters: the size with its NUL, or the size needed (and
// nothing copied) when it does not fit.
LRESULT answer_text(const std::string& text, WPARAM capacity, LPARAM buffer) {
  const std::size_t needed = text.size() + 1;
  char* out = reinterpret_cast<char*>(buffer);
  if (!out || capacity < needed) return static_cast<LRESULT>(needed);
  std::memcpy(out, text.c_str(), needed);
  return static_cast<LRESULT>(needed);
}

// Leaves out the default extension, which is added only when OK is processed.
std::string spec_path(const HookSession& s) {
  return fm::full_windows_path(is_absolute(s.spec) ? s.spec : joined(s.folder, s.spec));
}

LRESULT CALLBACK_file_frame(HWND h, UINT msg, WPARAM w, LPARAM l) {
  HookSession* s = session_of(h);
  // The first messages arrive while CreateWindowEx is still running, before the frame is in
  // t_sessions, so they take the default path.
  if (!s) return DefWindowProc(h, msg, w, l);
  switch (msg) {
    case CDM_GETSPEC: return answer_text(s->spec, w, l);
    case CDM_GETFILEPATH: return answer_text(spec_path(*s), w, l);
    case CDM_GETFOLDERPATH: return answer_text(s->folder, w, l);
    case CDM_SETCONTROLTEXT: {
      const std::string text = l ? reinterpret_cast<const char*>(l) : "";
      s->texts[static_cast<int>(w)] = text;
      // The name box is kept in spec as well, because CDM_GETSPEC, CDM_GETFILEPATH and OK read it
      // from there.
      if (static_cast<int>(w) == edt1) s->spec = text;
      return TRUE;
    }
    case CDM_HIDECONTROL:
    case CDM_SETDEFEXT: return TRUE;
    case WM_COMMAND:
      if (LOWORD(w) == IDOK) s->ok_pressed = true;
      if (LOWORD(w) == IDCANCEL) s->cancel_pressed = true;
      return 0;
    default: return DefWindowProc(h, msg, w, l);
  }
}

// Binds the child to its session on WM_INITDIALOG and then passes that message on, so the hook can
// already query the frame while it initialises. Messages that come before it find no session and
// are answered FALSE.
INT_PTR hook_dialog_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  HookSession* s = session_of(h);
  if (!s && msg == WM_INITDIALOG && t_creating) {
    s = t_creating;
    s->child = h;
    t_sessions[h] = s;
  }
  if (!s || !s->ofn->lpfnHook) return FALSE;
  return static_cast<INT_PTR>(s->ofn->lpfnHook(h, msg, w, l));
}

constexpr const char* kFileFrameClass = "FmFileDialogFrame";

// Makes the frame and the hook's dialog; false when the template is missing or a window cannot be made.
bool open_session(HookSession& s, OPENFILENAMEA* ofn, HWND owner, const std::string& title, bool save,
                  const std::string& initial_name, const std::string& folder) {
  WNDCLASSEX wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = CALLBACK_file_frame;
  wc.lpszClassName = kFileFrameClass;
  RegisterClassEx(&wc);  // already registered: fine
  // The session is filled before any window exists, because the hook may ask for the name or
  // folder from within its WM_INITDIALOG.
  s.ofn = ofn;
  s.spec = initial_name;
  s.folder = folder;
  s.texts[IDOK] = save ? "&Save" : "&Open";
  s.frame = CreateWindowEx(0, kFileFrameClass, title.c_str(), WS_POPUP | WS_CAPTION, 0, 0, 563, 419, owner, nullptr,
                           nullptr, nullptr);
  if (!s.frame) return false;
  // Both the map entry and t_creating have to be in place before the child is made;
  // hook_dialog_proc depends on them.
  t_sessions[s.frame] = &s;
  t_creating = &s;
  if (ofn->Flags & OFN_ENABLETEMPLATE) {
    CreateDialogParam(ofn->hInstance, ofn->lpTemplateName, s.frame, hook_dialog_proc, reinterpret_cast<LPARAM>(ofn));
  } else {
    fm::win::DialogTemplate empty;
    empty.style = WS_CHILD | DS_CONTROL;
    fm::win::create_dialog_indirect(empty, s.frame, hook_dialog_proc, reinterpret_cast<LPARAM>(ofn));
  }
  // Cleared at once, so that a later WM_INITDIALOG cannot attach itself to this session.
  t_creating = nullptr;
  // Only hook_dialog_proc sets child, so null means that no dialog reached WM_INITDIALOG. A frame
  // already made is left for the caller's close_session.
  if (!s.child) return false;
  notify_hook(s, CDN_INITDONE);
  notify_hook(s, CDN_FOLDERCHANGE);
  return true;
}

// Works on a session in any state, including one never opened. The windows go first and the map
// entries after, so the hook still gets its messages during destruction.
void close_session(HookSession& s) {
  if (s.child && IsWindow(s.child)) DestroyWindow(s.child);
  if (s.frame && IsWindow(s.frame)) DestroyWindow(s.frame);
  t_sessions.erase(s.child);
  t_sessions.erase(s.frame);
}

// Runs the next queued script while the dialog is up, then the messages it posted.
void run_script(HookSession& s) {
  std::function<void(HWND)> script;
  {
    // The lock covers only the removal from the queue. A script may itself call
    // file_dialog_script_next, which takes the same non-recursive mutex.
    auto& q = script_queue();
    std::lock_guard lk(q.mu);
    if (q.scripts.empty()) return;
    script = std::move(q.scripts.front());
    q.scripts.pop_front();
  }
  script(s.child);
  fm::run_nested_loop(nullptr, nullptr, fm::clock_now_us());
}

// Checks the structure, opens the hook session if asked for, then takes up to 64 answers. Each
// pass turns the answer into full paths, checks them, fills the caller's buffers and lets the hook
// refuse; only an accepted name changes the current directory.
BOOL run_file_dialog(OPENFILENAMEA* ofn, bool save) {
  t_extended_error = 0;
  fm::forms::CommonDialogRecord r;
  r.kind = save ? "FileSave" : "FileOpen";
  if (!ofn) return fail(r, CDERR_INITIALIZATION);
  if (ofn->lStructSize != sizeof(OPENFILENAMEA)) return fail(r, CDERR_STRUCTSIZE);
  r.title = ofn->lpstrTitle && *ofn->lpstrTitle ? ofn->lpstrTitle : (save ? "Save As" : "Open");
  r.filters = parse_filter(ofn->lpstrFilter);
  r.filter_index = ofn->nFilterIndex;
  // The read is bounded by nMaxFile, so a buffer without a terminator is not read past its end.
  r.initial_name = ofn->lpstrFile && ofn->nMaxFile ? std::string(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile)) : "";
  r.initial_dir = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
  r.default_ext = ofn->lpstrDefExt ? ofn->lpstrDefExt : "";
  r.flags = ofn->Flags;
  // Taken after the null and size checks, so a call that fails those leaves the injected code for
  // the next dialog.
  if (const DWORD injected = take_injected_failure()) return fail(r, injected);
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) return fail(r, CDERR_INITIALIZATION);
  if ((ofn->Flags & OFN_ENABLEHOOK) && !ofn->lpfnHook) return fail(r, CDERR_NOHOOK);
  // An initial name such as "C:\data\" has an empty last component and is refused here too.
  if (!r.initial_name.empty() && !valid_name(name_of(r.initial_name))) return fail(r, FNERR_INVALIDFILENAME);

  const HWND owner = IsWindow(ofn->hwndOwner) ? ofn->hwndOwner : nullptr;
  fm::DialogRequest request;
  request.kind = r.kind;
  request.caption = r.title;
  request.text = r.initial_name;
  // The name comes first, then one line per filter, for example "t.txt\nText|*.txt".
  for (const auto& [description, pattern] : r.filters) request.text += "\n" + description + "|" + pattern;
  request.style = ofn->Flags;
  request.owner = owner;
  request.buttons = {IDOK, IDCANCEL};
  request.default_answer = IDCANCEL;
  const std::string base = r.initial_dir.empty() ? fm::current_directory() : fm::full_windows_path(r.initial_dir);
  request.folder = base;
  request.filter_index = static_cast<int>(r.filter_index);

  HookSession session;
  const bool hooked = (ofn->Flags & OFN_ENABLEHOOK) != 0;
  // Closes the session on every way out, including the failure return just below; without a hook
  // there is nothing to close.
  struct Closer {
    HookSession& s;
    ~Closer() { close_session(s); }
  } closer{session};
  if (hooked && !open_session(session, ofn, owner, r.title, save, r.initial_name, base))
    return fail(r, (ofn->Flags & OFN_ENABLETEMPLATE) ? CDERR_FINDRESFAILURE : CDERR_DIALOGFAILURE);

  // A refused name asks again; a responder that keeps giving refused names is cut off as a cancel.
  for (int attempt = 0; attempt < 64; ++attempt) {
    fm::DialogAnswer answer;
    if (hooked) {
      // Each pass takes one script, so a refused name moves on to the next. A Cancel pressed by
      // the script or hook wins over an OK pressed in the same pass.
      run_script(session);
      if (session.cancel_pressed) break;
    }
    // The press is cleared as it is read, so the next pass asks the responder unless OK is pressed
    // again.
    if (hooked && std::exchange(session.ok_pressed, false)) {
      answer.button = IDOK;
      answer.text = session.spec;
    } else {
      answer = ask(request);
    }
    if (hooked) r.ok_text = session.texts[IDOK];
    if (answer.button != IDOK) break;
    // Puts the responder's name in the name box, so that a hook asking for it at CDN_FILEOK sees
    // the name being judged.
    if (hooked && !answer.text.empty()) session.spec = answer.text;
    std::vector<std::string> names = split_lines(answer.text);
    // OK without text keeps what was there: the name box with a hook, the initial name otherwise.
    // It also ensures at least one entry, so the resize below can only shorten the list.
    if (names.empty()) names.push_back(hooked ? session.spec : r.initial_name);
    if (!(ofn->Flags & OFN_ALLOWMULTISELECT)) names.resize(1);
    std::vector<std::string> full;
    bool accepted = true;
    for (const std::string& n : names) {
      const std::string named = with_default_extension(n, ofn->lpstrDefExt);
      // Further names of a multiple selection sit in the first one's folder.
      const std::string path = fm::full_windows_path(
          is_absolute(named) ? named : joined(full.empty() ? (hooked ? session.folder : base) : folder_of(full.front()), named));
      // One refused name drops the whole selection, and the next pass starts again from nothing.
      if (check_name(path, save, ofn->Flags, r.title, owner) == Check::AskAgain) {
        accepted = false;
        break;
      }
      full.push_back(path);
    }
    if (!accepted) continue;

    // One name: its full path. Several: the folder, then each name, each ended by '\0', then one more '\0'.
    std::string result = full.front();
    // a.txt and b.txt in "C:\data" give "C:\data\0a.txt\0b.txt\0", 20 characters; the terminator
    // written later supplies the second closing NUL.
    if (full.size() > 1) {
      result = folder_of(full.front());
      for (const std::string& f : full) result += std::string(1, '\0') + name_of(f);
      result += '\0';
    }
    // The extra 1 is the terminator: the 20 characters of the example above need nMaxFile of at
    // least 21. A short buffer ends the dialog with an error and does not ask again.
    if (result.size() + 1 > ofn->nMaxFile) {
      // The size needed goes into the buffer's first two bytes, as callers that retry expect.
      if (ofn->nMaxFile >= 2) {
        // Capped at 0xFFFF because the size has to fit a WORD.
        const WORD needed = static_cast<WORD>(std::min<std::size_t>(result.size() + 1, 0xFFFF));
        std::memcpy(ofn->lpstrFile, &needed, sizeof needed);
      }
      return fail(r, FNERR_BUFFERTOOSMALL);
    }
    std::memcpy(ofn->lpstrFile, result.data(), result.size());
    ofn->lpstrFile[result.size()] = '\0';
    const std::string& first = full.front();
    const std::string title = name_of(first);
    // Index of the first name in the buffer. For "C:\data\t.txt" it is 13 - 5 = 8; for several
    // names it is the folder's 7 characters plus its NUL, also 8.
    ofn->nFileOffset = static_cast<WORD>(full.size() > 1 ? folder_of(first).size() + 1 : first.size() - title.size());
    // The extension offset points behind the last dot: 13 - 5 + 1 + 1 = 10 for "C:\data\t.txt".
    // Without a dot it points at the terminator; a trailing dot or a multiple selection gives 0.
    const std::size_t dot = title.find_last_of('.');
    if (full.size() > 1) ofn->nFileExtension = 0;
    else if (dot == std::string::npos) ofn->nFileExtension = static_cast<WORD>(first.size());
    else if (dot + 1 == title.size()) ofn->nFileExtension = 0;
    else ofn->nFileExtension = static_cast<WORD>(first.size() - title.size() + dot + 1);
    copy_cut(ofn->lpstrFileTitle, ofn->nMaxFileTitle, title);
    // The hook sees the chosen name in the caller's structure and may keep the dialog up.
    if (hooked && notify_hook(session, CDN_FILEOK)) {
      // The refusal uses up one of the 64 attempts, and the next pass starts with the next queued
      // script.
      ++r.hook_rejections;
      continue;
    }
    // Left until the hook has agreed, so a refused name never moves the current directory.
    if (!(ofn->Flags & OFN_NOCHANGEDIR)) fm::set_current_directory(folder_of(first));
    r.result = TRUE;
    r.chosen = first;
    record(r);
    return TRUE;
  }
  record(r);  // cancelled: no error
  return FALSE;
}

// "#RRGGBB" or "r,g,b" as a COLORREF (0x00BBGGRR).
bool parse_colour(const std::string& text, COLORREF& out) {
  unsigned r = 0, g = 0, b = 0;
  char tail = 0;
  if (text.size() == 7 && text[0] == '#') {
    if (std::sscanf(text.c_str() + 1, "%2x%2x%2x%c", &r, &g, &b, &tail) != 3) return false;
  } else if (std::sscanf(text.c_str(), "%u,%u,%u%c", &r, &g, &b, &tail) != 3 || r > 255 || g > 255 || b > 255) {
    return false;
  }
  out = r | (g << 8) | (b << 16);
  return true;
}

constexpr const char* kColourDialogClass = "FmColorDialog";

}  // namespace

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) { return run_file_dialog(ofn, false); }
BOOL GetSaveFileNameA(OPENFILENAMEA* ofn) { return run_file_dialog(ofn, true); }

// Takes a single answer: a colour that cannot be read ends the dialog with an error, where a file
// dialog would ask again. The caller's colours are written only after the whole answer has been
// parsed.
BOOL ChooseColorA(CHOOSECOLORA* cc) {
  t_extended_error = 0;
  fm::forms::CommonDialogRecord r;
  r.kind = "ChooseColor";
  r.title = "Color";
  if (!cc) return fail(r, CDERR_INITIALIZATION);
  if (cc->lStructSize != sizeof(CHOOSECOLORA)) return fail(r, CDERR_STRUCTSIZE);
  r.flags = cc->Flags;
  r.color = (cc->Flags & CC_RGBINIT) ? cc->rgbResult : 0;
  if (const DWORD injected = take_injected_failure()) return fail(r, injected);
  // Required even if the custom colours stay unchanged, because 16 entries are always read for the
  // request.
  if (!cc->lpCustColors) return fail(r, CDERR_INITIALIZATION);
  if ((cc->Flags & CC_ENABLEHOOK) && !cc->lpfnHook) return fail(r, CDERR_NOHOOK);

  // The box is a real (hidden) window so that a hook can place it; its size follows full open.
  WNDCLASSEX wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = kColourDialogClass;
  RegisterClassEx(&wc);  // already registered since the last reset: fine
  // CC_PREVENTFULLOPEN wins when both flags are set.
  const bool full = (cc->Flags & CC_FULLOPEN) && !(cc->Flags & CC_PREVENTFULLOPEN);
  const HWND owner = IsWindow(cc->hwndOwner) ? cc->hwndOwner : nullptr;
  const HWND box = CreateWindowEx(0, kColourDialogClass, r.title.c_str(), WS_POPUP | WS_CAPTION, 0, 0,
                                  full ? 454 : 228, 326, owner, nullptr, nullptr, nullptr);
  if (!box) return fail(r, CDERR_DIALOGFAILURE);
  if (cc->Flags & CC_ENABLEHOOK) cc->lpfnHook(box, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(cc));
  // Read after the hook has run, so the record shows where the hook put the box.
  GetWindowRect(box, &r.placement);

  char initial[16];
  // Red is the low byte of a COLORREF, so 0x000080FF is written as "#FF8000".
  std::snprintf(initial, sizeof initial, "#%02X%02X%02X", r.color & 0xFF, (r.color >> 8) & 0xFF, (r.color >> 16) & 0xFF);
  fm::DialogRequest request;
  request.kind = r.kind;
  request.caption = r.title;
  request.text = initial;
  request.style = cc->Flags;
  request.owner = owner;
  request.buttons = {IDOK, IDCANCEL};
  request.default_answer = IDCANCEL;
  request.custom_colours.assign(cc->lpCustColors, cc->lpCustColors + 16);
  const fm::DialogAnswer answer = ask(request);
  // Destroyed before the answer is examined, so none of the returns below has a window to clean
  // up.
  DestroyWindow(box);
  if (answer.button != IDOK) {
    record(r);
    return FALSE;
  }
  COLORREF chosen = r.color;
  // The chosen colour; a second line gives the custom colours back.
  const std::size_t line = answer.text.find('\n');
  // Without a second line, line is npos and this takes the whole text. An empty first line keeps
  // the initial colour.
  const std::string first = answer.text.substr(0, line);
  if (!first.empty() && !parse_colour(first, chosen)) return fail(r, CDERR_DIALOGFAILURE);
  if (line != std::string::npos) {
    // Parsed into a local array first, so a bad entry leaves the caller's custom colours
    // untouched.
    COLORREF custom[16] = {};
    std::size_t at = line + 1;
    int n = 0;
    for (; n < 16 && at < answer.text.size(); ++n) {
      // Entries are parted by single spaces; a double space gives an empty piece, which fails to
      // parse. The last entry has no space after it and runs to the end of the text.
      const std::size_t end = std::min(answer.text.find(' ', at), answer.text.size());
      if (!parse_colour(answer.text.substr(at, end - at), custom[n])) break;
      at = end + 1;
    }
    // Fewer than 16 readable colours is an error; text after the sixteenth is not looked at.
    if (n != 16) return fail(r, CDERR_DIALOGFAILURE);
    std::copy(custom, custom + 16, cc->lpCustColors);
  }
  cc->rgbResult = chosen;
  r.color = chosen;
  r.result = TRUE;
  record(r);
  return TRUE;
}

// Reading the code does not clear it; it stays until this thread starts another dialog or resets
// them.
DWORD CommDlgExtendedError() { return t_extended_error; }

namespace fm::forms {

// Returns a copy made under the lock, so the caller can read it while other threads add records.
std::vector<CommonDialogRecord> common_dialog_log() {
  auto& s = dialog_state();
  std::lock_guard lk(s.mu);
  return s.log;
}

// One code is held, not a queue: a second call before the next dialog replaces the first.
void fail_next_common_dialog(DWORD code) {
  auto& s = dialog_state();
  std::lock_guard lk(s.mu);
  s.fail_next = code;
}

// Scripts run in the order queued and are taken only by file dialogs with a hook; a dialog without
// one leaves them waiting.
void file_dialog_script_next(std::function<void(HWND hook_dialog)> script) {
  auto& q = script_queue();
  std::lock_guard lk(q.mu);
  q.scripts.push_back(std::move(script));
}

std::size_t file_dialog_scripts_pending() {
  auto& q = script_queue();
  std::lock_guard lk(q.mu);
  return q.scripts.size();
}

void file_dialog_type(HWND hook_dialog, const std::string& text) {
  if (HookSession* s = session_of(hook_dialog)) s->spec = text;
}

void file_dialog_select(HWND hook_dialog, const std::string& name) {
  HookSession* s = session_of(hook_dialog);
  if (!s) return;
  notify_hook(*s, CDN_SELCHANGE);
  s->spec = name;
}

void file_dialog_change_folder(HWND hook_dialog, const std::string& folder) {
  HookSession* s = session_of(hook_dialog);
  if (!s) return;
  s->folder = fm::full_windows_path(folder);
  // Sent after the folder is stored, so a hook that answers with CDM_GETFOLDERPATH gets the new
  // one.
  notify_hook(*s, CDN_FOLDERCHANGE);
}

void file_dialog_help(HWND hook_dialog) {
  if (HookSession* s = session_of(hook_dialog)) notify_hook(*s, CDN_HELP);
}

// Takes the same route as a WM_COMMAND sent by the hook, and therefore only sets ok_pressed; the
// name is checked after the script returns.
void file_dialog_press_ok(HWND hook_dialog) {
  if (HookSession* s = session_of(hook_dialog)) SendMessage(s->frame, WM_COMMAND, IDOK, 0);
}

std::string file_dialog_control_text(HWND hook_dialog, int id) {
  HookSession* s = session_of(hook_dialog);
  if (!s) return {};
  // Typing and selecting change spec alone, so the texts map could be out of date for the name
  // box.
  if (id == edt1) return s->spec;
  auto it = s->texts.find(id);
  return it == s->texts.end() ? std::string() : it->second;
}

// Clears the log, the pending failure and the queued scripts for all threads, but the extended
// error only for the calling one.
void reset_common_dialogs_for_test() {
  auto& s = dialog_state();
  std::lock_guard lk(s.mu);
  s.log.clear();
  s.fail_next = 0;
  t_extended_error = 0;
  auto& q = script_queue();
  std::lock_guard lq(q.mu);
  q.scripts.clear();
}

}  // namespace fm::forms

// ---- The print dialog

namespace {

// "2" and "copies=2" both give 2. Text without digits, or a 0, gives the fallback, and 20000 is
// cut to 9999, which still fits the short in DEVMODEA.
int copies_of(const std::string& text, int fallback) {
  const auto digits = text.find_first_of("0123456789");
  if (digits == std::string::npos) return fallback;
  const int n = std::atoi(text.c_str() + digits);
  return n >= 1 ? std::min(n, 9999) : fallback;
}

// A moveable block has no fixed address, so it must be locked for the copy. The handle belongs to
// the caller; null means the allocation failed.
HANDLE global_copy(const void* data, std::size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) return nullptr;
  std::memcpy(GlobalLock(block), data, size);
  GlobalUnlock(block);
  return block;
}

}  // namespace

// Settles the number of copies, by asking or from the printer's settings, and then packs it with
// the printer's names into two global blocks. On success the caller owns both blocks and the DC,
// if one was asked for.
BOOL PrintDlgA(PRINTDLGA* pd) {
  t_extended_error = 0;
  fm::forms::CommonDialogRecord r;
  r.kind = "PrintSetup";
  r.title = "Print Setup";
  if (!pd) return fail(r, CDERR_INITIALIZATION);
  if (pd->lStructSize != sizeof(PRINTDLGA)) return fail(r, CDERR_STRUCTSIZE);
  r.flags = pd->Flags;
  if (const DWORD injected = take_injected_failure()) return fail(r, injected);
  const fm::gdi::PrinterSettings& printer = fm::gdi::printer_settings();
  if (!printer.installed) return fail(r, PDERR_NODEFAULTPRN);
  // Raised to at least 1, since this is also the fallback when the answer names no number.
  int copies = std::max(printer.copies, 1);
  if (!(pd->Flags & PD_RETURNDEFAULT)) {
    fm::DialogRequest request;
    request.kind = r.kind;
    request.caption = r.title;
    request.text = printer.name;
    request.style = pd->Flags;
    request.owner = IsWindow(pd->hwndOwner) ? pd->hwndOwner : nullptr;
    request.buttons = {IDOK, IDCANCEL};
    request.default_answer = IDCANCEL;
    const fm::DialogAnswer answer = ask(request);
    if (answer.button != IDOK) {
      record(r);
      return FALSE;
    }
    copies = copies_of(answer.text, copies);
  }
  DEVMODEA mode{};
  // Copies at most 31 characters into the zeroed structure, so a longer printer name is cut but
  // still terminated.
  std::strncpy(mode.dmDeviceName, printer.name.c_str(), sizeof mode.dmDeviceName - 1);
  mode.dmFields = DM_COPIES;
  mode.dmCopies = static_cast<short>(copies);
  // DEVNAMES: the offsets (in characters) of the driver, device and output names behind it.
  std::vector<char> names(sizeof(DEVNAMES));
  // Returns the offset at which the name begins, taken before it is appended behind the space kept
  // for the header.
  auto add = [&names](const std::string& s) {
    const auto at = static_cast<WORD>(names.size());
    names.insert(names.end(), s.begin(), s.end());
    names.push_back('\0');
    return at;
  };
  // The header takes 8 bytes, so the driver name starts at 8 and the device name at 8 + 9 = 17;
  // with a printer name of 5 characters the output name starts at 23.
  const WORD driver = add("winspool"), device = add(printer.name), output = add("PDF:");
  const DEVNAMES header{driver, device, output, 1};
  std::memcpy(names.data(), &header, sizeof header);
  pd->hDevMode = global_copy(&mode, sizeof mode);
  pd->hDevNames = global_copy(names.data(), names.size());
  // The caller gets both blocks or neither: if one allocation fails, the other is freed and both
  // handles are set to null.
  if (!pd->hDevMode || !pd->hDevNames) {
    if (pd->hDevMode) GlobalFree(pd->hDevMode);
    if (pd->hDevNames) GlobalFree(pd->hDevNames);
    pd->hDevMode = pd->hDevNames = nullptr;
    return fail(r, CDERR_MEMALLOCFAILURE);
  }
  pd->nCopies = static_cast<WORD>(copies);
  pd->hDC = (pd->Flags & PD_RETURNDC) ? CreateDCA("winspool", printer.name.c_str(), nullptr, &mode) : nullptr;
  r.result = TRUE;
  r.chosen = printer.name;
  record(r);
  return TRUE;
}
