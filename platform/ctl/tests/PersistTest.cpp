// Settings through the one property exchange: bag and stream round trips, defaults, the stored byte form, and a
// stream cut at every offset.
#include "platform/ctl/tests/Fixture.h"
#include "platform/ole/Font.h"
#include "platform/ole/PropertyBag.h"
#include "platform/ole/Stream.h"

namespace ctltest {
namespace {

using PersistTest = ControlFixture;

void set_values(Probe& p) {
  p.m_count = 42;
  p.m_label = "hello";
  p.m_ratio = 7.25;
  p.m_armed = FALSE;
  p.m_step = -3;
  p.m_scale = 1.5f;
}

std::vector<BYTE> save_stream(Probe& p) {
  auto stream = fm::ole::MemoryStream::create();
  EXPECT_EQ(p.Save(stream.get(), TRUE), S_OK);
  return stream->bytes();
}

TEST_F(PersistTest, NewControlTakesLoadDefaultsNotConstructionValues) {
  EXPECT_EQ(probe->m_count, 0);
  fm::testing::TestContainer box;
  box.add(probe.get(), "P");
  EXPECT_EQ(probe->m_count, 1);
  EXPECT_FALSE(box.modified("P"));
  fm::DispatchDriver(box.extender("P")).put("Count", fm::Variant(3));
  EXPECT_TRUE(box.modified("P"));
  box.clear_modified("P");
  EXPECT_FALSE(box.modified("P"));
  EXPECT_EQ(probe->m_count, 3);
}

TEST_F(PersistTest, StreamKeepsItsByteFormAndRoundTrips) {
  probe->InitNew();
  set_values(*probe);
  probe->SetBackColor(0x0000FF00);
  const std::vector<BYTE> bytes = save_stream(*probe);
  auto stream = fm::ole::MemoryStream::create(bytes);
  // version 1.1; extent 423 x 423; BackColor, ForeColor, Enabled; Font: name, size, four styles, weight,
  // charset; Count, Label, Ratio, Armed, Step, Scale.
  EXPECT_EQ(stream->hex(),
            "01000100" "a7010000" "a7010000"
            "00ff0000" "12000080" "01000000"
            "0d" "4d532053616e73205365726966" "00000441" "00000000" "00000000" "00000000" "00000000" "9001" "0000"
            "2a000000" "0568656c6c6f" "0000000000001d40" "00000000" "fdff" "0000c03f");

  auto copy = fm::make_object<Probe>();
  fm::testing::TestContainer box;
  box.add_from_stream(copy.get(), "P", stream.get());
  EXPECT_EQ(box.load_result(), S_OK);
  EXPECT_EQ(copy->m_count, 42);
  EXPECT_EQ(copy->m_label, "hello");
  EXPECT_EQ(copy->m_ratio, 7.25);
  EXPECT_EQ(copy->m_armed, FALSE);
  EXPECT_EQ(copy->m_step, -3);
  EXPECT_EQ(copy->m_scale, 1.5f);
  EXPECT_EQ(copy->GetBackColor(), 0x0000FF00u);
  EXPECT_EQ(copy->loaded_version, 0x00010001u);
  EXPECT_FALSE(box.modified("P"));
}

TEST_F(PersistTest, StringsTakeTheLongerLengthFormsAtTheirLimits) {
  struct Case { std::size_t length; std::size_t prefix; };
  const Case cases[] = {{0, 1}, {254, 1}, {255, 3}, {0xFFFE, 3}, {0xFFFF, 7}, {70000, 7}};
  for (const Case& c : cases) {
    probe->InitNew();
    probe->m_label = std::string(c.length, 'x');
    const std::vector<BYTE> shorter = [&] {
      auto p = fm::make_object<Probe>();
      p->InitNew();
      p->m_label.clear();
      return save_stream(*p);
    }();
    const std::vector<BYTE> bytes = save_stream(*probe);
    EXPECT_EQ(bytes.size(), shorter.size() - 1 + c.prefix + c.length) << c.length;
    auto copy = fm::make_object<Probe>();
    auto stream = fm::ole::MemoryStream::create(bytes);
    ASSERT_EQ(copy->Load(stream.get()), S_OK) << c.length;
    EXPECT_EQ(copy->m_label.size(), c.length);
  }
}

// Every prefix of a stored stream loads without a crash. Cut at an item boundary: the items read are kept and
// the rest take their load defaults. Cut inside an item: the load fails and every setting takes its default.
TEST_F(PersistTest, StreamCutAtEveryOffset) {
  probe->InitNew();
  set_values(*probe);
  probe->SetBackColor(0x00123456);
  const std::vector<BYTE> bytes = save_stream(*probe);
  // Item sizes in stored order (see the golden test above).
  const std::vector<std::size_t> sizes = {4, 4, 4, 4, 4, 4, 14, 4, 4, 4, 4, 4, 2, 2, 4, 6, 8, 4, 2, 4};
  std::vector<std::size_t> ends;  // offset just after each item
  std::size_t at = 0;
  for (std::size_t s : sizes) ends.push_back(at += s);
  ASSERT_EQ(at, bytes.size());
  const std::size_t kBackColor = 3, kCount = 14, kLabel = 15, kRatio = 16, kArmed = 17, kStep = 18, kScale = 19;

  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    std::size_t whole = 0;  // items wholly before the cut
    while (whole < ends.size() && ends[whole] <= cut) ++whole;
    const bool boundary = cut == 0 || (whole > 0 && ends[whole - 1] == cut);
    auto copy = fm::make_object<Probe>();
    auto stream = fm::ole::MemoryStream::create(std::vector<BYTE>(bytes.begin(), bytes.begin() + cut));
    const HRESULT hr = copy->Load(stream.get());
    const auto kept = [&](std::size_t item) { return boundary && whole > item; };
    EXPECT_EQ(hr, boundary ? S_OK : STG_E_READFAULT);
    EXPECT_EQ(copy->GetBackColor(), kept(kBackColor) ? 0x00123456u : 0x8000000Fu);
    EXPECT_EQ(copy->m_count, kept(kCount) ? 42 : 1);
    EXPECT_EQ(copy->m_label, kept(kLabel) ? "hello" : "none");
    EXPECT_EQ(copy->m_ratio, kept(kRatio) ? 7.25 : 2.5);
    EXPECT_EQ(copy->m_armed, kept(kArmed) ? FALSE : TRUE);
    EXPECT_EQ(copy->m_step, kept(kStep) ? -3 : 7);
    EXPECT_EQ(copy->m_scale, kept(kScale) ? 1.5f : 0.5f);
  }
}

TEST_F(PersistTest, AStoredLengthPastTheEndIsACut) {
  probe->InitNew();
  std::vector<BYTE> bytes = save_stream(*probe);
  // The label's length byte sits after the 14 items before it; claim 200 bytes of text.
  const std::size_t label_at = 4 * 6 + 14 + 4 * 5 + 2 * 2 + 4;
  ASSERT_EQ(bytes[label_at], 4);
  bytes[label_at] = 200;
  auto copy = fm::make_object<Probe>();
  copy->m_count = 99;
  auto stream = fm::ole::MemoryStream::create(bytes);
  EXPECT_EQ(copy->Load(stream.get()), STG_E_READFAULT);
  EXPECT_EQ(copy->m_count, 1);
  EXPECT_EQ(copy->m_label, "none");
}

// Random bytes: every load ends in success or the read fault, never past the end.
TEST_F(PersistTest, RandomStreamsLoadWithoutHarm) {
  std::uint32_t seed = 12345;
  const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 2000; ++round) {
    std::vector<BYTE> bytes(next() % 120);
    for (BYTE& b : bytes) b = static_cast<BYTE>(next() >> 24);
    auto copy = fm::make_object<Probe>();
    auto stream = fm::ole::MemoryStream::create(bytes);
    const HRESULT hr = copy->Load(stream.get());
    ASSERT_TRUE(hr == S_OK || hr == STG_E_READFAULT) << round;
    ASSERT_LE(stream->position(), bytes.size());
  }
}

