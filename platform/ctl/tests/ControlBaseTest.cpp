// The control base: event firing and its trace, the per-sink go-on test, bound-property notices, dispatch
// exceptions, stock properties and colours, the control window and drawing, class facts, the About box.
#include "platform/ctl/tests/Fixture.h"
#include "platform/ctl/FontHolder.h"
#include "platform/gdi/Gdi.h"
#include "platform/ole/Font.h"
#include "platform/win/Input.h"
#include "platform/win/Timer.h"
#include "platform/win/Window.h"

namespace ctltest {
namespace {

using ControlBaseTest = ControlFixture;

TEST_F(ControlBaseTest, FiredEventsAndTheirArgumentsTrace) {
  fm::testing::TestContainer box;
  box.add(probe.get(), "Probe1");
  ASSERT_EQ(fm::DispatchDriver(box.extender("Probe1")).call("Fire"), S_OK);
  EXPECT_EQ(box.trace(),
            "Done, Report(self,0,\"No Errors\"), Flag(True), Value(2.5), Value(\"text\"), Tick(12), "
            "Report(Nothing,-5,\"none\")");
  // The first 12 characters are exactly "Probe1.Done,", enough to show the control's name put
  // before the event.
  EXPECT_EQ(box.trace_named().substr(0, 12), "Probe1.Done,");
}

// A sink that counts what reaches it.
class CountingSink final : public fm::ComObject<IDispatch> {
 public:
  int calls = 0;
  HRESULT GetTypeInfoCount(UINT* n) override { *n = 0; return S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, const IID&, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    ++calls;
    return S_OK;
  }

 protected:
  // A connection point asks a sink for its event interface when it is advised. A dispinterface is
  // called through IDispatch, so that pointer answers for the event id too; without this, Advise
  // would find no usable sink.
  void* query_extra(const IID& riid) override { return riid == DIID_DProbeEvents ? static_cast<IDispatch*>(this) : nullptr; }
};

// The test relies on sinks being called in the order they were advised: add connects the
// container's recorder first, so the recorder takes the single call that is allowed.
TEST_F(ControlBaseTest, GoOnIsAskedBeforeEachSink) {
  fm::testing::TestContainer box;
  box.add(probe.get(), "P");
  auto second = fm::make_object<CountingSink>();
  DWORD cookie = 0;
  ASSERT_EQ(probe->event_point().Advise(second->unknown(), &cookie), S_OK);
  probe->stop_after_sinks = 1;  // the recorder runs, the counting sink is skipped
  probe->FireEvent(kDone);
  EXPECT_EQ(box.trace(), "Done");
  EXPECT_EQ(second->calls, 0);
  // An explicit test replaces the control's own for one firing.
  probe->FireEventWith([] { return true; }, kTick, 3);
  // The trace was not cleared, so the first firing's Done still leads it.
  EXPECT_EQ(box.trace(), "Done, Tick(3)");
  EXPECT_EQ(second->calls, 1);
  probe->event_point().Unadvise(cookie);
}

// A handler that swallows the key.
class KeySwallower final : public fm::ComObject<IDispatch> {
 public:
  HRESULT GetTypeInfoCount(UINT* n) override { *n = 0; return S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID dispid, const IID&, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    // The event, the argument count and the exact by-reference type are checked before writing,
    // since piVal is a valid pointer only for VT_I2 | VT_BYREF.
    if (dispid == kKeyPress && p->cArgs == 1 && p->rgvarg[0].vt == (VT_I2 | VT_BYREF)) *p->rgvarg[0].piVal = 0;
    return S_OK;
  }

