// The file dialog as a window of its own: the folder's listing from the machine root, the picture through the
// plain controls' picture functions, and the mouse and keys that choose a name.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/com/Bstr.h"
#include "platform/forms/ControlPictures.h"
#include "platform/forms/ScreenDialogs.h"
#include "platform/gdi/Gdi.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"

namespace fm::forms {

namespace {

// The registered window class name, passed to windows().open in open_file_dialog together with
// file_proc.
constexpr const char* kFileDialogClass = "FmFileDialog";

// One entry of the type list: the description is shown in the combo, and list_folder tests file
// names against the patterns.
struct Type {
  std::string description;
  std::vector<std::string> patterns;  // "*.txt"
};

// One line of the listing. The name is kept bare here; the brackets around a folder come from
// row_text, so paths are built from name and not from the shown text.
struct Row {
  std::string name;
  bool folder = false;
};

// The state of one open dialog. chosen and picked are indexes into rows, and type is an index into
// types, so whoever rebuilds rows must reset the first two, as list_folder does.
struct FileWindow : DialogWindowState {
  DialogRequest request;
  FileDialogLayout layout;
  std::string folder;  // C:\ path
  std::vector<Type> types;
  std::size_t type = 0;
  std::vector<Row> rows;
  // The row last pressed or reached with the arrows, -1 for none. It is also the end a Shift press
  // measures its range from, and it can be a folder, which picked does not hold.
  int chosen = -1;
  int top = 0;
  std::string name;
  // Filled by ok only, and handed out by file_dialog_answer when the answer is IDOK.
  std::string answer_text;
  bool multi = false;       // OFN_ALLOWMULTISELECT: Ctrl and Shift pick several files
  std::vector<int> picked;  // the files picked, in the order picked
  DropList type_list;       // the type list, dropped
};

constexpr DWORD kAllowMultiSelect = 0x200;

DialogWindowsOf<FileWindow>& windows() {
  static DialogWindowsOf<FileWindow> all;
  return all;
}

FileWindow* window_of(HWND h) { return windows().find(h); }

std::string lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // the bytes of non-ASCII characters are where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "*" and "?" as the dialog's patterns have them, without case.
bool matches(std::string_view pattern, std::string_view name) {
  // An empty pattern matches only an empty name, so both have to run out together. For "*.txt" and
  // "a.TXT" the star takes "a", then ".txt" is compared with ".TXT" letter by letter.
  if (pattern.empty()) return name.empty();
  if (pattern.front() == '*') {
    // The star is tried against every length from nothing up to the whole name; i == name.size()
    // is the case where it swallows the rest.
    for (std::size_t i = 0; i <= name.size(); ++i)
      if (matches(pattern.substr(1), name.substr(i))) return true;
    return false;
  }
  if (name.empty()) return false;
  const bool same = pattern.front() == '?' || std::tolower(static_cast<unsigned char>(pattern.front())) ==
                                                  std::tolower(static_cast<unsigned char>(name.front()));
  return same && matches(pattern.substr(1), name.substr(1));
}

// The request's text: the initial name, then a "description|patterns" line per type.
void read_request(FileWindow& w) {
  // "a.txt\nText|*.txt;*.log" gives the name "a.txt" and one type, "Text", with the patterns
  // "*.txt" and "*.log".
  const std::string& t = w.request.text;
  std::size_t at = t.find('\n');
  w.name = t.substr(0, at);
  while (at != std::string::npos) {
    const std::size_t next = t.find('\n', at + 1);
    const std::string line = t.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    at = next;
    const std::size_t bar = line.find('|');
    // A line without a bar is skipped and takes no place in types, so the filter index counts the
    // lines that were kept.
    if (bar == std::string::npos) continue;
    Type type{line.substr(0, bar), {}};
    std::string patterns = line.substr(bar + 1);
    // p steps past each semicolon; an empty piece, as in "*.txt;;*.log" or after a last semicolon,
    // adds no pattern.
    for (std::size_t p = 0; p <= patterns.size();) {
      std::size_t semi = patterns.find(';', p);
      if (semi == std::string::npos) semi = patterns.size();
      if (semi > p) type.patterns.push_back(patterns.substr(p, semi - p));
      p = semi + 1;
    }
    w.types.push_back(std::move(type));
  }
  // types must not stay empty: list_folder and paint read types[type] without a check.
  if (w.types.empty()) w.types.push_back(Type{"All files (*.*)", {"*.*"}});
  // The request counts types from 1: an index of 2 among three types gives type 1, while 0, a
  // negative or one past the end falls back to the first.
  const int index = w.request.filter_index;
  w.type = index >= 1 && std::size_t(index) <= w.types.size() ? std::size_t(index - 1) : 0;
  // A name with a folder opens in that folder.
  const std::size_t slash = w.name.find_last_of('\\');
  if (slash != std::string::npos && (w.name.find(':') != std::string::npos || w.name.front() == '\\')) {
    w.folder = full_windows_path(w.name.substr(0, slash + 1));
    w.name = w.name.substr(slash + 1);
  }
}

// "C:\" has three characters, so any folder of that length or shorter counts as the root and gets
// no ".." row.
bool at_root(const std::string& folder) { return folder.size() <= 3; }

// Rebuilds rows from w.folder and the current type: ".." first, then the folders, then the files
// that match. Anything that changes the folder or the type has to call this afterwards. The old
// row indexes are dropped because they would point at other names.
void list_folder(FileWindow& w) {
  w.rows.clear();
  w.picked.clear();
  w.chosen = -1;
  w.top = 0;
  if (!at_root(w.folder)) w.rows.push_back(Row{"..", true});
  std::vector<Row> folders, files;
  std::error_code ec;
  // With the error code passed in, a folder that cannot be opened gives an empty range instead of
  // an exception, and the listing then holds at most "..".
  for (const auto& e : std::filesystem::directory_iterator(map_path(w.folder), ec)) {
    const std::string n = e.path().filename().string();
    // Folders are listed whatever the type's patterns are, so that the user can still walk through
    // them.
    if (e.is_directory(ec)) {
      folders.push_back(Row{n, true});
      continue;
    }
    const auto& pats = w.types[w.type].patterns;
    const bool shown = std::any_of(pats.begin(), pats.end(), [&](const std::string& p) {
      // "*.*" takes a name without a point too.
      return p == "*.*" || matches(p, n);
    });
    if (shown) files.push_back(Row{n, false});
  }
  // Sorted on the lower-case names, so "beta" comes before "Gamma"; a plain comparison would put
  // capitals first.
  const auto by_name = [](const Row& a, const Row& b) { return lower(a.name) < lower(b.name); };
  std::sort(folders.begin(), folders.end(), by_name);
  std::sort(files.begin(), files.end(), by_name);
  w.rows.insert(w.rows.end(), folders.begin(), folders.end());
  w.rows.insert(w.rows.end(), files.begin(), files.end());
}

std::string row_text(const Row& r) { return r.folder && r.name != ".." ? "[" + r.name + "]" : r.name; }

// Fixed places in client pixels. paint draws from these rectangles and file_proc tests presses
// against them, so moving a control here moves both.
FileDialogLayout lay_out() {
  FileDialogLayout l;
  l.client = RECT{0, 0, 420, 284};
  l.folder = RECT{90, 6, 412, 27};
  l.list = RECT{8, 34, 412, 214};
  l.name = RECT{90, 222, 330, 243};
  l.type = RECT{90, 252, 330, 273};
  l.ok = RECT{337, 221, 412, 244};
  l.cancel = RECT{337, 251, 412, 274};
  return l;
}

// The right and bottom edges lie outside, so two rectangles that touch do not both claim a press
// on the shared line.
bool inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The name field: the typed or chosen name, or every picked file in quotes.
std::string name_field(const FileWindow& w) {
  // With fewer than two picks the name is what counts, typed or chosen. With a.txt and b.txt
  // picked, the field reads "a.txt" "b.txt", quotes included.
  if (w.picked.size() < 2) return w.name;
  std::string out;
  for (int i : w.picked) out += (out.empty() ? "\"" : " \"") + w.rows[std::size_t(i)].name + "\"";
  return out;
}

Look look_of(const FileWindow& w, COLORREF back) {
  Look l;
  l.back = back;
  l.fore = GetSysColor(COLOR_WINDOWTEXT);
  l.font = w.font;
  return l;
}

void paint(HWND h, FileWindow& w) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(h, &ps);
  FillRect(dc, &w.layout.client, GetSysColorBrush(COLOR_BTNFACE));
  const Look face = look_of(w, GetSysColor(COLOR_BTNFACE)), field = look_of(w, GetSysColor(COLOR_WINDOW));
  const struct {
    const char* text;
    LONG top;
  } labels[] = {{"Look in:", 9}, {"File name:", 225}, {"Files of type:", 255}};
  for (const auto& label : labels) draw_label(dc, RECT{8, label.top, 88, label.top + 16}, face, label.text, 0);
  const EditLook edit;
  draw_text_box(dc, w.layout.folder, face, edit, w.folder, 0, 0, 0);
  ListLook list;
  list.count = int(w.rows.size());
  list.item = [&w](int i) { return row_text(w.rows[std::size_t(i)]); };
  list.index = w.chosen;
  list.top = w.top;
  list.selected = [&w](int i) { return std::find(w.picked.begin(), w.picked.end(), i) != w.picked.end(); };
  draw_list_box(dc, w.layout.list, field, list);
  Look name = field;
  name.focused = true;  // the name field keeps the keys
  const std::string shown = name_field(w);
  // The caret position is counted in UTF-16 units, while the text itself is UTF-8. The selection
  // is empty and the caret stands at the end.
  const long end = long(utf8_to_utf16(shown).size());
  draw_text_box(dc, w.layout.name, name, edit, shown, end, 0, end);
  draw_combo_box(dc, w.layout.type, field, w.types[w.type].description, w.type_list.open());
  Look button = face;
  button.fore = GetSysColor(COLOR_BTNTEXT);
  draw_command_button(dc, w.layout.ok, button, "OK", w.pressed == 0, true);
  draw_command_button(dc, w.layout.cancel, button, "Cancel", w.pressed == 1, false);
  // Drawn last, because the dropped list lies over whatever is beneath it.
  draw_drop_list(dc, w.type_list, w.font, [&w](int i) { return w.types[std::size_t(i)].description; });
  EndPaint(h, &ps);
}

int row_at(HWND h, const FileWindow& w, POINT p) {
  if (!inside(w.layout.list, p)) return -1;
  HDC dc = GetDC(h);
  // At least 1, since the height is the divisor below.
  const int height = std::max(1, row_height(dc, w.font));
  ReleaseDC(h, dc);
  // The first 2 pixels of the box are taken off before dividing. With rows of 13 pixels and top at
  // 5, a press 30 pixels below the box's top gives 5 + 28 / 13 = row 7.
  const int i = w.top + (p.y - w.layout.list.top - 2) / height;
  return i >= 0 && i < int(w.rows.size()) ? i : -1;
}

// Makes row i the chosen one and updates the picks and the name. Ctrl and Shift count only when
// several files are allowed and the row is a file; otherwise a press replaces the picks. A folder
// row empties the picks and leaves the name as it was.
void choose(HWND h, FileWindow& w, int i, WPARAM keys = 0) {
  const bool file = i >= 0 && !w.rows[std::size_t(i)].folder;
  if (w.multi && file && (keys & (MK_CONTROL | MK_SHIFT))) {
    if (keys & MK_SHIFT) {
      // The files from the row chosen before to this one.
      const int from = w.chosen >= 0 ? w.chosen : i;
      w.picked.clear();
      // Runs from the lower row to the higher, whichever was pressed first: with row 5 chosen,
      // Shift on row 2 picks 2, 3, 4 and 5 in that order, less any folders among them.
      for (int r = std::min(from, i); r <= std::max(from, i); ++r)
        if (!w.rows[std::size_t(r)].folder) w.picked.push_back(r);
    } else if (auto it = std::find(w.picked.begin(), w.picked.end(), i); it != w.picked.end()) {
      w.picked.erase(it);
    } else {
      if (w.picked.empty() && w.chosen >= 0 && !w.rows[std::size_t(w.chosen)].folder) w.picked.push_back(w.chosen);
      w.picked.push_back(i);
    }
  } else {
    w.picked.clear();
    if (file) w.picked.push_back(i);
  }
  w.chosen = i;
  if (file && w.picked.size() <= 1) w.name = w.rows[std::size_t(i)].name;
  else if (w.picked.size() == 1) w.name = w.rows[std::size_t(w.picked.front())].name;
  InvalidateRect(h, nullptr, FALSE);
}

void ok(HWND h, FileWindow& w) {
  // Without a name there is nothing to answer, so the dialog simply stays up.
  if (w.picked.size() < 2 && w.name.empty()) return;
  const std::string first = w.picked.size() < 2 ? w.name : w.rows[std::size_t(w.picked.front())].name;
  // Only the answer is recorded here. The window stays until close_file_dialog is called, and the
  // opener learns of the answer through file_dialog_answer.
  w.answer = IDOK;
  w.answer_text = w.folder.ends_with('\\') ? w.folder + first : w.folder + "\\" + first;
  // Further picked files by name, a line each: they sit in the first one's folder.
  for (std::size_t k = 1; k < w.picked.size(); ++k) w.answer_text += "\n" + w.rows[std::size_t(w.picked[k])].name;
  InvalidateRect(h, nullptr, FALSE);
}

void take_type(FileWindow& w, int row) {
  // An owner of -1 is how the list is marked closed. It is closed even when the row is -1 or the
  // type already in use, and in those cases the listing and the picks stay as they are.
  w.type_list.owner = -1;
  if (row < 0 || std::size_t(row) == w.type) return;
  w.type = std::size_t(row);
  w.picked.clear();
  list_folder(w);
}

void open_row(HWND h, FileWindow& w, int i) {
  const Row& r = w.rows[std::size_t(i)];
  if (!r.folder) {
    w.name = r.name;
    ok(h, w);
    return;
  }
  // The new path is worked out before list_folder runs: that call clears rows, and r refers to an
  // element of it.
  w.folder = r.name == ".." ? full_windows_path(w.folder + "\\..") : full_windows_path(w.folder + "\\" + r.name);
  list_folder(w);
  InvalidateRect(h, nullptr, FALSE);
}

LRESULT file_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  FileWindow* w = window_of(h);
  // A window without state here gets the default handling; the code below relies on w.
  if (!w) return DefWindowProc(h, msg, wp, lp);
  const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  switch (msg) {
    case WM_PAINT: paint(h, *w); return 0;
    case WM_CHAR:
      // Only printable ASCII is taken. Backspace, Enter and Escape also arrive as characters below
      // 32, and WM_KEYDOWN has dealt with them already.
      if (wp >= 32 && wp < 127 && !w->type_list.open()) {
        if (w->picked.size() > 1) w->name.clear();  // typing starts a name of its own
        w->picked.clear();
        w->name += static_cast<char>(wp);
        InvalidateRect(h, nullptr, FALSE);
      }
      return 0;
    case WM_KEYDOWN:
      // While the type list is down it takes the keys, so Enter picks a type and Escape closes the
      // list without ending the dialog.
      if (w->type_list.open()) {
        if (wp == VK_UP || wp == VK_DOWN) step_drop_list(w->type_list, wp == VK_DOWN ? 1 : -1);
        else if (wp == VK_RETURN) take_type(*w, w->type_list.hot);
        else if (wp == VK_ESCAPE || wp == VK_F4) w->type_list.owner = -1;
        InvalidateRect(h, nullptr, FALSE);
        return 0;
      }
      if (wp == VK_RETURN) ok(h, *w);
      else if (wp == VK_ESCAPE) w->answer = IDCANCEL;
      else if (wp == VK_BACK && !w->name.empty()) {
        w->name.pop_back();
        InvalidateRect(h, nullptr, FALSE);
      } else if ((wp == VK_DOWN || wp == VK_UP) && !w->rows.empty()) {
        const int step = wp == VK_DOWN ? 1 : -1;
        // The clamp stops the choice at both ends. With nothing chosen (-1), either arrow lands on
        // row 0.
        choose(h, *w, std::clamp(w->chosen + step, 0, int(w->rows.size()) - 1));
      }
      return 0;
    // Returning 0 keeps the default handling from destroying the window; the answer is set and
    // close_file_dialog does the rest.
    case WM_CLOSE: w->answer = IDCANCEL; return 0;
    case WM_LBUTTONDOWN:
      if (w->type_list.open()) {
        // A row takes that type; a press elsewhere only closes the list.
        if (inside(w->type_list.rect, p)) take_type(*w, drop_list_row_at(w->type_list, p));
        else w->type_list.owner = -1;
        InvalidateRect(h, nullptr, FALSE);
        return 0;
      }
      if (press_dialog_button(h, *w, w->layout.ok, w->layout.cancel, p)) return 0;
      if (inside(w->layout.type, p)) {
        // The dialog has a single drop-down list, so its owner is simply 0.
        open_drop_list(h, w->type_list, 0, int(w->types.size()), int(w->type), w->layout.type, w->font);
        InvalidateRect(h, nullptr, FALSE);
      } else if (const int i = row_at(h, *w, p); i >= 0) {
        // The keys as of this press (the mouse's word has them as they were when it was posted).
        const WPARAM keys = wp | (GetKeyState(VK_CONTROL) < 0 ? MK_CONTROL : 0) | (GetKeyState(VK_SHIFT) < 0 ? MK_SHIFT : 0);
        choose(h, *w, i, keys);
      }
      return 0;
    // The second press of a double click comes as this message and not as WM_LBUTTONDOWN; the
    // first one has already gone through choose.
    case WM_LBUTTONDBLCLK:
      if (const int i = row_at(h, *w, p); i >= 0) open_row(h, *w, i);
      return 0;
    case WM_LBUTTONUP: {
      // 0 stands for OK and 1 for Cancel, the same numbers paint compares with w.pressed.
      const int button = release_dialog_button(h, *w, w->layout.ok, w->layout.cancel, p);
      if (button == 0) ok(h, *w);
      if (button == 1) w->answer = IDCANCEL;
      return 0;
    }
    default: break;
  }
  return DefWindowProc(h, msg, wp, lp);
}

}  // namespace

