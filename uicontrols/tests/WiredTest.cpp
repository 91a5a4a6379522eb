// FmUICtls controls among real Wires and FmCore blocks on a form loaded from its layout, the diagram started by
// Initialize: what the user and the program do to a check box reaches the blocks wired to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/ole/OleInterfaces.h"
#include "platform/win/MessageBox.h"
#include "platform/com/SafeArray.h"
#include "platform/forms/ComboBox.h"
#include "platform/services/MachineRoot.h"
#include "uicontrols/tests/FormScene.h"

namespace {

using fm::Variant;
using Diagram = fmui::testing::FormScene;
using fmui::testing::control;
using fmui::testing::wire;

// The monitoring window's option: a click by the user and a put by the program each hand Value on as a wired
// Boolean; the engine reads it by DISPID as it processes a block.
TEST_F(Diagram, ACheckBoxHandsItsValueOnThroughAWire) {
  start(control("FmUICtls.CheckBox", "Check2") + control("FmCore.User.1", "User1") +
        wire("Wire1", "Form3.Check2.DataReady:Value", "Form3.User1.InputX"));
  check1("Check2")->click();
  EXPECT_EQ(trace(),
            "Check2.RunBlock, Check2.ErrorOut(0,\"No Errors\"), Check2.DataReady, User1.InvalidateGroup(0), "
            "Wire1.Action(True), User1.RunBlock, User1.ValidateGroup(1), User1.ErrorOut(0,\"No Errors\"), "
            "User1.ControlOut, Wire1.Done, Check2.ControlOut, Check2.Click");
  fm::forms::put(form->control("Check2"), "Value", false);
  EXPECT_EQ(trace(),
            "Check2.RunBlock, Check2.ErrorOut(0,\"No Errors\"), Check2.DataReady, User1.InvalidateGroup(0), "
            "Wire1.Action(False), User1.RunBlock, User1.ValidateGroup(1), User1.ErrorOut(0,\"No Errors\"), "
            "User1.ControlOut, Wire1.Done, Check2.ControlOut, Check2.Click");
  EXPECT_EQ(fm::forms::get(form->control("User1"), "InputX").boolVal, VARIANT_FALSE);

  // The engine reads and sets it by DISPID through the placed control's extender.
  fm::DispatchDriver engine(form->control("Check2"));
  ASSERT_EQ(engine.put(0x68030002, Variant(true)), S_OK);
  trace();
  Variant value;
  ASSERT_EQ(engine.get(0x68030002, &value), S_OK);
  EXPECT_EQ(value.vt, VT_BOOL);
  EXPECT_EQ(value.boolVal, VARIANT_TRUE);
}

// A check box whose ControlIn is wired waits for it: the user's click only validates, the wired ControlIn runs
// the box and its value goes on.
TEST_F(Diagram, AWiredControlInReleasesTheCheckBox) {
  start(control("FmCore.User.1", "User1") + control("FmUICtls.CheckBox", "Check2") +
        control("FmCore.User.1", "User2") + wire("Wire1", "Form3.User1.ControlOut:", "Form3.Check2.ControlIn") +
        wire("Wire2", "Form3.Check2.DataReady:Value", "Form3.User2.InputX"));
  EXPECT_EQ(fm::forms::get(form->control("Check2"), "FlowmeshInfo", 5).boolVal, VARIANT_TRUE);
  check1("Check2")->click();
  EXPECT_EQ(trace(), "Check2.ValidateGroup(0), Check2.Click");
  fm::forms::put(form->control("User1"), "ControlIn", true);
  EXPECT_EQ(trace(),
            "User1.RunBlock, User1.ValidateGroup(1), User1.ErrorOut(0,\"No Errors\"), User1.ControlOut, "
            "Check2.InvalidateGroup(0), User2.InvalidateGroup(0), Wire1.Action(Empty), Check2.RunBlock, "
            "Check2.ErrorOut(0,\"No Errors\"), Check2.DataReady, Wire2.Action(True), User2.RunBlock, "
            "User2.ValidateGroup(1), User2.ErrorOut(0,\"No Errors\"), User2.ControlOut, Wire2.Done, "
            "Check2.ControlOut, Wire1.Done");
}

// The review window's open button: at the diagram's start the button is invalidated and its ControlIn put, which
// does not run it, so the open dialog wired to it stays shut until the user clicks.
TEST_F(Diagram, AButtonWiredToABlockRunsItOnlyWhenClicked) {
  ASSERT_EQ(fm::testing::register_deliverables({"FmCommonDialogs"}), S_OK);
  fm::dialog_reset();
  start(control("FmUICtls.CommandButton", "CommandButton1") +
            control("FMCOMMONDIALOGS.FmFileOpenDlgCtrl.1", "FmFileOpenDlg1") +
            wire("Wire1", "Form3.CommandButton1.DataReady:", "Form3.FmFileOpenDlg1.ControlIn"),
        true);
  EXPECT_EQ(trace(),
            "FmFileOpenDlg1.InvalidateGroup(0), FmFileOpenDlg1.ValidateGroup(0), CommandButton1.InvalidateGroup(0), "
            "FmFileOpenDlg1.InvalidateGroup(0)");
  EXPECT_TRUE(fm::dialog_records().empty());
  fm::dialog_answer_next(IDCANCEL);
  inner<fm::forms::CommandButton>("CommandButton1", "Command1")->click();
  ASSERT_EQ(fm::dialog_records().size(), 1u);
  EXPECT_EQ(fm::dialog_records()[0].kind, "FileOpen");
  EXPECT_EQ(trace(),
            "CommandButton1.Click, CommandButton1.RunBlock, CommandButton1.ErrorOut(0,\"No Errors\"), "
            "CommandButton1.DataReady, Wire1.Action(Empty), FmFileOpenDlg1.CancelChosen, FmFileOpenDlg1.ValidateGroup(3), "
            "FmFileOpenDlg1.RunBlock, FmFileOpenDlg1.ErrorOut(0,\"No Errors\"), FmFileOpenDlg1.StatusReady, "
            "FmFileOpenDlg1.ControlOut, Wire1.Done, CommandButton1.ControlOut");
}

// The review path: the open dialog stored as the review window stores it, its path wired to a reader whose
// ControlIn is not wired. OK reads the file's first line; Cancel hands the same path on again, and the reader
// starts over at its start line.
TEST_F(Diagram, TheChosenPathReachesAReaderThroughAWire) {
  ASSERT_EQ(fm::testing::register_deliverables({"FmCommonDialogs", "FmSystem"}), S_OK);
  fm::dialog_reset();
  const auto file = fm::map_path("C:\\Kestra\\t.txt");
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << "first\r\nsecond\r\nthird\r\n";
  start(control("FmUICtls.CommandButton", "CommandButton1") +
        control("FMCOMMONDIALOGS.FmFileOpenDlgCtrl.1", "FmFileOpenDlg1",
                "    DefaultExtension = \".txt\"\n    Filter = \"Text (*.txt)|*.txt|\"\n    Flags = 4100\n") +
        control("FMSYSTEMLib.FMReadFile", "FMReadFile1", "    LineCount = 0\n    LinesToRead = 1\n") +
        wire("Wire1", "Form3.CommandButton1.DataReady:", "Form3.FmFileOpenDlg1.ControlIn") +
        fmui::testing::wire("Wire2", "Form3.FmFileOpenDlg1.StatusReady:PathName", "Form3.FMReadFile1.FileName"));
  // A line of one field reads as a text.
  const auto read_value = [&] {
    return fm::forms::get(form->control("FMReadFile1"), "Value").to_text().value_or("?");
  };
  const auto click = [&] { inner<fm::forms::CommandButton>("CommandButton1", "Command1")->click(); };

  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "C:\\Kestra\\t", 0});
  click();
  EXPECT_EQ(trace(),
            "CommandButton1.Click, CommandButton1.RunBlock, CommandButton1.ErrorOut(0,\"No Errors\"), "
            "CommandButton1.DataReady, Wire1.Action(Empty), FmFileOpenDlg1.OKChosen, FmFileOpenDlg1.ValidateGroup(4), "
            "FMReadFile1.ValidateGroup(0), FmFileOpenDlg1.RunBlock, FmFileOpenDlg1.ErrorOut(0,\"No Errors\"), "
            "FmFileOpenDlg1.StatusReady, FMReadFile1.InvalidateGroup(0), Wire2.Action(\"C:\\Kestra\\t.txt\"), "
            "FMReadFile1.RunBlock, FMReadFile1.ErrorOut(0,\"No Errors\"), FMReadFile1.StatusReady, "
            "FMReadFile1.ControlOut, Wire2.Done, FmFileOpenDlg1.ControlOut, Wire1.Done, CommandButton1.ControlOut");
  EXPECT_EQ(read_value(), "first");
  EXPECT_EQ(fm::forms::get(form->control("FMReadFile1"), "FileName").to_text(), "C:\\Kestra\\t.txt");

  fm::dialog_answer_next(IDCANCEL);
  click();
  const std::string cancel = trace();
  EXPECT_NE(cancel.find("FmFileOpenDlg1.CancelChosen"), std::string::npos) << cancel;
  EXPECT_NE(cancel.find("Wire2.Action(\"C:\\Kestra\\t.txt\"), FMReadFile1.RunBlock"), std::string::npos) << cancel;
  EXPECT_EQ(read_value(), "first");
}

}  // namespace

