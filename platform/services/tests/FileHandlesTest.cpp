// File handles: the dispositions and their codes, positions, a reading handle following a writer, truncation,
// the seams, and calls on no handle.
#include "platform/services/FileHandles.h"

#include "platform/services/MachineRoot.h"
#include "platform/services/Process.h"
#include "platform/win/LastError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string contents(const char* name) { return fm::read_whole_file(fm::map_path(name)).value_or("<none>"); }

// Writes through a host stream, not a handle. The stream is a temporary, so the text is flushed
// and the file closed before the function returns, and a handle opened next sees all of it.
void put_file(const char* name, const std::string& text) {
  std::filesystem::create_directories(fm::map_path(name).parent_path());
  std::ofstream(fm::map_path(name), std::ios::binary) << text;
}

// Shares reading and writing, so two handles opened here on one file do not refuse each other.
// Tests of sharing use open_shared instead.
HANDLE open_file(const char* name, DWORD access, DWORD disposition) {
  return CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

// Gives the byte count, not the BOOL, so a refused write shows as 0. Nothing runs after WriteFile,
// so the caller can still read its last error.
DWORD write_text(HANDLE h, const std::string& text) {
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  return written;
}

// The buffer is cut to the bytes that were read, so a short read gives a shorter string and the
// end of the file gives "", while the call itself must still return TRUE.
std::string read_text(HANDLE h, DWORD count) {
  std::string s(count, '\0');
  DWORD read = 0;
  EXPECT_TRUE(ReadFile(h, s.data(), count, &read, nullptr));
  s.resize(read);
  return s;
}

TEST(FileHandles, DispositionsAndTheirCodes) {
  put_file("C:\\d\\old.bin", "keep");
  // The rows run in order on the same files. CREATE_ALWAYS comes last because it empties old.bin,
  // which the rows before it expect to hold "keep". The folder C:\d exists because put_file made
  // it.
  struct Case {
    const char* name;
    DWORD disposition;
    bool opens;
    DWORD code;
    const char* after;  // the file's contents afterwards
  } cases[] = {
      {"C:\\d\\old.bin", CREATE_NEW, false, 80, "keep"},
      {"C:\\d\\old.bin", OPEN_ALWAYS, true, 183, "keep"},
      {"C:\\d\\old.bin", OPEN_EXISTING, true, 0, "keep"},
      {"C:\\d\\new.bin", CREATE_NEW, true, 0, ""},
      {"C:\\d\\missing.bin", OPEN_EXISTING, false, 2, "<none>"},
      {"C:\\nofolder\\x.bin", CREATE_NEW, false, 3, "<none>"},
      {"C:\\d", OPEN_EXISTING, false, 5, "<none>"},
      {"C:\\d\\old.bin", CREATE_ALWAYS, true, 183, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.disposition));
    // A code that no row expects, so the rows with code 0 show that a successful open clears the
    // last error instead of leaving it alone.
    SetLastError(12345);
    HANDLE h = open_file(c.name, GENERIC_WRITE, c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    EXPECT_EQ(GetLastError(), c.code);
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h));
    }
    EXPECT_EQ(contents(c.name), c.after);
  }
  // Neither the refused opens nor the closed handles may leave an entry in the count.
  EXPECT_EQ(fm::open_file_handles(), 0u);
}

