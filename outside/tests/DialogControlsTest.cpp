// CommonDialog and TabStrip as the list dialog, its file page and the settings dialogs call them: the browse
// sequence by DISPID with OK and Cancel, and the tab strip's click order, cancel and selected tab on a window
// loaded from a layout.
#include "outside/CommonDialog.h"
#include "outside/TabStrip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/forms/CommonDialogs.h"
#include "platform/forms/Form.h"
#include "platform/forms/Forms.h"
#include "platform/forms/LateBound.h"
#include "platform/ole/PropertyBag.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Input.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "testing/Deliverables.h"
#include "testing/TestContainer.h"

namespace {

using fm::ComPtr;
using fm::Variant;
using fm::forms::Form;

// The browse of the list dialog: CancelError, Flags 4, the filter, FilterIndex 2, ShowOpen.
HRESULT browse(fm::DispatchDriver& d) {
  // A refused put is reported without stopping the sequence. The ShowOpen result goes back
  // unchecked, because callers expect S_OK in one case and the cancel error in another.
  EXPECT_EQ(d.put(18, Variant(true)), S_OK);
  EXPECT_EQ(d.put(7, Variant(4)), S_OK);
  EXPECT_EQ(d.put(3, Variant("All Files (*.*)|*.*|Text Files(*.txt)|*.txt")), S_OK);
  EXPECT_EQ(d.put(23, Variant(2)), S_OK);
  return d.call(30);
}

std::string file_name(fm::DispatchDriver& d) {
  Variant v;
  EXPECT_EQ(d.get(1, &v), S_OK);
  return v.to_text().value_or("?");
}

TEST(CommonDialog, ShowOpenLeavesThePathOrRaisesOnCancel) {
  // Clears what earlier tests logged; the check for exactly one log entry below depends on it.
  fm::forms::reset_common_dialogs_for_test();
  auto dialog = fm::make_object<fm::outside::CommonDialog>();
  fm::testing::TestContainer box;
  box.add(dialog.get(), "CommonDialog1");
  fm::DispatchDriver d{ComPtr<IDispatch>(dialog->self_dispatch())};

  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "C:\\data\\t.txt", 0});
  EXPECT_EQ(browse(d), S_OK);
  EXPECT_EQ(file_name(d), "C:\\data\\t.txt");
  const auto log = fm::forms::common_dialog_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].kind, "FileOpen");
  EXPECT_EQ(log[0].filter_index, 2u);
  EXPECT_EQ(log[0].flags & 0x4, 0x4u);
  // The filter text has four parts between bars, read as two pairs of caption and pattern.
  // FilterIndex counts from 1, so the 2 put by browse means filters[1], the text files.
  ASSERT_EQ(log[0].filters.size(), 2u);
  EXPECT_EQ(log[0].filters[1].first, "Text Files(*.txt)");
  EXPECT_EQ(log[0].filters[1].second, "*.txt");

  // Cancel with CancelError: error 32755, the name kept.
  fm::dialog_answer_next(IDCANCEL);
  // 0x7FF3 is 32755, in the low word of the HRESULT. The cast is needed because the literal is
  // unsigned and HRESULT is signed.
  EXPECT_EQ(browse(d), static_cast<HRESULT>(0x800A7FF3));
  EXPECT_EQ(d.fault().description, "Cancel was selected.");
  EXPECT_EQ(file_name(d), "C:\\data\\t.txt");

  // Without CancelError a cancel returns normally, the name kept.
  ASSERT_EQ(d.put(18, Variant(false)), S_OK);
  fm::dialog_answer_next(IDCANCEL);
  // browse would turn CancelError on again, so ShowOpen is called directly here and the other
  // properties aren't put a second time.
  EXPECT_EQ(d.call(30), S_OK);
  EXPECT_EQ(file_name(d), "C:\\data\\t.txt");

  // A dialog that fails is an error, not a cancel.
  fm::forms::fail_next_common_dialog(FNERR_BUFFERTOOSMALL);
  // 12291 is 0x3003, the value of FNERR_BUFFERTOOSMALL. CancelError is still False, which shows
  // that it silences cancels but not failures.
  EXPECT_EQ(d.call(30), E_FAIL);
  EXPECT_EQ(d.fault().description, "The file dialog failed (code 12291).");
  EXPECT_EQ(file_name(d), "C:\\data\\t.txt");
}

