// Hosting: the site comes before the settings, ambient properties, the extender and its identity, the
// container's enumeration.
#include "platform/ctl/tests/Fixture.h"
#include "platform/com/ClassRegistry.h"
#include "platform/ole/ControlHost.h"
#include "platform/ole/Stream.h"
#include "platform/win/Window.h"

namespace ctltest {
namespace {

using HostingTest = ControlFixture;

// Puts probe controls into a test container or a host window and checks what passes between
// control and host. The probe logs its site and exchange calls, so the tests read the order of
// events from that log and the results from its public members. Script-like access goes through
// the extender, reached by a dispatch driver; placement is read back from the real window. The
// fixture supplies one probe per test, and tests that need more make their own. The last test
// swaps the container for a host window that creates its control from a registered class.
std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : "; ") + s;
  return out;
}

// The log is compared whole, so an extra or swapped call fails too. A control added without stored
// settings gets a reset exchange, one added from a stream gets a load, and both already have their
// site by then.
TEST_F(HostingTest, SiteIsSetBeforeTheSettingsLoadAndRemovalIsTold) {
  {
    fm::testing::TestContainer box;
    box.add(probe.get(), "Probe1");
    auto stream = fm::ole::MemoryStream::create();
    auto second = fm::make_object<Probe>();
    box.add_from_stream(second.get(), "Probe2", stream.get());
    EXPECT_EQ(joined(probe->log), "SetClientSite(site); Exchange(reset, site)");
    EXPECT_EQ(joined(second->log), "SetClientSite(site); Exchange(load, site)");
    box.remove("Probe1");
    EXPECT_EQ(probe->log.back(), "SetClientSite(none)");
    EXPECT_EQ(probe->client_site(), nullptr);
  }
}

TEST_F(HostingTest, AmbientUserModeAndDisplayName) {
  // An unsited control answers as if in run mode with an empty name. The false value expected
  // below can therefore only come from the container.
  EXPECT_TRUE(probe->AmbientUserMode());  // no site
  EXPECT_EQ(probe->AmbientDisplayName(), "");
  fm::testing::TestContainer box(/*user_mode*/ false);
  box.add(probe.get(), "Probe7");
  EXPECT_FALSE(probe->AmbientUserMode());
  EXPECT_EQ(probe->AmbientDisplayName(), "Probe7");
  box.set_user_mode(true);
  EXPECT_TRUE(probe->AmbientUserMode());
  box.container().set_locale(0x0407);
  EXPECT_EQ(probe->AmbientLocaleID(), 0x0407u);
  EXPECT_EQ(probe->GetSafeOwnerWindow(), box.window());
}

TEST_F(HostingTest, ExtenderPassesControlDispidsThroughAndKeepsItsIdentity) {
  fm::testing::TestContainer box;
  box.add(probe.get(), "Probe1");
  fm::ComPtr<IDispatch> ext = probe->GetExtendedControl();
  ASSERT_TRUE(ext);
  // Raw pointers are compared, not just COM identity: while ext keeps the extender alive, the
  // control and the container must hand out the very same interface pointer.
  EXPECT_EQ(ext.get(), probe->GetExtendedControl().get());
  EXPECT_EQ(ext.get(), box.extender("Probe1").get());
  EXPECT_FALSE(fm::same_object(ext.get(), probe->self_dispatch()));

  // The control's own members keep the control's DISPIDs through the extender.
  struct Case { const char* name; DISPID dispid; };
  // The table mixes both sources: Count, bound, BackColor and Enabled keep the control's numbers,
  // while Name and Visible get the extender's own.
  const Case cases[] = {{"Count", kCount}, {"bound", kBound}, {"BackColor", DISPID_BACKCOLOR},
                        {"Enabled", DISPID_ENABLED}, {"Name", fm::ole::kExtName}, {"Visible", fm::ole::kExtVisible},
                        {"Object", DISPID_OBJECT}};
  for (const Case& c : cases) EXPECT_EQ(fm::dispid_of(ext.get(), c.name), c.dispid) << c.name;
  EXPECT_EQ(fm::dispid_of(ext.get(), "NoSuchMember"), DISPID_UNKNOWN);

  fm::DispatchDriver drv(ext);
  // The put uses the control's DISPID on the extender and must land in the control's field. The
  // read through DISPID_VALUE then returns the same 41, so the default member is forwarded as
  // well.
  ASSERT_EQ(drv.put(kCount, fm::Variant(41)), S_OK);
  EXPECT_EQ(probe->m_count, 41);
  fm::Variant v;
  ASSERT_EQ(drv.get(DISPID_VALUE, &v), S_OK);  // the control's default member
  EXPECT_EQ(v.to_i4(), 41);
  // The name lookup above gives kExtName; a caller using the stock DISPID_NAME must get the site's
  // name too.
  ASSERT_EQ(drv.get(DISPID_NAME, &v), S_OK);
  EXPECT_EQ(v.to_text(), "Probe1");
  ASSERT_EQ(drv.get("Object", &v), S_OK);
  EXPECT_TRUE(fm::same_object(v.pdispVal, probe->self_dispatch()));
  EXPECT_EQ(drv.get("Index", &v), DISP_E_MEMBERNOTFOUND);  // not in a control array
  // Left goes in as an integer and is read back as a double, with no control window activated yet.
  EXPECT_EQ(drv.put("Left", fm::Variant(120)), S_OK);
  ASSERT_EQ(drv.get("Left", &v), S_OK);
  EXPECT_EQ(v.to_r8(), 120.0);
}

