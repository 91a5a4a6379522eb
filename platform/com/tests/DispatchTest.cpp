#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/com/Dispatch.h"
#include "platform/com/tests/Gauge.h"
#include "platform/com/tests/TestValues.h"

namespace {

using comtest::Gauge;
using namespace comtest::values;

// One late-bound call on the same Gauge, in table order. rgvarg is written as Invoke receives it: last argument
// first, and for a put the value first.
struct Step {
  const char* name;       // looked up with GetIDsOfNames; nullptr: use dispid
  DISPID dispid;
  WORD flags;
  std::vector<Value> rgvarg;
  bool named_put;
  HRESULT hr;
  SCODE scode;            // EXCEPINFO code when hr is DISP_E_EXCEPTION
  const char* result;     // the result as text, nullptr: not checked
};

TEST(Dispatch, MemberTableAnswersTheCallsOfTheBlocks) {
  const WORD GET = DISPATCH_PROPERTYGET, PUT = DISPATCH_PROPERTYPUT, METHOD = DISPATCH_METHOD;
  const WORD PUTREF = DISPATCH_PROPERTYPUTREF;
  const Step steps[] = {
      // Names in any case, aliases.
      {"interval", 0, GET, {}, false, S_OK, 0, "R4 1"},
      {"COUNTER", 0, GET, {}, false, S_OK, 0, "I4 0"},
      // Coercion to the declared type.
      {"Interval", 0, PUT, {r8(2.5)}, true, S_OK, 0, nullptr},
      {"INTERVAL", 0, GET, {}, false, S_OK, 0, "R4 2.5"},
      {"Interval", 0, PUT, {i4(3)}, true, S_OK, 0, nullptr},
      {"Interval", 0, GET, {}, false, S_OK, 0, "R4 3"},
      {"count", 0, PUT, {i2(7)}, true, S_OK, 0, nullptr},
      {"Count", 0, GET, {}, false, S_OK, 0, "I4 7"},
      {"Count", 0, PUT, {byref_i2(9)}, true, S_OK, 0, nullptr},
      {"Count", 0, GET, {}, false, S_OK, 0, "I4 9"},
      {"Armed", 0, PUT, {i4(1)}, true, S_OK, 0, nullptr},
      {"Armed", 0, GET, {}, false, S_OK, 0, "BOOL -1"},
      {"Count", 0, PUT, {bstr("many")}, true, DISP_E_TYPEMISMATCH, 0, nullptr},
      {"Count", 0, PUT, {r8(1e12)}, true, DISP_E_OVERFLOW, 0, nullptr},
      // A put without the named argument is taken too.
      {"Count", 0, PUT, {i4(4)}, false, S_OK, 0, nullptr},
      {"Count", 0, GET, {}, false, S_OK, 0, "I4 4"},
      // Reverse argument order: Subtract(10, 3).
      {"Subtract", 0, METHOD, {i4(3), i4(10)}, false, S_OK, 0, "I4 7"},
      {"Subtract", 0, METHOD | GET, {i2(3), r8(10)}, false, S_OK, 0, "I4 7"},
      {"Subtract", 0, METHOD, {i4(3)}, false, DISP_E_BADPARAMCOUNT, 0, nullptr},
      {"Subtract", 0, METHOD, {i4(1), i4(2), i4(3)}, false, DISP_E_BADPARAMCOUNT, 0, nullptr},
      {"Subtract", 0, METHOD, {i4(3), bstr("ten")}, false, DISP_E_TYPEMISMATCH, 0, nullptr},
      {"Subtract", 0, GET, {}, false, DISP_E_MEMBERNOTFOUND, 0, nullptr},
      // Optional arguments arrive as VT_ERROR DISP_E_PARAMNOTFOUND; a given one keeps its VARTYPE.
      {"Describe", 0, METHOD, {i2(5)}, false, S_OK, 0, "BSTR vt2 no extra"},
      {"Describe", 0, METHOD, {i4(1), i2(5)}, false, S_OK, 0, "BSTR vt2 extra vt3"},
      {"Describe", 0, METHOD, {}, false, DISP_E_BADPARAMCOUNT, 0, nullptr},
      // Indexed property: rgvarg[0] the value (named DISPID_PROPERTYPUT), rgvarg[1] the index.
      {"Item", 0, PUT, {r8(4.5), i4(2)}, true, S_OK, 0, nullptr},
      {"item", 0, GET, {i4(2)}, false, S_OK, 0, "R8 4.5"},
      {"Item", 0, GET, {bstr("2")}, false, S_OK, 0, "R8 4.5"},
      {"Item", 0, GET, {i4(0)}, false, S_OK, 0, "R8 0"},
      {"Item", 0, GET, {}, false, DISP_E_BADPARAMCOUNT, 0, nullptr},
      {"Item", 0, GET, {i4(9)}, false, DISP_E_EXCEPTION, CTL_E_INVALIDPROPERTYVALUE, nullptr},
      // An optional index: left out, it arrives as DISP_E_PARAMNOTFOUND; the put's value is still required.
      {"Caption", 0, PUT, {bstr("zero")}, true, S_OK, 0, nullptr},
      {"Caption", 0, PUT, {bstr("one"), i2(1)}, true, S_OK, 0, nullptr},
      {"Caption", 0, GET, {}, false, S_OK, 0, "BSTR zero"},
      {"Caption", 0, GET, {i4(1)}, false, S_OK, 0, "BSTR one"},
      {"Caption", 0, PUT, {}, true, DISP_E_BADPARAMCOUNT, 0, nullptr},
      // Default member: DISPID 0 reaches Value; VARIANT members take the value as it is.
      {nullptr, DISPID_VALUE, PUT, {bstr("abc")}, true, S_OK, 0, nullptr},
      {"Value", 0, GET, {}, false, S_OK, 0, "BSTR abc"},
      {nullptr, DISPID_VALUE, GET, {}, false, S_OK, 0, "BSTR abc"},
      {"Value", 0, PUT, {empty()}, true, S_OK, 0, nullptr},
      {nullptr, DISPID_VALUE, GET, {}, false, S_OK, 0, "EMPTY"},
      {"Value", 0, PUTREF, {i4(12)}, true, S_OK, 0, nullptr},
      {"Value", 0, GET, {}, false, S_OK, 0, "I4 12"},
      {"Interval", 0, PUTREF, {r4(1)}, true, DISP_E_MEMBERNOTFOUND, 0, nullptr},
      // Put-only and read-only members refuse with their codes.
      {"Reset", 0, GET, {}, false, DISP_E_EXCEPTION, CTL_E_GETNOTSUPPORTED, nullptr},
      {"Reset", 0, PUT, {empty()}, true, S_OK, 0, nullptr},
      {"Name", 0, GET, {}, false, S_OK, 0, "BSTR Gauge1"},
      {"Name", 0, PUT, {bstr("x")}, true, DISP_E_EXCEPTION, CTL_E_SETNOTSUPPORTED, nullptr},
      // A member's own refusal.
      {"Interval", 0, PUT, {r4(-1)}, true, DISP_E_EXCEPTION, CTL_E_INVALIDPROPERTYVALUE, nullptr},
      // A method without arguments called as a property get.
      {"Tick", 0, GET, {}, false, S_OK, 0, "EMPTY"},
      {"Tick", 0, PUT, {i4(1)}, true, DISP_E_MEMBERNOTFOUND, 0, nullptr},
      {nullptr, 99, GET, {}, false, DISP_E_MEMBERNOTFOUND, 0, nullptr},
  };

  auto gauge = fm::make_object<Gauge>();
  IDispatch* disp = gauge.get();
  int row = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE("row " + std::to_string(row++) + " " + (s.name ? s.name : "DISPID " + std::to_string(s.dispid)));
    DISPID id = s.dispid;
    if (s.name) {
      std::u16string w = fm::utf8_to_utf16(s.name);
      OLECHAR* names[] = {w.data()};
      ASSERT_EQ(disp->GetIDsOfNames(IID_NULL, names, 1, row % 2 ? LOCALE_SYSTEM_DEFAULT : LOCALE_USER_DEFAULT, &id),
                S_OK);
    }
    std::vector<VARIANT> rg;
    for (const auto& v : s.rgvarg) rg.push_back(v.get());
    DISPID put_name = DISPID_PROPERTYPUT;
    DISPPARAMS dp{rg.data(), s.named_put ? &put_name : nullptr, static_cast<UINT>(rg.size()), s.named_put ? 1u : 0u};
    Value result;
    EXCEPINFO ex{};
    UINT arg_err = 0;
    const HRESULT hr = disp->Invoke(id, IID_NULL, 0x0409, s.flags, &dp, result.out(), &ex, &arg_err);
    EXPECT_EQ(fm::hresult_name(hr), std::string(fm::hresult_name(s.hr)));
    EXPECT_EQ(static_cast<std::uint32_t>(hr), static_cast<std::uint32_t>(s.hr));
    if (hr == DISP_E_EXCEPTION) {
      EXPECT_EQ(static_cast<std::uint32_t>(ex.scode), static_cast<std::uint32_t>(s.scode));
    }
    if (s.result) {
      EXPECT_EQ(result.text(), s.result);
    }
    fm::clear_exception(&ex);
  }
}

