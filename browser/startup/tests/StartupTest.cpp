/*
 * Exercises browser start-up against a simulated disk, dialogs, fonts, ports and clock. Most tests
 * adjust the parameter image or queue a dialog answer, then call the fixture's Start, which writes
 * the image to disk and runs InitPlayback on the fixture's Browser. Edits to the image and queued
 * answers must therefore come before Start. The remaining tests call the command-line parser or
 * the parameter-file functions directly.
 */
#include "browser/startup/BoardProbe.h"
#include "browser/startup/CommandLine.h"
#include "browser/startup/DefaultParameters.h"
#include "browser/startup/InitPlayback.h"
#include "browser/startup/ParameterFile.h"
#include "browser/state/Browser.h"
#include "browser/state/FatalError.h"
#include "browser/testing/MachineFiles.h"
#include "platform/com/Memory.h"
#include "platform/gdi/FaultSeams.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Surfaces.h"
#include "platform/gdi/Text.h"
#include "platform/services/MachineRoot.h"
#include "platform/services/Volumes.h"
#include "platform/win/Clock.h"
#include "platform/win/Cursor.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "recorder/kestra/ByteOrder.h"
#include "recorder/kestra/testing/KestraFixture.h"
#include "testing/PerTestSetup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace kestraex {
namespace {

using kestra::testing::KestraFixture;
using testing::ReadWindowsFile;
using testing::WriteWindowsFile;
using testing::WriteWindowsText;

// Lies in the Browser's default program folder, the second place LoadParameterFile looks.
constexpr const char* kParams = "C:\\KESTRA\\TAVISPAR.BIN";

// Everything but the strip channels is zero, which keeps the built-in palettes and leaves the
// remembered extensions empty. The bound in the loop allows images too short to hold the strip
// channels.
std::vector<std::uint8_t> ParameterImage(std::size_t size = kParameterFileSize) {
  std::vector<std::uint8_t> image(size, 0);
  for (std::size_t i = 0; i < 8 && param::StripChannels + i < size; ++i) image[param::StripChannels + i] = static_cast<std::uint8_t>(i);
  return image;
}

// Gives one "kind:text" line per recorded dialog, so an empty result proves that none appeared.
std::string Messages() {
  std::string out;
  for (const fm::DialogRequest& r : fm::dialog_records()) out += r.kind + ":" + r.text + "\n";
  return out;
}

// The constructor prepares a valid image in params and a readable data file, C:\d\x.ktq, so a test
// need only change what it is about.
class StartupTest : public ::testing::Test {
 protected:
  StartupTest() {
    params = ParameterImage();
    WriteWindowsFile("C:\\d\\x.ktq", KestraFixture(254, 7).withScans(10).build());
  }
  // The image reaches the disk only here; changes made to params after this call have no effect on
  // the start.
  int Start(std::string_view commandLine) {
    WriteWindowsFile(kParams, params);
    return InitPlayback(b, commandLine);
  }
  void PutWord(std::size_t at, std::uint16_t v) { kestra::le::put16(&params[at], v); }