namespace {

// Moving a scroll bar sets the wired value: the thumb dragged, then the position it was let go at.
TEST_F(Diagram, AScrollBarHandsItsPositionOnThroughAWire) {
  start(fmui::testing::control("FmUICtls.VScrollBar", "VScroll2", "    Max = 50%\n") +
        fmui::testing::control("FmCore.User.1", "User1") +
        fmui::testing::wire("Wire1", "Form3.VScroll2.DataReady:Value", "Form3.User1.InputX"));
  inner<fm::forms::VScrollBar>("VScroll2", "VScroll1")->drag_thumb({10, 20});
  EXPECT_EQ(trace(),
            "VScroll2.Scroll, VScroll2.Scroll, VScroll2.RunBlock, VScroll2.ErrorOut(0,\"No Errors\"), "
            "VScroll2.DataReady, User1.InvalidateGroup(0), Wire1.Action(20), User1.RunBlock, User1.ValidateGroup(1), "
            "User1.ErrorOut(0,\"No Errors\"), User1.ControlOut, Wire1.Done, VScroll2.ControlOut, VScroll2.Change");
  EXPECT_EQ(fm::forms::get(form->control("User1"), "InputX").to_i4(), 20);
}

}  // namespace

namespace {

// A NumericText between two wires: a put of its InputText shows the value, runs it, and its DataReady hands the
// value of the text on.
TEST_F(Diagram, ANumericTextShowsAWiredValueAndHandsItOn) {
  start(fmui::testing::control("FmUICtls.HScrollBar", "HScroll1") +
        fmui::testing::control("FmUICtls.NumericText", "NumericText1") +
        fmui::testing::control("FmCore.User.1", "User1") +
        fmui::testing::wire("Wire1", "Form3.HScroll1.DataReady:Value", "Form3.NumericText1.InputText") +
        fmui::testing::wire("Wire2", "Form3.NumericText1.DataReady:text", "Form3.User1.InputX"));
  fm::forms::put(form->control("HScroll1"), "Value", static_cast<std::int16_t>(300));
  EXPECT_EQ(trace(),
            "HScroll1.RunBlock, HScroll1.ErrorOut(0,\"No Errors\"), HScroll1.DataReady, "
            "NumericText1.InvalidateGroup(0), User1.InvalidateGroup(0), Wire1.Action(300), NumericText1.Change, "
            "NumericText1.RunBlock, NumericText1.ErrorOut(0,\"No Errors\"), NumericText1.DataReady, Wire2.Action(300), "
            "User1.RunBlock, User1.ValidateGroup(1), User1.ErrorOut(0,\"No Errors\"), User1.ControlOut, Wire2.Done, "
            "NumericText1.ControlOut, Wire1.Done, HScroll1.ControlOut, HScroll1.Change");
  EXPECT_EQ(fm::forms::get(form->control("NumericText1"), "InputText").to_text(), "300");
  const Variant x = fm::forms::get(form->control("User1"), "InputX");
  EXPECT_EQ(x.vt, VT_I4);
  EXPECT_EQ(x.lVal, 300);
}

}  // namespace