// A put of one value of the declared type takes a shorter way; every shape of DISPPARAMS around it keeps the
// answers of the general rules.
TEST(Dispatch, PutOfTheDeclaredTypeKeepsTheRulesOfEveryShape) {
  const IID other = fm::guid("{0B5E11A0-0000-4000-8000-00000000BE02}");
  struct Shape {
    const char* what;
    DISPID dispid;
    WORD flags;
    const IID* riid;
    UINT named;             // how many named arguments
    DISPID name;            // the DISPID they carry
    bool name_array;        // false: rgdispidNamedArgs is null
    bool by_ref;            // the value as VT_BYREF | VT_VARIANT
    float value;
    HRESULT hr;
    const char* after;      // Interval afterwards
  };
  const Shape shapes[] = {
      {"named", comtest::kInterval, DISPATCH_PROPERTYPUT, &IID_NULL, 1, DISPID_PROPERTYPUT, true, false, 2, S_OK, "R4 2"},
      {"not named", comtest::kInterval, DISPATCH_PROPERTYPUT, &IID_NULL, 0, 0, true, false, 3, S_OK, "R4 3"},
      {"put or putref", comtest::kInterval, DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF, &IID_NULL, 1,
       DISPID_PROPERTYPUT, true, false, 4, S_OK, "R4 4"},
      {"by reference", comtest::kInterval, DISPATCH_PROPERTYPUT, &IID_NULL, 1, DISPID_PROPERTYPUT, true, true, 5, S_OK,
       "R4 5"},
      {"named otherwise", comtest::kInterval, DISPATCH_PROPERTYPUT, &IID_NULL, 1, 7, true, false, 6,
       DISP_E_PARAMNOTFOUND, "R4 5"},
      {"names missing", comtest::kInterval, DISPATCH_PROPERTYPUT, &IID_NULL, 1, 0, false, false, 6,
       DISP_E_PARAMNOTFOUND, "R4 5"},
      {"other interface", comtest::kInterval, DISPATCH_PROPERTYPUT, &other, 1, DISPID_PROPERTYPUT, true, false, 6,
       DISP_E_UNKNOWNINTERFACE, "R4 5"},
      {"read-only", comtest::kName, DISPATCH_PROPERTYPUT, &IID_NULL, 1, DISPID_PROPERTYPUT, true, false, 6,
       DISP_E_EXCEPTION, "R4 5"},
      {"refused", comtest::kInterval, DISPATCH_PROPERTYPUT, &IID_NULL, 1, DISPID_PROPERTYPUT, true, false, -1,
       DISP_E_EXCEPTION, "R4 5"},
  };
  auto gauge = fm::make_object<Gauge>();
  IDispatch* disp = gauge.get();
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.what);
    VARIANT value{};
    value.vt = VT_R4;
    value.fltVal = s.value;
    VARIANT ref{};
    ref.vt = VT_BYREF | VT_VARIANT;
    ref.pvarVal = &value;
    DISPID names[2] = {s.name, s.name};
    DISPPARAMS dp{s.by_ref ? &ref : &value, s.name_array ? names : nullptr, 1, s.named};
    // A put answers no result: whatever the caller's VARIANT held is cleared on success.
    VARIANT result{};
    result.vt = VT_BSTR;
    result.bstrVal = fm::alloc_bstr_utf8("before");
    EXCEPINFO ex{};
    EXPECT_EQ(static_cast<std::uint32_t>(disp->Invoke(s.dispid, *s.riid, 0, s.flags, &dp, &result, &ex, nullptr)),
              static_cast<std::uint32_t>(s.hr));
    if (s.hr == S_OK) {
      EXPECT_EQ(result.vt, VT_EMPTY);
    }
    VariantClear(&result);
    fm::clear_exception(&ex);
    Value interval;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ASSERT_EQ(disp->Invoke(comtest::kInterval, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, interval.out(), nullptr,
                           nullptr), S_OK);
    EXPECT_EQ(interval.text(), s.after);
  }
}