  std::vector<std::uint8_t> params;
  Browser b;
};

// Options are recognised only in the order -D, -N, -A, in either case; from the first text that
// does not fit, the rest is the file name, spaces included. So in "-N3 -Dx f" the -D comes too
// late and the name is "-Dx f". "-Ab" is a name because -A must stand alone. A missing device
// number is -1.
TEST(CommandLine, OptionsComeFirstInTheirOrder) {
  struct Case { const char* text; const char* driver; int device; bool automatic; const char* file; };
  const Case cases[] = {
      {"-Dvd.dll -N3 -A *", "vd.dll", 3, true, "*"},
      {"-N3 -Dx f", "", 3, false, "-Dx f"},
      {"-Ab", "", -1, false, "-Ab"},
      {"-a", "", -1, true, ""},
      {"-dlib -a my file.ktq", "lib", -1, true, "my file.ktq"},
      {"C:\\d\\x.ktq", "", -1, false, "C:\\d\\x.ktq"},
      {"-A -N2 x", "", -1, true, "-N2 x"},
      {"", "", -1, false, ""},
  };
  for (const Case& c : cases) {
    const CommandLineOptions o = ParseCommandLine(c.text);
    EXPECT_EQ(o.DriverName, c.driver) << c.text;
    EXPECT_EQ(o.DeviceNumber, c.device) << c.text;
    EXPECT_EQ(o.AutoMode, c.automatic) << c.text;
    EXPECT_EQ(o.FileName, c.file) << c.text;
  }
}

TEST_F(StartupTest, TheParameterFileInTheCurrentFolderComesFirst) {
  std::vector<std::uint8_t> local = ParameterImage();
  local[param::SpreadsheetOptions] = 5;
  // Palette words are two bytes each, so offset 6 is the word of row 3.
  kestra::le::put16(&local[param::PaletteWords + 6], 0x2851);
  WriteWindowsFile("C:\\work\\TAVISPAR.BIN", local);
  WriteWindowsFile(kParams, params);
  // Both folders hold a parameter file. The one in the program folder has a zero option byte,
  // which would decode to 3, so the 6 expected below can only come from the local copy.
  ASSERT_TRUE(fm::set_current_directory("C:\\work"));
  fm::set_program_folder(b.ProgramFolder);
  ASSERT_EQ(LoadParameterFile(b), 0);
  TakeParameterFields(b);
  EXPECT_EQ(b.Params.Path, "C:\\work\\TAVISPAR.BIN");
  EXPECT_EQ(b.Params.SpreadsheetOptions, 6);
  const PaletteRow& row = b.PaletteTable[3];
  EXPECT_EQ(std::vector<int>({row[0], row[1], row[4], row[5]}), std::vector<int>({1, 5, 8, 2}));
  EXPECT_EQ(b.PaletteTable[2], BuiltInPalettes()[2]);  // a zero word keeps the built-in row
}

TEST_F(StartupTest, AShortParameterFileStopsTheStart) {
  // A real main window is needed so that its destruction by the failed start can be observed.
  HWND main = CreateWindowEx(0, WC_STATIC, "KESTRA", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                             nullptr);
  b.MainWindow = main;
  // One byte less than the block, the largest size that must still be refused.
  params.resize(1023);
  fm::dialog_answer_next(IDOK, "Cannot read C:\\KESTRA\\TAVISPAR.BIN.");
  EXPECT_EQ(Start("C:\\d\\x.ktq"), 1);
  EXPECT_EQ(b.MainWindow, nullptr);
  EXPECT_FALSE(IsWindow(main));
}

TEST_F(StartupTest, NoParameterFile) {
  fm::set_program_folder(b.ProgramFolder);
  // The message has the bare name, since neither search produced a path to show.
  fm::dialog_answer_next(IDOK, "Cannot open TAVISPAR.BIN.");
  EXPECT_EQ(LoadParameterFile(b), 1);
}

TEST_F(StartupTest, FieldsAreWrittenInPlace) {
  WriteWindowsFile(kParams, params);
  fm::set_program_folder(b.ProgramFolder);
  ASSERT_EQ(LoadParameterFile(b), 0);
  const std::uint8_t choice[] = {0x83};
  EXPECT_TRUE(WriteParameterField(b, param::LastSaveAsChoice, choice));
  // Comparing the whole file shows that the write changed its one byte and neither moved nor
  // truncated the rest.
  std::vector<std::uint8_t> expected = params;
  expected[param::LastSaveAsChoice] = 0x83;
  EXPECT_EQ(ReadWindowsFile(kParams), expected);

  // The write reopens the file by its remembered path, so deleting it after the load provokes the
  // open message; a missing file is not created anew.
  std::filesystem::remove(fm::map_path(kParams));
  fm::dialog_answer_next(IDOK, "Cannot open C:\\KESTRA\\TAVISPAR.BIN.");
  EXPECT_FALSE(WriteParameterField(b, param::LastSaveAsChoice, choice));
  EXPECT_EQ(Messages(), "MessageBox:Cannot open C:\\KESTRA\\TAVISPAR.BIN.\n");
}

TEST_F(StartupTest, AutoRecordedFileFromTheCommandLine) {
  // The "*" on the command line takes its name from this file. Only the first line counts: old.ktq
  // does not exist.
  WriteWindowsText("C:\\KESTRA\\AUTORCRD.INI", "run7.ktq\r\nold.ktq\r\n");
  WriteWindowsFile("C:\\KESTRA\\run7.ktq", KestraFixture(254, 3).withScans(10).build());
  ASSERT_EQ(Start("-Dvd.dll -N3 -A *"), 0);
  EXPECT_EQ(b.Start.DriverName, "vd.dll");
  EXPECT_EQ(b.Start.DeviceNumber, 3);
  EXPECT_TRUE(b.Start.AutoMode);
  EXPECT_EQ(b.File.DataFilePath, "C:\\KESTRA\\run7.ktq");
  // Three channels identify run7.ktq, which was built with 3 where the fixture's x.ktq has 7.
  EXPECT_EQ(b.File.ChannelCount, 3);
  EXPECT_EQ(Messages(), "");
}

TEST_F(StartupTest, AutoRecordFileWithoutCarriageReturn) {
  WriteWindowsText("C:\\KESTRA\\AUTORCRD.INI", "run7.ktq");
  fm::dialog_answer_next(IDOK, "Cannot read C:\\KESTRA\\AUTORCRD.INI.");
  // An unreadable name gives -1 rather than 1, the result that keeps the main window.
  EXPECT_EQ(Start("-A *"), -1);
  EXPECT_FALSE(b.File.FileOpen);
}

TEST_F(StartupTest, AFourLetterExtensionIsCutAndRemembered) {
  WriteWindowsFile("C:\\KESTRA\\data.ktq", KestraFixture(254, 7).withScans(10).build());
  ASSERT_TRUE(fm::set_current_directory("C:\\KESTRA"));
  // Only data.ktq exists, so the start succeeds only if "ktqx" is cut to three letters before the
  // file is opened.
  ASSERT_EQ(Start("data.ktqx"), 0);
  EXPECT_EQ(b.File.DataFilePath, "C:\\KESTRA\\data.ktq");
  EXPECT_EQ(b.Params.LastExtensions[0], "ktq");
  // The slot was zero in the image, so this letter proves that the new extension was also written
  // back to disk.
  EXPECT_EQ(ReadWindowsFile(kParams)[param::LastExtensions], 'k');
}

TEST_F(StartupTest, ANameWithoutExtensionKeepsTheRememberedOne) {
  WriteWindowsFile("C:\\d\\plain", KestraFixture(254, 7).withScans(10).build());
  // Fills the first extension slot; its fourth byte stays zero.
  std::memcpy(&params[param::LastExtensions], "frq", 3);
  int splashes = 0;
  b.Start.OnSplashShown = [&](HWND) { ++splashes; };
  ASSERT_EQ(Start("C:\\d\\plain"), 0);
  EXPECT_EQ(b.Params.LastExtensions[0], "frq");
  // A file named on the command line opens without the splash.
  EXPECT_EQ(splashes, 0);
}

TEST_F(StartupTest, CourierSetsTheLayout) {
  ASSERT_EQ(Start("C:\\d\\x.ktq"), 0);
  EXPECT_EQ(b.Start.CharWidth, 8);
  EXPECT_EQ(b.Start.TextHeight, 16);
  // With characters 8 wide and 16 high, the margin is 11 * 8 = 88, the pane starts at 88 + 2 * 16
  // = 120, and the readout offset is 16 + 6 * 8 = 64.
  EXPECT_EQ(b.Start.LabelMargin, 88);
  EXPECT_EQ(b.Start.PaneLeft, 120);
  EXPECT_EQ(b.Start.ReadoutOffset, 64);
  EXPECT_STREQ(b.Start.ScreenLogFont.lfFaceName, "Courier");
  BITMAP glyphs{};
  ASSERT_EQ(GetObjectA(b.Start.GlyphBitmap, sizeof glyphs, &glyphs), static_cast<int>(sizeof glyphs));
  EXPECT_EQ(glyphs.bmWidth, 16);
  EXPECT_EQ(glyphs.bmHeight, 288);
  EXPECT_NE(b.Start.RotatedFont, nullptr);
  EXPECT_EQ(b.Start.DefaultUnits, "Volt");
  EXPECT_EQ(fm::win::cursor_name(b.Start.ArrowCursor), "arrow");
  EXPECT_EQ(fm::win::cursor_name(b.Start.WaitCursor), "wait");
  EXPECT_EQ(fm::win::cursor_name(b.Start.SplitCursor), "splitver");
  EXPECT_EQ(b.Start.DiskBuffer.size(), 65536u);
}

TEST_F(StartupTest, WithoutCourierTheSystemFontSetsTheLayout) {
  fm::gdi::hide_font_face_for_test("Courier");
  ASSERT_EQ(Start("C:\\d\\x.ktq"), 0);
  const TEXTMETRICA& tm = b.Start.ScreenMetrics;
  EXPECT_STREQ(b.Start.ScreenLogFont.lfFaceName, "");
  // A width other than Courier's makes the formulas below a real check: a layout with fixed
  // Courier numbers would fail them.
  EXPECT_NE(tm.tmMaxCharWidth, 8);
  EXPECT_EQ(b.Start.LabelMargin, 11 * tm.tmMaxCharWidth);
  EXPECT_EQ(b.Start.PaneLeft, 11 * tm.tmMaxCharWidth + 2 * tm.tmHeight);
  EXPECT_EQ(b.Start.ReadoutOffset, tm.tmHeight + 6 * tm.tmMaxCharWidth);
}

TEST_F(StartupTest, NoGlyphBitmapEndsTheProgram) {
  fm::gdi::fail_bitmap_creation(2);
  fm::dialog_answer_next(IDOK, "");
  WriteWindowsFile(kParams, params);
  // The exception is caught by hand because its code matters too: 8 stands for out of memory.
  try {
    InitPlayback(b, "C:\\d\\x.ktq");
    FAIL() << "no fatal exception";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.code, 8);
  }
  EXPECT_EQ(fm::dialog_records().at(0).style, MB_ICONHAND | MB_SYSTEMMODAL);
}

