// The designer's two outside controls: the diagram's designer members (answers and the call log), the events its
// drivers raise, the save of a diagram that holds something, and the toolbox's settings and captions.
#include <gtest/gtest.h>

#include <functional>

#include "outside/GridLoom.h"
#include "outside/KitShelf.h"
#include "platform/com/Events.h"
#include "platform/com/SafeArray.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Clipboard.h"

namespace {

using fm::ComPtr;
using fm::Variant;
using fm::outside::GridLoom;
using fm::outside::KitShelf;

// An answer as text: arrays joined with ",", nothing as "-".
std::string text_of(const Variant& v) {
  if (v.vt == VT_EMPTY) return "-";
  if (v.vt == (VT_ARRAY | VT_BSTR)) {
    // These starting bounds make the loop run zero times if the bounds cannot be read. An empty
    // array then reads "[]", which stays distinct from "-" for no value.
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(v.parray, 1, &lo);
    SafeArrayGetUBound(v.parray, 1, &hi);
    std::string out;
    for (LONG i = lo; i <= hi; ++i) {
      BSTR b = nullptr;
      // For a string array this hands out a copy, which the caller has to free; hence the
      // SysFreeString below.
      SafeArrayGetElement(v.parray, &i, &b);
      out += (i > lo ? "," : "") + fm::bstr_to_utf8(b);
      SysFreeString(b);
    }
    return "[" + out + "]";
  }
  return v.to_text().value_or("?");
}

// Passes the arguments in the order written, as a view of the vector that lives until the call
// returns. The view steps by the size of VARIANT, so it holds only while Variant adds no data to
// it. Property puts pass null for out.
HRESULT call(IDispatch* d, DISPID id, WORD kind, std::vector<Variant> args, Variant* out) {
  return fm::invoke(d, id, kind, std::span<const VARIANT>(static_cast<const VARIANT*>(args.data()), args.size()), out);
}

// All rows run against one diagram, so each answer depends on the rows before it; a row added or
// moved can change the later ones.
TEST(DesignerDiagram, MembersAnswerAndLogInTurn) {
  auto loom = fm::make_object<GridLoom>();
  loom->NewDiagram(fm::Bstr("Project1").get());
  // Empties the log after NewDiagram, so that entry 0 belongs to the first row below.
  loom->clear_calls();
  struct Case {
    DISPID id;
    WORD kind;
    std::vector<Variant> args;
    const char* answer;
  };
  // One symbol can be followed through the rows: Form1.User1 is added, 44 makes it Form1.Pulse, 15
  // (new form first, old form second) makes it Main.Pulse, and 12 makes it Main.User9, which is
  // what 47 lists beside Form2.User1. Adding the same symbol twice answers 0, as does removing it
  // twice, and 46 finds it in another letter case. After 9 the list is no value at all.
  const Case cases[] = {
      {2, DISPATCH_METHOD, {Variant("Form1.User1"), Variant("Form1"), Variant("FmCore.User.1")}, "-1"},
      {2, DISPATCH_METHOD, {Variant("Form1.User1"), Variant("Form1"), Variant("FmCore.User.1")}, "0"},
      {2, DISPATCH_METHOD, {Variant("Form2.User1"), Variant("Form2"), Variant("FmCore.User.1")}, "-1"},
      {46, DISPATCH_METHOD, {Variant("form1.user1")}, "-1"},
      {41, DISPATCH_METHOD, {Variant("Form1.User1")}, "-"},
      {44, DISPATCH_METHOD, {Variant("Form1.User1"), Variant("Form1.Pulse")}, "-"},
      {15, DISPATCH_METHOD, {Variant("Main"), Variant("Form1")}, "-1"},
      {15, DISPATCH_METHOD, {Variant("Main"), Variant("Form9")}, "0"},
      {12, DISPATCH_METHOD, {Variant("Main.Pulse"), Variant("Main.User9")}, "-1"},
      {47, DISPATCH_METHOD, {}, "[Main.User9,Form2.User1]"},
      {43, DISPATCH_METHOD, {Variant("Main.Pulse")}, "-"},
      {3, DISPATCH_METHOD, {Variant("Main.User9")}, "-1"},
      {3, DISPATCH_METHOD, {Variant("Main.User9")}, "0"},
      {5, DISPATCH_METHOD, {Variant(static_cast<std::int32_t>(7)), Variant("Form1.Wire1")}, "0"},
      {49, DISPATCH_METHOD, {Variant("Form1.Wire1")}, "0"},
      {10, DISPATCH_METHOD, {}, "-1"},
      {14, DISPATCH_METHOD, {}, "-1"},
      {11, DISPATCH_METHOD, {}, "-"},
      {48, DISPATCH_METHOD, {Variant("Form2.User1")}, "-"},
      {50, DISPATCH_METHOD, {}, "-"},
      {51, DISPATCH_METHOD, {Variant("User Control")}, "-"},
      {52, DISPATCH_METHOD, {}, "-"},
      {DISPID_HWND, DISPATCH_PROPERTYGET, {}, "0"},  // no window yet
      {9, DISPATCH_METHOD, {}, "-1"},
      {47, DISPATCH_METHOD, {}, "-"},
  };
  for (const Case& c : cases) {
    // Several rows share an id, so the trace narrows a failure down to the member, not to the row.
    SCOPED_TRACE(c.id);
    Variant out;
    EXPECT_EQ(call(loom.get(), c.id, c.kind, c.args, &out), S_OK);
    EXPECT_EQ(text_of(out), c.answer);
  }
  EXPECT_EQ(loom->calls().front(), "2(Form1.User1, Form1, FmCore.User.1)");
  // The log has one entry per call, counted from 0: entry 6 is the seventh row, the first call of
  // 15.
  EXPECT_EQ(loom->calls().at(6), "15(Main, Form1)");
  EXPECT_EQ(loom->comments(), 0);  // cleared by 9
  // The text given to 51 outlasts the clearing by 9.
  EXPECT_EQ(loom->caption(), "User Control");

  // The modified flag; any member can be made to raise.
  Variant modified;
  EXPECT_EQ(call(loom.get(), 1, DISPATCH_PROPERTYPUT, {Variant::boolean_raw(VARIANT_TRUE)}, nullptr), S_OK);
  EXPECT_TRUE(loom->modified());
  // Member 10 answered -1 in the table; from here on the same call raises, which Invoke reports as
  // DISP_E_EXCEPTION.
  loom->fail(10);
  Variant ignored;
  EXPECT_EQ(call(loom.get(), 10, DISPATCH_METHOD, {}, &ignored), DISP_E_EXCEPTION);
}

TEST(DesignerDiagram, TheUsersActionsRaiseTheDesignersEvents) {
  auto loom = fm::make_object<GridLoom>();
  std::vector<std::string> events;
  fm::EventConnection c = fm::connect_events(loom->unknown(), [&](DISPID id, DISPPARAMS* p) {
    std::string line = std::to_string(id) + "(";
    // Dispatch arguments arrive last first, so counting down restores their order. With two
    // arguments, i = 1 writes no comma and i = 0 writes one before its text.
    for (UINT i = p->cArgs; i-- > 0;) line += (i + 1 < p->cArgs ? ", " : "") + text_of(Variant::copy_of(p->rgvarg[i]));
    events.push_back(line + ")");
  });
  // Without a connection the log would stay empty and the comparison below would fail for the
  // wrong reason.
  ASSERT_TRUE(c);
  loom->NewDiagram(fm::Bstr("").get());
  loom->place_symbol("Form1.User1", "Form1", "FmCore.User.1");
  loom->place_symbol("Form1.Timer1", "Form1", "FmCore.Timer.1");
  // The first event in the expected text: placing the two symbols raised none. The fourth argument
  // is still empty, as no wire name is known until TieLink gives one.
  const LONG link = loom->draw_link("Form1.Timer1.StatusReady:LoopIndex", 2, "Form1.User1.InputX");
  loom->select({"Form1.User1", "Form1.Timer1"});
  // Raises event 1 once for each selected symbol, in the order of the selection.
  loom->press_delete();
  // An empty selection comes as no value, "7(-)", not as an array without elements.
  loom->select({});
  loom->double_click("Form1.User1");
  loom->open_pages("Form1.User1");
  // An empty text prints as nothing, so "6()" would read the same for an event without arguments.
  loom->ask_help("");
  loom->change();
  loom->change();  // already modified: no second event
  loom->ask_caption("FMCORELib.User");
  std::string all;
  for (const auto& e : events) all += e + "\n";
  EXPECT_EQ(all,
            "3(Form1.Timer1.StatusReady:LoopIndex, 2, Form1.User1.InputX, -, 1)\n"
            "7([Form1.User1,Form1.Timer1])\n1(Form1.User1)\n1(Form1.Timer1)\n7(-)\n4(Form1.User1)\n5(Form1.User1)\n6()\n"
            "9()\n11(FMCORELib.User)\n");
  // The link becomes the Wire's once the designer ties it.
  LONG tied = 0;
  EXPECT_EQ(loom->TieLink(link, fm::Bstr("Form1.Wire1").get(), &tied), S_OK);
  EXPECT_EQ(tied, 1);
  // A link's record is its number, source, the value given to draw_link, target and wire, with
  // blanks between them.
  EXPECT_EQ(loom->links(), std::vector<std::string>{"1 Form1.Timer1.StatusReady:LoopIndex 2 Form1.User1.InputX Form1.Wire1"});
}

TEST(DesignerDiagram, ANewDiagramIsSavedOnceItHoldsSomething) {
  auto loom = fm::make_object<GridLoom>();
  loom->NewDiagram(fm::Bstr("").get());
  // Starts at 1, which neither outcome gives, so an untouched answer would show.
  SHORT r = 1;
  EXPECT_EQ(loom->SaveDiagram(fm::Bstr("C:\\d.dgm").get(), &r), S_OK);
  // The refusal to save an empty diagram is told by this answer alone: the HRESULT is S_OK in both
  // cases, and no file appears.
  EXPECT_EQ(r, -1);
  EXPECT_FALSE(fm::read_whole_file(fm::map_path("C:\\d.dgm")));
  LONG added = 0;
  loom->AddSymbol(fm::Bstr("Form1.User1").get(), fm::Bstr("Form1").get(), fm::Bstr("FmCore.User.1").get(), &added);
  EXPECT_EQ(loom->SaveDiagram(fm::Bstr("C:\\d.dgm").get(), &r), S_OK);
  EXPECT_EQ(r, 0);
  // A symbol without a caption ends after its third field, with no trailing tab.
  EXPECT_EQ(fm::read_whole_file(fm::map_path("C:\\d.dgm")).value_or(""), "GridLoom diagram 2\nsymbol Form1.User1\tForm1\tFmCore.User.1\n");
}

// Every event of a display as "id(args)", its texts joined with ",".
struct EventLog {
  // The handler keeps a pointer to this object, so a log must stay where it was built while it is
  // connected.
  explicit EventLog(GridLoom& loom) {
    connection = fm::connect_events(loom.unknown(), [this](DISPID id, DISPPARAMS* p) {
      std::string line = std::to_string(id) + "(";
      for (UINT i = p->cArgs; i-- > 0;) line += (i + 1 < p->cArgs ? ", " : "") + text_of(Variant::copy_of(p->rgvarg[i]));
      lines.push_back(line + ")");
      // Runs inside the raise and after the line is logged, so a test can answer the event or look
      // at the diagram before the raising call goes on.
      if (on_event) on_event(id);
    });
  }
  // Empties the log as it reads it: each call gives only the events since the last one, and a bare
  // call throws away those of the setup.
  std::string text() {
    std::string out;
    for (const auto& l : lines) out += (out.empty() ? "" : " ") + l;
    lines.clear();
    return out;
  }
  std::vector<std::string> lines;
  std::function<void(DISPID)> on_event;
  // Declared last and so destroyed first, while the lines and the callback that its handler uses
  // still exist.
  fm::EventConnection connection;
};

TEST(DesignerDiagram, Version2FilesKeepRecordsLinksAndCommentsAndVersion1StillLoads) {
  auto loom = fm::make_object<GridLoom>();
  EventLog events(*loom);
  events.on_event = [&](DISPID id) {
    // Answers the caption request from inside the event. The tab and the line feed would break a
    // file of tab-separated lines; the saved text shows both turned into blanks, "User Control ".
    if (id == 11) loom->SetCaption(fm::Bstr("User\tControl\n").get());
  };
  loom->NewDiagram(fm::Bstr("Project1").get());
  loom->place_symbol("Form1.User1", "Form1", "FmCore.User.1");
  loom->place_symbol("Form1.Timer1", "Form1", "FmCore.Timer.1");
  loom->ask_caption("FMCORELib.User", "Form1.User1");
  const LONG link = loom->draw_link("Form1.Timer1.StatusReady:LoopIndex", 0, "Form1.User1.InputX");
  LONG tied = 0;
  loom->TieLink(link, fm::Bstr("Form1.Wire1").get(), &tied);
  loom->AddComment();
  loom->set_breakpoint("Form1.Wire1");
  SHORT r = 1;
  ASSERT_EQ(loom->SaveDiagram(fm::Bstr("C:\\v2.dgm").get(), &r), S_OK);
  EXPECT_EQ(r, 0);
  // The captioned symbol has a fourth field and the other stops at its class. The link's last
  // field is the wire it was tied to.
  const std::string saved =
      "GridLoom diagram 2\nsymbol Form1.User1\tForm1\tFmCore.User.1\tUser Control \nsymbol Form1.Timer1\tForm1\tFmCore.Timer.1\n"
      "link 1\tForm1.Timer1.StatusReady:LoopIndex\t0\tForm1.User1.InputX\tForm1.Wire1\ncomment Comment 1\n"
      "breakpoint Form1.Wire1\n";
  EXPECT_EQ(fm::read_whole_file(fm::map_path("C:\\v2.dgm")).value_or(""), saved);

  // Read back whole; a link line that does not parse is kept as it stands; new links number on.
  fm::replace_file_atomically(fm::map_path("C:\\v2.dgm"), saved + "link x\tbroken\n");
  auto again = fm::make_object<GridLoom>();
  again->NewDiagram(fm::Bstr("Project1").get());
  ASSERT_EQ(again->LoadDiagram(fm::Bstr("C:\\v2.dgm").get(), &r), S_OK);
  EXPECT_EQ(r, 0);
  // The blank at the end of the first record belongs to the caption; the one at the end of the
  // second stands before an empty caption.
  EXPECT_EQ(again->symbol_records(), (std::vector<std::string>{"Form1.User1 Form1 FmCore.User.1 User Control ",
                                                               "Form1.Timer1 Form1 FmCore.Timer.1 "}));
  EXPECT_EQ(again->links(), std::vector<std::string>{"1 Form1.Timer1.StatusReady:LoopIndex 0 Form1.User1.InputX Form1.Wire1"});
  EXPECT_EQ(again->comments(), 1);
  EXPECT_EQ(again->breakpoints(), std::vector<std::string>{"Form1.Wire1"});
  // The loaded link has number 1, so the next one drawn gets 2 and no number is used twice.
  EXPECT_EQ(again->draw_link("a", 0, "b"), 2);
  ASSERT_EQ(again->SaveDiagram(fm::Bstr("C:\\v2b.dgm").get(), &r), S_OK);
  const std::string text = fm::read_whole_file(fm::map_path("C:\\v2b.dgm")).value_or("");
  // A link that is not tied keeps its empty last field, hence the tab right before the line end.
  EXPECT_NE(text.find("link 2\ta\t0\tb\t\n"), std::string::npos) << text;
  // The line that did not parse is written back after everything else, even after the link drawn
  // since the load.
  EXPECT_EQ(text.substr(text.size() - std::string("link x\tbroken\n").size()), "link x\tbroken\n");

  // Version 1 loads, its symbols without records; a version above 2 is refused.
  fm::replace_file_atomically(fm::map_path("C:\\v1.dgm"), "GridLoom diagram 1\nsymbol Form1 Odd\tName\nbreakpoint B\n");
  ASSERT_EQ(again->LoadDiagram(fm::Bstr("C:\\v1.dgm").get(), &r), S_OK);
  EXPECT_EQ(r, 0);
  // In version 1 all that follows "symbol " is the name, blank and tab included. The load also
  // replaced the earlier content, so its link is gone.
  EXPECT_EQ(again->symbols(), std::vector<std::string>{"Form1 Odd\tName"});
  EXPECT_EQ(again->links().size(), 0u);
  fm::replace_file_atomically(fm::map_path("C:\\v3.dgm"), "GridLoom diagram 3\nsymbol A.B\n");
  ASSERT_EQ(again->LoadDiagram(fm::Bstr("C:\\v3.dgm").get(), &r), S_OK);
  // The refusal shows only in this answer, as the call itself returns S_OK. The diagram keeps what
  // it held: A.B is not taken in.
  EXPECT_EQ(r, -1);
  EXPECT_EQ(again->symbols(), std::vector<std::string>{"Form1 Odd\tName"});
}

TEST(DesignerDiagram, RemovalsTellTheHostFirstAndPastesWaitForTheirControls) {
  auto loom = fm::make_object<GridLoom>();
  EventLog events(*loom);
  loom->NewDiagram(fm::Bstr("Project1").get());
  std::string present;
  events.on_event = [&](DISPID id) {
    VARIANT_BOOL found = 0;
    if (id == 8) loom->FindSymbol(fm::Bstr("Form1.User1").get(), &found);
    // Notes at each event 8 whether Form1.User1 can still be found. It is there during its own
    // removal (-1) and gone by the time Form1.Wire1 is removed (0), which gives "-1 0 ".
    if (id == 8) present += std::to_string(found) + " ";
  };
  Variant out;
  // A new name answers -1, the same name in another letter case 0, and a name without a form
  // before a dot -2.
  const std::pair<const char*, const char*> adds[] = {{"Form1.User1", "-1"}, {"form1.user1", "0"}, {"User1", "-2"}};
  for (const auto& [name, answer] : adds) {
    EXPECT_EQ(call(loom.get(), 2, DISPATCH_METHOD, {Variant(name), Variant("Form1"), Variant("FmCore.User.1")}, &out), S_OK);
    EXPECT_EQ(text_of(out), answer) << name;
  }
  loom->place_symbol("Form1.Timer1", "Form1", "FmCore.Timer.1");
  LONG tied = 0;
  loom->TieLink(loom->draw_link("s", 0, "t"), fm::Bstr("Form1.Wire1").get(), &tied);
  events.text();
  EXPECT_EQ(call(loom.get(), 47, DISPATCH_METHOD, {}, &out), S_OK);
  // The wire of a tied link is listed after the symbols, though it was never added as one.
  EXPECT_EQ(text_of(out), "[Form1.User1,Form1.Timer1,Form1.Wire1]");
  EXPECT_EQ(out.vt, VT_ARRAY | VT_BSTR);
  LONG lower = 7;
  SafeArrayGetLBound(out.parray, 1, &lower);
  EXPECT_EQ(lower, 0);

  // Removal: event 8 while the symbol is still there; a wire symbol takes its link; nothing of the name: 0.
  for (const char* name : {"Form1.User1", "Form1.Wire1", "Form1.Nothing"}) {
    EXPECT_EQ(call(loom.get(), 3, DISPATCH_METHOD, {Variant(name)}, &out), S_OK);
    EXPECT_EQ(text_of(out), std::string(name) == "Form1.Nothing" ? "0" : "-1") << name;
  }
  EXPECT_EQ(events.text(), "8(Form1.User1) 8(Form1.Wire1)");
  EXPECT_EQ(present, "-1 0 ");
  EXPECT_EQ(loom->symbols(), std::vector<std::string>{"Form1.Timer1"});
  EXPECT_EQ(loom->links().size(), 0u);

  // Copy: event 10 with the selection, then the diagram's own format beside what the handler put there.
  loom->place_symbol("Form1.User1", "Form1", "FmCore.User.1");
  fm::win::reset_clipboard();
  // Replaces the handler for event 8. The order in copy matters here: EmptyClipboard drops all
  // that the clipboard holds, so the diagram's own format survives only because it is put there
  // after event 10.
  events.on_event = [&](DISPID id) {
    if (id != 10) return;
    OpenClipboard(nullptr);
    EmptyClipboard();
    // Once set, the memory belongs to the clipboard, so it is not freed here. Only the presence of
    // the format is checked later.
    SetClipboardData(RegisterClipboardFormat("VBControls500"), GlobalAlloc(GMEM_MOVEABLE, 4));
    CloseClipboard();
  };
  loom->select({"Form1.User1", "Form1.Timer1"});
  // Drops the events of placing and selecting, so that the next reading holds only what copy
  // raises.
  events.text();
  loom->copy();
  EXPECT_EQ(events.text(), "10([Form1.User1,Form1.Timer1])");
  EXPECT_TRUE(IsClipboardFormatAvailable(RegisterClipboardFormat("VBControls500")));
  const auto bytes = fm::win::clipboard_bytes(RegisterClipboardFormat("Objective Views"));
  // The copied text has the file's form plus a last line that names its project. The closing zero
  // byte is added apart, because a string made from a literal stops before its terminator.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            std::string("GridLoom diagram 2\nsymbol Form1.User1\tForm1\tFmCore.User.1\n"
                        "symbol Form1.Timer1\tForm1\tFmCore.Timer.1\nfrom Project1\n") + '\0');
  events.on_event = nullptr;

  // Paste in the same project: unfinished symbols, event 2 without a class; 12 finishes one, (symbol, "") drops
  // the rest. From another project, the first symbol's class comes along.
  EXPECT_TRUE(loom->paste());
  // Two symbols are pasted, but only the first is announced.
  EXPECT_EQ(events.text(), "2(Form1.User1, -)");
  // The star marks an unfinished symbol, which may share its name with a finished one.
  EXPECT_EQ(loom->symbols(), (std::vector<std::string>{"Form1.Timer1", "Form1.User1", "Form1.User1 *", "Form1.Timer1 *"}));
  // This takes the unfinished Form1.User1 and leaves the finished one of that name alone. The new
  // name also sets the form: its record below reads Form3 in the second field.
  EXPECT_EQ(call(loom.get(), 12, DISPATCH_METHOD, {Variant("Form1.User1"), Variant("Form3.User1")}, &out), S_OK);
  EXPECT_EQ(text_of(out), "-1");
  // The empty name ends the paste: Form1.Timer1 is dropped as well, though the call names
  // Form1.User1.
  EXPECT_EQ(call(loom.get(), 12, DISPATCH_METHOD, {Variant("Form1.User1"), Variant("")}, &out), S_OK);
  EXPECT_EQ(loom->symbol_records(), (std::vector<std::string>{"Form1.Timer1 Form1 FmCore.Timer.1 ",
                                                              "Form1.User1 Form1 FmCore.User.1 ",
                                                              "Form3.User1 Form3 FmCore.User.1 "}));
  auto other = fm::make_object<GridLoom>();
  EventLog other_events(*other);
  other->NewDiagram(fm::Bstr("Project2").get());
  // Relies on the clipboard still holding the copy made above. That text names Project1 and this
  // diagram is Project2, so event 2 carries the class.
  EXPECT_TRUE(other->paste());
  EXPECT_EQ(other_events.text(), "2(Form1.User1, FmCore.User.1)");
  fm::win::reset_clipboard();
  // With nothing to paste the call answers false and raises no event.
  EXPECT_FALSE(other->paste());
  EXPECT_EQ(other_events.text(), "");
}

