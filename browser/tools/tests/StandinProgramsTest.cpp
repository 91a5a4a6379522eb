// The converter and calculation stand-ins as the browser starts them: arguments checked, the converted file, the
// recorded arguments and the mark the calculation adds.
#include "browser/testing/MachineFiles.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "platform/services/Process.h"
#include "platform/services/Shell.h"
#include "recorder/kestra/KestraFile.h"
#include "recorder/kestra/SampleWord.h"
#include "recorder/kestra/testing/KestraFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// A failed assertion leaves only this helper, not the test that called it; the test goes on and
// fails again when it runs the program.
void install(const char* program, const std::string& windows_path) {
  ASSERT_TRUE(kestraex::testing::InstallBuiltProgram(program, windows_path));
}

// Runs the program with the words from C:\data; its exit code.
DWORD run(const std::string& program, const std::vector<std::string>& words) {
  // The folder must exist before the launch, because it is the program's working directory and
  // relative names are resolved against it.
  std::filesystem::create_directories(fm::map_path("C:\\data"));
  std::string parameters;
  // Each word is quoted by itself, so that a name with a blank reaches the program as one
  // argument.
  for (const std::string& w : words) parameters += (parameters.empty() ? "" : " ") + fm::quote_argument(w);
  SHELLEXECUTEINFOA i{};
  i.cbSize = sizeof i;
  // Without this flag the call returns no process handle, and there would be nothing to wait on or
  // to read the exit code from.
  i.fMask = SEE_MASK_NOCLOSEPROCESS;
  i.lpFile = program.c_str();
  i.lpParameters = parameters.c_str();
  i.lpDirectory = "C:\\data";
  i.nShow = 1;
  // A failed launch gives 0xFFFF, a value that neither program returns, so it cannot pass for an
  // exit code the tests expect.
  if (!ShellExecuteExA(&i)) return 0xFFFF;
  WaitForSingleObject(i.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(i.hProcess, &code);
  CloseHandle(i.hProcess);
  return code;
}

// Writes the floats' own bytes with no header, four to a value, which is the layout the converter
// reads as type 14.
void write_floats(const std::string& windows_name, const std::vector<float>& values) {
  std::string bytes(values.size() * 4, '\0');
  std::memcpy(bytes.data(), values.data(), bytes.size());
  ASSERT_EQ(fm::replace_file_atomically(fm::map_path(windows_name), bytes), 0u);
}

std::vector<std::uint8_t> read_bytes(const std::string& windows_name) {
  const auto text = fm::read_whole_file(fm::map_path(windows_name));
  // An unreadable file becomes an empty image, which then shows up as a decoding failure in the
  // test.
  return text ? std::vector<std::uint8_t>(text->begin(), text->end()) : std::vector<std::uint8_t>{};
}

constexpr const char* kConvert = "C:\\KESTRA\\CONVERT.EXE";
constexpr const char* kCalcu = "C:\\KESTRA\\CALCU.EXE";

TEST(ConvertStandin, Type14MakesAOneChannelFile) {
  install("fmconvert", kConvert);
  write_floats("C:\\data\\x.raw", {0.0f, 1.0f, -2.5f, 100.0f});
  ASSERT_EQ(run(kConvert, {"-q", "14", "x.raw", "x.ktq"}), 0u);
  const auto image = read_bytes("C:\\data\\x.ktq");
  const auto file = kestra::DecodeFile(image);
  ASSERT_TRUE(file) << file.error().message();
  EXPECT_EQ(file.value().header.channelCount(), 1);
  ASSERT_EQ(file.value().sections.scans, 4u);
  const double slope = file.value().header.Channels[0].Slope;
  // The converter rounds (volts - Intercept) / Slope; the expected counts leave the intercept out
  // and so rely on a new header having none that matters. The slope is taken from the converted
  // file, which keeps the test free of a fixed scale.
  const int expected[] = {0, static_cast<int>(std::round(1.0 / slope)), static_cast<int>(std::round(-2.5 / slope)),
                          8191};  // 100 V is beyond the counts: clamped
  for (std::uint64_t s = 0; s < 4; ++s) {
    const auto word = kestra::ReadSampleWord(image, file.value().sections, s, 0);
    ASSERT_TRUE(word);
    EXPECT_EQ(kestra::SampleValue(word.value()), expected[s]) << s;
  }
}

// Exit code 1 means a valid request for a type that is not converted, and 2 means bad arguments.
// The missing input belongs to the second group because the converter reads the file before it
// looks at the type.
TEST(ConvertStandin, RefusesOtherTypesAndBadArguments) {
  install("fmconvert", kConvert);
  write_floats("C:\\data\\x.raw", {1.0f});
  struct Case {
    std::vector<std::string> words;
    DWORD code;
  } cases[] = {
      {{"-q", "3", "x.raw", "x.ktq"}, 1},
      {{"-q", "0", "x.raw", "x.ktq"}, 1},
      {{"-x", "14", "x.raw", "x.ktq"}, 2},
      {{"-q", "15", "x.raw", "x.ktq"}, 2},
      {{"-q", "14", "none.raw", "x.ktq"}, 2},
      {{"-q", "14", "x.raw"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[1]);
    // The code is compared without stopping the loop, so one wrong case does not hide the others.
    EXPECT_EQ(run(kConvert, c.words), c.code);
    // Checked after each run, since a refused conversion must not leave an output behind, not even
    // an empty one.
    EXPECT_FALSE(fm::file_exists(fm::map_path("C:\\data\\x.ktq")));
  }
}

TEST(CalcuStandin, RecordsItsArgumentsAndAddsTheMark) {
  install("fmcalcu", kCalcu);
  std::filesystem::create_directories(fm::map_path("C:\\data"));
  // The fixture already has a mark at scan 2, so the test also shows that the new entry is
  // appended behind it and that the old one survives.
  kestra::testing::KestraFixture(kestra::kStandardSlots, 2).withScans(10).withMark(2).writeTo(
      fm::map_path("C:\\data\\my file.ktq"));
  ::setenv("FM_CALCU_MARK", "7", 1);
  // The started program inherits the variable, so it is set just before the run. It is removed
  // before the first assertion, which could otherwise leave the test early with the variable still
  // set for later ones.
  const DWORD code = run(kCalcu, {"my file.ktq"});
  ::unsetenv("FM_CALCU_MARK");
  ASSERT_EQ(code, 0u);
  std::ifstream in(fm::map_path("C:\\data\\calcu.log"));
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_EQ(log.str(), "my file.ktq\n");  // one argument, blank and all
  const auto image = read_bytes("C:\\data\\my file.ktq");
  const auto file = kestra::DecodeFile(image);
  ASSERT_TRUE(file) << file.error().message();
  // Two marks prove that the trailer's byte count grew with the added entry, for the decoder finds
  // the second one through the header.
  ASSERT_EQ(file.value().marks.size(), 2u);
  EXPECT_EQ(file.value().marks[1].Scan, 7u);
  const auto word = kestra::ReadSampleWord(image, file.value().sections, 7, 0);
  ASSERT_TRUE(word);
  // The trailer entry is only half of a mark: the word of channel 0 at that scan must also change
  // its low bits, from the unmarked 1 to 2.
  EXPECT_EQ(kestra::MarkBits(word.value()), 2u);
}

}  // namespace