class LoadedForm final : public fm::forms::FormClass<LoadedForm> {
 public:
  using FormClass::FormClass;
};

// Each test gets a form loaded from a layout written here; the handlers record the strip's events
// in firing order.
struct TabStripForm : ::testing::Test {
  LoadedForm* form = nullptr;
  std::vector<std::string> trace;
  bool cancel = false;

  void SetUp() override {
    ASSERT_EQ(fm::testing::register_deliverables({"OutsideCtls"}), S_OK);
    const std::string path = "C:\\forms\\PropertyDlg.layout";
    const auto host = fm::map_path(path);
    // An ofstream doesn't create folders, so the folder must exist first. The stream is a
    // temporary that closes at the end of its statement, so the whole layout is on disk before
    // Load reads it.
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary) << "Form PropertyDlg\n"
                                             "  Begin Forms.TextBox FileText\n  End\n"
                                             "  Begin ComctlLib.TabStrip TabStrip1\n"
                                             "    Left = 60\n    Top = 0\n    Width = 5925\n    Height = 3975\n"
                                             "    Tabs = 2\n"
                                             "    Tab1.Caption = \"File Browse\"\n    Tab1.Key = \"File\"\n"
                                             "    Tab2.Caption = \"General\"\n    Tab2.Key = \"List\"\n"
                                             "  End\n"
                                             "  Begin Forms.Label FileLabel\n    Caption = \"File Name:\"\n  End\n"
                                             "End\n";
    // path is captured by copy because the factory stays registered after SetUp has returned.
    fm::forms::register_form_class("PropertyDlg",
                                   [path] { return ComPtr<Form>(fm::make_object<LoadedForm>("PropertyDlg", path)); });
    form = fm::forms::form_as<LoadedForm>("PropertyDlg");
    form->on("TabStrip1_BeforeClick", [this](fm::forms::EventArgs& a) {
      trace.push_back("BeforeClick(" + a.arg(0).to_text().value_or("?") + ")");
      // Argument 0 is the cancel flag. It is traced first, so the trace shows the 0 it came with,
      // and only then set to -1, the 16-bit True.
      if (cancel) a.set(0, Variant(std::int16_t{-1}));
    });
    form->on("TabStrip1_Click", [this](fm::forms::EventArgs&) {
      // Reading the selection inside the handler proves that it has already moved when Click
      // fires.
      trace.push_back("Click(" + selected("Key") + "," + selected("Caption") + ")");
    });
    ASSERT_EQ(form->Load(), S_OK) << form->load_error();
  }
  void TearDown() override { fm::forms::reset_forms_for_test(); }

  std::string selected(const char* member) {
    Variant tab = fm::forms::get(form->control("TabStrip1"), "SelectedItem");
    return fm::forms::get(tab.pdispVal, member).to_text().value_or("?");
  }
  HWND strip_window() {
    Variant object = fm::forms::get(form->control("TabStrip1"), "Object");
    // The result is nullptr when the object has no IOleWindow; the test checks for that before it
    // sends any press.
    auto window = ComPtr<IUnknown>(object.pdispVal).query<IOleWindow>();
    HWND h = nullptr;
    if (window) window->GetWindow(&h);
    return h;
  }
  // A press at a point of the strip's window, in pixels.
  void press(int x, int y) { SendMessage(strip_window(), WM_LBUTTONDOWN, 0, MAKELPARAM(x, y)); }
  std::string joined() {
    std::string s;
    for (const std::string& t : trace) s += (s.empty() ? "" : ", ") + t;
    // Emptying the trace makes each check cover only the events since the last one.
    trace.clear();
    return s;
  }
};

