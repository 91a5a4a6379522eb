// The calibration password: no field, no dialog; the digest set by kestrapass matched without regard to case;
// the older reversible form matched once and then kept as a digest; a wrong entry or Cancel silently refused.
#include "browser/calibration/tests/CalibrationFixture.h"

#include "browser/calibration/PasswordGate.h"
#include "browser/startup/ParameterFile.h"
#include "browser/testing/MachineFiles.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Messages.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace kestraex {
namespace {

class PasswordTest : public CalibrationTest {
 protected:
  // The gate with `typed` entered and OK (or Cancel) pressed; nonzero when the command must not run.
  int Gate(const std::string& typed, int button = IDOK) {
    fm::win::dialog_script_next(kPasswordBox, [=, this](HWND d) {
      fm::dialog::type(d, kPasswordEdit, typed);
      fm::pump_pending();
      shown = fm::win::edit_shown_text(GetDlgItem(d, kPasswordEdit));
      fm::dialog::press(d, button);
    });
    const int r = CalPasswordGate(b);
    messages = Boxes();
    return r;
  }
  PasswordField Field() const {
    PasswordField f{};
    std::copy_n(b.Params.Image.begin() + param::CalibrationPassword, f.size(), f.begin());
    return f;
  }
  void Store(const PasswordField& f) {
    std::copy(f.begin(), f.end(), b.Params.Image.begin() + param::CalibrationPassword);
    ASSERT_TRUE(WriteParameterField(b, param::CalibrationPassword, f));
  }
  std::string shown;
};

TEST_F(PasswordTest, NoPasswordNoDialog) {
  EXPECT_EQ(CalPasswordGate(b), 0);
  EXPECT_EQ(fm::win::dialog_scripts_pending(), 0u);
}

TEST_F(PasswordTest, KestrapassSetsADigestThatMatchesWithoutRegardToCase) {
  const char* build = std::getenv("FLOWMESH_BUILD");
  ASSERT_NE(build, nullptr);
  const std::string tool = (std::filesystem::path(build) / "bin" / "kestrapass").string();
  const std::string root = fm::machine_root().string();
  const std::string set = "printf 'Secret\\n' | " + tool + " --root '" + root + "' --file '" + b.Params.Path + "' set";
  ASSERT_EQ(std::system(set.c_str()), 0);
  ASSERT_EQ(LoadParameterFile(b), 0);
  const PasswordField f = Field();
  EXPECT_EQ(f[0], kPasswordDigestTag);
  EXPECT_EQ(std::string(f.begin(), f.end()).find("ecret"), std::string::npos);  // nothing of the text in clear
  EXPECT_EQ(Gate("SECRET"), 0);
  EXPECT_EQ(shown, "******");
  EXPECT_NE(Gate("Secre"), 0);
  EXPECT_NE(Gate("Secret", IDCANCEL), 0);
  EXPECT_EQ(messages, "");

  const std::string tooLong = "printf 'Secret12\\n' | " + tool + " --root '" + root + "' set 2>/dev/null";
  EXPECT_NE(std::system(tooLong.c_str()), 0);
  const std::string clear = tool + " --root '" + root + "' --file '" + b.Params.Path + "' clear";
  ASSERT_EQ(std::system(clear.c_str()), 0);
  ASSERT_EQ(LoadParameterFile(b), 0);
  EXPECT_EQ(Field(), PasswordField{});
  EXPECT_EQ(CalPasswordGate(b), 0);
}

TEST_F(PasswordTest, TheOlderFormMatchesOnceAndIsRewrittenAsADigest) {
  Store(LegacyPasswordField("SECRET"));
  EXPECT_NE(Gate("secrex"), 0);
  EXPECT_NE(Field()[0], kPasswordDigestTag);  // a mismatch changes nothing
  EXPECT_EQ(Gate("secret"), 0);
  EXPECT_EQ(Field()[0], kPasswordDigestTag);
  ASSERT_EQ(LoadParameterFile(b), 0);  // and in the file
  EXPECT_EQ(Field()[0], kPasswordDigestTag);
  EXPECT_EQ(Gate("SECRET"), 0);
  EXPECT_EQ(messages, "");
}

TEST_F(PasswordTest, OnlySevenStoredCharactersCount) {
  Store(LegacyPasswordField("ABCDEFGH"));
  EXPECT_EQ(Gate("abcdefg"), 0);
  // The digest form takes what was typed, so the same rule holds after the rewrite.
  EXPECT_EQ(PasswordMatches(PasswordDigestField("abc", {1, 2}), "ABC"), true);
  EXPECT_EQ(PasswordMatches(PasswordDigestField("abc", {1, 2}), "ABD"), false);
  EXPECT_EQ(PasswordMatches(PasswordField{}, ""), false);
  // No typed character gives the digest's tag in the older form.
  for (int c = 0x20; c < 0x100; ++c) EXPECT_NE(LegacyPasswordField(std::string(1, static_cast<char>(c)))[0], kPasswordDigestTag);
}

}  // namespace
}  // namespace kestraex
