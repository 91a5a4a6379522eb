// The file blocks' pages: the delimiter and replace lists, Browse through the file dialog the pages name, the
// writer's range check, its time-of-day picker, and the header page.
#include "system/files/ReadFileCtrl.h"
#include "system/files/WriteFileCtrl.h"

#include "platform/forms/CommonDialogs.h"
#include "platform/ole/PropertyFrame.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/MessageBox.h"
#include "system/blocks/FmSystemClasses.h"
#include "system/tests/SystemScene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using fmsystem::CFMHeaderPropPage;
using fmsystem::CFMReadFileCtrl;
using fmsystem::CFMReadFilePropPage;
using fmsystem::CFMWriteFileCtrl;
using fmsystem::CFMWriteFilePropPage;
using fmsystem::testing::Scene;

// A page of type P open on the scene's block.
template <class P, class B>
fm::ComPtr<P> open_page(Scene<B>& scene) {
  auto page = fm::make_object<P>();
  IUnknown* objects[] = {scene.block->unknown()};
  EXPECT_EQ(page->SetObjects(1, objects), S_OK);
  return page;
}

fm::DialogAnswer ok(std::string name) {
  fm::DialogAnswer a;
  a.button = IDOK;
  a.text = std::move(name);
  return a;
}

// The one file dialog a Browse showed: its kind and flags, "csv" and the text files' filter.
void expect_one_dialog(const char* kind, DWORD flags) {
  const auto log = fm::forms::common_dialog_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].kind, kind);
  EXPECT_EQ(log[0].default_ext, "csv");
  EXPECT_EQ(log[0].flags & ~OFN_EXPLORER, flags);
  EXPECT_EQ(log[0].filters, (std::vector<std::pair<std::string, std::string>>{
                                {"Text files (*.csv, *.txt)", "*.csv;*.txt"}, {"All files (*.*)", "*.*"}}));
}

class FilePagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(fm::map_path("C:\\data"));
    std::ofstream(fm::map_path("C:\\data\\five.csv"), std::ios::binary) << "1\r\n";
  }
};

TEST_F(FilePagesTest, TheDelimiterListMapsPositionsAndValuesBothWays) {
  const LONG values[] = {0, 44, 9, 32, 59, 58, 47, 92};
  Scene<CFMReadFileCtrl> r;
  for (int position = 0; position < 8; ++position) {
    SCOPED_TRACE(position);
    r.put("Delimiter", fm::Variant(SHORT(values[position])));
    EXPECT_EQ(open_page<CFMReadFilePropPage>(r)->selection(CFMReadFilePropPage::IDC_DELIMITER), position);
    r.put("Delimiter", fm::Variant(SHORT{124}));
    auto page = open_page<CFMReadFilePropPage>(r);
    ASSERT_EQ(page->select(CFMReadFilePropPage::IDC_DELIMITER, position), S_OK);
    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(r.get("Delimiter").to_i4(), values[position]);
  }
  // A value outside the list selects nothing, and an Apply without a pick leaves it as it is.
  r.put("Delimiter", fm::Variant(SHORT{124}));
  auto page = open_page<CFMReadFilePropPage>(r);
  EXPECT_EQ(page->selection(CFMReadFilePropPage::IDC_DELIMITER), -1);
  EXPECT_EQ(page->text(CFMReadFilePropPage::IDC_DELIMITER), "");
  page->type(CFMReadFilePropPage::IDC_LINESTOREAD, "7");
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(r.get("LinesToRead").to_i4(), 7);
  EXPECT_EQ(r.get("Delimiter").to_i4(), 124);
}

