// Accelerator tables behind handles; translation reads the key state of the message being handled.
#include "platform/win/Accelerator.h"

#include "platform/win/Input.h"
#include "platform/win/LastError.h"
#include "platform/win/Menu.h"
#include "platform/win/WinState.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <map>
#include <mutex>

using fm::win_detail::resource_key;

namespace {

// Keeps accelerator tables in one shared state and turns a matching key message into a command for
// a window. Tables are found by a number handed out as the handle, and one mutex guards all the
// maps. A registered resource becomes a table when it is first loaded, and later loads return that
// same handle. Translation picks the command under the lock, then lets go of it before it asks the
// menus and sends the message.
struct AccelState {
  std::mutex mu;
  std::map<std::uintptr_t, std::vector<ACCEL>> tables;
  std::map<std::string, HACCEL> loaded;  // resource key -> shared table
  std::map<std::string, std::vector<ACCEL>> resources;
  // reset_accelerators leaves this running, so a handle from before a reset does not match a table
  // made after it.
  std::uintptr_t next = 0xACC001;
};

AccelState& as() {
  static AccelState s;
  return s;
}

// The caller holds mu already; the mutex is not recursive, so taking it here would deadlock.
HACCEL make_locked(std::vector<ACCEL> entries) {
  const std::uintptr_t k = as().next++;
  as().tables[k] = std::move(entries);
  return reinterpret_cast<HACCEL>(k);
}

bool down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// A virtual-key entry for Ctrl+S does not match while Shift is also down, since each modifier must
// equal its flag. Typed entries compare only Alt, because the character already reflects Shift.
bool matches(const ACCEL& a, const MSG& m) {
  const bool alt = down(VK_MENU) || m.message == WM_SYSKEYDOWN || m.message == WM_SYSCHAR;
  if (a.fVirt & FVIRTKEY) {
    if (m.message != WM_KEYDOWN && m.message != WM_SYSKEYDOWN) return false;
    if (a.key != (m.wParam & 0xFFFF)) return false;
    return ((a.fVirt & FSHIFT) != 0) == down(VK_SHIFT) && ((a.fVirt & FCONTROL) != 0) == down(VK_CONTROL) &&
           ((a.fVirt & FALT) != 0) == alt;
  }
  if (m.message != WM_CHAR && m.message != WM_SYSCHAR) return false;
  return a.key == (m.wParam & 0xFFFF) && ((a.fVirt & FALT) != 0) == alt;
}

}  // namespace

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
  if (!entries || count <= 0) {
    SetLastError(87);  // ERROR_INVALID_PARAMETER
    return nullptr;
  }
  std::lock_guard lk(as().mu);
  return make_locked(std::vector<ACCEL>(entries, entries + count));
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  std::lock_guard lk(as().mu);
  // A loaded resource table is shared and lives as long as the module.
  for (const auto& [k, h] : as().loaded)
    if (h == table) return TRUE;
  return as().tables.erase(reinterpret_cast<std::uintptr_t>(table)) ? TRUE : FALSE;
}

int CopyAcceleratorTable(HACCEL table, ACCEL* out, int capacity) {
  std::lock_guard lk(as().mu);
  auto it = as().tables.find(reinterpret_cast<std::uintptr_t>(table));
  if (it == as().tables.end()) return 0;
  const int n = static_cast<int>(it->second.size());
  if (!out) return n;
  // With 5 entries, a capacity of 3 copies 3, 8 copies 5 and a negative one copies none.
  const int c = std::clamp(capacity, 0, n);
  std::copy_n(it->second.begin(), c, out);
  return c;
}

HACCEL LoadAccelerators(HINSTANCE instance, const char* name) {
  if (!name) return nullptr;
  std::lock_guard lk(as().mu);
  const std::string key = resource_key(instance, name);
  if (auto it = as().loaded.find(key); it != as().loaded.end()) return it->second;
  auto r = as().resources.find(key);
  if (r == as().resources.end()) {
    SetLastError(1814);  // ERROR_RESOURCE_NAME_NOT_FOUND
    return nullptr;
  }
  HACCEL h = make_locked(r->second);
  as().loaded[key] = h;
  return h;
}

int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg) {
  if (!msg || !IsWindow(hwnd)) return 0;
  WORD cmd = 0;
  bool found = false;
  {
    // The lock ends with this block: SendMessage runs the window procedure, which may call these
    // functions again.
    std::lock_guard lk(as().mu);
    auto it = as().tables.find(reinterpret_cast<std::uintptr_t>(table));
    if (it == as().tables.end()) return 0;
    for (const ACCEL& a : it->second) {
      if (matches(a, *msg)) {
        cmd = a.cmd;
        found = true;
        break;
      }
    }
  }
  if (!found) return 0;
  UINT state = GetMenuState(GetMenu(hwnd), cmd, MF_BYCOMMAND);
  UINT message = WM_COMMAND;
  if (state == static_cast<UINT>(-1)) {
    state = GetMenuState(fm::win::system_menu_if_made(hwnd), cmd, MF_BYCOMMAND);
    if (state != static_cast<UINT>(-1)) message = WM_SYSCOMMAND;
  }
  // -1 means that neither menu has the item. It has all bits set, so it must be ruled out before
  // the grey and disabled bits are tested.
  if (state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED))) return 1;
  if (message == WM_SYSCOMMAND) SendMessage(hwnd, WM_SYSCOMMAND, cmd, 0);
  else SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(cmd, 1), 0);
  return 1;
}

namespace fm::win {

void register_accelerator_resource(HINSTANCE instance, const std::string& name, std::vector<ACCEL> entries) {
  std::lock_guard lk(as().mu);
  const std::string key = resource_key(instance, name.c_str());
  as().resources[key] = std::move(entries);
  // Drops the table built from the old entries, so the next LoadAccelerators makes a new one under
  // a new handle; the old handle is then no longer found.
  if (auto it = as().loaded.find(key); it != as().loaded.end()) {
    as().tables.erase(reinterpret_cast<std::uintptr_t>(it->second));
    as().loaded.erase(it);
  }
}

std::size_t live_accelerator_tables() {
  std::lock_guard lk(as().mu);
  return as().tables.size();
}

void reset_accelerators() {
  std::lock_guard lk(as().mu);
  as().tables.clear();
  as().loaded.clear();
  as().resources.clear();
}

}  // namespace fm::win
