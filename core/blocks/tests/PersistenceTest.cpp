/*
 * Checks how a block's settings survive saving and loading, through a binary stream and through a
 * property bag. Streams come from a saved scene block or are built by hand with chosen contents,
 * and are then either read item by item or loaded into a new block whose tag and threshold are
 * inspected. The stream has no names, only an order, so the reading and writing helpers must keep
 * the same sequence. Stream positions are shared state: whoever reads next needs the stream
 * rewound.
 */
#include <gtest/gtest.h>

#include "core/blocks/tests/BlockTestSupport.h"
#include "platform/com/SafeArray.h"
#include "platform/ole/PropertyBag.h"
#include "platform/ole/Stream.h"

namespace {

using namespace fmcore;
using namespace fmcore::testing;
using fm::ole::MemoryStream;
using fm::ole::ReadResult;
using fm::ole::StreamReader;
using fm::ole::StreamWriter;

// The items of a saved block, read back in order.
struct Saved {
  ULONG version = 0;
  LONG extent_x = 0, extent_y = 0;
  std::string tag;
  // Starts at -1 so that an item that was not read cannot pass for VT_EMPTY, which is 0.
  LONG tag_type = -1;
  LONG threshold = 0;
  bool clean_end = false;
};

// Rewinds first, because saving leaves the position after the last item. The reads must follow the
// stored order exactly; one item too many or too few shifts everything after it.
Saved read_items(MemoryStream& stream) {
  stream.Seek(0, 0, nullptr);
  StreamReader r(&stream);
  Saved s;
  EXPECT_EQ(r.read_ulong(s.version), ReadResult::Ok);
  EXPECT_EQ(r.read_long(s.extent_x), ReadResult::Ok);
  EXPECT_EQ(r.read_long(s.extent_y), ReadResult::Ok);
  EXPECT_EQ(r.read_string(s.tag), ReadResult::Ok);
  EXPECT_EQ(r.read_long(s.tag_type), ReadResult::Ok);
  EXPECT_EQ(r.read_long(s.threshold), ReadResult::Ok);
  // One more read has to report the end of the stream, which shows that nothing follows the
  // threshold.
  LONG more = 0;
  s.clean_end = r.read_long(more) == ReadResult::End;
  return s;
}

fm::ComPtr<MemoryStream> save(Scene& s) {
  auto stream = MemoryStream::create();
  EXPECT_EQ(s.box.site("Block1")->save(stream.get()), S_OK);
  return stream;
}

// Builds a stream by hand in the order that read_items expects, so a test can store types and
// texts a block would not save itself. It is returned rewound, ready to load.
fm::ComPtr<MemoryStream> written(ULONG version, const std::string& tag, LONG type, LONG threshold) {
  auto stream = MemoryStream::create();
  StreamWriter w(stream.get());
  w.write_ulong(version);
  w.write_long(423);
  w.write_long(423);
  w.write_string(tag);
  w.write_long(type);
  w.write_long(threshold);
  stream->Seek(0, 0, nullptr);
  return stream;
}

// Loads a stream into a new block and answers its tag.
std::string loaded_tag(MemoryStream* stream, HRESULT* result = nullptr, LONG* threshold = nullptr) {
  fm::testing::TestContainer box;
  auto block = fm::make_object<TestBlock>();
  box.add_from_stream(block->unknown(), "Block1", stream);
  if (result) *result = box.load_result();
  fm::DispatchDriver driver(fm::ComPtr<IDispatch>(block->self()));
  // Index 8 of FlowmeshInfo is the tag.
  fm::Variant index(8), tag, t;
  driver.get("FlowmeshInfo", &tag, std::span<const VARIANT>(static_cast<const VARIANT*>(&index), 1));
  if (threshold) {
    driver.get("Threshold", &t);
    *threshold = t.lVal;
  }
  box.remove("Block1");
  return fm::describe(tag);
}

// The stored order: version 1.1, the control's items, the tag and its type, the block's own items.
TEST(Persistence, StreamOrderAndTagRoundTrip) {
  struct Case {
    const char* what;
    fm::Variant tag;
    const char* text;
    LONG type;
    std::string reloaded;
  };
  const Case cases[] = {
      {"text", fm::Variant("abc"), "abc", VT_BSTR, fm::describe(fm::Variant("abc"))},
      {"number", fm::Variant(5), "5", VT_I4, "I4 5"},
      {"Boolean", fm::Variant(true), "-1", VT_BOOL, "BOOL -1"},
      {"array: no text, stored as an empty text of no type", fm::Variant(fm::SafeArray::create_vector(VT_I4, 2)), "",
       VT_EMPTY, "EMPTY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    // Differs from the default of 7, so finding 11 in the stream proves that the setting was
    // stored.
    s.put("Threshold", fm::Variant(11));
    s.put_indexed("FlowmeshInfo", fm::Variant(8), c.tag);
    auto stream = save(s);
    const Saved items = read_items(*stream);
    EXPECT_EQ(items.version, 0x00010001u);
    // 16 pixels at 96 per inch are 16 * 2540 / 96 = 423.3, stored as 423.
    EXPECT_EQ(items.extent_x, 423);  // 16 pixels in 1/100 mm
    EXPECT_EQ(items.extent_y, 423);
    EXPECT_EQ(items.tag, c.text);
    EXPECT_EQ(items.tag_type, c.type);
    EXPECT_EQ(items.threshold, 11);
    EXPECT_TRUE(items.clean_end);
    // read_items has left the position at the end, so loading needs another rewind.
    stream->Seek(0, 0, nullptr);
    EXPECT_EQ(loaded_tag(stream.get()), c.reloaded);
  }
}

// The stored form, byte for byte (docs/fmcore-stream.md).
TEST(Persistence, GoldenStream) {
  Scene s;
  s.put_indexed("FlowmeshInfo", fm::Variant(8), fm::Variant("abc"));
  // Numbers are four bytes, lowest first: a7010000 is 0x1A7 = 423, twice for the extents. The text
  // is a length byte, 3, and its characters; then come VT_BSTR (8) and the default threshold, 7.
  EXPECT_EQ(save(s)->hex(), "01000100" "a7010000" "a7010000" "03616263" "08000000" "07000000");
}

// A stored tag type that is not a plain scalar keeps the text; a text that does not convert stays a text; a
// damaged stream resets every setting to its default.
TEST(Persistence, StoredTagTypesAndDamagedStreams) {
  struct Case {
    LONG type;
    const char* text;
    std::string tag;
  };
  const Case cases[] = {
      {VT_I4, "42", "I4 42"},
      {VT_R8, "2.5", "R8 2.5"},
      {VT_I4, "forty-two", fm::describe(fm::Variant("forty-two"))},
      {VT_DISPATCH, "obj", fm::describe(fm::Variant("obj"))},
      {VT_UNKNOWN, "obj", fm::describe(fm::Variant("obj"))},
      {VT_ARRAY | VT_I4, "1", fm::describe(fm::Variant("1"))},
      {VT_BYREF | VT_I4, "1", fm::describe(fm::Variant("1"))},
      {0x7777, "1", fm::describe(fm::Variant("1"))},
      {-1, "1", fm::describe(fm::Variant("1"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto stream = written(0x00010001, c.text, c.type, 3);
    LONG threshold = 0;
    EXPECT_EQ(loaded_tag(stream.get(), nullptr, &threshold), c.tag);
    // The threshold follows the tag in the stream, so reading 3 and not the default 7 shows that
    // an odd tag type does not disturb the items after it.
    EXPECT_EQ(threshold, 3);
  }

  // The tag's length runs past the end.
  auto whole = written(0x00010001, "a long enough tag", VT_BSTR, 3);
  // Sixteen bytes hold the version and extents (12), the length byte, which says 17, and only
  // three of the tag's characters.
  std::vector<BYTE> cut(whole->bytes().begin(), whole->bytes().begin() + 16);
  auto damaged = MemoryStream::create(cut);
  HRESULT hr = S_OK;
  LONG threshold = 0;
  // The three characters that were present are dropped, not kept as a partial tag.
  EXPECT_EQ(loaded_tag(damaged.get(), &hr, &threshold), fm::describe(fm::Variant("")));
  EXPECT_TRUE(FAILED(hr));
  EXPECT_EQ(threshold, 7);
}

// In a bag the tag is written only when it has a text.
TEST(Persistence, BagWritesTheTagOnlyWithAText) {
  {
    Scene s;
    s.put_indexed("FlowmeshInfo", fm::Variant(8), fm::Variant(5));
    auto bag = fm::ole::PropertyBag::create();
    ASSERT_EQ(s.box.site("Block1")->save(bag.get()), S_OK);
    EXPECT_EQ(fm::describe(bag->ReadProperty("FlowmeshInfo_tag")), fm::describe(fm::Variant("5")));
    // The number travels as the text "5" with its type beside it, VT_I4 being 3; loading uses the
    // type to turn the text back into a number.
    EXPECT_EQ(fm::describe(bag->ReadProperty("FlowmeshInfo_tag_type")), "I4 3");

    fm::testing::TestContainer box;
    auto block = fm::make_object<TestBlock>();
    box.add_from_bag(block->unknown(), "Block2", bag.get());
    fm::Variant index(8), tag;
    fm::DispatchDriver(fm::ComPtr<IDispatch>(block->self()))
        .get("FlowmeshInfo", &tag, std::span<const VARIANT>(static_cast<const VARIANT*>(&index), 1));
    EXPECT_EQ(fm::describe(tag), "I4 5");
    box.remove("Block2");
  }
  Scene s;
  s.put_indexed("FlowmeshInfo", fm::Variant(8), fm::Variant(fm::SafeArray::create_vector(VT_I4, 2)));
  auto bag = fm::ole::PropertyBag::create();
  ASSERT_EQ(s.box.site("Block1")->save(bag.get()), S_OK);
  // Bag entries are found by name, so both can be left out. The stream depends on position and
  // must store an empty text and VT_EMPTY for the same tag.
  EXPECT_FALSE(bag->contains("FlowmeshInfo_tag"));
  EXPECT_FALSE(bag->contains("FlowmeshInfo_tag_type"));
}

}  // namespace