// The reader's Browse is an open dialog that wants an existing file: a missing one is refused and asked again.
TEST_F(FilePagesTest, TheReadersBrowseOpensAnExistingFile) {
  Scene<CFMReadFileCtrl> r;
  r.put("FileName", fm::Variant("C:\\old.csv"));
  auto page = open_page<CFMReadFilePropPage>(r);
  fm::dialog_answer_next(ok("C:\\data\\missing.csv"));
  fm::dialog_answer_next(IDOK, "File not found");
  fm::dialog_answer_next(ok("C:\\data\\five"));  // the default extension makes it five.csv
  ASSERT_EQ(page->click(CFMReadFilePropPage::IDC_BROWSE), S_OK);
  EXPECT_EQ(fm::dialog_pending_answers(), 0u);
  EXPECT_EQ(page->text(CFMReadFilePropPage::IDC_FILENAME), "C:\\data\\five.csv");
  expect_one_dialog("FileOpen", OFN_FILEMUSTEXIST);

  // Cancel leaves the edit as it was.
  page->type(CFMReadFilePropPage::IDC_FILENAME, "C:\\typed.csv");
  fm::dialog_answer_next(IDCANCEL);
  EXPECT_EQ(page->click(CFMReadFilePropPage::IDC_BROWSE), S_FALSE);
  EXPECT_EQ(page->text(CFMReadFilePropPage::IDC_FILENAME), "C:\\typed.csv");
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(r.get("FileName").to_text(), "C:\\typed.csv");
}

// The writer's Browse is a save dialog: a name typed without an extension comes back as a .csv file.
TEST_F(FilePagesTest, TheWritersBrowseSavesACsvFile) {
  Scene<CFMWriteFileCtrl> w;
  auto page = open_page<CFMWriteFilePropPage>(w);
  fm::dialog_answer_next(ok("C:\\data\\run"));
  ASSERT_EQ(page->click(CFMWriteFilePropPage::IDC_BROWSE), S_OK);
  EXPECT_EQ(page->text(CFMWriteFilePropPage::IDC_FILENAME), "C:\\data\\run.csv");
  expect_one_dialog("FileSave", OFN_HIDEREADONLY);
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(w.get("FileName").to_text(), "C:\\data\\run.csv");
}

// Through the frame: a Precision out of range shows the framework's message and the frame asks again.
TEST_F(FilePagesTest, TheWritersPrecisionAndReplaceList) {
  Scene<CFMWriteFileCtrl> w;
  w.put("ReplaceExisting", fm::Variant(LONG{1}));
  fm::ole::register_page_class(fmsystem::CLSID_CFMWriteFilePropPage, [] {
    return fm::ComPtr<IPropertyPage>(fm::make_object<CFMWriteFilePropPage>().get());
  });
  std::vector<std::string> messages;
  int round = 0;
  fm::dialog_set_handler([&](const fm::DialogRequest& r, fm::DialogAnswer& a) {
    if (r.kind == "MessageBox") {
      messages.push_back(r.text);
      a.button = IDOK;
      return true;
    }
    if (r.kind != "PropertyFrame") return false;
    auto& page = *fm::ole::PropertyFrame::current()->framework_page(0);
    if (round++ == 0) {
      EXPECT_EQ(page.selection(CFMWriteFilePropPage::IDC_REPLACE), 1);
      page.type(CFMWriteFilePropPage::IDC_PRECISION, "16");
      page.select(CFMWriteFilePropPage::IDC_REPLACE, 2);
    } else {
      EXPECT_EQ(w.get("ReplaceExisting").to_i4(), 1);  // the refused OK wrote nothing
      page.type(CFMWriteFilePropPage::IDC_PRECISION, "15");
    }
    a.button = IDOK;
    return true;
  });
  IUnknown* objects[] = {w.block->unknown()};
  ASSERT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, u"FMWriteFile Control", 1, objects, 1,
                                   &fmsystem::CLSID_CFMWriteFilePropPage, 0, 0, nullptr),
            S_OK);
  EXPECT_EQ(round, 2);
  EXPECT_EQ(messages, (std::vector<std::string>{"Please enter an integer between 0 and 15."}));
  EXPECT_EQ(w.get("Precision").to_i4(), 15);
  EXPECT_EQ(w.get("ReplaceExisting").to_i4(), 2);  // the list position is the value
  fm::ole::unregister_page_class(fmsystem::CLSID_CFMWriteFilePropPage);
}