TEST(Dispatch, NamesInterfacesAndExceptionTexts) {
  auto gauge = fm::make_object<Gauge>();
  IDispatch* disp = gauge.get();

  std::u16string unknown = u"Frequency";
  OLECHAR* names[] = {unknown.data()};
  DISPID id = 5;
  EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);
  EXPECT_EQ(disp->GetIDsOfNames(IID_IDispatch, names, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);
  EXPECT_EQ(disp->Invoke(comtest::kTick, IID_IDispatch, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);

  // The table's interface IID reaches the same IDispatch.
  fm::ComPtr<IDispatch> by_iid;
  ASSERT_EQ(gauge->QueryInterface(comtest::DIID_DGauge, by_iid.put_void()), S_OK);
  EXPECT_EQ(by_iid.get(), disp);

  // The driver turns DISP_E_EXCEPTION into the exception's code and keeps the text; the raw get does not.
  fm::DispatchDriver driver(disp);
  EXPECT_EQ(driver.put("Interval", r4(-2).get()), CTL_E_INVALIDPROPERTYVALUE);
  EXPECT_EQ(driver.fault().description, "Invalid property value");
  Value v;
  EXPECT_EQ(driver.get("Reset", v.out()), CTL_E_GETNOTSUPPORTED);
  EXPECT_EQ(driver.fault().description, fm::kGetNotSupportedText);
  EXPECT_EQ(fm::get_by_name_raw(disp, "Reset", v.out()), DISP_E_EXCEPTION);
  EXPECT_EQ(driver.get("NoSuchThing", v.out()), DISP_E_UNKNOWNNAME);
  const VARIANT args[] = {i4(10).get(), i4(4).get()};
  EXPECT_EQ(driver.call("subtract", args, v.out()), S_OK);
  EXPECT_EQ(v.text(), "I4 6");
  const VARIANT index[] = {i4(1).get()};
  EXPECT_EQ(driver.put("Item", r8(8).get(), index), S_OK);
  EXPECT_EQ(driver.get("Item", v.out(), index), S_OK);
  EXPECT_EQ(v.text(), "R8 8");

  // Typed gets.
  LONG count = 0;
  EXPECT_EQ(driver.get_as<VT_I4>("Count", &count), S_OK);
  BSTR text = nullptr;
  EXPECT_EQ(driver.get_as<VT_BSTR>(comtest::kItem, &text, index), S_OK);
  EXPECT_EQ(fm::bstr_to_utf8(text), "8");
  SysFreeString(text);
  float interval = 0;
  EXPECT_EQ(driver.get_as<VT_R4>("Reset", &interval), CTL_E_GETNOTSUPPORTED);
}

}  // namespace

