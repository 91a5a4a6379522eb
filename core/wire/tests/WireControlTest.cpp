// The Wire's members, settings and late-binding helpers.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/wire/LateBound.h"
#include "core/wire/WireProcess.h"
#include "core/wire/tests/WireTestSupport.h"
#include "platform/ole/Stream.h"

namespace {

using namespace wiretest;
using fm::ole::MemoryStream;
using fm::ole::StreamWriter;
using fm::wire::CWireCtrl;

// Keeps just the hex digits of the file, so spaces and line breaks in it do not matter, but any
// other text would leave its letters a to f behind. The case of the digits is kept and must match
// the stream's. A file that cannot be opened gives an empty string, which then fails the
// comparison.
std::string golden(const char* name) {
  std::ifstream in(std::string(WIRE_GOLDEN_DIR) + "/" + name);
  std::stringstream s;
  s << in.rdbuf();
  std::string text;
  for (char c : s.str())
    if (std::isxdigit(static_cast<unsigned char>(c))) text += c;
  return text;
}

TEST(WireControl, MembersByNameAndDefault) {
  Scene s;
  auto w = s.wire("Wire1", "", "");
  fm::DispatchDriver d(ComPtr<IDispatch>(w->self_dispatch()));
  EXPECT_EQ(fm::wire::GetDispIdOfName(w->self_dispatch(), "SourceGroup"), 8);
  EXPECT_EQ(fm::wire::GetDispIdOfName(w->self_dispatch(), "enabled"), DISPID_ENABLED);
  EXPECT_EQ(d.put(DISPID_VALUE, Variant(std::int32_t{7})), S_OK);
  Variant v;
  EXPECT_EQ(d.get("Value", &v), S_OK);
  EXPECT_EQ(v.to_i4(), 7);
  // Writing Source also sets Trigger: the part before the colon becomes the trigger text, the part
  // after it the source property.
  EXPECT_EQ(d.put("Source", Variant("Form6.User1.StatusReady:Value")), S_OK);
  Variant trigger;
  d.get("Trigger", &trigger);
  EXPECT_EQ(text_of(trigger), "\"Form6.User1.StatusReady\"");
  EXPECT_EQ(w->fields().source_property, "Value");
  // The trailing "()" makes the sink a method call instead of a property put.
  EXPECT_EQ(d.put("Sink", Variant("Form1.Count1.Reset()")), S_OK);
  EXPECT_TRUE(w->fields().sink_is_method);
  // The number after @ goes to trigger_argument and is cut off the event name.
  EXPECT_EQ(d.put("Trigger", Variant("Form1.Add1.ErrorOut@2")), S_OK);
  EXPECT_EQ(w->fields().trigger_argument, 2);
  EXPECT_EQ(w->fields().trigger_event, "ErrorOut");
}

TEST(WireControl, BeepStartsTrueButResetsAndLoadsFalse) {
  // An object that no container has set up yet keeps its constructor values; adding it to a form
  // as a new control runs the reset, which turns Beep off.
  auto fresh = fm::make_object<CWireCtrl>();
  EXPECT_TRUE(fresh->fields().beep);
  Scene s;
  auto w = s.add<CWireCtrl>("Wire1");  // new settings: the reset
  EXPECT_FALSE(w->fields().beep);
  EXPECT_TRUE(w->fields().enabled);
}

// The example stream: extent, version 1.0, the Trigger, a byte 35 and the Source, Sink, Beep, Enabled,
// OneShotEnabled, SourceGroup.
TEST(WireControl, SavedStreamMatchesTheGoldenFile) {
  Scene s;
  auto w = s.add<CWireCtrl>("Wire1");
  fm::DispatchDriver d(ComPtr<IDispatch>(w->self_dispatch()));
  d.put("Trigger", Variant("Form11.Timer1.StatusReady"));
  // Source replaces the Trigger put just before, but its part before the colon is the same text,
  // so the order does not show in the stream.
  d.put("Source", Variant("Form11.Timer1.StatusReady:LoopIndex"));
  d.put("Sink", Variant("Form11.Count1.ControlIn"));
  d.put("SourceGroup", Variant(std::int32_t{2}));
  auto stream = MemoryStream::create();
  ASSERT_EQ(s.box("Form1").site("Wire1")->save(stream.get()), S_OK);
  EXPECT_EQ(stream->hex(), golden("wire-example.hex"));
  const std::string hex = stream->hex();
  // The Trigger text is followed by the length byte of the Source (35 = 0x23).
  EXPECT_NE(hex.find("5374617475735265616479" "23"), std::string::npos);
}

// Writes the settings in the order the control loads them. Beep, Enabled and OneShotEnabled are
// written as TRUE, FALSE, TRUE; the first two are the opposite of the reset values, so a test can
// tell loaded settings from defaults. With cut set, the last item has two bytes instead of four.
fm::ComPtr<MemoryStream> stream_of(const std::string& trigger, const std::string& source, const std::string& sink,
                                   bool cut = false) {
  auto stream = MemoryStream::create();
  StreamWriter wr(stream.get());
  wr.write_long(423);
  wr.write_long(423);
  wr.write_ulong(0x00010000);
  wr.write_string(trigger);
  wr.write_string(source);
  wr.write_string(sink);
  wr.write_bool(TRUE);
  wr.write_bool(FALSE);
  wr.write_bool(TRUE);
  if (!cut) wr.write_long(3);
  else wr.write_short(3);  // the last item ends inside
  // Writing leaves the position at the end, so the stream is rewound for the load.
  stream->Seek(0, 0, nullptr);
  return stream;
}

TEST(WireControl, LoadOrderLetsTheSourceReplaceTheTrigger) {
  Scene s;
  auto w = fm::make_object<CWireCtrl>();
  auto stream = stream_of("Form1.Timer1.ControlOut", "Form1.User1.StatusReady:Value", "Form1.User2.InputX");
  s.box("Form1").add_from_stream(w.get(), "Wire1", stream.get());
  EXPECT_EQ(s.box("Form1").load_result(), S_OK);
  const auto& f = w->fields();
  // The stored Trigger Form1.Timer1.ControlOut is read first and then overwritten when the Source
  // is applied, so a stored Trigger does not survive a Source that names an event.
  EXPECT_EQ(f.trigger_text, "Form1.User1.StatusReady");
  EXPECT_EQ(f.sink_member, "InputX");
  EXPECT_TRUE(f.beep);
  EXPECT_FALSE(f.enabled);
  EXPECT_TRUE(f.one_shot_enabled);
  EXPECT_EQ(f.source_group, 3);
  // After the load the wire knows its own form.
  EXPECT_EQ(f.own_form_name, "Form1");
  EXPECT_TRUE(f.own_form);
}

TEST(WireControl, DamagedStreamsLoadTheDefaults) {
  Scene s;
  {
    auto w = fm::make_object<CWireCtrl>();
    auto stream = stream_of("Form1.Timer1.ControlOut", "Form1.User1.Value", "Form1.User2.InputX", true);
    s.box("Form1").add_from_stream(w.get(), "Wire1", stream.get());
    EXPECT_NE(s.box("Form1").load_result(), S_OK);
    // The Trigger, Source and flags were readable before the stream ended, yet none of the values
    // checked here are kept. Enabled is true although the stream says FALSE, which shows the reset
    // to defaults.
    EXPECT_EQ(w->fields().trigger_text, "");
    EXPECT_EQ(w->fields().source_group, 0);
    EXPECT_TRUE(w->fields().enabled);
  }
  {
    // A stored length that runs past the end.
    auto stream = MemoryStream::create({0xa7, 1, 0, 0, 0xa7, 1, 0, 0, 0, 0, 1, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 'a'});
    auto w = fm::make_object<CWireCtrl>();
    s.box("Form1").add_from_stream(w.get(), "Wire2", stream.get());
    EXPECT_NE(s.box("Form1").load_result(), S_OK);
    EXPECT_EQ(w->fields().trigger_text, "");
  }
}

TEST(WireControl, LongTextsUseTheLongerLengthForm) {
  Scene s;
  auto w = s.add<CWireCtrl>("Wire1");
  // 12 characters plus 300 make 312, or 0x0138, which is stored low byte first as 38 01. The 12
  // bytes of extent and version take 24 hex digits, which is where the check below starts.
  const std::string text = "Form1.User1." + std::string(300, 'x');
  fm::DispatchDriver(ComPtr<IDispatch>(w->self_dispatch())).put("Sink", Variant(text));
  auto stream = MemoryStream::create();
  ASSERT_EQ(s.box("Form1").site("Wire1")->save(stream.get()), S_OK);
  // extent (8), version (4), empty Trigger, empty Source, then 0xFF and the 16-bit length 312.
  EXPECT_EQ(stream->hex().substr(24, 10), "0000ff3801");
  stream->Seek(0, 0, nullptr);
  auto back = fm::make_object<CWireCtrl>();
  s.box("Form1").add_from_stream(back.get(), "Wire2", stream.get());
  EXPECT_EQ(back->fields().sink_text, text);
}

// An object that takes puts only by reference, and records the arguments of every call.
class Recording final : public fm::ComObject<IDispatch> {
 public:
  HRESULT GetTypeInfoCount(UINT* n) override { *n = 0; return S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Gives PropertyValid the id 8, whatever its case, and any other name 1, so lookups here do not
  // fail.
  HRESULT GetIDsOfNames(const IID&, OLECHAR** names, UINT, LCID, DISPID* id) override {
    *id = fm::fold_name(std::u16string_view(names[0])) == "propertyvalid" ? 8 : 1;
    return S_OK;
  }
  HRESULT Invoke(DISPID dispid, const IID&, LCID, WORD flags, DISPPARAMS* p, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    // A call is noted as id:flags:, then type=value; for the arguments in rgvarg order, where the
    // last argument comes first.
    std::string call = std::to_string(dispid) + ":" + std::to_string(flags) + ":";
    for (UINT i = 0; i < p->cArgs; ++i) call += std::to_string(p->rgvarg[i].vt) + "=" + text_of(p->rgvarg[i]) + ";";
    calls.push_back(call);
    // Refuses a plain put (flag 4) but accepts a put by reference (flag 8), which forces callers
    // onto their second attempt.
    if (flags == DISPATCH_PROPERTYPUT) return DISP_E_MEMBERNOTFOUND;
    if (result) *result = Variant("text").detach();
    return S_OK;
  }
  std::vector<std::string> calls;
};

TEST(WireControl, LateBindingHelpers) {
  auto obj = fm::make_object<Recording>();
  EXPECT_TRUE(fm::wire::PutProperty(obj.get(), 1, Variant(std::int32_t{5})));
  ASSERT_EQ(obj->calls.size(), 2u);
  EXPECT_EQ(obj->calls[0], "1:4:3=5;");
  EXPECT_EQ(obj->calls[1], "1:8:3=5;");  // by reference after the refused put

  obj->calls.clear();
  Variant out(std::int32_t{9});
  // An unknown id is turned down before the object is called, so the list of calls stays empty.
  EXPECT_FALSE(fm::wire::GetProperty(obj.get(), DISPID_UNKNOWN, &out));
  EXPECT_TRUE(obj->calls.empty());

  fm::wire::PutPropertyValid(obj.get(), 0x10001, true);
  fm::wire::PutPropertyValid(obj.get(), 0x10001, false);
  // Both calls are tried as a plain put and then by reference, which makes four entries, with the
  // first attempts at 0 and 2. The index 0x10001 appears as 65537.
  ASSERT_EQ(obj->calls.size(), 4u);
  EXPECT_EQ(obj->calls[0], "8:4:11=1;3=65537;");  // VT_BOOL 1, not -1; then the index
  EXPECT_EQ(obj->calls[2], "8:4:11=False;3=65537;");

  std::string text;
  EXPECT_TRUE(fm::wire::GetStringProperty(obj.get(), "Name", text));
  EXPECT_EQ(text, "text");
}

TEST(WireControl, ANewWireUnbindsTheProcess) {
  Scene s;
  auto user = s.add<TestBlock>("User1");
  auto w1 = s.wire("Wire1", "Form1.User1.StatusReady:Value", "Form1.User1.InputX");
  w1->Initialize();
  EXPECT_TRUE(fm::wire::DiagramInitialized());
  EXPECT_TRUE(w1->fields().sink_object);
  EXPECT_FALSE(fm::wire::FormTable().empty());
  // Adding the wire is enough to undo the binding: Wire1 loses its sink object and event sinks and
  // the form table is emptied, so Initialize has to run again before wires can act.
  auto w2 = s.add<CWireCtrl>("Wire2");
  EXPECT_FALSE(fm::wire::DiagramInitialized());
  EXPECT_FALSE(w1->fields().sink_object);
  EXPECT_TRUE(w1->fields().event_sinks.empty());
  EXPECT_TRUE(fm::wire::FormTable().empty());
  // The list of wires is in construction order.
  ASSERT_EQ(fm::wire::AllWires().size(), 2u);
  EXPECT_EQ(fm::wire::AllWires()[0], w1.get());
}

}  // namespace
