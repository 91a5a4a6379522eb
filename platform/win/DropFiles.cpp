/*
 * Keeps a process-wide table of dropped file lists, keyed by a counter whose value travels as the
 * handle in WM_DROPFILES. drop_files finds the accepting window, stores the paths and point, then
 * posts the message. The receiver reads the entry with the query calls and ends with DragFinish,
 * because after a successful post nothing else erases it. One mutex guards both the table and the
 * counter.
 */
#include "platform/win/DropFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/win/Messages.h"

namespace {

struct Drop {
  std::vector<std::string> paths;
  POINT point{};
  bool in_client = false;
};

struct Drops {
  std::mutex lock;
  std::map<std::uintptr_t, Drop> open;
  // Starts at 1 so that the first handle is not null.
  std::uintptr_t next = 1;
};

Drops& drops() {
  static Drops d;
  return d;
}

}  // namespace

void DragAcceptFiles(HWND hwnd, BOOL accept) {
  const LONG ex = GetWindowLong(hwnd, GWL_EXSTYLE);
  const LONG now = accept ? (ex | static_cast<LONG>(WS_EX_ACCEPTFILES)) : (ex & ~static_cast<LONG>(WS_EX_ACCEPTFILES));
  if (now != ex) SetWindowLongPtr(hwnd, GWL_EXSTYLE, now);
}

UINT DragQueryFileA(HDROP drop, UINT index, char* file, UINT cch) {
  std::lock_guard<std::mutex> hold(drops().lock);
  const auto it = drops().open.find(reinterpret_cast<std::uintptr_t>(drop));
  if (it == drops().open.end()) return 0;
  const std::vector<std::string>& paths = it->second.paths;
  // Must come before the range check, which would reject this index and return 0.
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(paths.size());
  if (index >= paths.size()) return 0;
  const std::string& path = paths[index];
  if (!file) return static_cast<UINT>(path.size());
  if (cch == 0) return 0;
  // One byte of cch is kept for the terminator: a 10 character path with cch 4 copies 3
  // characters.
  const std::size_t n = std::min<std::size_t>(path.size(), cch - 1);
  std::memcpy(file, path.data(), n);
  file[n] = '\0';
  return static_cast<UINT>(n);
}

BOOL DragQueryPoint(HDROP drop, POINT* point) {
  std::lock_guard<std::mutex> hold(drops().lock);
  const auto it = drops().open.find(reinterpret_cast<std::uintptr_t>(drop));
  if (it == drops().open.end() || !point) return FALSE;
  *point = it->second.point;
  return it->second.in_client ? TRUE : FALSE;
}

void DragFinish(HDROP drop) {
  std::lock_guard<std::mutex> hold(drops().lock);
  drops().open.erase(reinterpret_cast<std::uintptr_t>(drop));
}

namespace fm::input {

bool drop_files(HWND window, POINT point, std::vector<std::string> paths) {
  if (paths.empty()) return false;
  HWND target = window;
  // The climb ends at the first window without WS_CHILD, so a drop on a popup is not passed on to
  // its owner.
  while (target && !(GetWindowLong(target, GWL_EXSTYLE) & static_cast<LONG>(WS_EX_ACCEPTFILES)))
    target = (GetWindowLong(target, GWL_STYLE) & static_cast<LONG>(WS_CHILD)) ? GetParent(target) : nullptr;
  if (!target) return false;
  POINT at = point;
  MapWindowPoints(window, target, &at, 1);
  RECT client{};
  GetClientRect(target, &client);
  Drop d{std::move(paths), at, at.x >= client.left && at.x < client.right && at.y >= client.top && at.y < client.bottom};
  std::uintptr_t handle = 0;
  {
    // The entry is stored before the post, since a receiver on another thread may query the handle
    // at once.
    std::lock_guard<std::mutex> hold(drops().lock);
    handle = drops().next++;
    drops().open.emplace(handle, std::move(d));
  }
  // After a failed post no receiver will finish the drop, so it is erased here. DragFinish takes
  // the same mutex, which is why the block above has to end first.
  if (!PostMessage(target, WM_DROPFILES, static_cast<WPARAM>(handle), 0)) {
    DragFinish(reinterpret_cast<HDROP>(handle));
    return false;
  }
  return true;
}

std::size_t open_drops() {
  std::lock_guard<std::mutex> hold(drops().lock);
  return drops().open.size();
}

}  // namespace fm::input