TEST_F(TabStripForm, AClickOnAnotherTabSelectsItUnlessCancelled) {
  ASSERT_NE(strip_window(), nullptr);
  EXPECT_EQ(selected("Key"), "File");
  EXPECT_EQ(selected("Index"), "1");
  // "File Browse" is 89 pixels wide from x = 2, so x = 100 is on "General".
  const int general_x = 2 + fm::outside::TabStrip::tab_width("File Browse") + 10;
  cancel = true;
  // The press lands at x = 2 + 89 + 10 = 101, on the second tab. With cancel set, BeforeClick
  // fires alone and the selection stays.
  press(general_x, 8);
  EXPECT_EQ(joined(), "BeforeClick(0)");
  EXPECT_EQ(selected("Key"), "File");
  cancel = false;
  press(general_x, 8);
  EXPECT_EQ(joined(), "BeforeClick(0), Click(List,General)");
  // The selected tab, and a press below the tab row, fire nothing.
  press(general_x, 8);
  // x = 20 lies within the unselected first tab's width, so only y = 60 keeps this press from
  // selecting it.
  press(20, 60);
  EXPECT_EQ(joined(), "");
  // A tab's Selected put works as a click.
  Variant tabs = fm::forms::get(form->control("TabStrip1"), "Tabs");
  Variant first = fm::forms::get(tabs.pdispVal, "Item", 1);
  fm::forms::put(first.pdispVal, "Selected", true);
  EXPECT_EQ(joined(), "BeforeClick(0), Click(File,File Browse)");
  // Item takes a position counted from 1 or a tab's key: 1 gave the File tab, "List" gives
  // General.
  EXPECT_EQ(fm::forms::get(fm::forms::get(tabs.pdispVal, "Item", "List").pdispVal, "Caption").to_text(), "General");
  EXPECT_EQ(fm::forms::get(tabs.pdispVal, "Count").to_i4(), 2);
}

TEST(TabStrip, TabsPersistInTheirOrderAndAFreshStripHasNone) {
  auto strip = fm::make_object<fm::outside::TabStrip>();
  fm::testing::TestContainer box;
  auto bag = fm::ole::PropertyBag::create();
  // The bag holds no Tab1.Key, so the strip must load without it and answer an empty key.
  for (auto [name, value] : {std::pair{"Tabs", Variant(1)}, {"Tab1.Caption", Variant("General")}}) {
    const std::u16string n = fm::utf8_to_utf16(name);
    bag->Write(n.c_str(), &value);
  }
  box.add_from_bag(strip.get(), "TabStrip1", bag.get());
  ASSERT_EQ(strip->tab_count(), 1);
  EXPECT_EQ(strip->tab(1)->caption(), "General");
  EXPECT_EQ(strip->tab(1)->key(), "");
  auto saved = fm::ole::PropertyBag::create();
  auto persist = ComPtr<IUnknown>(strip->unknown()).query<IPersistPropertyBag>();
  // TRUE clears the dirty state; FALSE doesn't insist on properties at their defaults. A second
  // bag receives the save, so the caption read below can only come from the strip.
  ASSERT_EQ(persist->Save(saved.get(), TRUE, FALSE), S_OK);
  Variant caption;
  ASSERT_EQ(saved->Read(u"Tab1.Caption", &caption, nullptr), S_OK);
  EXPECT_EQ(caption.to_text(), "General");

  auto fresh = fm::make_object<fm::outside::TabStrip>();
  box.add(fresh.get(), "TabStrip2");
  EXPECT_EQ(fresh->tab_count(), 0);
  fm::DispatchDriver d{ComPtr<IDispatch>(fresh->self_dispatch())};
  Variant item;
  // With no tabs, property 15 succeeds and gives a null object instead of an error.
  ASSERT_EQ(d.get(15, &item), S_OK);
  EXPECT_TRUE(item.vt == VT_DISPATCH && item.pdispVal == nullptr);
}

}  // namespace