HWND open_file_dialog(const DialogRequest& r) {
  auto w = std::make_unique<FileWindow>();
  w->request = r;
  w->layout = lay_out();
  // Copied out because w is given away in the call below, and the order in which its arguments are
  // evaluated is not fixed.
  const FileDialogLayout layout = w->layout;
  w->folder = r.folder.empty() ? std::string("C:\\") : r.folder;
  w->multi = (r.style & kAllowMultiSelect) != 0;
  // Must come before list_folder: it fills the types whose patterns choose the files, and a name
  // that carries a folder replaces w->folder.
  read_request(*w);
  list_folder(*w);
  // CS_DBLCLKS is what makes Windows send WM_LBUTTONDBLCLK, on which file_proc opens a row.
  return windows().open(std::move(w), kFileDialogClass, &file_proc, CS_DBLCLKS, layout.client, r);
}

bool file_dialog_answer(HWND dialog, DialogAnswer& answer) {
  const FileWindow* w = window_of(dialog);
  // An answer of 0 means the user has not finished, so this can be asked repeatedly until it
  // returns true. A cancelled dialog returns true with an empty text.
  if (!w || w->answer == 0) return false;
  answer = DialogAnswer{w->answer, w->answer == IDOK ? w->answer_text : std::string(), 0};
  return true;
}

void close_file_dialog(HWND dialog) { windows().close(dialog); }

std::vector<HWND> file_dialog_windows() { return windows().handles(); }

FileDialogLayout file_dialog_layout(HWND dialog) {
  const FileWindow* w = window_of(dialog);
  return w ? w->layout : FileDialogLayout{};
}

std::vector<std::string> file_dialog_rows(HWND dialog) {
  std::vector<std::string> out;
  if (const FileWindow* w = window_of(dialog))
    for (const Row& r : w->rows) out.push_back(row_text(r));
  return out;
}

std::string file_dialog_name(HWND dialog) {
  const FileWindow* w = window_of(dialog);
  return w ? name_field(*w) : std::string();
}

}  // namespace fm::forms
