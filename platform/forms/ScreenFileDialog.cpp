// The file dialog as a window of its own: the folder's listing from the machine root, the picture through the
// plain controls' picture functions, and the mouse and keys that choose a name.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/forms/ControlPictures.h"
#include "platform/forms/ScreenDialogs.h"
#include "platform/gdi/Gdi.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"

namespace fm::forms {

namespace {

constexpr const char* kFileDialogClass = "FmFileDialog";

struct Type {
  std::string description;
  std::vector<std::string> patterns;  // "*.txt"
};

struct Row {
  std::string name;
  bool folder = false;
};

struct FileWindow : DialogWindowState {
  DialogRequest request;
  FileDialogLayout layout;
  std::string folder;  // C:\ path
  std::vector<Type> types;
  std::size_t type = 0;
  std::vector<Row> rows;
  int chosen = -1;
  int top = 0;
  std::string name;
  std::string answer_text;
};

DialogWindowsOf<FileWindow>& windows() {
  static DialogWindowsOf<FileWindow> all;
  return all;
}

FileWindow* window_of(HWND h) { return windows().find(h); }

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "*" and "?" as the dialog's patterns have them, without case.
bool matches(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return name.empty();
  if (pattern.front() == '*') {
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
  const std::string& t = w.request.text;
  std::size_t at = t.find('\n');
  w.name = t.substr(0, at);
  while (at != std::string::npos) {
    const std::size_t next = t.find('\n', at + 1);
    const std::string line = t.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    at = next;
    const std::size_t bar = line.find('|');
    if (bar == std::string::npos) continue;
    Type type{line.substr(0, bar), {}};
    std::string patterns = line.substr(bar + 1);
    for (std::size_t p = 0; p <= patterns.size();) {
      std::size_t semi = patterns.find(';', p);
      if (semi == std::string::npos) semi = patterns.size();
      if (semi > p) type.patterns.push_back(patterns.substr(p, semi - p));
      p = semi + 1;
    }
    w.types.push_back(std::move(type));
  }
  if (w.types.empty()) w.types.push_back(Type{"All files (*.*)", {"*.*"}});
  const int index = w.request.filter_index;
  w.type = index >= 1 && std::size_t(index) <= w.types.size() ? std::size_t(index - 1) : 0;
  // A name with a folder opens in that folder.
  const std::size_t slash = w.name.find_last_of('\\');
  if (slash != std::string::npos && (w.name.find(':') != std::string::npos || w.name.front() == '\\')) {
    w.folder = full_windows_path(w.name.substr(0, slash + 1));
    w.name = w.name.substr(slash + 1);
  }
}

bool at_root(const std::string& folder) { return folder.size() <= 3; }

void list_folder(FileWindow& w) {
  w.rows.clear();
  w.chosen = -1;
  w.top = 0;
  if (!at_root(w.folder)) w.rows.push_back(Row{"..", true});
  std::vector<Row> folders, files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(map_path(w.folder), ec)) {
    const std::string n = e.path().filename().string();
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
  const auto by_name = [](const Row& a, const Row& b) { return lower(a.name) < lower(b.name); };
  std::sort(folders.begin(), folders.end(), by_name);
  std::sort(files.begin(), files.end(), by_name);
  w.rows.insert(w.rows.end(), folders.begin(), folders.end());
  w.rows.insert(w.rows.end(), files.begin(), files.end());
}

std::string row_text(const Row& r) { return r.folder && r.name != ".." ? "[" + r.name + "]" : r.name; }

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

bool inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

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
  draw_list_box(dc, w.layout.list, field, list);
  Look name = field;
  name.focused = true;  // the name field keeps the keys
  const long end = long(w.name.size());
  draw_text_box(dc, w.layout.name, name, edit, w.name, end, 0, end);
  draw_combo_box(dc, w.layout.type, field, w.types[w.type].description, false);
  Look button = face;
  button.fore = GetSysColor(COLOR_BTNTEXT);
  draw_command_button(dc, w.layout.ok, button, "OK", w.pressed == 0, true);
  draw_command_button(dc, w.layout.cancel, button, "Cancel", w.pressed == 1, false);
  EndPaint(h, &ps);
}

int row_at(HWND h, const FileWindow& w, POINT p) {
  if (!inside(w.layout.list, p)) return -1;
  HDC dc = GetDC(h);
  const int height = std::max(1, row_height(dc, w.font));
  ReleaseDC(h, dc);
  const int i = w.top + (p.y - w.layout.list.top - 2) / height;
  return i >= 0 && i < int(w.rows.size()) ? i : -1;
}

void choose(HWND h, FileWindow& w, int i) {
  w.chosen = i;
  if (i >= 0 && !w.rows[std::size_t(i)].folder) w.name = w.rows[std::size_t(i)].name;
  InvalidateRect(h, nullptr, FALSE);
}

void ok(HWND h, FileWindow& w) {
  if (w.name.empty()) return;
  w.answer = IDOK;
  w.answer_text = w.folder.ends_with('\\') ? w.folder + w.name : w.folder + "\\" + w.name;
  InvalidateRect(h, nullptr, FALSE);
}

void open_row(HWND h, FileWindow& w, int i) {
  const Row& r = w.rows[std::size_t(i)];
  if (!r.folder) {
    w.name = r.name;
    ok(h, w);
    return;
  }
  w.folder = r.name == ".." ? full_windows_path(w.folder + "\\..") : full_windows_path(w.folder + "\\" + r.name);
  list_folder(w);
  InvalidateRect(h, nullptr, FALSE);
}

LRESULT file_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  FileWindow* w = window_of(h);
  if (!w) return DefWindowProc(h, msg, wp, lp);
  const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  switch (msg) {
    case WM_PAINT: paint(h, *w); return 0;
    case WM_CHAR:
      if (wp >= 32 && wp < 127) {
        w->name += static_cast<char>(wp);
        InvalidateRect(h, nullptr, FALSE);
      }
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_RETURN) ok(h, *w);
      else if (wp == VK_ESCAPE) w->answer = IDCANCEL;
      else if (wp == VK_BACK && !w->name.empty()) {
        w->name.pop_back();
        InvalidateRect(h, nullptr, FALSE);
      } else if ((wp == VK_DOWN || wp == VK_UP) && !w->rows.empty()) {
        const int step = wp == VK_DOWN ? 1 : -1;
        choose(h, *w, std::clamp(w->chosen + step, 0, int(w->rows.size()) - 1));
      }
      return 0;
    case WM_CLOSE: w->answer = IDCANCEL; return 0;
    case WM_LBUTTONDOWN:
      if (press_dialog_button(h, *w, w->layout.ok, w->layout.cancel, p)) return 0;
      if (inside(w->layout.type, p)) {
        w->type = (w->type + 1) % w->types.size();
        list_folder(*w);
        InvalidateRect(h, nullptr, FALSE);
      } else if (const int i = row_at(h, *w, p); i >= 0) {
        choose(h, *w, i);
      }
      return 0;
    case WM_LBUTTONDBLCLK:
      if (const int i = row_at(h, *w, p); i >= 0) open_row(h, *w, i);
      return 0;
    case WM_LBUTTONUP: {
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
  const FileDialogLayout layout = w->layout;
  w->folder = r.folder.empty() ? std::string("C:\\") : r.folder;
  read_request(*w);
  list_folder(*w);
  return windows().open(std::move(w), kFileDialogClass, &file_proc, CS_DBLCLKS, layout.client, r);
}

bool file_dialog_answer(HWND dialog, DialogAnswer& answer) {
  const FileWindow* w = window_of(dialog);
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
  return w ? w->name : std::string();
}

}  // namespace fm::forms
