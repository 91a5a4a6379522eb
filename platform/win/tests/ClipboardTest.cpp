/*
 * Moves global memory blocks through the clipboard and checks who owns them, when calls are
 * refused and in which order formats are listed. A test opens the clipboard, empties it, sets data
 * and closes it. Once SetClipboardData succeeds, the block belongs to the clipboard, which frees
 * it on replacement or emptying; the live block count shows this.
 */
#include "WinTestSupport.h"

#include "platform/win/Clipboard.h"

#include <cstring>

using namespace wintest;

namespace {

class ClipboardTest : public WinTest {};

// Makes a movable, zero-filled block. The copy includes the terminator, so room must be at least
// the text length plus one: 4 for "two".
HGLOBAL text_block(const char* text, std::size_t room) {
  HGLOBAL g = GlobalAlloc(GHND, room);
  auto* p = static_cast<char*>(GlobalLock(g));
  std::memcpy(p, text, std::strlen(text) + 1);
  GlobalUnlock(g);
  return g;
}

TEST_F(ClipboardTest, ShrunkBlockHandedOverAndReadBack) {
  HWND h = make("w");
  ASSERT_TRUE(OpenClipboard(h));
  // Emptying also makes the window that opened the clipboard its owner, which GetClipboardOwner
  // reports later.
  ASSERT_TRUE(EmptyClipboard());
  HGLOBAL g = text_block("1.5\t2.5\r\n", 4096);
  // Nine characters and the terminator make 10 bytes.
  ASSERT_EQ(GlobalReAlloc(g, 10, GMEM_MOVEABLE), g);  // shrunk to what was written
  EXPECT_EQ(SetClipboardData(CF_OEMTEXT, g), g);
  // GlobalFree returns the handle when it fails, so getting g back means the block was not freed.
  EXPECT_EQ(GlobalFree(g), g);  // the clipboard's now
  EXPECT_TRUE(CloseClipboard());

  EXPECT_EQ(GetClipboardOwner(), h);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_OEMTEXT));
  EXPECT_EQ(GetClipboardData(CF_OEMTEXT), nullptr);  // not open
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE got = GetClipboardData(CF_OEMTEXT);
  ASSERT_EQ(GlobalSize(got), 10u);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(got)), "1.5\t2.5\r\n");
  GlobalUnlock(got);
  // Zero starts the enumeration, and a result of zero ends it.
  EXPECT_EQ(EnumClipboardFormats(0), CF_OEMTEXT);
  EXPECT_EQ(EnumClipboardFormats(CF_OEMTEXT), 0u);
  EXPECT_TRUE(EmptyClipboard());
  CloseClipboard();
  EXPECT_EQ(fm::win::live_global_blocks(), 0u);
}

TEST_F(ClipboardTest, BusyOrOpenElsewhereRefusesAndNothingChanges) {
  HWND a = make("a");
  HWND b = make("b");
  fm::win::set_clipboard_busy(true);
  EXPECT_FALSE(OpenClipboard(a));
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(CF_DIB, text_block("x", 2)), nullptr);
  fm::win::set_clipboard_busy(false);
  ASSERT_TRUE(OpenClipboard(a));
  EXPECT_FALSE(OpenClipboard(b));
  EXPECT_TRUE(OpenClipboard(a));  // the holder may open again
  EXPECT_EQ(GetOpenClipboardWindow(), a);
  CloseClipboard();
  EXPECT_EQ(CountClipboardFormats(), 0);
}

TEST_F(ClipboardTest, FormatsReplaceAndFree) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_DIB, text_block("one", 4));
  // Made-up handle values serve here because the test only compares them. They are not global
  // blocks, so the live count below stays at 1.
  auto bitmap = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x5000));
  auto palette = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x5004));
  SetClipboardData(CF_BITMAP, bitmap);
  SetClipboardData(CF_PALETTE, palette);
  SetClipboardData(CF_DIB, text_block("two", 4));  // frees the first
  EXPECT_EQ(fm::win::live_global_blocks(), 1u);
  EXPECT_EQ(GetClipboardData(CF_BITMAP), bitmap);
  std::vector<UINT> order;
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) order.push_back(f);
  // The replaced CF_DIB is still listed first.
  EXPECT_EQ(order, (std::vector<UINT>{CF_DIB, CF_BITMAP, CF_PALETTE}));
  const auto dib = fm::win::clipboard_bytes(CF_DIB);
  // The length of 4 takes in the terminator, which belongs to the stored bytes.
  EXPECT_EQ(std::string(dib.begin(), dib.end()), std::string("two", 4));
  CloseClipboard();
}

TEST_F(ClipboardTest, RegisteredFormatsAndAllocationFailure) {
  const UINT v = RegisterClipboardFormat("VBControls500");
  EXPECT_GE(v, 0xC000u);
  EXPECT_EQ(RegisterClipboardFormat("VBControls500"), v);
  EXPECT_NE(RegisterClipboardFormat("vbcontrols500"), v);  // with case
  char name[8];
  // Eight bytes hold seven characters and the terminator, so the name is cut and 7 returned.
  EXPECT_EQ(GetClipboardFormatName(v, name, sizeof name), 7);
  EXPECT_STREQ(name, "VBContr");
  // Predefined formats have no registered name.
  EXPECT_EQ(GetClipboardFormatName(CF_DIB, name, sizeof name), 0);
  fm::win::fail_global_alloc(1);
  EXPECT_EQ(GlobalAlloc(GHND, 16), nullptr);
  EXPECT_NE(GlobalAlloc(GHND, 16), nullptr);
}

}  // namespace