TEST_F(PersistTest, BagRoundTripSkipsDefaultsAndConverts) {
  probe->InitNew();
  probe->m_count = 5;
  probe->m_label = "List(0)";
  auto bag = fm::ole::PropertyBag::create();
  ASSERT_EQ(probe->Save(bag.get(), TRUE, FALSE), S_OK);
  EXPECT_EQ(bag->names(), (std::vector<std::string>{"_Version", "Count", "Label"}));

  auto copy = fm::make_object<Probe>();
  fm::testing::TestContainer box;
  box.add_from_bag(copy.get(), "P", bag.get());
  EXPECT_EQ(box.load_result(), S_OK);
  EXPECT_EQ(copy->m_count, 5);
  EXPECT_EQ(copy->m_label, "List(0)");
  EXPECT_EQ(copy->m_ratio, 2.5);

  // Stored as other types, the values convert; what does not convert takes the default.
  auto typed = fm::ole::PropertyBag::create();
  typed->WriteProperty("count", fm::Variant("17"));
  typed->WriteProperty("Ratio", fm::Variant("not a number"));
  typed->WriteProperty("Armed", fm::Variant(0));
  auto third = fm::make_object<Probe>();
  ASSERT_EQ(third->Load(typed.get(), nullptr), S_OK);
  EXPECT_EQ(third->m_count, 17);
  EXPECT_EQ(third->m_ratio, 2.5);
  EXPECT_EQ(third->m_armed, FALSE);
}

TEST_F(PersistTest, BagSaveAllWritesEveryItemAndTheFont) {
  probe->InitNew();
  fm::ComPtr<IDispatch> font;
  probe->get_Font(font.put());
  auto bag = fm::ole::PropertyBag::create();
  ASSERT_EQ(probe->Save(bag.get(), TRUE, TRUE), S_OK);
  EXPECT_EQ(bag->names(),
            (std::vector<std::string>{"_Version", "_ExtentX", "_ExtentY", "BackColor", "ForeColor", "Enabled", "Font",
                                      "Count", "Label", "Ratio", "Armed", "Step", "Scale"}));
  // The font comes back as a font of its own with the same description.
  fm::DispatchDriver(fm::ComPtr<IDispatch>(font.get())).put("Name", fm::Variant("Arial"));
  ASSERT_EQ(probe->Save(bag.get(), TRUE, TRUE), S_OK);
  auto copy = fm::make_object<Probe>();
  ASSERT_EQ(copy->Load(bag.get(), nullptr), S_OK);
  ASSERT_TRUE(copy->GetFont());
  EXPECT_FALSE(fm::same_object(copy->GetFont(), font.get()));
  EXPECT_EQ(fm::ole::font_desc_of(copy->GetFont()).name, "Arial");
}

}  // namespace
}  // namespace ctltest