TEST_F(HostingTest, TheExtendersPlacementMovesAndShowsTheControlWindow) {
  fm::testing::TestContainer box;
  fm::ole::Site* site = box.add(probe.get(), "P");
  fm::DispatchDriver drv(box.extender("P"));
  // Position is set before activation, so the window must be created at the stored place: 150 / 15
  // = 10 pixels across and 300 / 15 = 20 down.
  drv.put("Left", fm::Variant(150));
  drv.put("Top", fm::Variant(300));
  ASSERT_EQ(site->activate(), S_OK);
  RECT r{};
  GetWindowRect(probe->GetHwnd(), &r);
  POINT origin{0, 0};
  // GetWindowRect gives screen coordinates, so the container's client origin is subtracted to get
  // the offset inside it.
  ClientToScreen(box.window(), &origin);
  EXPECT_EQ(r.left - origin.x, 10);  // 15 twips a pixel
  EXPECT_EQ(r.top - origin.y, 20);
  EXPECT_EQ(r.right - r.left, 16);  // the default 240 twips
  // With the window active, a new width must take effect at once: 480 / 15 = 32 pixels. The
  // control's extent follows in its own unit, 480 * 2540 / 1440 = 846.67, rounded to 847.
  drv.put("Width", fm::Variant(480));
  GetWindowRect(probe->GetHwnd(), &r);
  EXPECT_EQ(r.right - r.left, 32);
  EXPECT_EQ(probe->extent().cx, 847);  // 480 twips in 1/100 mm
  drv.put("Visible", fm::Variant(false));
  // The style bit describes this window alone; IsWindowVisible would also depend on its parents
  // being shown.
  EXPECT_FALSE(GetWindowLong(probe->GetHwnd(), GWL_STYLE) & WS_VISIBLE);
  drv.put("Visible", fm::Variant(true));
  EXPECT_TRUE(GetWindowLong(probe->GetHwnd(), GWL_STYLE) & WS_VISIBLE);
}

TEST_F(HostingTest, ControlArrayIndexReads) {
  fm::testing::TestContainer box;
  box.add(probe.get(), "Knob", 3);
  fm::Variant v;
  fm::DispatchDriver drv(box.extender("Knob"));
  ASSERT_EQ(drv.get("Index", &v), S_OK);
  EXPECT_EQ(v.vt, VT_I2);
  EXPECT_EQ(v.iVal, 3);
  // The name matches without regard to case, but the index must match exactly: 3 finds the site, 4
  // finds nothing.
  EXPECT_EQ(box.container().find("knob", 3), box.site("Knob"));
  EXPECT_EQ(box.container().find("knob", 4), nullptr);
}

// A form object as the forms runtime will plug in: it answers Name and Controls.
class TestForm final : public fm::DispatchObject<TestForm> {
 public:
  static const fm::DispatchTable& dispatch_table() {
    using M = fm::Members<TestForm>;
    // A function-local static, so the table is built on first use and shared by all instances.
    static const fm::DispatchTable table(IID_IDispatch, "Form", {
        M::get<&TestForm::get_Name, VT_BSTR>("Name", 1),
        M::get<&TestForm::get_Controls, VT_I4>("Controls", 2),
    });
    return table;
  }
  // The caller owns the returned BSTR and must free it.
  HRESULT get_Name(BSTR* out) { *out = fm::alloc_bstr_utf8("Form1"); return S_OK; }
  // The count is zero even when controls are placed; the test below only needs the read to
  // succeed.
  HRESULT get_Controls(LONG* out) { *out = 0; return S_OK; }
};