TEST(FileHandles, AReaderSeesEachFlushedAppendAtOnce) {
  std::filesystem::create_directories(fm::map_path("C:\\d"));
  HANDLE w = open_file("C:\\d\\grow.bin", GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  HANDLE r = open_file("C:\\D\\GROW.BIN", GENERIC_READ, OPEN_EXISTING);  // any case finds it
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  for (const char* block : {"abc", "defg", "h"}) {
    SetFilePointer(w, 0, nullptr, FILE_END);
    EXPECT_EQ(write_text(w, block), std::string(block).size());
    EXPECT_TRUE(FlushFileBuffers(w));
    // Asks for more than there is and gets just the new block: after "abc" the reader stands at 3,
    // so the next read starts there and gives "defg", and the one after starts at 7 and gives "h".
    EXPECT_EQ(read_text(r, 100), block);  // the reader's position stays where it stopped
  }
  EXPECT_EQ(GetFileSize(r, nullptr), 8u);
  EXPECT_EQ(read_text(r, 10), "");  // the end: TRUE with 0 bytes
  CloseHandle(w);
  CloseHandle(r);
}

TEST(FileHandles, PositionsSizeAndTruncation) {
  put_file("C:\\d\\f.bin", "0123456789");
  HANDLE h = open_file("C:\\d\\f.bin", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_END), 7u);
  EXPECT_EQ(read_text(h, 2), "78");
  // The read moved the position from 7 to 9, and 9 - 5 = 4. The same step again would reach -1, so
  // it is refused.
  EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_CURRENT), 4u);
  EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);  // before the start
  EXPECT_EQ(GetLastError(), 131u);
  EXPECT_EQ(read_text(h, 1), "4");  // the failed seek moved nothing
  LONG high = 1;  // 4 GiB + 2 from the start: the high part counts
  // The result is the low half of the new position and the high half comes back through the
  // pointer. A position far past the 10 bytes of the file is accepted.
  EXPECT_EQ(SetFilePointer(h, 2, &high, FILE_BEGIN), 2u);
  EXPECT_EQ(high, 1);
  EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
  // The file is cut at the current position, so the seek to 6 must come first; it leaves "012345".
  EXPECT_TRUE(SetEndOfFile(h));
  // Starts at 9 so that the call is seen to store the high half, which is 0 for a small file.
  DWORD size_high = 9;
  EXPECT_EQ(GetFileSize(h, &size_high), 6u);
  EXPECT_EQ(size_high, 0u);
  CloseHandle(h);
  EXPECT_EQ(contents("C:\\d\\f.bin"), "012345");

  // A reading handle refuses writes and truncation.
  h = open_file("C:\\d\\f.bin", GENERIC_READ, OPEN_EXISTING);
  EXPECT_EQ(write_text(h, "x"), 0u);
  EXPECT_EQ(GetLastError(), 5u);
  EXPECT_FALSE(SetEndOfFile(h));
  CloseHandle(h);
  EXPECT_EQ(contents("C:\\d\\f.bin"), "012345");
}

TEST(FileHandles, SeamsGiveTheirCodesOnce) {
  std::filesystem::create_directories(fm::map_path("C:\\d"));
  HANDLE h = open_file("C:\\d\\s.bin", GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);

  // A short write still returns TRUE, so a caller learns of it only from the count and the last
  // error. Here "ab" reaches the file and "cd" does not.
  fm::short_next_file_write_for_test(2);
  DWORD written = 99;
  EXPECT_TRUE(WriteFile(h, "abcd", 4, &written, nullptr));
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(GetLastError(), 112u);

  // The failed write must reset the count from 2 to 0 and put nothing in the file.
  fm::fail_next_file_write_for_test();
  EXPECT_FALSE(WriteFile(h, "efgh", 4, &written, nullptr));
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(GetLastError(), 112u);

  // The argument is the code that the next seek reports.
  fm::fail_next_file_seek_for_test(25);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), 25u);

  // Each was for one call only.
  EXPECT_TRUE(WriteFile(h, "ij", 2, &written, nullptr));
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), 0u);
  CloseHandle(h);
  EXPECT_EQ(contents("C:\\d\\s.bin"), "abij");
}