namespace {

// A base class contributes its members to each derived class's table (as a block base gives the protocol
// members 0x10001...), and the derived class adds its own.
template <class T>
class CountingBase : public fm::DispatchObject<T> {
 public:
  static fm::MemberList base_members() {
    using M = fm::Members<T>;
    return {M::template prop<&CountingBase::get_StatusCode, &CountingBase::put_StatusCode, VT_I4>("StatusCode",
                                                                                                  0x10002),
            M::template put<&CountingBase::put_InvalidProperty, VT_I4>("InvalidProperty", 0x10004)};
  }
  HRESULT get_StatusCode(LONG* out) { *out = m_status; return S_OK; }
  HRESULT put_StatusCode(LONG v) { m_status = v; return S_OK; }
  HRESULT put_InvalidProperty(LONG dispid) { m_invalid = dispid; return S_OK; }
  LONG m_status = 0;
  LONG m_invalid = 0;
};

constexpr IID DIID_DBlock = fm::guid("{6A1F3C21-2B7E-4C11-9D55-0F3A7C2E9B01}");

class Block final : public CountingBase<Block> {
 public:
  static const fm::DispatchTable& dispatch_table() {
    using M = fm::Members<Block>;
    static const fm::DispatchTable table(DIID_DBlock, "_DBlock", fm::join({
        {M::prop<&Block::get_Step, &Block::put_Step, VT_R4>("Step", 1)},
        base_members(),
    }), /*default member*/ 1);
    return table;
  }
  HRESULT get_Step(float* out) { *out = m_step; return S_OK; }
  HRESULT put_Step(float v) { m_step = v; return S_OK; }
  float m_step = 1;
};

TEST(Dispatch, BaseMembersJoinTheDerivedTable) {
  auto block = fm::make_object<Block>();
  fm::DispatchDriver driver(block.get());
  EXPECT_EQ(driver.put("statuscode", i2(-5).get()), S_OK);
  EXPECT_EQ(block->m_status, -5);
  EXPECT_EQ(driver.put("InvalidProperty", i4(0x10001).get()), S_OK);
  EXPECT_EQ(block->m_invalid, 0x10001);
  Value v;
  EXPECT_EQ(driver.get("InvalidProperty", v.out()), CTL_E_GETNOTSUPPORTED);
  EXPECT_EQ(driver.put(DISPID_VALUE, r8(0.25).get()), S_OK);
  EXPECT_EQ(driver.get("Step", v.out()), S_OK);
  EXPECT_EQ(v.text(), "R4 0.25");
  // Declaration order is the table's order: the block's own members first.
  const auto& entries = Block::dispatch_table().entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "Step");
  EXPECT_EQ(entries[2].dispid, 0x10004);
}

}  // namespace