TEST_F(HostingTest, EnumObjectsGivesTheFormFirstThenControlsInCreationOrder) {
  fm::testing::TestContainer box;
  auto form = fm::make_object<TestForm>();
  box.container().set_form(form.get());
  auto second = fm::make_object<Probe>();
  auto third = fm::make_object<Probe>();
  // Added as C, A, B, which is neither name order nor the order the objects were made, so only
  // creation order of the sites can satisfy the checks.
  box.add(third.get(), "C");
  box.add(probe.get(), "A");
  box.add(second.get(), "B");

  fm::ComPtr<IOleContainer> container;
  // The container is reached through the control's own client site, the route a control has to its
  // siblings.
  ASSERT_EQ(probe->client_site()->GetContainer(container.put()), S_OK);
  fm::ComPtr<IEnumUnknown> items;
  ASSERT_EQ(container->EnumObjects(OLECONTF_OTHERS, items.put()), S_OK);
  std::vector<fm::ComPtr<IUnknown>> got;
  // Next returns a pointer that already carries a reference; adopt takes it over without adding
  // another, which would leak the object.
  IUnknown* one = nullptr;
  while (items->Next(1, &one, nullptr) == S_OK) got.push_back(fm::ComPtr<IUnknown>::adopt(one));
  ASSERT_EQ(got.size(), 4u);
  EXPECT_TRUE(fm::same_object(got[0].get(), form.get()));
  EXPECT_TRUE(fm::same_object(got[1].get(), third->self_dispatch()));
  EXPECT_TRUE(fm::same_object(got[2].get(), probe->self_dispatch()));
  EXPECT_TRUE(fm::same_object(got[3].get(), second->self_dispatch()));

  // Only the form answers Controls, so the first object a Wire accepts is the form.
  for (const auto& item : got) {
    fm::Variant v;
    // The lookup must fail on each probe as well as succeed on the form.
    const bool answers = SUCCEEDED(fm::DispatchDriver(item.query<IDispatch>()).get("Controls", &v));
    EXPECT_EQ(answers, item.get() == got[0].get());
  }
  fm::ComPtr<IDispatch> container_of;
  fm::Variant v;
  ASSERT_EQ(fm::DispatchDriver(box.extender("A")).get("Container", &v), S_OK);
  EXPECT_TRUE(fm::same_object(v.pdispVal, form.get()));
}

TEST_F(HostingTest, AControlIsPlacedOnce) {
  fm::testing::TestContainer box;
  ASSERT_NE(box.add(probe.get(), "A"), nullptr);
  // The second add is refused with null and must leave no half-made site behind, hence the count
  // of one.
  EXPECT_EQ(box.add(probe.get(), "B"), nullptr);
  EXPECT_EQ(box.container().sites().size(), 1u);
}

}  // namespace
}  // namespace ctltest

namespace ctltest {
namespace {

TEST_F(HostingTest, AHostWindowCreatesItsControlByClassAndLetsGoWithItsWindow) {
  fm::testing::TestContainer box;  // for its window
  Probe* made = nullptr;
  // The factory lambda captures nothing, so it reaches the local variable through this static
  // pointer.
  static Probe** s_made = nullptr;
  s_made = &made;
  const DWORD cookie = fm::add_class_object(CLSID_Probe, [](const IID& riid, void** ppv) {
    auto p = fm::make_object<Probe>();
    *s_made = p.get();
    // QueryInterface takes the caller's reference before p releases its own at the end of the
    // lambda. The raw pointer in made holds none.
    return p->QueryInterface(riid, ppv);
  });
  HRESULT hr = S_OK;
  fm::ole::ControlHost* host =
      fm::ole::ControlHost::create(box.window(), 7891, fm::guid_string(CLSID_Probe), RECT{0, 0, 100, 50}, &hr);
  ASSERT_NE(host, nullptr) << fm::hresult_name(hr);
  ASSERT_NE(made, nullptr);
  // The number given to create is the child window's id, so GetDlgItem on the parent leads back to
  // the host.
  EXPECT_EQ(fm::ole::ControlHost::from_window(GetDlgItem(box.window(), 7891)), host);
  EXPECT_TRUE(fm::same_object(host->control(), made->self_dispatch()));
  EXPECT_TRUE(host->dispatch());
  EXPECT_EQ(GetParent(made->GetHwnd()), host->window());
  EXPECT_EQ(made->GetSafeOwnerWindow(), host->window());
  // Without this reference the control could be destroyed with its host, and the reads through
  // made below would touch freed memory.
  fm::ComPtr<IUnknown> keep(host->control());
  DestroyWindow(host->window());
  EXPECT_EQ(made->log.back(), "SetClientSite(none)");
  EXPECT_EQ(made->GetHwnd(), nullptr);
  fm::revoke_class_object(cookie);

  // An unknown class name must give both a null host and a failure code.
  EXPECT_EQ(fm::ole::ControlHost::create(box.window(), 1, "NoSuch.Class.1", RECT{0, 0, 1, 1}, &hr), nullptr);
  EXPECT_TRUE(FAILED(hr));
}

}  // namespace
}  // namespace ctltest