 protected:
  void* query_extra(const IID& riid) override { return riid == DIID_DProbeEvents ? static_cast<IDispatch*>(this) : nullptr; }
};

TEST_F(ControlBaseTest, ByReferenceArgumentsComeBackToTheFirer) {
  fm::testing::TestContainer box;
  box.add(probe.get(), "P");
  auto swallower = fm::make_object<KeySwallower>();
  DWORD cookie = 0;
  ASSERT_EQ(probe->event_point().Advise(swallower->unknown(), &cookie), S_OK);
  VARIANT key{};
  key.vt = VT_I2;
  key.iVal = 65;
  fm::Variant result;
  ASSERT_EQ(fm::DispatchDriver(box.extender("P")).call("Press", std::span<const VARIANT>(&key, 1), &result), S_OK);
  // The recorder runs before the swallower and so still sees 65; the & marks an argument passed by
  // reference.
  EXPECT_EQ(box.trace(), "KeyPress(&65)");
  // The 0 written through the pointer by the second sink is what Press hands back, so the change
  // made its way to the code that fired the event.
  EXPECT_EQ(result.to_i4(), 0);
  probe->event_point().Unadvise(cookie);
}

TEST_F(ControlBaseTest, DesignTimeOnlyNoticeReachesTheSinkInDesignMode) {
  fm::testing::TestContainer box(/*user_mode*/ false);
  box.add(probe.get(), "P");
  fm::DispatchDriver drv(box.extender("P"));
  drv.put("Bound", fm::Variant(4));
  EXPECT_EQ(box.trace(), "OnChanged(7)");
  // Without this the notice from design mode would still be in the trace and hide whether user
  // mode adds one.
  box.clear_trace();
  box.set_user_mode(true);
  drv.put("Bound", fm::Variant(5));
  EXPECT_EQ(box.trace(), "");
  // User mode holds back the notice, not the change itself.
  EXPECT_EQ(probe->m_bound, 5);
}

TEST_F(ControlBaseTest, ThrowErrorReachesTheCallerAsADispatchException) {
  fm::testing::TestContainer box;
  box.add(probe.get(), "P");
  fm::DispatchDriver drv(box.extender("P"));
  EXPECT_EQ(drv.put("Ratio", fm::Variant(-1.0)), CTL_E_INVALIDPROPERTYVALUE);
  EXPECT_EQ(drv.fault().description, "Ratio must not be negative.");
  // The refused put must leave the old value in place, so the check has to come before the store.
  EXPECT_EQ(probe->m_ratio, 2.5);
  EXPECT_EQ(drv.call("Fail"), DISP_E_BADPARAMCOUNT);
  VARIANT code{};
  code.vt = VT_I4;
  code.lVal = 0;
  EXPECT_EQ(drv.call("Fail", std::span<const VARIANT>(&code, 1)), CTL_E_INVALIDPROPERTYVALUE);
  EXPECT_EQ(drv.fault().description, "");
  // The same call made straight on the control's dispatch gives the bare DISP_E_EXCEPTION. The
  // driver's route above returned the code carried inside the exception instead, so callers of the
  // two must test for different results.
  fm::Variant raw;
  EXPECT_EQ(fm::invoke(probe->self_dispatch(), kFail, DISPATCH_METHOD, std::span<const VARIANT>(&code, 1), &raw),
            DISP_E_EXCEPTION);
}

TEST_F(ControlBaseTest, ColoursTranslate) {
  struct Case { OLE_COLOR in; COLORREF out; };
  // The high byte picks the kind of colour. 00, 01 and 02 come back unchanged; 80 takes the low
  // byte as a system colour index, so 0x80000005 is index 5, the window colour, white here. Index
  // 0x19 and high byte 03 give 0, which is also the black of 0x80000012, so the result alone does
  // not show that a colour was not understood.
  const Case cases[] = {
      {0x00123456, 0x00123456}, {0x80000005, 0x00FFFFFF}, {0x8000000F, 0x00C0C0C0}, {0x80000012, 0x00000000},
      {0x80000001, 0x00808000}, {0x02FF0000, 0x02FF0000}, {0x01000003, 0x01000003}, {0x80000019, 0}, {0x03000000, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(fm::ctl::TranslateColor(c.in), c.out) << std::hex << c.in;
}

TEST_F(ControlBaseTest, StockPropertiesAndTheirRefusals) {
  fm::testing::TestContainer box;
  // Set before the control is added, because the stock font is later expected to match it at 9.75
  // points.
  box.container().set_font(fm::ole::Font::create({"Arial", 9.75f}).get());
  box.add(probe.get(), "P");
  fm::DispatchDriver drv(box.extender("P"));
  ASSERT_EQ(drv.put(DISPID_BACKCOLOR, fm::Variant(static_cast<std::int32_t>(0x80000005))), S_OK);
  EXPECT_EQ(fm::ctl::TranslateColor(probe->GetBackColor()), 0x00FFFFFFu);
  EXPECT_TRUE(box.modified("P"));
  // Neither refused value can be resolved: 0x81 is not a known kind of colour, and 0x40 lies
  // beyond the system colour indexes.
  EXPECT_EQ(drv.put(DISPID_FORECOLOR, fm::Variant(static_cast<std::int32_t>(0x81000000))), CTL_E_INVALIDPROPERTYVALUE);
  EXPECT_EQ(drv.put(DISPID_BACKCOLOR, fm::Variant(static_cast<std::int32_t>(0x80000040))), CTL_E_INVALIDPROPERTYVALUE);
  ASSERT_EQ(drv.put(DISPID_BACKCOLOR, fm::Variant(std::uint32_t(0x8000000F))), S_OK);  // as stored, unsigned
  EXPECT_EQ(probe->GetBackColor(), 0x8000000Fu);
  ASSERT_EQ(drv.put(DISPID_BACKCOLOR, fm::Variant(0x00FF00)), S_OK);
  EXPECT_EQ(probe->GetBackColor(), 0x0000FF00u);
  EXPECT_EQ(drv.put(DISPID_BACKCOLOR, fm::Variant("red")), CTL_E_INVALIDPROPERTYVALUE);
  ASSERT_EQ(drv.put("Enabled", fm::Variant(false)), S_OK);
  EXPECT_FALSE(probe->GetEnabled());

  // The stock font starts as a copy of the container's.
  fm::Variant font;
  ASSERT_EQ(drv.get(DISPID_FONT, &font), S_OK);
  ASSERT_EQ(font.vt, VT_DISPATCH);
  fm::Variant size;
  ASSERT_EQ(fm::DispatchDriver(fm::ComPtr<IDispatch>(font.pdispVal)).get("Size", &size), S_OK);
  EXPECT_EQ(size.to_r8(), 9.75);
  // A separate object, so resizing the control's font cannot alter the container's.
  EXPECT_FALSE(fm::same_object(font.pdispVal, box.container().font()));
  // The new font is a temporary released at the end of this statement. Reading its name back
  // afterwards shows that the control kept a reference or a copy.
  ASSERT_EQ(drv.putref(DISPID_FONT, fm::Variant(static_cast<IDispatch*>(fm::ole::Font::create({"Courier", 12}).get()))),
            S_OK);
  EXPECT_EQ(fm::ole::font_desc_of(probe->GetFont()).name, "Courier");
}

TEST_F(ControlBaseTest, ControlWindowHooksAndDrawing) {
  fm::testing::TestContainer box;
  fm::ole::Site* site = box.add(probe.get(), "P");
  // Drops whatever add logged, so the lists below begin with activation.
  probe->log.clear();
  ASSERT_EQ(site->activate(RECT{0, 0, 16, 16}), S_OK);
  ASSERT_NE(probe->GetHwnd(), nullptr);
  EXPECT_TRUE(IsChild(box.window(), probe->GetHwnd()));
  fm::Variant hwnd;
  ASSERT_EQ(fm::DispatchDriver(box.extender("P")).get("hWnd", &hwnd), S_OK);
  // The property carries 32 bits, so the handle is narrowed in the same way before comparing.
  EXPECT_EQ(hwnd.to_i4(), static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(probe->GetHwnd())));
  EXPECT_EQ(SendMessage(probe->GetHwnd(), WM_HELP, 0, 0), TRUE);
  // F1 leads to the same hook as WM_HELP, which accounts for the second OnHelp.
  SendMessage(probe->GetHwnd(), WM_KEYDOWN, VK_F1, 0);
  EXPECT_EQ(probe->log, (std::vector<std::string>{"OnCreate", "OnHelp", "OnHelp"}));
  // Put back to the state just after creation, without the help entries, so that the final list
  // reads as the window's whole life.
  probe->log = {"OnCreate"};
  EXPECT_TRUE(probe->RecreateControlWindow());
  // A child window gets no paint while its parent is hidden. Once shown and invalidated,
  // UpdateWindow paints at once, which puts OnDraw in the log before the deactivation.
  ShowWindow(box.window(), SW_SHOW);
  probe->InvalidateControl();
  UpdateWindow(probe->GetHwnd());
  ASSERT_EQ(site->deactivate(), S_OK);
  EXPECT_EQ(probe->GetHwnd(), nullptr);
  EXPECT_EQ(probe->log, (std::vector<std::string>{"OnCreate", "OnDestroy", "OnCreate", "OnDraw(0,0,16,16)", "OnDestroy"}));

  // Taken out of its container, the control loses its window before its site.
  ASSERT_EQ(site->activate(RECT{0, 0, 16, 16}), S_OK);
  probe->log.clear();
  box.remove("P");
  EXPECT_EQ(probe->log, (std::vector<std::string>{"OnDestroy", "SetClientSite(none)"}));
  // The removal ended the old site, so the pointer is taken anew for the steps that follow.
  site = box.add(probe.get(), "P");

  probe->log.clear();
  // Stays set to the end of the test, so all the drawing below happens without a window.
  probe->refuse_window = true;
  EXPECT_EQ(site->activate(RECT{0, 0, 16, 16}), E_FAIL);
  EXPECT_EQ(probe->GetHwnd(), nullptr);

  // Without a window, a redraw request goes to the site, and the container draws through IViewObject.
  const int before = site->view_changes();
  probe->InvalidateControl();
  EXPECT_EQ(site->view_changes(), before + 1);
  ASSERT_EQ(site->draw(nullptr, RECT{2, 3, 18, 19}), S_OK);
  // The rectangle arrives where the container placed it, while the windowed drawing above started
  // at 0,0.
  EXPECT_EQ(probe->log.back(), "OnDraw(2,3,18,19)");
  probe->SetBackColor(0x80000005);  // window colour: white
  auto picture = box.draw("P", 8, 8);
  ASSERT_TRUE(picture);
  // Opposite corners of the 8 by 8 picture, to show that the background fill reaches both ends.
  EXPECT_EQ(picture->pixel(0, 0), 0x00FFFFFFu);
  EXPECT_EQ(picture->pixel(7, 7), 0x00FFFFFFu);
}

TEST_F(ControlBaseTest, AFontHolderMakesItsDrawingFontAgainAfterAChange) {
  fm::ctl::FontHolder holder;
  holder.set(fm::ole::Font::create({"Arial", 12}).get());
  HDC dc = CreateCompatibleDC(nullptr);
  // The old font is selected back before returning because GDI must not delete a font that is
  // still selected into a device context, and hfont() deletes its font after a change.
  const auto height = [&](HFONT f) {
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(f));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    return tm.tmHeight;
  };
  HFONT first = holder.hfont();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(holder.hfont(), first);
  const LONG at12 = height(first);
  // Changed through the font object and not through set(), so only the comparison of descriptions
  // inside hfont() can notice it.
  fm::DispatchDriver(fm::ComPtr<IDispatch>(holder.font())).put("Size", fm::Variant(24.0f));
  // This call deletes the font behind first, which is why at12 was measured earlier. The requested
  // height goes from -16 to -32.
  const LONG at24 = height(holder.hfont());
  EXPECT_GT(at24, at12);
  DeleteDC(dc);
}

TEST_F(ControlBaseTest, ClassFacts) {
  SIZEL size{};
  ASSERT_EQ(probe->GetExtent(DVASPECT_CONTENT, &size), S_OK);
  // Extents are in hundredths of a millimetre: 16 pixels at 96 dpi make 16 * 2540 / 96 = 423.3,
  // cut to 423.
  EXPECT_EQ(size.cx, 423);
  EXPECT_EQ(size.cy, 423);
  DWORD misc = 0;
  ASSERT_EQ(probe->GetMiscStatus(DVASPECT_CONTENT, &misc), S_OK);
  EXPECT_EQ(misc, 0x20491u);
  fm::Bstr name;
  ASSERT_EQ(probe->GetUserType(USERCLASSTYPE_FULL, name.put()), S_OK);
  EXPECT_EQ(name.utf8(), "Probe Control");
  CLSID clsid{};
  probe->GetClassID(&clsid);
  EXPECT_EQ(clsid, CLSID_Probe);
  GUID source{};
  ASSERT_EQ(probe->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
  EXPECT_EQ(source, DIID_DProbeEvents);
  CAUUID pages{};
  ASSERT_EQ(probe->GetPages(&pages), S_OK);
  ASSERT_EQ(pages.cElems, 1u);
  EXPECT_EQ(pages.pElems[0], CLSID_ProbePage);
  // The page array passes to the caller, who frees it here with delete[].
  delete[] pages.pElems;
  EXPECT_EQ(probe->control_class_info().toolbox_bitmap, 3);

  // The same facts are the registration entry.
  const fm::ClassDecl decl = fm::ctl::control_decl<Probe>("CtlTest.Probe.1");
  EXPECT_EQ(decl.clsid, CLSID_Probe);
  EXPECT_EQ(decl.coclass, "Probe");
  EXPECT_EQ(decl.user_type_name, "Probe Control");
  EXPECT_EQ(decl.misc_status, 0x20491u);
  EXPECT_EQ(decl.toolbox_bitmap, 3);
  fm::ComPtr<IUnknown> made;
  // Matching facts would not show that the factory works, so one object is made and asked for
  // IOleObject.
  ASSERT_EQ(decl.create(IID_IUnknown, made.put_void()), S_OK);
  EXPECT_TRUE(made.query<IOleObject>());
}

TEST_F(ControlBaseTest, AboutBoxGoesThroughTheResponder) {
  fm::testing::TestContainer box;
  box.add(probe.get(), "P");
  // The answer is queued first because the call returns only after the dialog has ended.
  fm::dialog_answer_next(IDOK, "Probe Control");
  ASSERT_EQ(fm::DispatchDriver(box.extender("P")).call(DISPID_ABOUTBOX), S_OK);
  const auto records = fm::dialog_records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, "About");
  EXPECT_EQ(records[0].caption, "About Probe Control");
  EXPECT_EQ(records[0].text, "Probe Control\nVersion 1.0");
  EXPECT_EQ(records[0].owner, box.window());
}

// While the About box is up, the thread's loop runs (timers tick) and the owner is disabled.
TEST_F(ControlBaseTest, TheAboutBoxIsModal) {
  fm::testing::TestContainer box;
  box.add(probe.get(), "P");
  // The timer callback is a plain function pointer and its lambda can capture nothing, so what it
  // shares with the test is static.
  static int ticks = 0;
  static bool owner_enabled_in_tick = true;
  static HWND owner = nullptr;
  // Statics outlive the test body, so a repeated run in one process would otherwise start from the
  // old count.
  ticks = 0;
  owner = box.window();
  const UINT_PTR timer = SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR, DWORD) {
    ++ticks;
    owner_enabled_in_tick = IsWindowEnabled(owner);
  });
  fm::dialog_answer_next(IDOK, "Probe Control", /*after_ms*/ 1000);
  ASSERT_EQ(probe->AboutBox(), S_OK);
  // The box stays up for 1000 ms with a tick due each 100 ms, about ten in all; one may be missed.
  EXPECT_GE(ticks, 9);
  // Holds what the last tick saw, while the next line shows that the owner is enabled again once
  // the box has closed.
  EXPECT_FALSE(owner_enabled_in_tick);
  EXPECT_TRUE(IsWindowEnabled(box.window()));
  // A timer without a window is known only by the id SetTimer returned; left running, it would go
  // on ticking into later tests.
  KillTimer(nullptr, timer);
}

}  // namespace
}  // namespace ctltest
