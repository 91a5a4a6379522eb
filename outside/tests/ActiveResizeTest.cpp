// The deliverable's registration under the layouts' kinds, and ActiveResize on windows loaded from layouts: its
// items or stream load and are dropped, nothing is saved, and the Wire's Initialize takes it for a plain control.
#include "outside/OutsideClasses.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/com/ClassRegistry.h"
#include "platform/forms/Form.h"
#include "platform/forms/Forms.h"
#include "platform/forms/LateBound.h"
#include "platform/ole/PropertyBag.h"
#include "platform/ole/Stream.h"
#include "platform/services/MachineRoot.h"
#include "testing/Deliverables.h"

namespace {

using fm::ComPtr;
using fm::forms::Form;

// Adds nothing to its base but the constructors; form_as and make_object need a concrete form type
// to name.
class LoadedForm final : public fm::forms::FormClass<LoadedForm> {
 public:
  using FormClass::FormClass;
};

// Registers the deliverables before each test and resets the forms after it. The assertion in
// SetUp is fatal, so a failed registration keeps the test body from running, while TearDown still
// runs.
struct OutsideForms : ::testing::Test {
  void SetUp() override { ASSERT_EQ(fm::testing::register_deliverables({"OutsideCtls", "Nestbay", "Wire"}), S_OK); }
  void TearDown() override { fm::forms::reset_forms_for_test(); }

  // Writes the layout text to the host path behind the C:\forms path, registers a factory for the
  // name and hands back the form as a plain pointer, which the caller does not own. Load is left
  // to the caller, so handlers can be attached first.
  LoadedForm* declare(const std::string& name, const std::string& text) {
    const std::string path = "C:\\forms\\" + name + ".layout";
    const auto host = fm::map_path(path);
    std::filesystem::create_directories(host.parent_path());
    // The temporary stream closes at the end of this statement, so the whole text is on disk
    // before the form is asked for. Binary mode keeps each \n as written.
    std::ofstream(host, std::ios::binary) << text;
    // Name and path are captured by value because the factory outlives this call.
    fm::forms::register_form_class(name, [name, path] { return ComPtr<Form>(fm::make_object<LoadedForm>(name, path)); });
    return fm::forms::form_as<LoadedForm>(name);
  }
};

TEST_F(OutsideForms, EveryKindResolvesToOurClass) {
  struct Case {
    const char* kind;
    CLSID clsid;
  } cases[] = {
      {"ActiveResizeCtl.ActiveResize", fm::outside::CLSID_ActiveResize},
      {"MathLibX.FFTX", fm::outside::CLSID_FFTX},
      {"mathlibx.sortx", fm::outside::CLSID_SortX},
      {"MSComDlg.CommonDialog", fm::outside::CLSID_CommonDialog},
      {"ComctlLib.TabStrip", fm::outside::CLSID_TabStrip},
      {"MSFlexGridLib.MSFlexGrid.1", fm::outside::CLSID_MSFlexGrid},
  };
  // The kinds also cover a name in lower case (mathlibx.sortx) and one with a version suffix
  // (MSFlexGrid.1).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    CLSID clsid{};
    const std::u16string w = fm::utf8_to_utf16(c.kind);
    ASSERT_EQ(CLSIDFromProgID(w.c_str(), &clsid), S_OK);
    EXPECT_EQ(clsid, c.clsid);
    ComPtr<IDispatch> object;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.put_void()), S_OK);
  }
}

TEST_F(OutsideForms, ActiveResizeDropsItsSettingsAndIsAPlainControl) {
  // ActiveResize1 carries named items and ActiveResize2 a byte stream, so both ways of storing
  // settings are loaded.
  LoadedForm* f = declare("Form16",
                          "Form Form16\n"
                          "  Begin ActiveResizeCtl.ActiveResize ActiveResize1\n"
                          "    Left = 120\n    ScreenHeight = 768\n    ResizeFonts = True\n    Caption = \"x\"\n"
                          "  End\n"
                          "  Begin ActiveResizeCtl.ActiveResize ActiveResize2\n"
                          "    Stream = 00 01 02 03 ff fe 10 20 30 40 50 60 70 80 90\n"
                          "  End\n"
                          "  Begin MathLibX.FFTX FFTX1\n  End\n"
                          "  Begin WIRE.WireCtrl.1 Wire1\n  End\n"
                          "End\n");
  // Attached before Load, so that the handler is in place when Form_Load comes.
  f->on("Form_Load", [f](fm::forms::EventArgs&) { fm::forms::call(f->control("Wire1"), "Initialize"); });
  ASSERT_EQ(f->Load(), S_OK) << f->load_error();

  for (const char* name : {"ActiveResize1", "ActiveResize2"}) {
    SCOPED_TRACE(name);
    fm::Variant object = fm::forms::get(f->control(name), "Object");
    ASSERT_EQ(object.vt, VT_DISPATCH);
    // What Initialize asks to tell a block from a plain control.
    EXPECT_EQ(fm::dispid_of(object.pdispVal, "FlowmeshInfo"), DISPID_UNKNOWN);
    // Nothing is saved, in either form.
    ComPtr<IUnknown> control(object.pdispVal);
    auto bag = fm::ole::PropertyBag::create();
    auto persist_bag = control.query<IPersistPropertyBag>();
    ASSERT_TRUE(persist_bag);
    // The last TRUE asks for all properties, even those at their defaults, so an empty bag means
    // that there is nothing to save at all.
    EXPECT_EQ(persist_bag->Save(bag.get(), TRUE, TRUE), S_OK);
    EXPECT_EQ(bag->size(), 0u);
    auto stream = fm::ole::MemoryStream::create({});
    auto persist_stream = control.query<IPersistStreamInit>();
    ASSERT_TRUE(persist_stream);
    EXPECT_EQ(persist_stream->Save(stream.get(), TRUE), S_OK);
    EXPECT_TRUE(stream->bytes().empty());
  }
}

}  // namespace
