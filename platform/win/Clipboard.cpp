// Clipboard and moveable memory under one lock.
#include "platform/win/Clipboard.h"

#include "platform/win/LastError.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

// Models global memory blocks and a clipboard that refers to them by handle, with one mutex over
// both because setting, emptying and freeing touch the two together. A caller allocates a block,
// fills it through GlobalLock, opens the clipboard, empties it to become owner, sets data per
// format and closes. From then on the clipboard decides when the block is erased. Handles that are
// not blocks can be stored too; releasing them finds nothing to erase.
struct Block {
  std::vector<unsigned char> bytes;
  int locks = 0;
};

struct ClipState {
  std::mutex mu;
  std::map<std::uintptr_t, Block> blocks;
  std::uintptr_t next_block = 0x6B0010;
  // Above 0 it counts down with each refused allocation, below 0 it stays and refuses them all,
  // and 0 lets them through.
  int fail_alloc = 0;
  bool busy = false;
  bool refuse_registration = false;
  // Kept apart from opener, because a null window may open the clipboard and so null cannot stand
  // for closed.
  bool open = false;
  HWND opener = nullptr;
  HWND owner = nullptr;
  std::vector<std::pair<UINT, HANDLE>> data;  // in the order set
  // Not cleared by reset_clipboard, so a reader that remembers the last value does not meet it
  // again after a reset.
  std::uint64_t sequence = 0;
  std::vector<std::string> names;             // registered formats from 0xC000
};

ClipState& cs() {
  static ClipState s;
  return s;
}

std::uintptr_t key_of(HANDLE h) { return reinterpret_cast<std::uintptr_t>(h); }

// The caller holds mu, and the pointer is good only until the block is erased.
Block* block_locked(HANDLE h) {
  auto it = cs().blocks.find(key_of(h));
  return it == cs().blocks.end() ? nullptr : &it->second;
}

void release_locked(HANDLE h) { cs().blocks.erase(key_of(h)); }