namespace {

// The engine window's file name box: its ControlIn is wired, so a put of its text only validates; the wired
// ControlIn runs it and the file writer's wire reads the text.
TEST_F(Diagram, ATextBoxWithAWiredControlInHandsItsTextOn) {
  start(control("FmCore.User.1", "User1") +
        control("FmUICtls.TextBox", "TextBox1", "    Text = \"RTstore.txt\"\n") +
        control("FmCore.User.1", "User2") + wire("Wire1", "Form3.User1.ControlOut:", "Form3.TextBox1.ControlIn") +
        wire("Wire2", "Form3.TextBox1.DataReady:Text", "Form3.User2.InputX"));
  EXPECT_EQ(fm::forms::get(form->control("TextBox1"), "Text").to_text(), "RTstore.txt");
  fm::forms::put(form->control("TextBox1"), "Text", "RTstore.txt");
  EXPECT_EQ(trace(), "TextBox1.Change, TextBox1.ValidateGroup(0)");
  fm::forms::put(form->control("User1"), "ControlIn", true);
  EXPECT_EQ(trace(),
            "User1.RunBlock, User1.ValidateGroup(1), User1.ErrorOut(0,\"No Errors\"), User1.ControlOut, "
            "TextBox1.InvalidateGroup(0), User2.InvalidateGroup(0), Wire1.Action(Empty), TextBox1.RunBlock, "
            "TextBox1.ErrorOut(0,\"No Errors\"), TextBox1.DataReady, Wire2.Action(\"RTstore.txt\"), User2.RunBlock, "
            "User2.ValidateGroup(1), User2.ErrorOut(0,\"No Errors\"), User2.ControlOut, Wire2.Done, "
            "TextBox1.ControlOut, Wire1.Done");
  EXPECT_EQ(fm::forms::get(form->control("User2"), "InputX").to_text(), "RTstore.txt");
}

// A stored setting without a tool tip takes the one the window gives the placed control.
// The review window's marker chooser: a heading and 50 markers added without an index, the chooser disabled
// until the marker scan ends; then the user's choice of marker 7 carries its number to the block through the
// wire that reads NumericData when DataReady fires.
TEST_F(Diagram, TheMarkerChooserHandsTheChosenMarkersNumberOn) {
  start(control("FmUICtls.ComboBox", "ComboBox1", "    Style = 2\n") + control("FmCore.User.1", "User7") +
        wire("Wire1", "Form3.ComboBox1.DataReady:NumericData", "Form3.User7.InputX"));
  const fm::ComPtr<IDispatch> chooser = form->control("ComboBox1");
  fm::forms::call(chooser, "AddItem", Variant("Select File Marker"));
  for (int k = 1; k <= 50; ++k) fm::forms::call(chooser, "AddItem", Variant("Goto File Marker  " + std::to_string(k)));
  fm::forms::put(chooser, "Enabled", false);
  trace();
  auto* box = fm::forms::constituent_as<fm::forms::ComboBox>(chooser.get(), "Combo1(2)");  // the box of style 2
  ASSERT_TRUE(box);
  box->choose(7);
  EXPECT_EQ(trace(), "");  // still disabled
  fm::forms::put(chooser, "Enabled", true);
  trace();
  box->choose(7);
  EXPECT_EQ(trace(),
            "ComboBox1.Click, ComboBox1.RunBlock, ComboBox1.ErrorOut(0,\"No Errors\"), ComboBox1.DataReady, "
            "User7.InvalidateGroup(0), Wire1.Action(7), User7.RunBlock, User7.ValidateGroup(1), "
            "User7.ErrorOut(0,\"No Errors\"), User7.ControlOut, Wire1.Done, ComboBox1.ControlOut");
  EXPECT_EQ(fm::forms::get(form->control("User7"), "InputX").lVal, 7);
}

TEST_F(Diagram, AToolTipMissingFromTheSettingsIsTheExtenders) {
  start(control("FmUICtls.NumericText", "NumericText3", "    ToolTipText = \"Scan rate\"\n    DefaultText = \"x\"\n") +
        control("FmUICtls.TextBox", "TextBox1", "    ToolTipText = \"File\"\n    Text = \"a\"\n"));
  EXPECT_EQ(inner<fm::forms::TextBox>("NumericText3", "Text1")->looks().tool_tip_text, "Scan rate");
  EXPECT_EQ(inner<fm::forms::TextBox>("TextBox1", "Text1")->looks().tool_tip_text, "File");
}

// The save dialog's confirmation flag: a wired True shows "True", the program's False "False"; the engine's
// saturation label shows a wired number and runs nothing.
TEST_F(Diagram, ATextBoxAndALabelShowWiredValues) {
  start(control("FmUICtls.CheckBox", "Check1") + control("FmUICtls.TextBox", "TextBox1") +
        control("FmUICtls.HScrollBar", "HScroll1") + control("FmUICtls.Label", "Label12") +
        wire("Wire1", "Form3.Check1.DataReady:Value", "Form3.TextBox1.Text") +
        wire("Wire2", "Form3.HScroll1.DataReady:Value", "Form3.Label12.Caption"));
  check1("Check1")->click();
  EXPECT_EQ(fm::forms::get(form->control("TextBox1"), "Text").to_text(), "True");
  fm::forms::put(form->control("TextBox1"), "Text", false);
  EXPECT_EQ(fm::forms::get(form->control("TextBox1"), "Text").to_text(), "False");
  trace();
  fm::forms::put(form->control("HScroll1"), "Value", static_cast<std::int16_t>(97));
  EXPECT_EQ(trace(),
            "HScroll1.RunBlock, HScroll1.ErrorOut(0,\"No Errors\"), HScroll1.DataReady, "
            "Wire2.Action(97), Wire2.Done, HScroll1.ControlOut, HScroll1.Change");
  EXPECT_EQ(fm::forms::get(form->control("Label12"), "Caption").to_text(), "97");
}

}  // namespace