TEST_F(FilePagesTest, TheTimePickerShowsAndEditsTheTimeOfDay) {
  using P = CFMWriteFilePropPage;
  // Enabled with "Use time to close" only, from the moment the page opens.
  for (const bool use : {false, true}) {
    SCOPED_TRACE(use);
    Scene<CFMWriteFileCtrl> w;
    w.put("UseTimeToClose", fm::Variant(use));
    auto page = open_page<P>(w);
    EXPECT_EQ(page->enabled(P::IDC_TIMETOCLOSE), use);
    EXPECT_EQ(page->enabled(P::IDC_TIMELABEL), use);
    page->check(P::IDC_USETIME, !use);
    EXPECT_EQ(page->enabled(P::IDC_TIMETOCLOSE), !use);
    EXPECT_EQ(page->enabled(P::IDC_TIMELABEL), !use);
  }

  Scene<CFMWriteFileCtrl> w;
  w.put("TimeToClose", fm::Variant::from_date(0.75));
  auto page = open_page<P>(w);
  EXPECT_EQ(page->text(P::IDC_TIMETOCLOSE), "18:00:00");
  EXPECT_EQ(page->type(P::IDC_TIMETOCLOSE, "06:30:00"), E_ACCESSDENIED);  // "Use time to close" is not ticked
  page->check(P::IDC_USETIME, true);
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(page->type(P::IDC_TIMETOCLOSE, "25:00:00"), E_INVALIDARG);  // no time of day
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  ASSERT_EQ(page->type(P::IDC_TIMETOCLOSE, "06:30:00"), S_OK);
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_NEAR(w.get("TimeToClose").to_r8().value_or(-1), 0.2708333333, 1e-9);

  // Up-down steps the selected field alone, wrapping; the whole days of the DATE stay as they were.
  const struct Case {
    double date;
    const char* typed;
    int field;
    int steps;
    const char* shown;
    double applied;
  } cases[] = {
      {3.75, "23:15:00", 0, 1, "00:15:00", 3 + 15 / 1440.0},
      {3.75, "23:15:00", 1, -20, "23:55:00", 3 + (23 * 60 + 55) / 1440.0},
      {3.75, "10:00:59", 2, 1, "10:00:00", 3 + 10 / 24.0},
      {-1.25, "06:00:00", 0, 1, "07:00:00", -1 - 7 / 24.0},  // before day 0 the time counts away from zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    w.put("TimeToClose", fm::Variant::from_date(c.date));
    auto p = open_page<P>(w);
    ASSERT_EQ(p->type(P::IDC_TIMETOCLOSE, c.typed), S_OK);
    ASSERT_EQ(p->select_field(P::IDC_TIMETOCLOSE, c.field), S_OK);
    ASSERT_EQ(p->spin(P::IDC_TIMETOCLOSE, c.steps), S_OK);
    EXPECT_EQ(p->text(P::IDC_TIMETOCLOSE), c.shown);
    ASSERT_EQ(p->Apply(), S_OK);
    EXPECT_NEAR(w.get("TimeToClose").to_r8().value_or(-99), c.applied, 1e-9);
  }
  w.put("TimeToClose", fm::Variant::from_date(-1.25));
  EXPECT_EQ(open_page<P>(w)->text(P::IDC_TIMETOCLOSE), "06:00:00");
}

// The header page's multi-line text becomes Header, and the header line of the next new file follows it.
TEST_F(FilePagesTest, TheHeaderPageSetsTheHeaderLine) {
  fm::set_current_directory("C:\\data");
  Scene<CFMWriteFileCtrl> w;
  w.put("FileName", fm::Variant("header.csv"));
  auto page = open_page<CFMHeaderPropPage>(w);
  ASSERT_EQ(page->type(229, "Time, Value\r\ns, V"), S_OK);
  ASSERT_EQ(page->Apply(), S_OK);
  const fm::Variant header = w.get("Header");
  EXPECT_EQ(header.vt, VT_BSTR);
  EXPECT_EQ(header.to_text(), "Time, Value\r\ns, V");
  w.call("Operate");
  std::ifstream in(fm::map_path("C:\\data\\header.csv"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "Time, Value\r\ns, V\r\n0.000\r\n");
}

}  // namespace
