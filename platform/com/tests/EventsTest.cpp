/*
 * Fires the Gauge's events at sinks built from plain functions and checks who hears them, in what
 * order and with which arguments. The fixture connects named sinks to the Gauge's event point;
 * each call appends name, DISPID and argument to a shared trace, which take_trace joins and
 * empties so that a check sees only what came since the last one. Further tests walk the
 * connection points and the type information, and the last one uses the fm connection helpers
 * without the fixture.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/com/Events.h"
#include "platform/com/tests/Gauge.h"
#include "platform/com/tests/TestValues.h"

namespace {

using comtest::Gauge;
using namespace comtest::values;

// A dynamic sink of the Gauge's events: IUnknown, IDispatch and the event IID; names and type info not answered.
class Sink final : public fm::ComObject<IDispatch> {
 public:
  using Handler = std::function<void(Sink&, DISPID, DISPPARAMS*)>;
  explicit Sink(Handler handler) : m_handler(std::move(handler)) {}

  HRESULT GetTypeInfoCount(UINT* n) override { *n = 0; return S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // An exception from the handler is not caught here but leaves Invoke, with hold released on the
  // way out; the thrower sink below relies on that.
  HRESULT Invoke(DISPID id, const IID& riid, LCID, WORD, DISPPARAMS* dp, VARIANT*, EXCEPINFO*, UINT*) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    fm::ComPtr<Sink> hold(this);  // alive through its own call even when it unadvises itself
    m_handler(*this, id, dp);
    return S_OK;
  }

  // Written by Advise through its address; a handler reads it from self to disconnect its own
  // sink.
  DWORD cookie = 0;

 protected:
  // A dispinterface is called through IDispatch::Invoke, so the IDispatch pointer also serves for
  // the event IID. Without this answer Advise would refuse the sink.
  void* query_extra(const IID& riid) override {
    return riid == comtest::DIID_DGaugeEvents ? static_cast<IDispatch*>(this) : nullptr;
  }

 private:
  Handler m_handler;
};

// Drops the three-character type prefix from the value's text: "I4 5" becomes "(5)". It looks at
// one argument only, and gives an empty string when there is none.
std::string arg_text(DISPPARAMS* dp) {
  if (dp->cArgs == 0) return "";
  return "(" + Value::adopt(dp->rgvarg[0]).text().substr(3) + ")";
}

struct EventFiring : ::testing::Test {
  fm::ComPtr<Gauge> gauge = fm::make_object<Gauge>();
  // Keeps the Gauge alive as well, so a test that wants the object gone has to clear both gauge
  // and point.
  fm::ComPtr<IConnectionPoint> point;
  std::vector<std::string> trace;

  void SetUp() override {
    auto container = gauge.query<IConnectionPointContainer>();
    ASSERT_TRUE(container);
    ASSERT_EQ(container->FindConnectionPoint(comtest::DIID_DGaugeEvents, point.put()), S_OK);
  }
  // Name and extra are captured by value because the sink outlives this call. The trace entry is
  // written before extra runs, so a sink that throws or disconnects itself is still recorded.
  fm::ComPtr<Sink> advise(const std::string& name, std::function<void(Sink&)> extra = {}) {
    auto sink = fm::make_object<Sink>([this, name, extra](Sink& self, DISPID id, DISPPARAMS* dp) {
      trace.push_back(name + ":" + std::to_string(id) + arg_text(dp));
      if (extra) extra(self);
    });
    EXPECT_EQ(point->Advise(sink->unknown(), &sink->cookie), S_OK);
    return sink;
  }
  std::string take_trace() {
    std::string s;
    for (const auto& t : trace) s += (s.empty() ? "" : ", ") + t;
    trace.clear();
    return s;
  }
};

TEST_F(EventFiring, SinksRunInAdviseOrderOverASnapshot) {
  auto first = advise("first");
  auto thrower = advise("thrower", [](Sink&) { throw std::runtime_error("sink failed"); });
  // Declared ahead of quitter, whose handler captures it by reference and fills it during the
  // first Tick.
  fm::ComPtr<Sink> late;
  auto quitter = advise("quitter", [&](Sink& self) {
    point->Unadvise(self.cookie);
    if (!late) late = advise("late");  // advised during the firing: from the next firing on
  });

  fm::DispatchDriver driver(gauge.get());
  ASSERT_EQ(driver.call("Tick"), S_OK);
  EXPECT_EQ(take_trace(), "first:1(1), thrower:1(1), quitter:1(1)");
  // By now quitter has left and late stands at the end of the list, so the second Tick reaches
  // first, thrower and late with count 2.
  ASSERT_EQ(driver.call("Tick"), S_OK);
  EXPECT_EQ(take_trace(), "first:1(2), thrower:1(2), late:1(2)");

  // A sink unadvised by an earlier one during the same firing is skipped.
  point->Unadvise(first->cookie);
  auto remover = advise("remover", [&](Sink&) { point->Unadvise(late->cookie); });
  point->Unadvise(thrower->cookie);
  // Now: late, remover. Re-advise late behind remover so that remover runs first.
  point->Unadvise(late->cookie);
  // Advise writes the new cookie into the same field that remover reads when it runs, so remover
  // disconnects the current connection and not the old one.
  point->Advise(late->unknown(), &late->cookie);
  ASSERT_EQ(driver.call("Tick"), S_OK);
  EXPECT_EQ(take_trace(), "remover:1(3)");
}

TEST_F(EventFiring, TheSourceStaysAliveWhenASinkReleasesIt) {
  // Not a counted reference: it stays usable after gauge is cleared only because point still holds
  // the object.
  Gauge* raw = gauge.get();
  auto releaser = advise("releaser", [&](Sink&) { gauge = nullptr; });
  auto after = advise("after", [&](Sink&) { EXPECT_EQ(raw->event_point().sink_count(), 2u); });
  VARIANT arg{};
  arg.vt = VT_I4;
  arg.lVal = 5;
  raw->fire(comtest::kChanged, {arg});
  EXPECT_EQ(take_trace(), "releaser:1(5), after:1(5)");
  EXPECT_FALSE(gauge);
  point = nullptr;  // the last reference: the Gauge goes now
}

TEST_F(EventFiring, AnObjectOutlivesItsOwnInvoke) {
  // Invoke is called on the bare pointer, so the caller holds no reference of its own during the
  // call. Once Invoke has returned, raw must not be used again.
  IDispatch* raw = gauge.get();
  auto releaser = advise("releaser", [&](Sink&) { gauge = nullptr; point = nullptr; });
  // The sink drops every outside reference while Tick runs; Tick, its firing and Invoke still finish.
  EXPECT_EQ(raw->Invoke(comtest::kTick, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(take_trace(), "releaser:1(1)");
  EXPECT_FALSE(gauge);
}

TEST_F(EventFiring, GoOnEndsTheFiringAndByRefArgumentsComeBack) {
  auto a = advise("a");
  auto b = advise("b");
  int asked = 0;
  // The question is asked before each sink: 1 < 2 lets a run, then 2 < 2 is false and ends the
  // firing ahead of b. Hence asked is 2 although one sink ran.
  gauge->fire(comtest::kChanged, {i4(1).get()}, [&] { return ++asked < 2; });
  EXPECT_EQ(take_trace(), "a:1(1)");
  EXPECT_EQ(asked, 2);

  // KeyPress passes the key by reference; a sink changes it and the firer sees the change.
  auto changer = advise("changer", [](Sink&) {});
  point->Unadvise(a->cookie);
  point->Unadvise(b->cookie);
  point->Unadvise(changer->cookie);
  // Made directly and not through advise, whose extra function does not receive the DISPPARAMS
  // needed here. The exact type test comes first because piVal is meaningful only for a
  // by-reference I2.
  auto upper = fm::make_object<Sink>([](Sink&, DISPID id, DISPPARAMS* dp) {
    if (id == comtest::kKeyPress && dp->cArgs == 1 && dp->rgvarg[0].vt == (VT_I2 | VT_BYREF))
      *dp->rgvarg[0].piVal = static_cast<SHORT>(*dp->rgvarg[0].piVal - 32);
  });
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(upper->unknown(), &cookie), S_OK);
  fm::DispatchDriver driver(gauge.get());
  Value key;
  // The letter a is 97; the sink takes off 32 in place, and Press returns the 65 it then finds.
  const VARIANT args[] = {i2('a').get()};
  ASSERT_EQ(driver.call("Press", args, key.out()), S_OK);
  EXPECT_EQ(key.text(), "I2 65");
}

TEST_F(EventFiring, ContainerEnumeratesItsPointsAndConnections) {
  auto container = gauge.query<IConnectionPointContainer>();
  fm::ComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(container->EnumConnectionPoints(points.put()), S_OK);
  std::vector<std::string> ids;
  IConnectionPoint* cp = nullptr;
  // The fetched count may be null only because one element is asked for at a time. Each pointer
  // handed out carries a reference, released at the end of the round.
  while (points->Next(1, &cp, nullptr) == S_OK) {
    IID iid{};
    cp->GetConnectionInterface(&iid);
    ids.push_back(iid == IID_IPropertyNotifySink ? "notify" : iid == comtest::DIID_DGaugeEvents ? "events" : "?");
    fm::ComPtr<IConnectionPointContainer> back;
    EXPECT_EQ(cp->GetConnectionPointContainer(back.put()), S_OK);
    EXPECT_TRUE(fm::same_object(back.get(), gauge->unknown()));
    cp->Release();
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"events", "notify"}));
  fm::ComPtr<IConnectionPoint> none;
  EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, none.put()), CONNECT_E_NOCONNECTION);

  auto a = advise("a");
  auto b = advise("b");
  fm::ComPtr<IEnumConnections> conns;
  ASSERT_EQ(point->EnumConnections(conns.put()), S_OK);
  CONNECTDATA cd[3];
  ULONG got = 0;
  // Three are asked for and two exist, so Next fills two entries, sets got to 2 and answers
  // S_FALSE; that is a short read, not a failure.
  EXPECT_EQ(conns->Next(3, cd, &got), S_FALSE);
  ASSERT_EQ(got, 2u);
  EXPECT_EQ(cd[0].dwCookie, a->cookie);
  EXPECT_EQ(cd[1].dwCookie, b->cookie);
  // Each filled entry owns a reference to its sink. Only the first got entries were written, so
  // the loop must not run to the array's size.
  for (ULONG i = 0; i < got; ++i) cd[i].pUnk->Release();
  EXPECT_EQ(point->Unadvise(9999), CONNECT_E_NOCONNECTION);
  // A sink without the event interface cannot connect.
  DWORD cookie = 0;
  // The Gauge itself plays the unfit sink: it fires these events but does not answer for their
  // IID. The new pointer takes its own reference before the temporary one lets go.
  fm::ComPtr<IUnknown> unk(static_cast<IUnknown*>(gauge.query<IProvideClassInfo>().get()));
  EXPECT_EQ(point->Advise(unk.get(), &cookie), CONNECT_E_CANNOTCONNECT);
}

TEST_F(EventFiring, ClassInfoNamesTheDefaultSourceAndItsEvents) {
  auto info2 = gauge.query<IProvideClassInfo2>();
  ASSERT_TRUE(info2);
  GUID source{};
  ASSERT_EQ(info2->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
  EXPECT_EQ(source, comtest::DIID_DGaugeEvents);

  fm::ComPtr<ITypeInfo> coclass;
  ASSERT_EQ(info2->GetClassInfo(coclass.put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_COCLASS);
  EXPECT_EQ(attr->guid, comtest::CLSID_Gauge);
  ASSERT_EQ(attr->cImplTypes, 2);
  // The attributes belong to the type info that gave them out: return them to the same object and
  // do not read attr afterwards.
  coclass->ReleaseTypeAttr(attr);

  // The source interface: flags default|source, names to DISPIDs, and the library it belongs to.
  fm::ComPtr<ITypeInfo> events;
  // Picks the source interface by its flags, not its position, so the order of the two entries
  // does not matter. A reference handle has meaning only for the type info that issued it, so
  // coclass also resolves it.
  for (UINT i = 0; i < 2; ++i) {
    INT flags = 0;
    HREFTYPE ref = 0;
    ASSERT_EQ(coclass->GetImplTypeFlags(i, &flags), S_OK);
    ASSERT_EQ(coclass->GetRefTypeOfImplType(i, &ref), S_OK);
    if (flags == (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) {
      ASSERT_EQ(coclass->GetRefTypeInfo(ref, events.put()), S_OK);
    }
  }
  ASSERT_TRUE(events);
  // Lower case on purpose: the event is declared as KeyPress, and the lookup must ignore case.
  std::u16string name = u"keypress";
  OLECHAR* names[] = {name.data()};
  MEMBERID id = 0;
  EXPECT_EQ(events->GetIDsOfNames(names, 1, &id), S_OK);
  EXPECT_EQ(id, comtest::kKeyPress);
  name = u"RunBlock";
  // The assignment may have moved the string's buffer, so the pointer has to be fetched again.
  names[0] = name.data();
  EXPECT_EQ(events->GetIDsOfNames(names, 1, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(fm::owning_library(events.get()), comtest::LIBID_ComTest);

  fm::ComPtr<ITypeLib> lib;
  UINT index = 0;
  ASSERT_EQ(events->GetContainingTypeLib(lib.put(), &index), S_OK);
  fm::ComPtr<ITypeInfo> again;
  // The library lists only the Gauge coclass, yet the event interface must be found through it.
  EXPECT_EQ(lib->GetTypeInfoOfGuid(comtest::DIID_DGaugeEvents, again.put()), S_OK);
  EXPECT_EQ(lib->GetTypeInfoOfGuid(IID_IDispatch, again.put()), TYPE_E_ELEMENTNOTFOUND);
}

}  // namespace

namespace {

// The helpers the Wire and the tests use: a function sink on the default source, named events, self-disconnect.
TEST(EventConnection, ConnectsToTheDefaultSourceAndNamesTheEvents) {
  auto gauge = fm::make_object<comtest::Gauge>();
  IID iid{};
  ASSERT_EQ(fm::default_source_iid(gauge->unknown(), &iid), S_OK);
  EXPECT_EQ(iid, comtest::DIID_DGaugeEvents);
  fm::ComPtr<ITypeInfo> events = fm::source_type_info(gauge->unknown());
  ASSERT_TRUE(events);
  EXPECT_EQ(fm::member_name(events.get(), comtest::kKeyPress), "KeyPress");
  // A DISPID without a name comes back as its number behind a hash sign.
  EXPECT_EQ(fm::member_name(events.get(), 77), "#77");

  std::string trace;
  fm::EventConnection second;
  // The handler refers to first before it has been assigned; this works because no event fires
  // until Tick. Disconnecting from inside must leave the running handler intact until it returns.
  fm::EventConnection first = fm::connect_events(gauge->unknown(), [&](DISPID id, DISPPARAMS* dp) {
    trace += "first " + fm::member_name(events.get(), id) + " " + fm::describe(dp->rgvarg[0]) + "; ";
    first.disconnect();  // inside its own call
  });
  second = fm::connect_events(gauge->unknown(), [&](DISPID id, DISPPARAMS* dp) {
    trace += "second " + fm::member_name(events.get(), id) + " " + fm::describe(dp->rgvarg[0]) + "; ";
  });
  ASSERT_TRUE(first && second);
  fm::DispatchDriver driver(gauge.get());
  driver.call("Tick");
  driver.call("Tick");
  // The first Tick reaches both handlers in connection order; the second, with count 2, finds only
  // second.
  EXPECT_EQ(trace, "first Changed I4 1; second Changed I4 1; second Changed I4 2; ");
  EXPECT_FALSE(first);
  EXPECT_EQ(gauge->event_point().sink_count(), 1u);
  // Assigning an empty connection ends the one held before, which brings the sink count to 0.
  second = fm::EventConnection();
  EXPECT_EQ(gauge->event_point().sink_count(), 0u);

  // An object without events.
  HRESULT hr = S_OK;
  auto info = gauge.query<ITypeInfo>();
  EXPECT_FALSE(info);
  // The type info stands in for an object that offers no events: the connection is empty and hr
  // tells why.
  EXPECT_FALSE(fm::connect_events(events.get(), [](DISPID, DISPPARAMS*) {}, &hr));
  EXPECT_EQ(hr, E_NOINTERFACE);
}

}  // namespace
