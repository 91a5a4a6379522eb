// The value texts of the pin window and the tooltips, in the host language's notation and with type names.
#include "core/wire/debugger/PinValues.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

#include "platform/com/SafeArray.h"
#include "platform/services/Recordset.h"

namespace {

using fm::Variant;
using fm::wire::ValueText;

// Builds a by-reference variant by setting the tag and pointer directly. It points at the caller's
// storage, so p must match type and must outlive the variant. VT_I4 with a LONG* gives VT_BYREF |
// VT_I4.
Variant by_ref(VARTYPE type, void* p) {
  Variant v;
  v.vt = static_cast<VARTYPE>(VT_BYREF | type);
  v.byref = p;
  return v;
}

// Gives the pointer as upper-case hex padded with zeros to two digits per byte, 16 digits for an
// 8-byte pointer. A null pointer becomes a full row of zeros.
std::string hex_address(const void* p) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%0*" PRIXPTR, static_cast<int>(sizeof(void*) * 2),
                reinterpret_cast<std::uintptr_t>(p));
  return buffer;
}

TEST(ValueText, BothNotations) {
  LONG referenced = 42;
  BSTR text = fm::alloc_bstr_utf8("abc");
  Variant decimal;
  decimal.vt = VT_DECIMAL;
  Variant null_value;
  null_value.vt = VT_NULL;
  Variant i1(std::int8_t{'x'});
  Variant as_int;
  // VT_INT and VT_UINT are tagged by hand because they must stay distinct from VT_I4 and VT_UI4:
  // VT_INT reads "As Integer", VT_I4 "As Long".
  as_int.vt = VT_INT;
  as_int.intVal = -3;
  Variant as_uint;
  as_uint.vt = VT_UINT;
  // Above the signed 32-bit maximum of 2147483647, so printing it as signed would show -294967296.
  as_uint.uintVal = 4000000000u;
  Variant boolean_one;  // any nonzero VT_BOOL is True
  boolean_one.vt = VT_BOOL;
  boolean_one.boolVal = 1;
  struct Case {
    Variant value;
    const char* host;
    const char* typed;
  };
  // The host text is expected when the flag is true, the typed text when it is false. Quotes
  // inside a string are not doubled, and VT_DECIMAL and 64-bit integers give an empty text in both
  // notations.
  const Case cases[] = {
      {Variant(false), "False As Boolean", "VT_BOOL(False)"},
      {Variant(true), "True As Boolean", "VT_BOOL(True)"},
      {boolean_one, "True As Boolean", "VT_BOOL(True)"},
      {Variant(std::uint8_t{200}), "200 As Byte", "VT_UI1(200)"},
      {Variant(std::int16_t{-7}), "-7 As Integer", "VT_I2(-7)"},
      {Variant(std::int32_t{5}), "5 As Long", "VT_I4(5)"},
      {Variant(2.5f), "2.500000 As Single", "VT_R4(2.500000)"},
      {Variant(-0.125), "-0.125000 As Double", "VT_R8(-0.125000)"},
      {Variant("say \"hi\""), "\"say \"hi\"\" As String", "VT_BSTR(\"say \"hi\"\")"},
      {Variant(), "<empty>", "VT_EMPTY"},
      {null_value, "<null>", "VT_NULL"},
      {i1, "x As (Byte)", "VT_I1(x)"},
      {Variant(std::uint16_t{65535}), "65535 As (Integer)", "VT_UI2(65535)"},
      {Variant(std::uint32_t{4000000000u}), "4000000000 As (Long)", "VT_UI4(4000000000)"},
      {as_int, "-3 As Integer", "VT_INT(-3)"},
      {as_uint, "4000000000 As Unsigned", "VT_UINT(4000000000)"},
      {decimal, "", ""},
      {Variant(std::int64_t{1}), "", ""},
      {by_ref(VT_I4, &referenced), "ByRef 42 As Long", "VT_BYREF VT_I4(42)"},
      {by_ref(VT_BSTR, &text), "ByRef \"abc\" As String", "VT_BYREF VT_BSTR(\"abc\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(ValueText(c.value, true), c.host);
    EXPECT_EQ(ValueText(c.value, false), c.typed);
  }
  // The by-reference case only points at this string, so it is freed by hand once the loop has
  // read it.
  SysFreeString(text);
}

TEST(ValueText, ArraysShowTheirBoundsAndObjectsTheirKind) {
  // The dimensions are given as count and lower bound, and the text shows lower...lower + count -
  // 1: {217, 0} reads 0...216, and {3, -1} below reads -1...1.
  fm::SafeArray block = fm::SafeArray::create(VT_R4, {{4, 0}, {217, 0}});
  Variant samples(std::move(block));
  EXPECT_EQ(ValueText(samples, true), "Array (0...3, 0...216)");
  EXPECT_EQ(ValueText(samples, false), "Array (0...3, 0...216)");
  fm::SafeArray shifted = fm::SafeArray::create(VT_I4, {{3, -1}});
  Variant three(std::move(shifted));
  // A by-reference array holds the address of a SAFEARRAY pointer, hence this named local. The
  // variant three keeps the array.
  SAFEARRAY* held = three.parray;
  EXPECT_EQ(ValueText(by_ref(static_cast<VARTYPE>(VT_ARRAY | VT_I4), &held), true), "ByRef Array (-1...1)");

  fm::ComPtr<Recordset15> rs = fm::make_memory_recordset({"a"}, {});
  // Passed as a bare IUnknown, so "Recordset" has to be learned from the object itself, not from
  // the variant's tag.
  Variant as_unknown(static_cast<IUnknown*>(rs.get()));
  EXPECT_EQ(ValueText(as_unknown, true), "ADO Recordset");
  EXPECT_EQ(ValueText(as_unknown, false), "VT_UNKNOWN(_Recordset(" + hex_address(rs.get()) + "))");
  // Addresses at full pointer width.
  EXPECT_EQ(hex_address(rs.get()).size(), sizeof(void*) * 2);

  fm::SafeArray none = fm::SafeArray::create(VT_I4, {{1, 0}});
  // With a null pointer there is no object to ask, so the text rests on the tag: "Unknown" for
  // VT_UNKNOWN, "Object" for VT_DISPATCH.
  Variant plain_object;
  plain_object.vt = VT_UNKNOWN;
  plain_object.punkVal = nullptr;
  EXPECT_EQ(ValueText(plain_object, true), "Unknown");
  EXPECT_EQ(ValueText(plain_object, false), "VT_UNKNOWN(" + hex_address(nullptr) + ")");
  Variant no_dispatch;
  no_dispatch.vt = VT_DISPATCH;
  no_dispatch.pdispVal = nullptr;
  EXPECT_EQ(ValueText(no_dispatch, true), "Object");
}

}  // namespace