namespace {

// Every control is registered under "FmUICtls.<Class>" with its class identifier, and the page as a class.
TEST_F(Diagram, EveryControlIsRegisteredByItsName) {
  struct Case {
    const char* prog_id;
    const char* clsid;
  } cases[] = {{"FmUICtls.CheckBox", "{DEC79626-807F-11D3-ABF9-0050DA0D35AC}"},
               {"FmUICtls.OptionButton", "{DEC7962A-807F-11D3-ABF9-0050DA0D35AC}"},
               {"FmUICtls.HScrollBar", "{DEC79630-807F-11D3-ABF9-0050DA0D35AC}"},
               {"FmUICtls.VScrollBar", "{DEC79633-807F-11D3-ABF9-0050DA0D35AC}"},
               {"FmUICtls.NumericText", "{057D84C5-A27D-11D3-ABF9-0050DA0D35AC}"},
               {"FmUICtls.CommandButton", nullptr},
               {"FmUICtls.TextBox", nullptr},
               {"FmUICtls.Label", nullptr}};
  for (const Case& c : cases) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(fm::utf8_to_utf16(c.prog_id).c_str(), &clsid), S_OK) << c.prog_id;
    if (c.clsid) {
      EXPECT_EQ(clsid, *fm::parse_guid(c.clsid)) << c.prog_id;
    }
    fm::ComPtr<IDispatch> made;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, 1, IID_IDispatch, reinterpret_cast<void**>(made.put())), S_OK)
        << c.prog_id;
  }
}

}  // namespace
