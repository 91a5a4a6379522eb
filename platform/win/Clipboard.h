// The clipboard, within the process: open by one window at a time (a busy switch makes opening fail, as another
// program holding it would), data per format, registered formats, and the moveable memory blocks that carry the
// data. Bitmaps and palettes are kept as the handles they are; memory blocks handed over belong to the clipboard,
// which frees them when emptied.
#pragma once

#include "platform/com/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

using HGLOBAL = HANDLE;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// NULL (ERROR_NOT_ENOUGH_MEMORY) when the allocator refuses; the block is zero-filled either way.
HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
HGLOBAL GlobalReAlloc(HGLOBAL block, std::size_t bytes, UINT flags);  // the same handle; content kept up to the size
void* GlobalLock(HGLOBAL block);  // NULL for a bad handle
BOOL GlobalUnlock(HGLOBAL block);  // FALSE once the lock count is back at 0
std::size_t GlobalSize(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);  // NULL when freed, the handle when it was not a block

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_METAFILEPICT = 3;
constexpr UINT CF_OEMTEXT = 7;
constexpr UINT CF_DIB = 8;
constexpr UINT CF_PALETTE = 9;
constexpr UINT CF_UNICODETEXT = 13;

BOOL OpenClipboard(HWND owner);  // FALSE while another window has it open or the busy switch is on
BOOL CloseClipboard();
BOOL EmptyClipboard();           // only while open; the caller's window becomes the owner
HANDLE SetClipboardData(UINT format, HANDLE data);  // only while open; replaces (and frees) that format's data
HANDLE GetClipboardData(UINT format);               // only while open; the clipboard keeps it
BOOL IsClipboardFormatAvailable(UINT format);
int CountClipboardFormats();
UINT EnumClipboardFormats(UINT format);  // 0 starts; 0 after the last; only while open
UINT RegisterClipboardFormat(const char* name);  // 0xC000 and up; the same name (with case) the same id
int GetClipboardFormatName(UINT format, char* buffer, int capacity);  // registered formats only; terminated
HWND GetClipboardOwner();
HWND GetOpenClipboardWindow();

namespace fm::win {

void set_clipboard_busy(bool busy);  // fault seam: OpenClipboard fails while on
// Fault seam: RegisterClipboardFormat answers 0 while on (the system's atom table is full).
void refuse_clipboard_format_registration(bool refuse);
// Fault seam of GlobalAlloc: the next `count` allocations fail; -1 fails all until reset.
void fail_global_alloc(int count);
std::size_t live_global_blocks();
// Counts the changes of the clipboard's content (EmptyClipboard, SetClipboardData), so that a screen can offer it.
std::uint64_t clipboard_sequence();
// The bytes of a format's memory block (empty when none), read without opening, for tests.
std::vector<unsigned char> clipboard_bytes(UINT format);
void reset_clipboard();

}  // namespace fm::win
