// The uninstall library run by the uninstaller harness: the start-up files of 9x, the machine path of NT, the
// install folder taken from the command line, and what is left alone.
#include "setup/testing/UninstallerHost.h"

#include "platform/registry/Registry.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

using fm::setup::HostPlatform;
using fm::setup::UninstallerHost;

constexpr const char* kAutoexec = "C:\\AUTOEXEC.BAT";
constexpr const char* kSystemIni = "C:\\WINDOWS\\SYSTEM.INI";

// Every file of drive C with its bytes, and the machine path: what a run may have changed.
std::string machine_snapshot() {
  // The map sorts by name, so the text does not depend on the order in which the directory walk
  // returns the files.
  std::map<std::string, std::string> files;
  const std::filesystem::path drive = fm::map_path("C:\\");
  // Only regular files enter the snapshot, so an added empty folder would not show. A file that
  // can't be read appears as "?" instead of dropping out.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(drive))
    if (entry.is_regular_file())
      files[std::filesystem::relative(entry.path(), drive).string()] = fm::read_whole_file(entry.path()).value_or("?");
  std::string text;
  for (const auto& [name, bytes] : files) text += name + " = [" + bytes + "]\n";
  const auto path = UninstallerHost::machine_path();
  // The type number is part of the line, so the same text stored under another type counts as a
  // change. A missing value adds no line at all, which keeps it apart from an empty one.
  if (path) text += "Path(" + std::to_string(path->type) + ") = " + path->text + "\n";
  return text;
}

// Each case plants one start-up file, runs the first entry as 9x and compares the whole file. The
// first folder entry of PATH goes together with its semicolon, in any letter case: path
// c:\boards;c:\boards;x keeps the second one. In SYSTEM.INI a matching device line goes whole. A
// rewritten file has CR LF after every line, so the LF case gains a final break that its input
// lacked.
TEST(UninstallStartupFiles, NineXRewritesTheDriverLinesAndTheFolder) {
  struct Case {
    const char* name;
    const char* file;
    const char* before;
    const char* after;
    // Null keeps the host's default, which names C:\BOARDS. A case with another folder sets
    // library too, so that the file loaded, and later checked for removal, lies in the folder that
    // the switches name.
    const char* command_line = nullptr;
    const char* library = nullptr;
  } cases[] = {
      {"folder cut from PATH", kAutoexec, "@ECHO OFF\r\nPATH C:\\WINDOWS;C:\\BOARDS;C:\\DOS\r\n",
       "@ECHO OFF\r\nPATH C:\\WINDOWS;C:\\DOS\r\n"},
      {"FMDIREC dropped", kAutoexec, "@ECHO OFF\r\nset fmdirec=C:\\BOARDS\r\nREM end\r\n", "@ECHO OFF\r\nREM end\r\n"},
      {"first occurrence only", kAutoexec, "path c:\\boards;c:\\boards;x\r\n", "path c:\\boards;x\r\n"},
      {"driver lines dropped", kSystemIni,
       "[386Enh]\r\ndevice=C:\\BOARDS\\FmDv32.vxd\r\nkeyboard=*vkd\r\ndevice=c:\\boards\\FMDV.386\r\n[boot]\r\n",
       "[386Enh]\r\nkeyboard=*vkd\r\n[boot]\r\n"},
      {"LF lines, the last without a break", kSystemIni, "[386Enh]\ndevice=C:\\BOARDS\\FMDV32.VXD\nshell=Explorer.exe",
       "[386Enh]\r\nshell=Explorer.exe\r\n"},
      {"quoted paths", kAutoexec, "PATH C:\\WINDOWS;C:\\BOARDS;C:\\DOS\r\n", "PATH C:\\WINDOWS;C:\\DOS\r\n",
       "-f\"C:\\BOARDS\\setup.isu\" -c\"C:\\BOARDS\\fmuninst.dll\""},
      {"a switch inside the folder's name", kAutoexec, "PATH C:\\my-co\\x;C:\\DOS\r\n", "PATH C:\\DOS\r\n",
       "-fC:\\my-co\\x\\setup.isu -cC:\\my-co\\x\\fmuninst.dll", "C:\\my-co\\x\\fmuninst.dll"},
  };
  // The cases share one drive, and a new host resets only its own settings. Start-up files of
  // earlier cases stay behind, so just the file under test is compared.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UninstallerHost host;
    host.platform = HostPlatform::NineX;
    if (c.command_line) host.command_line = c.command_line;
    if (c.library) host.library_path = c.library;
    UninstallerHost::write_file(c.file, c.before);
    EXPECT_EQ(host.run(), 0);
    EXPECT_EQ(UninstallerHost::read_file(c.file), c.after);
    // The library's own file must be gone once the run is over, although it was loaded from there.
    EXPECT_FALSE(UninstallerHost::exists(host.library_path));
  }
}