TEST_F(StartupTest, NoDiskBufferEndsTheProgram) {
  // Written before the allocation failure is set up, so that only the start itself runs under it.
  WriteWindowsFile(kParams, params);
  fm::dialog_answer_next(IDOK, "Not enough memory to allocate disk buffer.");
  fm::AllocationFailure refused;
  try {
    InitPlayback(b, "C:\\d\\x.ktq");
    FAIL() << "no fatal exception";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.code, 8);
  }
}

// Simulates a board in slot 11. Writing port 0x96 selects a slot, and the identifying bytes appear
// at ports 0x100 to 0x102 only while 11 is selected; other slots and ports read 0xFF.
class SlotBoard : public PortIo {
 public:
  std::uint8_t in(std::uint16_t port) override {
    if (m_slot != 11) return 0xFF;
    return port == 0x100 ? 0x01 : port == 0x101 ? 'X' : port == 0x102 ? 0xD4 : 0xFF;
  }
  void out(std::uint16_t port, std::uint8_t value) override {
    if (port == 0x96) m_slot = value;
  }
  // The last value written to port 0x96; -1 until then, which matches no slot.
  int m_slot = -1;
};

TEST_F(StartupTest, TheBusProbeFindsTheBoardsBase) {
  // Bus type 1 turns the probe on. The stored base is zero, so the 0x5000 expected below must come
  // from the board's answers.
  params[param::BusType] = 1;
  b.Ports = std::make_unique<SlotBoard>();
  ASSERT_EQ(Start("C:\\d\\x.ktq"), 0);
  EXPECT_EQ(b.Params.BoardBaseAddress, 0x5000);
  // The probe has to finish by writing 0 to port 0x96, leaving no slot selected.
  EXPECT_EQ(static_cast<SlotBoard&>(*b.Ports).m_slot, 0);
}

