/*
 * Checks GUID text, comparison and hashing, then the reference counting and interface lookup of
 * objects built on fm::ComObject. The object tests share Both, which implements two separate
 * interface branches and reports its destruction through an int owned by the test. The pointers
 * live in inner blocks, and the destruction count is read after those blocks close, when the last
 * reference must be gone.
 */
#include "platform/com/Guid.h"
#include "platform/com/Unknown.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

TEST(Guid, ParsesAndPrintsBracedText) {
  struct Case { const char* text; bool ok; const char* printed; };
  // Braces are optional and hex digits may be in either case, but printing gives uppercase with
  // braces. One digit too few or too many, a wrong separator or the wrong kind of bracket is
  // refused.
  const Case cases[] = {
      {"{C90D9013-5AEB-11D3-B38F-005004787180}", true, "{C90D9013-5AEB-11D3-B38F-005004787180}"},
      {"{c90d9013-5aeb-11d3-b38f-005004787180}", true, "{C90D9013-5AEB-11D3-B38F-005004787180}"},
      {"C90D9013-5AEB-11D3-B38F-005004787180", true, "{C90D9013-5AEB-11D3-B38F-005004787180}"},
      {"{C90D9013-5AEB-11D3-B38F-00500478718}", false, ""},
      {"{C90D9013-5AEB-11D3-B38F-0050047871800}", false, ""},
      {"{C90D9013+5AEB-11D3-B38F-005004787180}", false, ""},
      {"{G90D9013-5AEB-11D3-B38F-005004787180}", false, ""},
      {"(C90D9013-5AEB-11D3-B38F-005004787180)", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    const auto g = fm::parse_guid(c.text);
    ASSERT_EQ(g.has_value(), c.ok) << c.text;
    if (g) {
      EXPECT_EQ(fm::guid_string(*g), c.printed);
    }
  }
  constexpr GUID g = fm::guid("{C90D9013-5AEB-11D3-B38F-005004787180}");
  static_assert(g.Data1 == 0xC90D9013 && g.Data2 == 0x5AEB && g.Data3 == 0x11D3 && g.Data4[0] == 0xB3);
  // The braced text has 38 characters, and the terminating null makes 39. With room for 38 the
  // call returns 0; on success the returned count includes the null.
  OLECHAR buf[39];
  EXPECT_EQ(StringFromGUID2(g, buf, 38), 0);
  EXPECT_EQ(StringFromGUID2(g, buf, 39), 39);
  EXPECT_EQ(std::u16string(buf), u"{C90D9013-5AEB-11D3-B38F-005004787180}");
}

TEST(Guid, ComparesAndHashes) {
  EXPECT_EQ(IID_NULL, GUID{});
  EXPECT_NE(IID_IUnknown, IID_IDispatch);
  EXPECT_EQ(fm::guid_string(IID_IDispatch), "{00020400-0000-0000-C000-000000000046}");
  EXPECT_TRUE(IID_IUnknown < IID_IDispatch);
  // IID_IUnknown is given twice, so equal GUIDs must hash alike for the set to end with two
  // entries.
  std::unordered_set<GUID> set{IID_IUnknown, IID_IDispatch, IID_IUnknown};
  EXPECT_EQ(set.size(), 2u);
}

struct IFirst : IUnknown {
  static constexpr IID iid = fm::guid("{11111111-0000-0000-0000-000000000001}");
  virtual int first() = 0;
};
struct IFirstEx : IFirst {
  using Base = IFirst;
  static constexpr IID iid = fm::guid("{11111111-0000-0000-0000-000000000002}");
  virtual int first_ex() = 0;
};
struct ISecond : IUnknown {
  static constexpr IID iid = fm::guid("{11111111-0000-0000-0000-000000000003}");
  virtual int second() = 0;
};

class Both final : public fm::ComObject<IFirstEx, ISecond> {
 public:
  explicit Both(int* destroyed) : m_destroyed(destroyed) {}
  ~Both() override { ++*m_destroyed; }
  int first() override { return 1; }
  int first_ex() override { return 2; }
  int second() override { return 3; }

 private:
  int* m_destroyed;
};

TEST(ComObject, IdentityCountingAndInterfaces) {
  int destroyed = 0;
  // The object counter is shared by the whole module, so the test compares with its starting value
  // instead of assuming zero.
  const long live_before = fm::g_module_objects.load();
  {
    fm::ComPtr<Both> obj = fm::make_object<Both>(&destroyed);
    EXPECT_EQ(fm::g_module_objects.load(), live_before + 1);
    auto second = obj.query<ISecond>();
    // Both lists IFirstEx and ISecond only, yet a query for the inherited IFirst must succeed too.
    auto first = obj.query<IFirst>();
    auto first_ex = obj.query<IFirstEx>();
    ASSERT_TRUE(second && first && first_ex);
    EXPECT_EQ(second->second(), 3);
    EXPECT_EQ(first->first(), 1);
    // The same IUnknown whichever interface is asked.
    EXPECT_EQ(fm::identity(second.get()).get(), fm::identity(first.get()).get());
    EXPECT_EQ(fm::identity(second.get()).get(), obj->unknown());
    EXPECT_TRUE(fm::same_object(first.get(), second.get()));
  }
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(fm::g_module_objects.load(), live_before);
}

TEST(ComPtr, OwnershipIsExplicit) {
  int destroyed = 0;
  Both* raw = new Both(&destroyed);  // holds its first reference
  {
    // adopt takes over the reference that new gave, while the constructor below adds its own. That
    // makes two, so the AddRef returns 3, and the Release after it restores the balance.
    auto owner = fm::ComPtr<Both>::adopt(raw);
    fm::ComPtr<Both> shared(raw);
    EXPECT_EQ(raw->AddRef(), 3u);
    raw->Release();
    fm::ComPtr<ISecond> second = shared;  // converts up
    ISecond* out = nullptr;
    EXPECT_EQ(second.copy_to(&out), S_OK);
    // copy_to hands out a counted reference, so it is adopted here; wrapping it in the adding
    // constructor would leak one.
    auto back = fm::ComPtr<ISecond>::adopt(out);
    EXPECT_EQ(back, second);
    EXPECT_EQ(second.copy_to(nullptr), E_POINTER);
    // A non-null start value shows that a failed query writes null to its output.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(owner->QueryInterface(IID_IDispatch, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
  }
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
