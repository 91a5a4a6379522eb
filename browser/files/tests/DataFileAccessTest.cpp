/*
 * Tests how the handle of the data file is held: kept for local and network paths, or opened and
 * closed around each access on a removable drive. The fixture cases open an image through
 * OpenImage and then acquire, refresh, seek or report errors on the state in b.File. Drive types,
 * dialog answers and the count of open handles come from the fm test layer, so prompts and leaked
 * handles can be checked without a user or a real drive.
 */
#include "browser/files/tests/OpenTestSupport.h"

#include "browser/files/DataFileAccess.h"
#include "browser/state/FatalError.h"
#include "platform/services/FileHandles.h"
#include "platform/services/MachineRoot.h"
#include "platform/services/Volumes.h"
#include "platform/win/LastError.h"

#include <filesystem>

namespace kestraex {
namespace {

using kestra::testing::KestraFixture;

TEST(DataFileAccess, WhichFilesKeepTheirHandle) {
  fm::set_drive_type_for_test('D', DRIVE_REMOVABLE);
  EXPECT_TRUE(IsKeptOpenPath("C:\\d\\x.ktq"));
  EXPECT_TRUE(IsKeptOpenPath("\\\\server\\share\\x.ktq"));
  EXPECT_FALSE(IsKeptOpenPath("D:\\x.ktq"));
  // A name without a drive or share does not qualify, even though no removable drive is named.
  EXPECT_FALSE(IsKeptOpenPath("x.ktq"));
}

TEST_F(OpenFileTest, AFileOnARemovableDriveIsReopenedForEachAccess) {
  fm::set_drive_type_for_test('D', DRIVE_REMOVABLE);
  ASSERT_EQ(OpenImage(KestraFixture(254, 7).withScans(10).withAnnotations({"one"}).build(), "D:\\run\\x.ktq"), 0);
  EXPECT_FALSE(b.File.KeptOpen);
  // A null handle after a successful open is the normal state here; the annotations below were
  // loaded before the file was closed again.
  EXPECT_EQ(b.File.DataHandle, nullptr);
  EXPECT_EQ(fm::open_file_handles(), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.File.Annotations.data())), "one");

  // The refresh has to open and close the file by itself, which the handle count of 0 afterwards
  // shows.
  EXPECT_FALSE(RefreshDataFile(b));
  EXPECT_EQ(fm::open_file_handles(), 0u);

  // The medium is gone: OK asks again, Cancel gives up and ends the program.
  std::filesystem::remove(fm::map_path("D:\\run\\x.ktq"));
  fm::dialog_answer_next(IDOK, "Cannot find D:\\run\\x.ktq, Please insert in drive D:");
  fm::dialog_answer_next(IDCANCEL, "Cannot find D:\\run\\x.ktq");
  fm::dialog_answer_next(IDOK, "Cannot reopen D:\\run\\x.ktq.");
  try {
    AcquireDataHandle(b);
    FAIL() << "no fatal exception";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.code, 2);
  }
  EXPECT_FALSE(b.File.FileOpen);
  const std::vector<fm::DialogRequest> boxes = fm::dialog_records();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].style, MB_ICONEXCLAMATION | MB_OKCANCEL);
  // MB_ICONHAND without a button flag gives a lone OK button: this last box reports and offers no
  // retry.
  EXPECT_EQ(boxes[2].style, MB_ICONHAND);
}

TEST_F(OpenFileTest, TheDiskPromptRetriesUntilTheFileIsBack) {
  fm::set_drive_type_for_test('D', DRIVE_REMOVABLE);
  const std::vector<std::uint8_t> image = KestraFixture(254, 7).withScans(10).build();
  ASSERT_EQ(OpenImage(image, "D:\\x.ktq"), 0);
  std::filesystem::remove(fm::map_path("D:\\x.ktq"));
  // The handler puts the file back before it answers OK, so the next try succeeds and one prompt
  // is enough.
  fm::dialog_set_handler([&](const fm::DialogRequest& r, fm::DialogAnswer& a) {
    testing::WriteWindowsFile("D:\\x.ktq", image);
    a.button = IDOK;
    return r.text.find("Please insert in drive D:") != std::string::npos;
  });
  EXPECT_NE(AcquireDataHandle(b), nullptr);
  EXPECT_EQ(fm::dialog_records().size(), 1u);
  // Each acquire needs its release: on a removable drive this is what closes the handle.
  ReleaseDataHandle(b);
  EXPECT_EQ(fm::open_file_handles(), 0u);
}

TEST_F(OpenFileTest, SeeksTakeSixtyFourBitOffsets) {
  ASSERT_EQ(OpenImage(KestraFixture(254, 7).withScans(10).build()), 0);
  HANDLE h = b.File.DataHandle;
  // The offset does not fit in 32 bits, so a truncated one would show. Seeking past the end does
  // not grow the file, which the FILE_END case below depends on.
  EXPECT_EQ(SeekFile(h, 5'000'000'000LL, FILE_BEGIN), 5'000'000'000LL);
  EXPECT_EQ(SeekFile(h, -4'999'999'000LL, FILE_CURRENT), 1000);
  // The header takes 110 + 36 * 254 + 2 = 9256 bytes and the data 10 scans * 7 channels * 2 bytes
  // = 140, so the result is 9394.
  EXPECT_EQ(SeekFile(h, -2, FILE_END), 9256 + 140 - 2);
  // 9396 - 20000 lies before the start of the file, which is an error.
  EXPECT_EQ(SeekFile(h, -20000, FILE_END), -1);
}

TEST_F(OpenFileTest, DiskErrorNamesTheBlock) {
  ASSERT_EQ(OpenImage(KestraFixture(254, 7).withScans(100).build()), 0);
  SeekFile(b.File.DataHandle, 2048, FILE_BEGIN);
  // Set after the seek, since that system call could replace the last error. The expected block is
  // the handle's position over 512: 2048 / 512 = 4.
  SetLastError(23);
  ExpectMessage("DATA FILE BLOCK 4 DISK ERROR 23.");
  ReportDiskError(b);
}

}  // namespace
}  // namespace kestraex