// No line here matches, so the file must not be rewritten. The mixed line breaks and the missing
// last one would reveal a rewrite, since that turns every break into CR LF.
TEST(UninstallStartupFiles, AnUnchangedFileKeepsItsBytesAndTimeAndNoTemporaryIsLeft) {
  UninstallerHost host;
  host.platform = HostPlatform::NineX;
  const std::string ini = "[386Enh]\r\ndevice=*vpicd\r\n[boot]\nshell=Explorer.exe";
  UninstallerHost::write_file(kSystemIni, ini);
  const auto path = fm::map_path(kSystemIni);
  // Moving the time back a day makes even a rewrite with equal bytes visible; a file just planted
  // could otherwise carry nearly the same time.
  const auto old_time = std::filesystem::last_write_time(path) - std::chrono::hours(24);
  std::filesystem::last_write_time(path, old_time);

  EXPECT_EQ(host.run(), 0);
  EXPECT_EQ(UninstallerHost::read_file(kSystemIni), ini);
  EXPECT_EQ(std::filesystem::last_write_time(path), old_time);
  // All names in the Windows folder are joined, so one exact comparison also catches a leftover
  // scratch file of any name.
  std::string names;
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
    names += entry.path().filename().string() + " ";
  EXPECT_EQ(names, "SYSTEM.INI ");
}

// Both start-up files consist of a single line that must go, which forces a rewrite in each
// folder. The planted tmpfile.txt files must come through with their bytes, so a rewrite can't use
// that name for its scratch file.
TEST(UninstallStartupFiles, ScratchNamesOfOthersAreLeftAlone) {
  UninstallerHost host;
  host.platform = HostPlatform::NineX;
  UninstallerHost::write_file("C:\\tmpfile.txt", "root's own\r\n");
  UninstallerHost::write_file("C:\\WINDOWS\\tmpfile.txt", "windows' own\r\n");
  UninstallerHost::write_file(kSystemIni, "device=C:\\BOARDS\\FMDV.386\r\n");
  UninstallerHost::write_file(kAutoexec, "SET FMDIREC=C:\\BOARDS\r\n");
  EXPECT_EQ(host.run(), 0);
  EXPECT_EQ(UninstallerHost::read_file(kSystemIni), "");
  EXPECT_EQ(UninstallerHost::read_file(kAutoexec), "");
  EXPECT_EQ(UninstallerHost::read_file("C:\\tmpfile.txt"), "root's own\r\n");
  EXPECT_EQ(UninstallerHost::read_file("C:\\WINDOWS\\tmpfile.txt"), "windows' own\r\n");
}

TEST(UninstallStartupFiles, AFailedWriteLeavesTheOriginal) {
  UninstallerHost host;
  host.platform = HostPlatform::NineX;
  const std::string autoexec = "PATH C:\\BOARDS;C:\\DOS\r\n";
  UninstallerHost::write_file(kAutoexec, autoexec);
  // The switch goes on only after the file is planted and off straight after the run, so that the
  // failure hits the library's writes and not the test's own.
  fm::set_disk_full_for_test(true);
  // A failed rewrite does not change the result: the entry still returns 0.
  EXPECT_EQ(host.run(), 0);
  fm::set_disk_full_for_test(false);
  EXPECT_EQ(UninstallerHost::read_file(kAutoexec), autoexec);
  std::string names;
  // Only regular files count here, because the root also holds the library's folder, which the run
  // creates.
  for (const auto& entry : std::filesystem::directory_iterator(fm::map_path("C:\\")))
    if (entry.is_regular_file()) names += entry.path().filename().string() + " ";
  EXPECT_EQ(names, "AUTOEXEC.BAT ");
}