TEST_F(StartupTest, NoBoardOnTheBus) {
  // The Browser keeps its default ports here, on which the probe finds nothing, and the start
  // fails with 1.
  params[param::BusType] = 1;
  fm::dialog_answer_next(IDOK, "VERIX board not installed.");
  EXPECT_EQ(Start("C:\\d\\x.ktq"), 1);
}

TEST_F(StartupTest, BoardTypeEightKeepsTheStoredBase) {
  params[param::BusType] = 1;
  // Board type 8 skips the probe even on bus type 1. Had it run, the default ports would have
  // ended the start as in the test before.
  params[param::BoardType] = 8;
  PutWord(param::BoardBaseAddress, 0x300);
  ASSERT_EQ(Start("C:\\d\\x.ktq"), 0);
  EXPECT_EQ(b.Params.BoardBaseAddress, 0x300);
}

TEST_F(StartupTest, SplashThenTheOpenDialog) {
  std::int64_t shownAt = -1;
  HWND splash = nullptr;
  const std::string png = (fm::testing::test_root() / "splash.png").string();
  fm::gdi::start_text_recording();
  // Runs while the splash is still on screen, the only time its window, size and pixels can be
  // examined. The handle and the time are kept for the checks after the start.
  b.Start.OnSplashShown = [&](HWND hwnd) {
    splash = hwnd;
    shownAt = fm::clock_now_ms();
    char name[32];
    GetClassName(hwnd, name, sizeof name);
    EXPECT_STREQ(name, "Static");
    RECT r;
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right - r.left, 640);
    EXPECT_EQ(r.bottom - r.top, 300);
    HDC dc = GetDC(hwnd);
    EXPECT_TRUE(fm::gdi::write_dc_png(dc, png));
    // The opposite corners of the 640 by 300 picture are black and the pixel just inside is white,
    // which pins down a one-pixel frame at the top left.
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 639, 299), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 630, 150), RGB(255, 255, 255));
    ReleaseDC(hwnd, dc);
  };
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "C:\\d\\x.ktq"}, "KESTRA Playback Open");
  ASSERT_EQ(Start(""), 0);
  // The clock is read after the whole start, so the difference includes the 1000 ms for which the
  // splash stays up.
  EXPECT_GE(fm::clock_now_ms() - shownAt, 1000);
  EXPECT_FALSE(IsWindow(splash));
  EXPECT_TRUE(std::filesystem::exists(png));
  bool notice = false, version = false;
  for (const fm::gdi::TextRecord& t : fm::gdi::recorded_text()) {
    if (t.text == "KESTRA Playback") {
      notice = true;
      EXPECT_GE(t.x, 285);
      // At 8 pixels a character the 15-character notice is 120 wide, so it may start no further
      // right than 497.
      EXPECT_LE(t.x + 8 * static_cast<int>(t.text.size()), 617);
      EXPECT_EQ(t.y, 108);
    }
    if (t.text == "Version 2.15") {
      version = true;
      EXPECT_EQ(t.x, 20);
      EXPECT_EQ(t.y, 204);
    }
  }
  EXPECT_TRUE(notice);
  EXPECT_TRUE(version);
  EXPECT_EQ(b.File.DataFilePath, "C:\\d\\x.ktq");
}