namespace {

// Drop(depth): calls itself through Invoke until depth is 0, where it releases the one reference its owner gave
// it; each level then writes to the object and notes that it finished. The destructor notes the delete.
class Dropper final : public fm::DispatchObject<Dropper> {
 public:
  explicit Dropper(std::string& log) : m_log(log) {}
  ~Dropper() override { m_log += "deleted;"; }
  static const fm::DispatchTable& dispatch_table() {
    using M = fm::Members<Dropper>;
    static const fm::DispatchTable table(fm::guid("{0B5E11A0-0000-4000-8000-00000000BE02}"), "_DDropper",
                                         {M::method<&Dropper::Drop, VT_EMPTY, VT_I4>("Drop", 1)});
    return table;
  }
  HRESULT Drop(LONG depth) {
    if (depth == 0) {
      m_log += "last reference dropped;";
      Release();
    } else {
      invoke_drop(this, depth - 1);
    }
    m_level_done.push_back(depth);  // the object still lives here
    m_log += "level " + std::to_string(depth) + " done;";
    return S_OK;
  }
  static HRESULT invoke_drop(IDispatch* d, LONG depth) {
    VARIANT arg{};
    arg.vt = VT_I4;
    arg.lVal = depth;
    DISPPARAMS dp{&arg, nullptr, 1, 0};
    return d->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr);
  }

 private:
  std::string& m_log;
  std::vector<LONG> m_level_done;
};

}  // namespace

TEST(Dispatch, AMemberThatDropsTheLastReferenceRunsToItsEndBeforeTheDelete) {
  // Nested calls on the same object: the delete waits for the outermost call.
  for (LONG depth : {0, 2, 40}) {
    SCOPED_TRACE(depth);
    std::string log;
    IDispatch* d = fm::make_object<Dropper>(log).detach();
    ASSERT_EQ(Dropper::invoke_drop(d, depth), S_OK);
    std::string want = "last reference dropped;";
    for (LONG level = 0; level <= depth; ++level) want += "level " + std::to_string(level) + " done;";
    EXPECT_EQ(log, want + "deleted;");
  }
}