TEST(DesignerToolbox, SettingsCaptionsAndFailures) {
  auto shelf = fm::make_object<KitShelf>();
  struct Case {
    DISPID id;
    const char* value;
  } const defaults[] = {{1, "-1"}, {3, "0"}, {5, "0"}, {6, "-1"}, {7, "28"}};
  for (const Case& c : defaults) {
    Variant v;
    EXPECT_EQ(call(shelf.get(), c.id, DISPATCH_PROPERTYGET, {}, &v), S_OK);
    EXPECT_EQ(text_of(v), c.value) << c.id;
  }
  Variant caption;
  EXPECT_EQ(call(shelf.get(), 9, DISPATCH_METHOD, {Variant("FMCORELib.User")}, &caption), S_OK);
  EXPECT_EQ(text_of(caption), "User Control");
  // A type without a caption still succeeds and answers an empty text, not "-" for no value.
  EXPECT_EQ(call(shelf.get(), 9, DISPATCH_METHOD, {Variant("FMCORELib.Timer")}, &caption), S_OK);
  EXPECT_EQ(text_of(caption), "");
  // Leaves the setting at false, so that the failing put of true below would show if it took
  // effect.
  EXPECT_EQ(call(shelf.get(), 1, DISPATCH_PROPERTYPUT, {Variant::boolean_raw(VARIANT_FALSE)}, nullptr), S_OK);
  EXPECT_FALSE(shelf->flat());
  shelf->fail(1);
  EXPECT_EQ(call(shelf.get(), 1, DISPATCH_PROPERTYPUT, {Variant::boolean_raw(VARIANT_TRUE)}, nullptr), DISP_E_EXCEPTION);
  EXPECT_FALSE(shelf->flat());
  // The failed put is logged all the same; a put is written as id=value.
  EXPECT_EQ(shelf->calls().back(), "1=-1");
}

}  // namespace