void clear_data_locked() {
  for (auto& [f, h] : cs().data) release_locked(h);
  cs().data.clear();
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
  std::lock_guard lk(cs().mu);
  if (cs().fail_alloc != 0) {
    if (cs().fail_alloc > 0) --cs().fail_alloc;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const std::uintptr_t k = cs().next_block;
  // Handles go up in steps of 0x10 and are not reused: 0x6B0010, then 0x6B0020.
  cs().next_block += 0x10;
  cs().blocks[k].bytes.assign(bytes, 0);
  return reinterpret_cast<HGLOBAL>(k);
}

HGLOBAL GlobalReAlloc(HGLOBAL block, std::size_t bytes, UINT flags) {
  std::lock_guard lk(cs().mu);
  Block* b = block_locked(block);
  if (!b) return nullptr;
  // Resizing may move the bytes, so a pointer from an earlier GlobalLock must be fetched again.
  // Growth is filled with zeros.
  b->bytes.resize(bytes, 0);
  return block;
}

void* GlobalLock(HGLOBAL block) {
  std::lock_guard lk(cs().mu);
  Block* b = block_locked(block);
  if (!b) return nullptr;
  ++b->locks;
  // A zero-length block still gives a pointer to nothing.
  static unsigned char empty = 0;
  return b->bytes.empty() ? &empty : b->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL block) {
  std::lock_guard lk(cs().mu);
  Block* b = block_locked(block);
  if (!b || b->locks == 0) return FALSE;
  // After two locks the first unlock returns TRUE (one left) and the second FALSE (none left).
  return --b->locks > 0;
}

std::size_t GlobalSize(HGLOBAL block) {
  std::lock_guard lk(cs().mu);
  const Block* b = block_locked(block);
  return b ? b->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL block) {
  std::lock_guard lk(cs().mu);
  if (!block_locked(block)) return block;
  // A block the clipboard holds is its own to free.
  for (auto& [f, h] : cs().data)
    if (h == block) return block;
  release_locked(block);
  return nullptr;
}

BOOL OpenClipboard(HWND owner) {
  std::lock_guard lk(cs().mu);
  // The window that has it open may open it again. Opens are not counted, so a single
  // CloseClipboard ends them.
  if (cs().busy || (cs().open && cs().opener != owner)) {
    SetLastError(5);  // ERROR_ACCESS_DENIED
    return FALSE;
  }
  cs().open = true;
  cs().opener = owner;
  return TRUE;
}

BOOL CloseClipboard() {
  std::lock_guard lk(cs().mu);
  if (!cs().open) return FALSE;
  cs().open = false;
  cs().opener = nullptr;
  return TRUE;
}

BOOL EmptyClipboard() {
  std::lock_guard lk(cs().mu);
  if (!cs().open) return FALSE;
  clear_data_locked();
  // The owner outlasts CloseClipboard; it changes at the next EmptyClipboard or reset.
  cs().owner = cs().opener;
  ++cs().sequence;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  std::lock_guard lk(cs().mu);
  // Format 0 is refused because EnumClipboardFormats uses it for both the start and the end.
  if (!cs().open || format == 0) return nullptr;
  ++cs().sequence;
  auto it = std::find_if(cs().data.begin(), cs().data.end(), [&](auto& p) { return p.first == format; });
  if (it != cs().data.end()) {
    // Setting the same handle again must not erase the block that is about to be kept. A replaced
    // format keeps its place in the order.
    if (it->second != data) release_locked(it->second);
    it->second = data;
  } else {
    cs().data.emplace_back(format, data);
  }
  return data;
}

HANDLE GetClipboardData(UINT format) {
  std::lock_guard lk(cs().mu);
  if (!cs().open) return nullptr;
  for (auto& [f, h] : cs().data)
    if (f == format) return h;
  return nullptr;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  std::lock_guard lk(cs().mu);
  return std::any_of(cs().data.begin(), cs().data.end(), [&](auto& p) { return p.first == format; });
}

int CountClipboardFormats() {
  std::lock_guard lk(cs().mu);
  return static_cast<int>(cs().data.size());
}

UINT EnumClipboardFormats(UINT format) {
  std::lock_guard lk(cs().mu);
  if (!cs().open) return 0;
  auto& d = cs().data;
  if (format == 0) return d.empty() ? 0 : d.front().first;
  auto it = std::find_if(d.begin(), d.end(), [&](auto& p) { return p.first == format; });
  // With formats 1 and 8 set, 0 gives 1, 1 gives 8 and 8 gives 0; a format that is not set also
  // gives 0.
  if (it == d.end() || ++it == d.end()) return 0;
  return it->first;
}

UINT RegisterClipboardFormat(const char* name) {
  if (!name || !*name) return 0;
  std::lock_guard lk(cs().mu);
  if (cs().refuse_registration) return 0;
  auto& n = cs().names;
  auto it = std::find(n.begin(), n.end(), name);
  if (it == n.end()) {
    // Ids run from 0xC000 to 0xFFFE, which is room for 0x3FFF names.
    if (n.size() >= 0x3FFF) return 0;
    n.emplace_back(name);
    it = n.end() - 1;
  }
  // The id is the position in names, so entries must not be removed or reordered: the third name
  // is 0xC002.
  return 0xC000u + static_cast<UINT>(it - n.begin());
}

int GetClipboardFormatName(UINT format, char* buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = '\0';
  std::lock_guard lk(cs().mu);
  // The lower bound is tested first, since the unsigned subtraction would wrap for smaller
  // formats.
  if (format < 0xC000 || format - 0xC000 >= cs().names.size()) return 0;
  const std::string& s = cs().names[format - 0xC000];
  // One place is kept for the terminator: a capacity of 5 copies at most 4 characters, and the
  // result counts only those.
  const std::size_t len = std::min(s.size(), static_cast<std::size_t>(capacity - 1));
  std::copy_n(s.data(), len, buffer);
  buffer[len] = '\0';
  return static_cast<int>(len);
}

HWND GetClipboardOwner() {
  std::lock_guard lk(cs().mu);
  return cs().owner;
}

HWND GetOpenClipboardWindow() {
  std::lock_guard lk(cs().mu);
  return cs().open ? cs().opener : nullptr;
}

namespace fm::win {

void set_clipboard_busy(bool busy) {
  std::lock_guard lk(cs().mu);
  cs().busy = busy;
}

void refuse_clipboard_format_registration(bool refuse) {
  std::lock_guard lk(cs().mu);
  cs().refuse_registration = refuse;
}

void fail_global_alloc(int count) {
  std::lock_guard lk(cs().mu);
  cs().fail_alloc = count;
}

std::size_t live_global_blocks() {
  std::lock_guard lk(cs().mu);
  return cs().blocks.size();
}

std::uint64_t clipboard_sequence() {
  std::lock_guard lk(cs().mu);
  return cs().sequence;
}

std::vector<unsigned char> clipboard_bytes(UINT format) {
  std::lock_guard lk(cs().mu);
  for (auto& [f, h] : cs().data)
    if (f == format)
      if (const Block* b = block_locked(h)) return b->bytes;
  return {};
}

void reset_clipboard() {
  std::lock_guard lk(cs().mu);
  cs().blocks.clear();
  cs().data.clear();
  cs().names.clear();
  cs().fail_alloc = 0;
  cs().busy = false;
  cs().refuse_registration = false;
  cs().open = false;
  cs().opener = nullptr;
  cs().owner = nullptr;
}

}  // namespace fm::win