// Here the folder entry is cut from the machine path in the registry, again with its semicolon and
// only once. An entry at the very end has no semicolon and therefore stays: C:\WINDOWS;C:\BOARDS
// comes back unchanged.
TEST(UninstallMachinePath, NTCutsTheFirstFolderEntryAndKeepsTheType) {
  // Makes the long value 5017 characters: two parts of 2503, one semicolon between, and the 10 of
  // C:\BOARDS; that are cut, which leaves 5007.
  const std::string filler(2500, 'x');
  struct Case {
    const char* name;
    std::string before;
    DWORD type;
    std::string after;
    const char* command_line = nullptr;
    const char* library = nullptr;
    HostPlatform platform = HostPlatform::NT;
  } cases[] = {
      {"expandable, any case", "C:\\WINDOWS;c:\\Boards;C:\\DOS", REG_EXPAND_SZ, "C:\\WINDOWS;C:\\DOS"},
      {"neither 9x nor NT goes the NT way", "C:\\BOARDS;C:\\DOS", REG_SZ, "C:\\DOS", nullptr, nullptr,
       HostPlatform::Win32s},
      {"at the end without a semicolon", "C:\\WINDOWS;C:\\BOARDS", REG_SZ, "C:\\WINDOWS;C:\\BOARDS"},
      {"first occurrence only", "C:\\BOARDS;C:\\BOARDS;C:\\DOS", REG_SZ, "C:\\BOARDS;C:\\DOS"},
      {"a long value", "C:\\" + filler + ";C:\\BOARDS;D:\\" + filler, REG_EXPAND_SZ,
       "C:\\" + filler + ";D:\\" + filler},
      {"quoted paths", "C:\\BOARDS;C:\\DOS", REG_SZ, "C:\\DOS",
       "-f\"C:\\BOARDS\\setup.isu\" -c\"C:\\BOARDS\\fmuninst.dll\""},
      {"a switch inside the folder's name", "C:\\my-co\\x;C:\\DOS", REG_SZ, "C:\\DOS",
       "-fC:\\my-co\\x\\setup.isu -cC:\\my-co\\x\\fmuninst.dll", "C:\\my-co\\x\\fmuninst.dll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UninstallerHost host;
    host.platform = c.platform;
    if (c.command_line) host.command_line = c.command_line;
    if (c.library) host.library_path = c.library;
    // A file with the library's name in the root must survive, which shows that the run removes
    // the copy at its own path and not one found by name elsewhere.
    UninstallerHost::write_file("C:\\fmuninst.dll", "not ours");
    UninstallerHost::set_machine_path(c.before, c.type);
    EXPECT_EQ(host.run(), 0);
    const auto after = UninstallerHost::machine_path();
    // An assertion that ends the test, because the next lines dereference the value.
    ASSERT_TRUE(after);
    EXPECT_EQ(after->text, c.after);
    // Expandable text stored back as REG_SZ would no longer have its %variables% expanded, so the
    // type has to survive the cut.
    EXPECT_EQ(after->type, c.type);
    EXPECT_FALSE(UninstallerHost::exists(host.library_path));
    EXPECT_TRUE(UninstallerHost::exists("C:\\fmuninst.dll"));
  }
}

// A machine with something to clean in every place, so that a run that should do nothing shows any change.
void plant_everything() {
  // Each of the three texts also holds a semicolon not tied to the folder, as in x=a;b, so a
  // search for an empty folder name plus semicolon would find something to cut and show up.
  UninstallerHost::write_file(kAutoexec, "SET FMDIREC=C:\\BOARDS\r\nPATH C:\\BOARDS;C:\\DOS;\r\n");
  UninstallerHost::write_file(kSystemIni, "device=C:\\BOARDS\\FMDV32.VXD\r\nx=a;b\r\n");
  UninstallerHost::write_file("C:\\fmuninst.dll", "not ours");
  UninstallerHost::set_machine_path("C:\\BOARDS;C:\\DOS;", REG_EXPAND_SZ);
}

// The folder is usable only if -f comes first, -c follows as a switch of its own, and the paths
// contain a backslash. In -fC:\my-cox\setup.isu the -c belongs to the folder's name, so that line
// counts as having no -c. In all these cases the run still returns 0.
TEST(UninstallCommandLine, WithoutAUsableFolderNothingChanges) {
  struct Case {
    const char* name;
    HostPlatform platform;
    const char* command_line;
  } cases[] = {
      {"9x without -c", HostPlatform::NineX, "-fC:\\BOARDS\\setup.isu"},
      {"NT without -c", HostPlatform::NT, "-fC:\\BOARDS\\setup.isu"},
      {"NT without -f", HostPlatform::NT, "-cC:\\BOARDS\\fmuninst.dll"},
      {"NT with -c before -f", HostPlatform::NT, "-cC:\\BOARDS\\fmuninst.dll -fC:\\BOARDS\\setup.isu"},
      {"9x, a path without a backslash", HostPlatform::NineX, "-fsetup.isu -cfmuninst.dll"},
      {"NT, a path without a backslash", HostPlatform::NT, "-fsetup.isu -cfmuninst.dll"},
      {"9x, only a switch inside a word", HostPlatform::NineX, "-fC:\\my-cox\\setup.isu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plant_everything();
    UninstallerHost host;
    host.platform = c.platform;
    host.command_line = c.command_line;
    host.library_path = "C:\\BOARDS\\fmuninst.dll";
    // Planted before the snapshot so that the library's file is already listed, with known bytes,
    // when the two snapshots are compared.
    UninstallerHost::write_file(host.library_path, "");
    const std::string before = machine_snapshot();
    EXPECT_EQ(host.run(), 0);
    // The harness copies the library over the planted one; it must still be there.
    ASSERT_TRUE(UninstallerHost::exists(host.library_path));
    // Puts the planted bytes back over the real library that the run copied there; otherwise the
    // snapshots would always differ.
    UninstallerHost::write_file(host.library_path, "");
    EXPECT_EQ(machine_snapshot(), before);
  }
}

// The second entry is called with the default, fully usable command line and with something to
// clean in every place, so an unchanged snapshot comes from the entry itself and not from a lack
// of work.
TEST(UninstallEntries, TheSecondEntryTouchesNothing) {
  for (HostPlatform platform : {HostPlatform::NineX, HostPlatform::NT}) {
    plant_everything();
    UninstallerHost host;
    host.platform = platform;
    UninstallerHost::write_file(host.library_path, "");
    const std::string before = machine_snapshot();
    EXPECT_EQ(host.run(/*second_entry=*/true), 0);
    UninstallerHost::write_file(host.library_path, "");
    EXPECT_EQ(machine_snapshot(), before);
  }
}

}  // namespace