TEST(FileHandles, EveryCallOnNoHandleGivesSix) {
  char buffer[4];
  DWORD n = 0;
  HANDLE none = INVALID_HANDLE_VALUE;
  // The argument is evaluated first, so GetLastError runs after the call under test. A call that
  // wrongly succeeds gives 0 and fails the comparison with 6.
  auto code_after = [](bool failed) { return failed ? GetLastError() : 0u; };
  EXPECT_EQ(code_after(!ReadFile(none, buffer, 4, &n, nullptr)), 6u);
  EXPECT_EQ(code_after(!WriteFile(nullptr, buffer, 4, &n, nullptr)), 6u);
  EXPECT_EQ(code_after(SetFilePointer(none, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER), 6u);
  EXPECT_EQ(code_after(GetFileSize(none, nullptr) == INVALID_FILE_SIZE), 6u);
  EXPECT_EQ(code_after(!SetEndOfFile(none)), 6u);
  EXPECT_EQ(code_after(!FlushFileBuffers(none)), 6u);
  EXPECT_EQ(code_after(!CloseHandle(none)), 6u);

  // A closed handle is no handle.
  std::filesystem::create_directories(fm::map_path("C:\\d"));
  HANDLE h = open_file("C:\\d\\c.bin", GENERIC_WRITE, CREATE_NEW);
  EXPECT_TRUE(CloseHandle(h));
  // The variable keeps its old value after the close, and no other handle is opened in between
  // that could be given the same value.
  EXPECT_EQ(code_after(!CloseHandle(h)), 6u);
  EXPECT_EQ(code_after(!WriteFile(h, buffer, 4, &n, nullptr)), 6u);
}

}  // namespace

namespace {

// The caller picks the share mode. The default disposition neither creates nor empties the file,
// so a refusal can be put down to sharing.
HANDLE open_shared(const char* name, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
  return CreateFileA(name, access, share, nullptr, disposition, 0, nullptr);
}

}  // namespace

TEST(FileHandles, ShareModesDenyWritersBetweenHandles) {
  put_file("C:\\share\\a.bin", "keep");
  const char* name = "C:\\share\\a.bin";
  constexpr DWORD kAll = FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE writer = open_shared(name, GENERIC_WRITE, kAll);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  // While a writer holds the file, a handle that denies writing cannot open; a plain reader can.
  EXPECT_EQ(open_shared(name, GENERIC_READ, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), 32u);
  // This reader allows writing, so it can open beside the writer, and it can stay open to the end
  // without blocking the later one.
  HANDLE reader = open_shared(name, GENERIC_READ, kAll);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  // The writer has to go first: the same open that was refused above succeeds once no handle is
  // writing.
  CloseHandle(writer);
  HANDLE denier = open_shared(name, GENERIC_READ, FILE_SHARE_READ);
  ASSERT_NE(denier, INVALID_HANDLE_VALUE);
  // ... and while it is open no writer can come, nor cut the file.
  EXPECT_EQ(open_shared(name, GENERIC_WRITE, kAll), INVALID_HANDLE_VALUE);
  // CREATE_ALWAYS would empty the file, so the refusal must come before the cut. The contents are
  // checked for that reason.
  EXPECT_EQ(open_shared(name, GENERIC_WRITE, kAll, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(contents(name), "keep");
  CloseHandle(denier);
  // With the denier closed, only the reader is left. It allows writing, and the new writer allows
  // its reading, so both sides agree.
  HANDLE again = open_shared(name, GENERIC_WRITE, FILE_SHARE_READ);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
  CloseHandle(reader);
}

TEST(FileHandles, ShareModesHoldAgainstAnotherProcess) {
  put_file("C:\\share\\b.bin", "x");
  const char* name = "C:\\share\\b.bin";
  // The child reports through ready that its handle is open, and waits on done until the parent
  // has tried its own open.
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves by _exit, so it neither goes on with the remaining tests nor runs the exit
  // handlers it inherited from the parent.
  if (child == 0) {
    HANDLE w = open_shared(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    char c = w != INVALID_HANDLE_VALUE ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(done[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  // Blocks until the child has reported. Without this the parent could try its open before the
  // child holds the file.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_EQ(open_shared(name, GENERIC_READ, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
  (void)!::write(done[1], &c, 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The child never closes its handle, so its end is what releases the file. That is why waitpid
  // comes before this open.
  HANDLE h = open_shared(name, GENERIC_READ, FILE_SHARE_READ);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}
