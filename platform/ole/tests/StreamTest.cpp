// The archive items: their bytes, and reads that end cleanly at an item boundary or fail inside an item.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/ole/Stream.h"

// Every allocation of the program goes through here, so that a test can see the largest one it asked for; a
// large one made while watching is refused, so that a broken length check fails instead of taking gigabytes.
namespace {

constexpr std::size_t kLargeAllocation = 1 << 20;
std::atomic<bool> g_watching{false};
std::atomic<std::size_t> g_largest{0};

void* allocate(std::size_t n) {
  if (g_watching.load()) {
    std::size_t seen = g_largest.load();
    while (n > seen && !g_largest.compare_exchange_weak(seen, n)) {
    }
    if (n >= kLargeAllocation) throw std::bad_alloc();
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

struct WatchedAllocations {
  WatchedAllocations() {
    g_largest = 0;
    g_watching = true;
  }
  ~WatchedAllocations() { g_watching = false; }
  std::size_t largest() const { return g_largest.load(); }
};

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using fm::ole::MemoryStream;
using fm::ole::ReadResult;
using fm::ole::StreamReader;
using fm::ole::StreamWriter;

TEST(StreamTest, ItemsHaveTheirLittleEndianForms) {
  auto stream = MemoryStream::create();
  StreamWriter w(stream.get());
  w.write_bool(TRUE);
  w.write_u16(0x1234);
  w.write_long(-2);
  w.write_float(1.0f);
  w.write_double(-2.0);
  w.write_string("Form11.Timer1.StatusReady");
  ASSERT_EQ(w.status(), S_OK);
  EXPECT_EQ(stream->hex(), "01000000" "3412" "feffffff" "0000803f" "00000000000000c0"
                           "19" "466f726d31312e54696d6572312e5374617475735265616479");
}

TEST(StreamTest, StringLengthForms) {
  struct Case { std::size_t length; const char* prefix; };
  const Case cases[] = {{0, "00"}, {254, "fe"}, {255, "ffff00"}, {0xFFFE, "fffeff"}, {0xFFFF, "ffffffffff0000"},
                        {0x12345, "ffffff45230100"}};
  for (const Case& c : cases) {
    auto stream = MemoryStream::create();
    StreamWriter(stream.get()).write_string(std::string(c.length, 'a'));
    EXPECT_EQ(stream->hex().substr(0, std::string(c.prefix).size()), c.prefix) << c.length;
    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    StreamReader r(stream.get());
    std::string text;
    ASSERT_EQ(r.read_string(text), ReadResult::Ok) << c.length;
    EXPECT_EQ(text.size(), c.length);
    EXPECT_EQ(r.read_string(text), ReadResult::End);
  }
}

TEST(StreamTest, EndAtABoundaryCutInsideAnItem) {
  struct Case { std::vector<BYTE> bytes; ReadResult first, second; };
  const Case cases[] = {
      {{}, ReadResult::End, ReadResult::End},
      {{1, 0, 0, 0}, ReadResult::Ok, ReadResult::End},
      {{1, 0}, ReadResult::Cut, ReadResult::Cut},
      {{1, 0, 0, 0, 5, 'a', 'b'}, ReadResult::Ok, ReadResult::Cut},  // a length running past the end
      {{1, 0, 0, 0, 0xFF, 0x10}, ReadResult::Ok, ReadResult::Cut},    // a cut inside the 16-bit length
      {{1, 0, 0, 0, 0xFF}, ReadResult::Ok, ReadResult::Cut},          // a cut right after the length escape
      {{1, 0, 0, 0, 0xFF, 0xFF, 0xFF}, ReadResult::Ok, ReadResult::Cut},  // ... and after the 32-bit escape
  };
  for (const Case& c : cases) {
    auto stream = MemoryStream::create(c.bytes);
    StreamReader r(stream.get());
    LONG x = 0;
    std::string text;
    EXPECT_EQ(r.read_long(x), c.first);
    EXPECT_EQ(r.read_string(text), c.second);
    EXPECT_EQ(text, "");
  }
}

TEST(StreamTest, AHugeStoredLengthIsRefusedBeforeAllocation) {
  // 0xFF, 0xFFFF, then a 32-bit length of 4 GB - 2 with nothing behind it.
  auto stream = MemoryStream::create({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF});
  StreamReader r(stream.get());
  std::string text;
  ReadResult result = ReadResult::Ok;
  {
    WatchedAllocations watch;
    EXPECT_NO_THROW(result = r.read_string(text));
    EXPECT_LT(watch.largest(), kLargeAllocation);
  }
  EXPECT_EQ(result, ReadResult::Cut);
  EXPECT_EQ(r.bytes_left(), 0u);
}

TEST(StreamTest, AFullMediumFailsTheWriter) {
  auto stream = MemoryStream::create();
  stream->set_capacity_for_test(6);
  StreamWriter w(stream.get());
  w.write_long(1);
  w.write_long(2);
  EXPECT_EQ(w.status(), STG_E_MEDIUMFULL);
  w.write_long(3);
  EXPECT_EQ(stream->bytes().size(), 6u);
}

}  // namespace