TEST_F(StartupTest, APatternPresetsTheDialogAndADamagedFileAsksAgain) {
  std::vector<std::uint8_t> damaged = KestraFixture(254, 7).withScans(10).build();
  // Zeroes the eight-byte number at offset 28, the offset that the error message must name.
  kestra::le::putF64(&damaged[28], 0.0);
  WriteWindowsFile("C:\\d\\bad.ktq", damaged);
  std::vector<std::string> initialNames;
  // Answers both the open dialogs and the error box. The first dialog gets the damaged file, as a
  // bare name that must be resolved against the folder of the typed pattern; the second gets the
  // good file.
  fm::dialog_set_handler([&](const fm::DialogRequest& r, fm::DialogAnswer& a) {
    a.button = IDOK;
    if (r.kind != "FileOpen") return r.text == "Illegal header value 28 bytes from start of file.";
    initialNames.push_back(r.text);
    a.button = IDOK;
    a.text = initialNames.size() == 1 ? "bad.ktq" : "C:\\d\\x.ktq";
    return true;
  });
  int splashes = 0;
  b.Start.OnSplashShown = [&](HWND) { ++splashes; };
  ASSERT_EQ(Start("C:\\d\\*.kt?"), 0);
  // The dialog comes up twice, but the splash is not repeated.
  EXPECT_EQ(splashes, 1);
  ASSERT_EQ(initialNames.size(), 2u);
  // The description names the last extension (none yet, then the chosen file's); the pattern is the typed one.
  EXPECT_EQ(initialNames[0], "\nAll Files (*.*)|*.*\nInput Files (*.   )|*.kt?");
  EXPECT_EQ(initialNames[1], "\nAll Files (*.*)|*.*\nInput Files (*.ktq)|*.ktq");
  // The surrounding text fixes the order: an earlier dialog, the error message, then at once
  // another open dialog.
  EXPECT_NE(Messages().find("\nMessageBox:Illegal header value 28 bytes from start of file.\nFileOpen:"), std::string::npos);
  EXPECT_EQ(b.File.DataFilePath, "C:\\d\\x.ktq");
}

TEST_F(StartupTest, TheDefaultParameterFileStartsTheBrowser) {
  const auto defaults = DefaultParameterImage();
  params.assign(defaults.begin(), defaults.end());
  params[param::BusType] = 1;  // board type 8: no probe
  ASSERT_EQ(Start("C:\\d\\x.ktq"), 0);
  EXPECT_EQ(b.Params.LastExtensions, (std::array<std::string, 6>{"ktq", "ktq", "txt", "txt", "frq", "ktq"}));
  EXPECT_EQ(b.Params.BoardType, 8);
  // The strip channels of the default image must also arrive in the header, beyond what
  // TakeParameterFields copies.
  EXPECT_EQ(b.Header.StripChannels[7], 7);
}

TEST_F(StartupTest, CancelledDialogEndsTheStart) {
  fm::dialog_answer_next(IDCANCEL, "KESTRA Playback Open");
  // Cancelling counts as a failed start, with the same result as a missing board.
  EXPECT_EQ(Start(""), 1);
  EXPECT_FALSE(b.File.FileOpen);
}

}  // namespace
}  // namespace kestraex
