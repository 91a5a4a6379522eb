// The designer inside the IDE stand-in: symbols looked up on their forms, forms renamed, and the diagram's events
// turned into changes of the forms (traces of the IDE's calls and the shared state's puts).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <fstream>

#include "core/blocks/UserCtrl.h"
#include "core/wire/WireCtrl.h"
#include "core/wire/debugger/DebuggerFrame.h"
#include "core/wire/debugger/DiagramDebugger.h"
#include "designer/Designer.h"
#include "platform/forms/Forms.h"
#include "outside/GridLoom.h"
#include "outside/KitShelf.h"
#include "outside/OutsideClasses.h"
#include "platform/registry/Registry.h"
#include "platform/ole/DragDrop.h"
#include "platform/services/Help.h"
#include "platform/com/TypeInfo.h"
#include "platform/com/ClassRegistry.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Cursor.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"
#include "platform/com/SafeArray.h"
#include "platform/ide/Ide.h"
#include "platform/ide/Project.h"
#include "platform/ide/SharedStateRecord.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/MessageBox.h"
#include "testing/Deliverables.h"

namespace {

using fm::ComPtr;
using fm::Variant;
using namespace fm::ide;
using fm::designer::IDesignerTesting;

// An outside control that records each call ("48(Form1.User1)") and answers through a function.
class Recorder final : public fm::ComObject<IDispatch> {
 public:
  // One line for each Invoke, in call order, with the arguments as text in the order the caller
  // wrote them. Nothing in this class clears it, so a test empties it before the step it wants to
  // look at.
  std::vector<std::string> calls;
  std::vector<std::u16string> first_texts;  // each call's first text argument, as it came
  std::set<DISPID> failing;                 // raise for these
  // Called with the arguments already put back in written order. Left unset, every call that is
  // not in the failing set answers an empty Variant with S_OK, which callers read as "no number"
  // or "no names".
  std::function<Variant(DISPID, const std::vector<Variant>&)> answer;
  // No type information and no name lookup: the designer can reach this object only by the numbers
  // it passes to Invoke, and those numbers are what the expected strings in the tests spell out.
  HRESULT GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, const IID&, LCID, WORD, DISPPARAMS* p, VARIANT* result, EXCEPINFO*, UINT*) override {
    std::vector<Variant> args;
    std::string line = std::to_string(id) + "(";
    // DISPPARAMS holds its arguments last first, so counting down restores the written order: with
    // two arguments the loop visits index 1, then 0. The test runs before the decrement, so the
    // unsigned counter never wraps inside the body, and a null block or zero arguments skip it.
    for (UINT i = p ? p->cArgs : 0; i-- > 0;) {
      args.push_back(Variant::copy_of(p->rgvarg[i]));
      line += (args.size() > 1 ? ", " : "") + args.back().to_text().value_or("?");
      // The UTF-16 units are kept beside the text line because a conversion to bytes would hide a
      // lone surrogate. The test of the automation interface compares exactly these units.
      if (args.size() == 1 && args.back().vt == VT_BSTR) first_texts.emplace_back(fm::bstr_view(args.back().bstrVal));
    }
    // Recorded before the failing set is asked, so a call that raises is in the trace as well.
    // Expected strings such as "7(C:\p.dgm) 1(0)", where 1 is the failing member, depend on that
    // order.
    calls.push_back(line + ")");
    if (failing.count(id)) return DISP_E_EXCEPTION;
    Variant r = answer ? answer(id, args) : Variant();
    // The value moves out of the local Variant into the caller's, who then has to clear it. A
    // caller that passes no result pointer still has the call recorded and answered.
    if (result) *result = r.detach();
    return S_OK;
  }
  std::string text() const {
    std::string out;
    for (const auto& c : calls) out += (out.empty() ? "" : " ") + c;
    return out;
  }
};

// Writes one file of the machine the tests pretend to run on and makes its folder first. Binary
// mode keeps "\n" as it is, which the byte-for-byte comparisons of diagram files need. The stream
// is a temporary, so the file is closed before the function returns. Diagram files are written
// with it too.
void write_layout(const std::string& path, const std::string& text) {
  const auto host = fm::map_path(path);
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary) << text;
}

// Reads a property the long way round, Properties, then Item(name), then Value, so the reads show
// up in the IDE's trace. The HRESULTs are dropped: a step that fails leaves an empty Variant, and
// the comparison in the test then fails.
Variant get_property(IDispatch* c, const char* name) {
  Variant props, p, v;
  fm::DispatchDriver(ComPtr<IDispatch>(c)).get("Properties", &props);
  Variant key(name);
  // pdispVal shares its storage with the other members of the VARIANT, so it may be used as a
  // pointer only when the type says VT_DISPATCH.
  if (props.vt != VT_DISPATCH) return v;
  fm::DispatchDriver(ComPtr<IDispatch>(props.pdispVal)).get("Item", &p, std::span<const VARIANT>(static_cast<const VARIANT*>(&key), 1));
  if (p.vt == VT_DISPATCH) fm::DispatchDriver(ComPtr<IDispatch>(p.pdispVal)).get("Value", &v);
  return v;
}

// The writing counterpart of get_property. The ASSERTs leave only this helper, not the test that
// called it, so a test goes on after a failed put with the failure recorded. They are also why the
// function has to return void.
void put_property(IdeControl* c, const char* name, const Variant& value) {
  Variant props, p;
  ASSERT_EQ(fm::DispatchDriver(ComPtr<IDispatch>(c)).get("Properties", &props), S_OK);
  Variant key(name);
  ASSERT_EQ(fm::DispatchDriver(ComPtr<IDispatch>(props.pdispVal)).get("Item", &p, std::span<const VARIANT>(static_cast<const VARIANT*>(&key), 1)), S_OK);
  ASSERT_EQ(fm::DispatchDriver(ComPtr<IDispatch>(p.pdispVal)).put("Value", value), S_OK) << name;
}

// A one-dimensional array of names as the diagram passes it.
Variant names(std::initializer_list<const char*> list) {
  // The bound is the element count followed by the lower index. An empty list gives a real array
  // with no elements, which is a different input from an empty Variant; the selection test feeds
  // the designer both.
  SAFEARRAYBOUND b{static_cast<ULONG>(list.size()), 0};
  SAFEARRAY* a = SafeArrayCreate(VT_BSTR, 1, &b);
  LONG i = 0;
  for (const char* n : list) {
    BSTR s = fm::alloc_bstr_utf8(n);
    // SafeArrayPutElement stores its own copy of the string, so the local one has to be freed in
    // the same pass.
    SafeArrayPutElement(a, &i, s);
    SysFreeString(s);
    ++i;
  }
  Variant v;
  // The type must name both the array and its element kind, because the designer is also given
  // arrays of VT_VARIANT and has to tell the two apart.
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = a;
  return v;
}

// The same number comes back twice from a call, as its returned value and as its HRESULT. This is
// the second form, for the hr column of the tables.
constexpr HRESULT OUT_OF_SYNC_HR = static_cast<HRESULT>(fm::designer::OUT_OF_SYNC);

// Holds what a test needs to drive the designer without its window. SetUp only prepares the files
// and the specification; a test calls open() itself, so that it can still change spec, and then
// connect() where the add-in has to be running. Diagram and toolbox are Recorders here, so a test
// chooses their answers and reads back the calls made to them.
struct DesignerHost : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(fm::testing::register_deliverables({"Nestbay", "FmCore", "Wire", "OutsideCtls", "FlowmeshAXD"}), S_OK);
    write_layout("C:\\Project\\Form1.layout",
                 "Form Form1\n  Begin FMCORELib.Timer Timer1\n  End\n  Begin FMCORELib.User User1\n  End\nEnd\n");
    write_layout("C:\\Project\\Form2.layout", "Form Form2\nEnd\n");
    // The order matters: with no start-up entry set, the first form is the one that receives a
    // Wire, as the link test shows with Form1.
    spec.forms = {"C:\\Project\\Form1.layout", "C:\\Project\\Form2.layout"};
    // Answers OK to message boxes so that no test waits for a person. The boxes can be read
    // afterwards through boxes().
    fm::dialog_set_handler([](const fm::DialogRequest&, fm::DialogAnswer& a) {
      a.button = IDOK;
      return true;
    });
  }
  // Opens the IDE from spec and finds the designer through its component in the project. As no
  // window exists here to find the IDE, the root, the diagram and the toolbox are handed over by
  // hand. An ASSERT that fails in here returns only to the test, with the later members still
  // null.
  void open() {
    ASSERT_EQ(open_ide(spec), S_OK);
    Component* c = current_ide()->project().designer_component();
    ASSERT_TRUE(c);
    flowmesh = ComPtr<IUnknown>(c->designer_object()).query<IDispatch>();
    testing = flowmesh.query<IDesignerTesting>();
    // A plain downcast from the testing interface, valid because the object behind it is the
    // Designer itself. The pointer holds no reference: it lives as long as the flowmesh and
    // testing members do.
    designer = static_cast<fm::designer::Designer*>(testing.get());
    diagram = fm::make_object<Recorder>();
    toolbox = fm::make_object<Recorder>();
    testing->set_ide_root(current_ide()->root());
    testing->set_diagram(diagram.get());
    testing->set_toolbox(toolbox.get());
  }
  void TearDown() override {
    // testing is null when a test never opened the IDE through this fixture or when opening
    // failed. Otherwise the designer is made to let go of the IDE's root and of both Recorders; a
    // test that closed the IDE has cleared the root before, and clearing it again does no harm.
    if (testing) {
      testing->set_ide_root(nullptr);
      testing->set_diagram(nullptr);
      testing->set_toolbox(nullptr);
    }
  }
  // Puts the add-in's Connect property. VARIANT_TRUE is -1, not 1, and goes through as that raw
  // value. Without this step the events that change forms end with a message and E_FAIL.
  static void connect(bool on = true) {
    fm::DispatchDriver(ComPtr<IDispatch>(current_ide()->addin())).put("Connect", Variant::boolean_raw(on ? VARIANT_TRUE : VARIANT_FALSE));
  }
  // Dereferences at once, so the name must be that of a form the project has at this moment. After
  // a rename the old name no longer qualifies.
  FormDesigner& form(const char* name) { return *current_ide()->project().form_component(name)->form_designer(); }
  // Compares names exactly, unlike the designer's own lookup, which ignores case. Elements of a
  // control array share one name and the first of them is returned; null means that the form has
  // no such control, which tests use to show a removal.
  ComPtr<IdeControl> control(const char* f, const char* name) {
    for (const auto& c : form(f).controls())
      if (c->name() == name) return c;
    return nullptr;
  }
  // Every box since the last look: "caption|text".
  static std::string boxes() {
    std::string out;
    for (const auto& r : fm::dialog_records()) out += (out.empty() ? "" : "; ") + r.caption + "|" + r.text;
    // Reading empties the record, so each check covers only the boxes since the one before. The
    // reset is followed by setting the answer handler anew, so that the next box is answered too.
    // A test that does not care about a box calls this just to throw it away.
    fm::dialog_reset();
    fm::dialog_set_handler([](const fm::DialogRequest&, fm::DialogAnswer& a) {
      a.button = IDOK;
      return true;
    });
    return out;
  }
  // A diagram event with its arguments in the order written.
  HRESULT fire(DISPID id, std::vector<Variant> args = {}) {
    // DISPPARAMS wants the last argument first: fire(2, {A, B}) passes B at index 0 and A at index
    // 1, with a count of 2 and no named arguments. The vector owns the values until the event has
    // returned. It is walked as an array of VARIANT, so Variant must add nothing to the size of
    // VARIANT.
    std::vector<Variant> reversed(args.rbegin(), args.rend());
    DISPPARAMS p{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    return testing->diagram_event(id, &p);
  }
  // The IDE's calls since the last look, without the add-in's own bookkeeping.
  static std::string ide_calls() {
    // Reading clears the trace, so a bare call to this function before a step discards what led up
    // to it.
    std::string out = current_ide()->calls_text();
    current_ide()->clear_calls();
    return out;
  }

  void last_active(const char* form) {
    // Goes through the automation interface by member name, as a caller from outside would. An
    // empty name means that there is no last active form, and several tests use it to reach the
    // branch that only beeps.
    Variant ret;
    const Variant name(form);
    fm::DispatchDriver(flowmesh).call("SetLastActiveVBForm", std::span<const VARIANT>(static_cast<const VARIANT*>(&name), 1), &ret);
  }
  // A link's event as the diagram raises it.
  HRESULT link(const char* source, std::int32_t group, const char* sink, std::int32_t id) {
    // The link's number is the fifth argument and the fourth stays empty. CreateWireForLink gets
    // source, group, sink and that number, and later hands the number back to the diagram: link 7
    // ends as the call 5(7, Form1.Wire1).
    return fire(3, {Variant(source), Variant(group), Variant(sink), Variant(), Variant(id)});
  }

  // Read when the IDE opens. A change made after open() or show() has no effect on the IDE already
  // running.
  ProjectSpec spec;
  ComPtr<IDispatch> flowmesh;
  ComPtr<IDesignerTesting> testing;
  fm::designer::Designer* designer = nullptr;
  ComPtr<Recorder> diagram, toolbox;
};

// A symbol is the form's name, a point and the control's name, with "^" and the index behind it
// for an element of an array. The lookup ignores case, and the index is part of the identity: a
// control with an index is not found without it, nor under another one.
TEST_F(DesignerHost, SymbolsNameTheirControlsAndArrayElementsByIndex) {
  open();
  ComPtr<IdeControl> label;
  ASSERT_EQ(form("Form1").add("Forms.Label", &label), S_OK);
  put_property(label.get(), "Name", Variant("Label3"));
  // Setting the Index turns the label into element 2 of an array. From then on "Form1.Label3" and
  // "Form1.Label3^1" name nothing, and only "Form1.Label3^2" finds it.
  put_property(label.get(), "Index", Variant(static_cast<std::int32_t>(2)));
  struct Case {
    const char* symbol;
    bool found;
  } const cases[] = {
      {"Form1.User1", true},   {"form1.user1", true}, {"Form1.Label3", false}, {"Form1.Label3^2", true},
      {"Form1.Label3^1", false}, {"Form1", false},    {"Form9.User1", false},  {"Form1.Nothing", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    ComPtr<IDispatch> fd;
    ComPtr<IDispatch> found = designer->FindControlForSymbol(c.symbol, &fd);
    EXPECT_EQ(found != nullptr, c.found);
    if (c.found) {
      EXPECT_TRUE(fm::same_object(fd.get(), &form("Form1")));
    }
  }
  EXPECT_TRUE(fm::same_object(designer->FindControlForSymbol("Form1.Label3^2").get(), label.get()));

  // ValidateDiagram counts only the symbols without a control, one box each.
  diagram->answer = [](DISPID id, const std::vector<Variant>&) {
    // Member 47 is where ValidateDiagram gets the names of the symbols on the diagram. Of these
    // four, Form1.Label3 lacks its index and Form2 has no controls, so two boxes are due.
    return id == 47 ? names({"Form1.User1", "Form1.Label3", "Form1.Label3^2", "Form2.User1"}) : Variant();
  };
  Variant ret;
  // The failure is reported twice, as the HRESULT of the call and in the returned value. A
  // positive code would pass a SUCCEEDED check, so both are compared with the exact number.
  EXPECT_EQ(fm::DispatchDriver(flowmesh).call("ValidateDiagram", {}, &ret), fm::designer::OUT_OF_SYNC);
  EXPECT_EQ(ret.to_i4(), fm::designer::OUT_OF_SYNC);
  EXPECT_EQ(boxes(), "Out of Sync, VBControl missing|Form1.Label3; Out of Sync, VBControl missing|Form2.User1");
  diagram->answer = [](DISPID id, const std::vector<Variant>&) {
    return id == 47 ? names({"Form1.User1", "Form1.Label3^2", "Form1.Timer1"}) : Variant();
  };
  EXPECT_EQ(fm::DispatchDriver(flowmesh).call("ValidateDiagram", {}, &ret), S_OK);
  EXPECT_EQ(ret.to_i4(), 0);
  EXPECT_EQ(boxes(), "");
}

// Follows one rename through the chain: the IDE changes the component, the add-in hears of it and
// calls RenameControlsOnForm, and the designer passes that on to the diagram as member 15. The new
// name comes first and the old one second on the whole way.
TEST_F(DesignerHost, RenamingAFormTellsTheAddinAndSavesUnderTheNewName) {
  open();
  connect();
  Component* form1 = current_ide()->project().form_component("Form1");
  ide_calls();
  EXPECT_EQ(fm::DispatchDriver(ComPtr<IDispatch>(form1)).put("Name", Variant("Main")), S_OK);
  EXPECT_EQ(ide_calls(), "Form1.Name=Main, Main.Modified=1, IFlowmesh.RenameControlsOnForm(Main, Form1)");
  EXPECT_EQ(diagram->text(), "15(Main, Form1)");
  // A taken name (without case) is refused; the same name changes nothing.
  EXPECT_NE(fm::DispatchDriver(ComPtr<IDispatch>(form1)).put("Name", Variant("form2")), S_OK);
  // A name that differs only in case counts as the same name: the put succeeds, and the form keeps
  // the spelling "Main".
  EXPECT_EQ(fm::DispatchDriver(ComPtr<IDispatch>(form1)).put("Name", Variant("MAIN")), S_OK);
  EXPECT_EQ(form1->name(), "Main");
  EXPECT_TRUE(designer->FindControlForSymbol("Main.User1"));
  EXPECT_FALSE(designer->FindControlForSymbol("Form1.User1"));

  ASSERT_EQ(current_ide()->Save(), S_OK);
  const auto layout = fm::read_whole_file(fm::map_path("C:\\Project\\Main.layout"));
  ASSERT_TRUE(layout);
  // rfind with position 0 can match only at the very start, so this tests the first line of the
  // file and not just that the text occurs somewhere.
  EXPECT_EQ(layout->rfind("Form Main\n", 0), 0u) << *layout;
  const auto project = fm::read_whole_file(fm::map_path("C:\\Project\\Project1.fmp"));
  ASSERT_TRUE(project);
  EXPECT_NE(project->find("Form Main Main.layout Main.code\n"), std::string::npos) << *project;
}

// The IDE is open but connect() is not called. The five arguments have the shape of a link event,
// the longest one used here, and the same list is given to the other events, so that the missing
// add-in is what ends them and not a short argument list.
TEST_F(DesignerHost, EventsThatChangeFormsNeedTheAddin) {
  open();
  for (DISPID id : {1, 2, 3, 4, 8, 11}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(fire(id, {Variant("Form1.User1"), Variant(""), Variant(""), Variant(), Variant(static_cast<std::int32_t>(1))}),
              E_FAIL);
    EXPECT_EQ(boxes(), "Flowmesh|The Flowmesh Addin is not running.\nFlowmesh functionality is disabled.");
  }
  EXPECT_TRUE(control("Form1", "User1"));
  // The others run without it.
  diagram->calls.clear();
  EXPECT_EQ(fire(7, {Variant()}), S_OK);
  EXPECT_EQ(fire(9), S_OK);
  for (DISPID id : {5, 6}) EXPECT_EQ(fire(id, {Variant("Form1.Nothing")}), S_OK) << id;
  EXPECT_EQ(fire(10, {Variant()}), S_OK);
  // Member 50 is the call a successful copy makes as well. Here it comes although the copy event
  // carried no symbols, and no box goes with it.
  EXPECT_EQ(diagram->text(), "50()");
  EXPECT_EQ(boxes(), "");
}

// Removing the control makes the add-in report the loss through RemoveSymbolFromDiag. The diagram
// has already dropped the symbol itself, so passing the report on would be an echo; m_deleting is
// up for that time and stops it.
TEST_F(DesignerHost, DeletingASymbolRemovesItsControlWithoutAnEcho) {
  open();
  connect();
  shared_state().clear_trace();
  ide_calls();
  diagram->calls.clear();
  EXPECT_EQ(fire(1, {Variant("Form1.User1")}), S_OK);
  EXPECT_FALSE(control("Form1", "User1"));
  EXPECT_EQ(shared_state().trace(), "17=1 15=1 17=0 15=0");
  // The add-in's report came back while the deleting flag was up: the diagram heard nothing.
  EXPECT_EQ(diagram->text(), "");
  // The report did arrive at the interface. Only together with this line does the empty diagram
  // trace show that it was swallowed and not simply never sent.
  EXPECT_NE(ide_calls().find("Form1.VBControls.Remove, Form1.Modified=1, IFlowmesh.RemoveSymbolFromDiag(Form1.User1)"),
            std::string::npos);
  EXPECT_EQ(designer->m_deleting, 0);

  // A symbol without a control fails before any flag moves.
  shared_state().clear_trace();
  EXPECT_EQ(fire(1, {Variant("Form1.User1")}), E_FAIL);
  EXPECT_EQ(shared_state().trace(), "");
  EXPECT_EQ(boxes(), "");

  // Event 8 while the designer removes that symbol itself changes nothing.
  designer->m_removing = 99;
  // m_removing stands in for the state during RemoveSymbolFromDiag, where the diagram answers the
  // removal with event 8. The control is then gone already or going, so the event must not delete
  // anything. Any value but 0 is enough; it is put back by hand because no real removal is
  // running.
  EXPECT_EQ(fire(8, {Variant("Form1.Timer1")}), S_OK);
  EXPECT_TRUE(control("Form1", "Timer1"));
  designer->m_removing = 0;

  // The IDE refuses the removal: 230, the IDE-change flag back down.
  current_ide()->refuse("Form1.VBControls.Remove");
  shared_state().clear_trace();
  EXPECT_EQ(fire(8, {Variant("Form1.Timer1")}), E_FAIL);
  EXPECT_EQ(shared_state().trace(), "17=1 15=1 15=0");
  EXPECT_EQ(boxes(), "Flowmesh|Unable To Delete VB Control");
  EXPECT_TRUE(control("Form1", "Timer1"));

  // Arguments from outside: too few, or one that does not convert.
  EXPECT_EQ(fire(1), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(fire(1, {names({"Form1.Timer1"})}), DISP_E_TYPEMISMATCH);
}

// The event carries all selected symbols, but the IDE's selection follows the first one alone. The
// form activation setting decides whether that form is also brought forward and whether the
// diagram is told through member 48.
TEST_F(DesignerHost, SelectingOnTheDiagramSelectsTheFirstSymbolsControl) {
  open();
  connect();
  ComPtr<IdeControl> other;
  // The new control is the first of its class on Form2 and is named User1, like the one on Form1.
  // Only the form's name in the symbol tells them apart.
  ASSERT_EQ(form("Form2").add("FMCORELib.User", &other), S_OK);
  other->set_selected(true);
  control("Form1", "Timer1")->set_selected(true);
  struct Case {
    LONG activation;
    const char* calls;  // of the diagram
  } const cases[] = {{1, "48(Form1.User1)"}, {0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.activation);
    shared_state().set_form_activation(c.activation);
    shared_state().clear_trace();
    diagram->calls.clear();
    ide_calls();
    EXPECT_EQ(fire(7, {names({"Form1.User1", "Form2.User1"})}), S_OK);
    EXPECT_TRUE(control("Form1", "User1")->selected());
    EXPECT_FALSE(control("Form1", "Timer1")->selected());
    EXPECT_TRUE(other->selected());  // only the first symbol's form is touched
    EXPECT_EQ(shared_state().trace(), "15=1 15=0");
    EXPECT_EQ(diagram->text(), c.calls);
    const std::string calls = ide_calls();
    EXPECT_EQ(calls.find("Form1.Activate") != std::string::npos, c.activation != 0) << calls;
    // Undone by hand so that the second round, with activation 0, has to select the control itself
    // and cannot pass on what the first round left.
    control("Form1", "User1")->set_selected(false);
  }
  // A symbol without a control ends the handler quietly; so does a first element that is not text.
  shared_state().clear_trace();
  EXPECT_EQ(fire(7, {names({"Form1.Nothing"})}), S_OK);
  EXPECT_EQ(shared_state().trace(), "15=1 15=0");
  SAFEARRAYBOUND b{1, 0};
  Variant numbers;
  numbers.vt = VT_ARRAY | VT_VARIANT;
  // A new array of VT_VARIANT starts with empty elements, so its first element is not text. The
  // event still succeeds: the designer finds no symbol name to act on.
  numbers.parray = SafeArrayCreate(VT_VARIANT, 1, &b);
  EXPECT_EQ(fire(7, {numbers}), S_OK);
  // Empty, or an array without elements: every form's selection is cleared.
  control("Form1", "Timer1")->set_selected(true);
  EXPECT_EQ(fire(7, {names({})}), S_OK);
  EXPECT_FALSE(control("Form1", "Timer1")->selected());
  EXPECT_FALSE(other->selected());
  other->set_selected(true);
  EXPECT_EQ(fire(7, {Variant()}), S_OK);
  EXPECT_FALSE(other->selected());
  current_ide()->refuse("Form2.SelectedVBControls.Clear");
  EXPECT_EQ(fire(7, {Variant()}), E_FAIL);
  EXPECT_EQ(boxes(), "Flowmesh|Error - Unable to Clear Selection");
}

// Two lookups that depend on what else is present. With two designer components in the project the
// later one is taken and marked as changed. The caption of a block is asked of the toolbox by its
// class name and passed to the diagram as member 51.
TEST_F(DesignerHost, AChangeMarksTheLaterDesignerComponentAndCaptionsComeFromTheToolbox) {
  open();
  auto second = fm::make_object<Component>(kDesignerComponent, "Flowmesh2");
  ASSERT_EQ(current_ide()->project().add_component(second), S_OK);
  EXPECT_TRUE(fm::same_object(designer->FindDesignerComponent().get(), second.get()));
  EXPECT_EQ(fire(9), S_OK);
  LONG modified = 0;
  second->get_Modified(&modified);
  EXPECT_EQ(modified, 1);
  // Taken out again so that the rest of the test runs against the designer's own component.
  ASSERT_EQ(current_ide()->project().remove_component(second.get()), S_OK);

  connect();
  toolbox->answer = [](DISPID id, const std::vector<Variant>& a) {
    return id == 9 && a.at(0).to_text() == "FMCORELib.User" ? Variant("User Control") : Variant("");
  };
  diagram->calls.clear();
  EXPECT_EQ(fire(11, {Variant("FMCORELib.User")}), S_OK);
  EXPECT_EQ(fire(11, {Variant("")}), S_OK);
  // Two events were fired and one question was asked: an empty class name stops before the
  // toolbox, and the diagram accordingly gets one caption.
  EXPECT_EQ(toolbox->text(), "9(FMCORELib.User)");
  EXPECT_EQ(diagram->text(), "51(User Control)");
}

// Goes through the conditions AddControlToForm checks: a last active form, a running add-in, a
// visible form window and an IDE that agrees. What the user gets differs: a beep when there is no
// usable form, a message when the add-in is missing or the IDE refuses.
TEST_F(DesignerHost, ControlsAreAddedToTheLastActiveForm) {
  open();
  // No last active form: a beep and nothing.
  fm::beep_reset();
  EXPECT_FALSE(designer->AddControlToForm("FMCORELib.User"));
  EXPECT_EQ(fm::beep_log(), std::vector<std::string>{"MessageBeep(0x0)"});
  Variant ret;
  const Variant form2("Form2");
  fm::DispatchDriver(flowmesh).call("SetLastActiveVBForm", std::span<const VARIANT>(static_cast<const VARIANT*>(&form2), 1), &ret);
  // Not connected: 221.
  EXPECT_FALSE(designer->AddControlToForm("FMCORELib.User"));
  EXPECT_EQ(boxes(), "Flowmesh|The Flowmesh Addin is not running.\nFlowmesh functionality is disabled.");
  connect();

  shared_state().clear_trace();
  ComPtr<IDispatch> added = designer->AddControlToForm("FMCORELib.User");
  ASSERT_TRUE(added);
  EXPECT_TRUE(fm::same_object(added.get(), control("Form2", "User1").get()));
  EXPECT_EQ(shared_state().trace(), "15=1 15=0");
  // The designer does not tell the diagram directly; the add-in reports the new control through
  // AddSymboltoDiag. The block was asked for as FMCORELib.User, and the diagram receives the
  // registered name FmCore.User.1.
  EXPECT_EQ(diagram->text(), "2(Form2.User1, Form2, FmCore.User.1)");

  // The form's window hidden: a beep for a block, but a Wire goes onto the start-up form.
  current_ide()->project().form_component("Form2")->set_designer_window_visible(false);
  fm::beep_reset();
  EXPECT_FALSE(designer->AddControlToForm("FMCORELib.User"));
  EXPECT_EQ(fm::beep_log().size(), 1u);
  ComPtr<IDispatch> wire = designer->AddControlToForm("WireLib.Wire");
  ASSERT_TRUE(wire);
  EXPECT_TRUE(control("Form1", "Wire1"));
  EXPECT_EQ(boxes(), "");

  // Activating the Wire's form made it the last active one. The IDE refuses: 239, then 224, the flag back down.
  EXPECT_EQ(testing->last_active_form(), "Form1");
  // The refusal matches the call together with its argument, so adding other classes or adding to
  // other forms would still work. Form1 is named because the Wire has just made it the last active
  // form.
  current_ide()->refuse("Form1.VBControls.Add(FMCORELib.User)");
  shared_state().clear_trace();
  EXPECT_FALSE(designer->AddControlToForm("FMCORELib.User"));
  // Two levels report the same failure, the inner one first. A caller that gets null from
  // AddControlToForm therefore has no need to show a box of its own.
  EXPECT_EQ(boxes(), "Flowmesh|Error - Unable To Add VB Control To The Form; Flowmesh|Error - Unable To Add VB Control");
  EXPECT_EQ(shared_state().trace(), "15=1 15=0");
}

// ---- IFlowmesh with a diagram ---------------------------------------------------------------------------------

TEST_F(DesignerHost, TheAutomationInterfacePassesTheDiagramsAnswersOn) {
  open();
  Variant answer;  // what the diagram answers to the member called
  // The lambda reads the local answer by reference, so setting that variable changes what the
  // diagram says from the next call on.
  diagram->answer = [&](DISPID, const std::vector<Variant>&) { return answer; };
  fm::DispatchDriver driver(flowmesh);
  // One row is one call: the member and its arguments, what the diagram answers or which of its
  // members raises, and what must come back. ret is compared only when hr is a success; in the
  // failing rows it states the value that the direct calls further down check.
  struct Case {
    const char* member;
    std::vector<Variant> args;
    Variant answer;
    DISPID failing;  // 0: none
    HRESULT hr;
    LONG ret;
    const char* calls;  // of the diagram
  };
  const Variant sym("Form1.User1"), other("Form1.Pulse"), file("C:\\p.dgm");
  // The members read the diagram's answer in different ways. For AddSymboltoDiag and
  // RemoveSymbolFromDiag -1 is success and becomes 0, while -2 is handed on as it stands and turns
  // up as HRESULT 0xFFFFFFFE. For SaveDiagram and LoadDiagram 0 is success, and a -1 from the save
  // becomes 0xFFFFFFFF. The Find members turn false into OUT_OF_SYNC.
  const Case cases[] = {
      {"AddSymboltoDiag", {sym, Variant("Form1"), Variant("FmCore.User.1")}, Variant(std::int32_t{-1}), 0, S_OK, 0,
       "2(Form1.User1, Form1, FmCore.User.1)"},
      {"AddSymboltoDiag", {sym, Variant("Form1"), Variant("FmCore.User.1")}, Variant(std::int32_t{-2}), 0,
       static_cast<HRESULT>(0xFFFFFFFE), -2, "2(Form1.User1, Form1, FmCore.User.1)"},
      {"AddSymboltoDiag", {sym, Variant("Form1"), Variant("X")}, Variant(), 2, E_FAIL, E_FAIL, "2(Form1.User1, Form1, X)"},
      {"SaveDiagram", {file, Variant(true)}, Variant(std::int16_t{-1}), 0, static_cast<HRESULT>(0xFFFFFFFF), -1,
       "8(C:\\p.dgm) 1(0)"},
      {"LoadDiagram", {file}, Variant(std::int16_t{0}), 0, S_OK, 0, "7(C:\\p.dgm) 1(0)"},
      {"LoadDiagram", {file}, Variant(), 1, E_FAIL, E_FAIL, "7(C:\\p.dgm) 1(0)"},
      {"ClearDiagrammer", {}, Variant(false), 0, S_OK, 0, "9()"},
      {"ClearDiagrammer", {}, Variant(), 9, E_FAIL, E_FAIL, "9()"},
      {"RemoveSymbolFromDiag", {sym}, Variant(std::int32_t{-1}), 0, S_OK, 0, "3(Form1.User1)"},
      {"RemoveSymbolFromDiag", {sym}, Variant(std::int32_t{-2}), 0, static_cast<HRESULT>(0xFFFFFFFE), -2, "3(Form1.User1)"},
      {"RemoveSymbolFromDiag", {sym}, Variant(), 3, E_FAIL, E_FAIL, "3(Form1.User1)"},
      {"RenameSymbolInDiag", {sym, other}, Variant(), 0, S_OK, 0, "44(Form1.User1, Form1.Pulse)"},
      {"RenameSymbolInDiag", {sym, other}, Variant(), 44, E_FAIL, E_FAIL, "44(Form1.User1, Form1.Pulse)"},
      {"RenameControlsOnForm", {Variant("Main"), Variant("Form1")}, Variant(true), 0, S_OK, 0, "15(Main, Form1)"},
      {"SelectSymbolOnDiag", {sym}, Variant(), 41, E_FAIL, E_FAIL, "41(Form1.User1)"},
      {"DeSelectSymbolOnDiag", {sym}, Variant(), 0, S_OK, 0, "43(Form1.User1)"},
      {"FindSymbolOnDiag", {sym}, Variant(true), 0, S_OK, 0, "46(Form1.User1)"},
      {"FindSymbolOnDiag", {sym}, Variant(false), 0, OUT_OF_SYNC_HR, fm::designer::OUT_OF_SYNC, "46(Form1.User1)"},
      {"FindWireOnDiag", {sym}, Variant(false), 0, OUT_OF_SYNC_HR, fm::designer::OUT_OF_SYNC, "49(Form1.User1)"},
      {"FindWireOnDiag", {sym}, Variant(), 49, E_FAIL, 0, "49(Form1.User1)"},
      {"FinishPasteOperation", {sym, other}, Variant(), 12, S_OK, 0, "12(Form1.User1, Form1.Pulse)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " " + c.calls);
    answer = c.answer;
    // Emptied for each row, or a member that raised in one row would go on raising in the rows
    // below it.
    diagram->failing.clear();
    if (c.failing) diagram->failing.insert(c.failing);
    diagram->calls.clear();
    Variant ret;
    EXPECT_EQ(driver.call(c.member, std::span<const VARIANT>(static_cast<const VARIANT*>(c.args.data()), c.args.size()), &ret), c.hr);
    if (SUCCEEDED(c.hr)) {
      EXPECT_EQ(ret.to_i4(), c.ret);
    }
    EXPECT_EQ(diagram->text(), c.calls);
    EXPECT_EQ(boxes(), std::string(c.member) == "AddSymboltoDiag" && c.failing
                           ? "Flowmesh|Error - Unable to Add Symbol To Diagram"
                           : "");
  }
  diagram->failing.clear();
  // A removal that fails must lower the flag too. If it stayed up, later deletions on the diagram,
  // which arrive as event 8, would be ignored.
  EXPECT_EQ(designer->m_removing, 0);  // also after the failing removal

  // plRet beside a failing HRESULT, as a caller through the interface's slots sees it.
  const fm::Bstr s1("Form1.User1"), s2("Form1"), s3("FmCore.User.1");
  // Starts at 7, a value none of the calls answers, so an untouched result would show.
  LONG r = 7;
  answer = Variant(std::int32_t{-2});
  // Called straight on the object because a late-bound caller does not get to see the returned
  // value once the HRESULT is a failure. Through the interface's own slot both are there, and they
  // must agree.
  EXPECT_EQ(designer->AddSymboltoDiag(s1.get(), s2.get(), s3.get(), &r), static_cast<HRESULT>(0xFFFFFFFE));
  EXPECT_EQ(r, -2);
  answer = Variant(std::int16_t{-1});
  EXPECT_EQ(designer->SaveDiagram(s1.get(), VARIANT_FALSE, &r), static_cast<HRESULT>(0xFFFFFFFF));
  EXPECT_EQ(r, -1);
  diagram->failing = {3};
  EXPECT_EQ(designer->RemoveSymbolFromDiag(s1.get(), &r), E_FAIL);
  EXPECT_EQ(r, E_FAIL);
  EXPECT_EQ(boxes(), "");
  diagram->failing = {2};
  EXPECT_EQ(designer->AddSymboltoDiag(s1.get(), s2.get(), s3.get(), &r), E_FAIL);
  EXPECT_EQ(r, E_FAIL);
  boxes();
  diagram->failing.clear();

  // While the window deletes a symbol's control, or pastes, the add-in's report is not passed on.
  designer->m_deleting = 99;
  designer->m_pasting = 99;
  diagram->calls.clear();
  Variant ret;
  auto call = [&](const char* member, std::vector<Variant> args) {
    return driver.call(member, std::span<const VARIANT>(static_cast<const VARIANT*>(args.data()), args.size()), &ret);
  };
  EXPECT_EQ(call("RemoveSymbolFromDiag", {sym}), S_OK);
  EXPECT_EQ(ret.to_i4(), 0);
  EXPECT_EQ(call("AddSymboltoDiag", {sym, Variant("Form1"), Variant("FmCore.User.1")}), S_OK);
  EXPECT_EQ(diagram->text(), "");
  designer->m_deleting = 0;
  designer->m_pasting = 0;

  // ValidateDiagram: during a copy it answers 0 at once; no names, or none that is text, are nothing to check; a
  // failing call answers 1.
  shared_state().put_copying(1);
  diagram->calls.clear();
  EXPECT_EQ(call("ValidateDiagram", {}), S_OK);
  EXPECT_EQ(diagram->text(), "");
  shared_state().put_copying(0);
  SAFEARRAYBOUND bound{2, 0};
  Variant numbers;
  numbers.vt = VT_ARRAY | VT_VARIANT;
  numbers.parray = SafeArrayCreate(VT_VARIANT, 1, &bound);
  // Three answers that hold no symbol name: nothing at all, an array of two empty elements, and a
  // plain number. Each counts as a diagram with nothing out of step.
  for (const Variant& names_answer : {Variant(), numbers, Variant(std::int32_t{5})}) {
    answer = names_answer;
    EXPECT_EQ(call("ValidateDiagram", {}), S_OK);
    EXPECT_EQ(ret.to_i4(), 0);
  }
  diagram->failing = {47};
  EXPECT_EQ(call("ValidateDiagram", {}), 1);
  EXPECT_EQ(ret.to_i4(), 1);
  diagram->failing.clear();
  EXPECT_EQ(boxes(), "");

  // A lone surrogate becomes "?" where the name passes through the ANSI code page.
  const char16_t lone[] = {u'F', 0xD800, u'.', u'a', 0};
  // 0xD800 opens a surrogate pair that never closes, so the text has no form in the ANSI code page
  // and the conversion puts "?" in its place. The closing zero ends the text for the string view.
  const Variant odd{std::u16string_view(lone)};
  answer = Variant(std::int32_t{-1});
  // The order matters for the comparison at the end: the first four members send the name through
  // the ANSI code page, the last four pass the UTF-16 units on untouched.
  const std::pair<const char*, std::vector<Variant>> members[] = {
      {"RemoveSymbolFromDiag", {odd}}, {"SaveDiagram", {odd, Variant(false)}}, {"LoadDiagram", {odd}},
      {"RenameControlsOnForm", {odd, odd}}, {"RenameSymbolInDiag", {odd, odd}}, {"SelectSymbolOnDiag", {odd}},
      {"FindSymbolOnDiag", {odd}}, {"AddSymboltoDiag", {odd, odd, odd}}};
  std::vector<std::u16string> passed;
  for (const auto& [member, args] : members) {
    diagram->first_texts.clear();
    call(member, args);
    // "-" marks a member that made no call starting with a text, so that a missing call shifts
    // nothing in the list and shows as itself.
    passed.push_back(diagram->first_texts.empty() ? u"-" : diagram->first_texts.front());
  }
  const std::u16string ansi = u"F?.a", same(lone);
  EXPECT_EQ(passed, (std::vector<std::u16string>{ansi, ansi, ansi, ansi, same, same, same, same}));
  boxes();
}

// ---- Wires and RunBlock handlers ------------------------------------------------------------------------------

TEST_F(DesignerHost, ALinkBecomesAWireOnTheStartUpFormTiedToItsSymbol) {
  // With no start-up entry the project starts with its first form, and the Wire goes there
  // although Form2 was the last active one. The entry "main" is no form, so the last active form
  // takes the Wire. The symbol has to name the same form that received the control.
  struct Case {
    const char* startup;
    const char* form;
    const char* symbol;
  } const cases[] = {{"", "Form1", "Form1.Wire1"}, {"main", "Form2", "Form2.Wire1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    spec.startup = c.startup;
    open();
    connect();
    last_active("Form2");
    // The answer must be something other than 0: CreateWireForLink treats 0, or an answer that is
    // no number, as a refused tie and returns E_FAIL.
    diagram->answer = [](DISPID id, const std::vector<Variant>&) { return id == 5 ? Variant(std::int32_t{1}) : Variant(); };
    ide_calls();
    EXPECT_EQ(link("Form1.Timer1.StatusReady:LoopIndex", 0, "Form1.User1.InputX", 7), S_OK);
    ComPtr<IdeControl> wire = control(c.form, "Wire1");
    ASSERT_TRUE(wire);
    EXPECT_EQ(get_property(wire.get(), "Source").to_text(), "Form1.Timer1.StatusReady:LoopIndex");
    EXPECT_EQ(get_property(wire.get(), "Sink").to_text(), "Form1.User1.InputX");
    EXPECT_EQ(get_property(wire.get(), "SourceGroup").to_i4(), 0);
    EXPECT_NE(diagram->text().find(std::string("5(7, ") + c.symbol + ")"), std::string::npos) << diagram->text();
    // Each text is set and read back, then the group.
    const std::string calls = ide_calls();
    // The fragment carries its separators on both sides, so the joined text below is one unbroken
    // stretch of the trace. It pins the order: name and index first, because the symbol is built
    // from them, then source, sink and group, with each of the two texts read back after it is
    // written.
    const std::string modified = std::string(", ") + c.form + ".Modified=1, ";
    EXPECT_NE(calls.find("Wire1.Properties(Name), Wire1.Name.Value, Wire1.Properties(Index), Wire1.Index.Value, "
                         "Wire1.Properties(Source), Wire1.Source.Value=Form1.Timer1.StatusReady:LoopIndex" + modified +
                         "Wire1.Properties(Source), Wire1.Source.Value, Wire1.Properties(Sink), "
                         "Wire1.Sink.Value=Form1.User1.InputX" + modified + "Wire1.Properties(Sink), Wire1.Sink.Value, "
                         "Wire1.Properties(SourceGroup), Wire1.SourceGroup.Value=0" + modified),
              std::string::npos)
        << calls;
    EXPECT_EQ(boxes(), "");
    // The designer is still held by the fixture when the IDE closes, so it has to drop the root
    // first. The next round opens an IDE with another start-up entry.
    testing->set_ide_root(nullptr);
    close_ide();
  }
}

TEST_F(DesignerHost, AWireInAnArrayIsNamedWithItsIndexAndARefusedTieKeepsTheWire) {
  open();
  connect();
  last_active("Form1");
  // The IDE makes the new Wire an element of an array before its name is read.
  bool once = false;
  // The hook runs inside the IDE's own call, at the moment CreateWireForLink asks for the Wire's
  // name. The index is read right after that, so the change made here arrives in time and the
  // symbol becomes Form1.Wire1^3.
  current_ide()->on_note = [&](const std::string& call) {
    // Changing the index goes through the IDE as well and so comes back to this hook. The flag and
    // the exact text let the change happen once.
    if (call != "Wire1.Properties(Name)" || once) return;
    once = true;
    put_property(control("Form1", "Wire1").get(), "Index", Variant(std::int32_t{3}));
  };
  diagram->answer = [](DISPID id, const std::vector<Variant>&) { return id == 5 ? Variant(std::int32_t{1}) : Variant(); };
  EXPECT_EQ(link("a", 1, "b", 2), S_OK);
  EXPECT_EQ(diagram->text(), "5(2, Form1.Wire1^3)");
  // The hook refers to locals of this test, so it is taken off as soon as it has done its work.
  current_ide()->on_note = nullptr;

  // The diagram does not take the link: 227, the Wire stays.
  diagram->answer = nullptr;
  // Without an answer function the Recorder returns an empty Variant. That reads as 0, and
  // CreateWireForLink turns it into E_FAIL after the Wire has already been added, named and
  // filled.
  EXPECT_EQ(link("a", 1, "b", 3), E_FAIL);
  EXPECT_EQ(boxes(), "Flowmesh|Error - Wire Added Failed");
  EXPECT_TRUE(control("Form1", "Wire2"));

  // No last active form: AddControlToForm's beep, nothing more; no Wire.
  last_active("");
  fm::beep_reset();
  // AddControlToForm returns null here, and CreateWireForLink leaves at once without a message, as
  // the user has already heard the beep.
  EXPECT_EQ(link("a", 1, "b", 4), E_FAIL);
  EXPECT_EQ(fm::beep_log().size(), 1u);
  EXPECT_EQ(boxes(), "");
  EXPECT_FALSE(control("Form1", "Wire3"));
}

TEST_F(DesignerHost, ADoubleClickOpensTheBlocksRunBlockHandler) {
  open();
  connect();
  // A reference to the form's live code, not a copy: it shows what the designer inserts, and the
  // test also replaces the lines through it.
  std::vector<std::string>& code = current_ide()->project().form_component("Form1")->code();
  auto lines = [&] {
    std::string out;
    for (const auto& l : code) out += l + "|";
    return out;
  };
  ide_calls();
  EXPECT_EQ(fire(4, {Variant("Form1.User1")}), S_OK);
  EXPECT_EQ(lines(), "procedure User1_RunBlock()|'Add your custom code here||end procedure|");
  std::string calls = ide_calls();
  EXPECT_NE(calls.find("Form1.CodeModule.CreateEventProc(RunBlock, User1)"), std::string::npos) << calls;
  EXPECT_NE(calls.find("Form1.CodeModule.InsertLines(2), Form1.Modified=1, Form1.CodePane.SetSelection(3, 1, 3, 1)"),
            std::string::npos)
      << calls;
  EXPECT_EQ(calls.find("CodePane.Show"), std::string::npos);

  // Again: the pane is shown, the comment is there.
  EXPECT_EQ(fire(4, {Variant("Form1.User1")}), S_OK);
  EXPECT_EQ(lines(), "procedure User1_RunBlock()|'Add your custom code here||end procedure|");
  calls = ide_calls();
  EXPECT_NE(calls.find("Form1.CodePane.Show"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("InsertLines"), std::string::npos) << calls;

  // The comment moved further down: a second one.
  code = {"procedure User1_RunBlock()", "", "", "", "", "'Add your custom code here", "end procedure"};
  EXPECT_EQ(fire(4, {Variant("Form1.User1")}), S_OK);
  EXPECT_EQ(code.at(1), "'Add your custom code here");
  EXPECT_EQ(code.size(), 8u);

  // An element of an array opens the array's one handler.
  put_property(control("Form1", "Timer1").get(), "Index", Variant(std::int32_t{2}));
  code.clear();
  EXPECT_EQ(fire(4, {Variant("Form1.Timer1^2")}), S_OK);
  // The symbol carries "^2" but the handler's name does not, since the elements of a control array
  // share one procedure.
  EXPECT_EQ(code.at(0), "procedure Timer1_RunBlock()");
  EXPECT_EQ(boxes(), "");

  // A Label has no RunBlock: 228 and the code module's error; a symbol without a control: E_FAIL, silent.
  ComPtr<IdeControl> label;
  ASSERT_EQ(form("Form1").add("Forms.Label", &label), S_OK);
  // Only failure as such is checked, because the code that comes back is the one the code module
  // gave and not one of the designer's.
  EXPECT_TRUE(FAILED(fire(4, {Variant("Form1.Label1")})));
  EXPECT_EQ(boxes(), "Flowmesh|Error - Double CLick Failed");
  EXPECT_EQ(fire(4, {Variant("Form1.Nothing")}), E_FAIL);
  EXPECT_EQ(boxes(), "");
}

// ---- Copy, paste, help and pages ------------------------------------------------------------------------------

std::string clipboard_text(const char* format) {
  // Registering a format name that is already known gives back its existing number, so this
  // reaches the data the IDE put there without sharing a constant with it.
  const auto bytes = fm::win::clipboard_bytes(RegisterClipboardFormat(format));
  return std::string(bytes.begin(), bytes.end());
}

// Reads the mark that a copy leaves on a block, its original symbol, from FlowmeshInfo at index 8.
// A pasted control still carries the old symbol, and that is how the paste is matched to the
// symbol waiting on the diagram. The control must exist; "?" stands for a tag that is not text.
std::string tag_of(IdeControl* c) {
  Variant object, tag;
  fm::DispatchDriver(ComPtr<IDispatch>(c)).get("ControlObject", &object);
  const Variant index(std::int32_t{8});
  fm::DispatchDriver(ComPtr<IDispatch>(object.pdispVal)).get("FlowmeshInfo", &tag, std::span<const VARIANT>(static_cast<const VARIANT*>(&index), 1));
  return tag.to_text().value_or("?");
}

// Adds an empty third form as the target for pastes. It must be in spec before the IDE opens. The
// clipboard is emptied as it outlives a single test.
struct CopyPaste : DesignerHost {
  void SetUp() override {
    DesignerHost::SetUp();
    write_layout("C:\\Project\\Form3.layout", "Form Form3\nEnd\n");
    spec.forms.push_back("C:\\Project\\Form3.layout");
    open();
    connect();
    fm::win::reset_clipboard();
  }
  // Counts all components, the designer's own included. Equal counts before and after a copy show
  // that the temporary form is gone.
  std::size_t component_count() { return current_ide()->project().components().size(); }
};

// Symbols of a single form need no temporary form: their controls are tagged, selected on the form
// itself and copied there. Activating that form takes the focus from the designer, so its own
// component is activated again.
TEST_F(CopyPaste, SymbolsOfOneFormCopyTheirControlsTaggedWithTheirSymbols) {
  shared_state().clear_trace();
  ide_calls();
  EXPECT_EQ(fire(10, {names({"Form1.User1", "Form1.Timer1"})}), S_OK);
  EXPECT_EQ(shared_state().trace(), "25=1 15=1 25=0 15=0");
  const std::string calls = ide_calls();
  EXPECT_EQ(calls.find("VBComponents.Add"), std::string::npos) << calls;
  EXPECT_NE(calls.find("Form1.Activate"), std::string::npos) << calls;
  EXPECT_NE(calls.find("Flowmesh1.Activate"), std::string::npos) << calls;
  const std::string copied = clipboard_text("VBControls500");
  EXPECT_NE(copied.find("User1"), std::string::npos) << copied;
  EXPECT_NE(copied.find("Timer1"), std::string::npos) << copied;
  EXPECT_EQ(tag_of(control("Form1", "User1").get()), "Form1.User1");
  EXPECT_EQ(tag_of(control("Form1", "Timer1").get()), "Form1.Timer1");
  EXPECT_EQ(diagram->text(), "50()");
  EXPECT_EQ(boxes(), "");

  // Pasted with Form3 last active: copies with their tags, the add-in finishing each paste on the diagram.
  last_active("Form3");
  diagram->calls.clear();
  shared_state().clear_trace();
  ide_calls();
  // The event names one pasted symbol, yet both controls arrive, because the IDE pastes all it has
  // on the clipboard. The second argument is empty here; a class name in it marks a paste from
  // another project.
  EXPECT_EQ(fire(2, {Variant("Form1.User1"), Variant()}), S_OK);
  ASSERT_TRUE(control("Form3", "User1"));
  EXPECT_EQ(tag_of(control("Form3", "User1").get()), "Form1.User1");
  EXPECT_EQ(tag_of(control("Form3", "Timer1").get()), "Form1.Timer1");
  EXPECT_NE(ide_calls().find("IFlowmesh.FinishPasteOperation(Form1.User1, Form3.User1)"), std::string::npos);
  EXPECT_NE(diagram->text().find("12(Form1.User1, Form3.User1)"), std::string::npos) << diagram->text();
  // The first and the last entry are compared so that the flag is seen to enclose the whole paste.
  // While it is up, the add-in's reports of new controls are not passed on as new symbols.
  const std::string trace = shared_state().trace();
  EXPECT_EQ(trace.substr(0, 4), "27=1") << trace;
  EXPECT_EQ(trace.substr(trace.size() - 4), "27=0") << trace;

  // The paste fails: 231, the diagram drops the pasted symbol, the paste flag is down again.
  current_ide()->refuse("Form3.Designer.Paste");
  diagram->calls.clear();
  shared_state().clear_trace();
  EXPECT_EQ(fire(2, {Variant("Form1.User1"), Variant()}), E_FAIL);
  EXPECT_EQ(boxes(), "Flowmesh|Error - Unable to Paste Control");
  EXPECT_EQ(diagram->text(), "12(Form1.User1, )");
  EXPECT_EQ(shared_state().trace().substr(shared_state().trace().size() - 4), "27=0");
  // An empty text ends the refusal, so the steps below meet an IDE that agrees again.
  current_ide()->refuse("");

  // No last active form: a beep and 234.
  last_active("");
  fm::beep_reset();
  EXPECT_EQ(fire(2, {Variant("Form1.User1"), Variant()}), S_FALSE);
  EXPECT_EQ(fm::beep_log().size(), 1u);
  EXPECT_EQ(boxes(), "Flowmesh|Warning - Unable to paste control(s), there are no open form(s).");

  // Nothing the IDE copied on the clipboard: nothing at all.
  fm::win::reset_clipboard();
  ide_calls();
  EXPECT_EQ(fire(2, {Variant("Form1.User1"), Variant()}), S_OK);
  EXPECT_EQ(boxes(), "");
  EXPECT_EQ(ide_calls().find("Activate"), std::string::npos);
}

// The IDE can copy from one form only, so controls of several forms are first brought together on
// a form made for this purpose, copied from there, and the form is removed.
TEST_F(CopyPaste, SymbolsOfTwoFormsGatherOnATemporaryFormThatGoesAgain) {
  ComPtr<IdeControl> other, label;
  ASSERT_EQ(form("Form2").add("FMCORELib.User", &other), S_OK);
  const std::size_t before = component_count();
  ide_calls();
  EXPECT_EQ(fire(10, {names({"Form2.User1", "Form1.User1"})}), S_OK);
  EXPECT_EQ(component_count(), before);
  const std::string calls = ide_calls();
  // The event lists the Form2 symbol first, but Form1 is visited first. The temporary form must
  // exist before either visit and may go only after both. That it is really gone is shown by the
  // component count above.
  const auto add = calls.find("VBComponents.Add"), first = calls.find("Form1.Activate"), second = calls.find("Form2.Activate"),
             removed = calls.find("VBComponents.Remove");
  EXPECT_TRUE(add < first && first < second && second < removed) << calls;
  const std::string copied = clipboard_text("VBControls500");
  EXPECT_NE(copied.find("User1"), std::string::npos) << copied;
  EXPECT_NE(copied.find("User2"), std::string::npos) << copied;  // the temporary form renamed the second
  EXPECT_EQ(tag_of(control("Form1", "User1").get()), "Form1.User1");
  // Both tags name the original forms, although the two controls shared the name User1 and one of
  // them was renamed on the way to the clipboard.
  EXPECT_EQ(tag_of(other.get()), "Form2.User1");

  // A Label carries no tag: 237; what was copied stays, the temporary form goes, both flags are down.
  fm::win::reset_clipboard();
  ASSERT_EQ(form("Form2").add("Forms.Label", &label), S_OK);
  shared_state().clear_trace();
  // S_FALSE tells the diagram that the copy is not complete, while FAILED would not see it as an
  // error. Form1's control was handled before the Label stopped the work and stays on the
  // clipboard.
  EXPECT_EQ(fire(10, {names({"Form1.User1", "Form2.Label1"})}), S_FALSE);
  EXPECT_EQ(boxes(), "Flowmesh|Error - Copy failed to access KVInfo Property");
  EXPECT_EQ(component_count(), before);
  EXPECT_NE(clipboard_text("VBControls500").find("User1"), std::string::npos);
  const std::string trace = shared_state().trace();
  EXPECT_EQ(trace.substr(trace.size() - 9), "25=0 15=0") << trace;
}

// The class name in the second argument shows that the symbol comes from elsewhere. The designer
// asks the toolbox, through member 8, for the class identifier and offers that to the project; no
// control is pasted.
TEST_F(CopyPaste, APasteFromAnotherProjectOffersTheBlocksClass) {
  EXPECT_EQ(fire(10, {names({"Form1.User1"})}), S_OK);
  last_active("Form3");
  CLSID user{};
  ASSERT_EQ(CLSIDFromProgID(u"FmCore.User.1", &user), S_OK);
  const std::string clsid = fm::guid_string(user);
  toolbox->answer = [&](DISPID id, const std::vector<Variant>&) { return id == 8 ? Variant(clsid) : Variant(); };
  ide_calls();
  EXPECT_EQ(fire(2, {Variant("Form1.User1"), Variant("FMCORELib.User")}), S_OK);
  EXPECT_EQ(toolbox->text(), "8(FMCORELib.User)");
  EXPECT_EQ(current_ide()->project().classes(), std::vector<std::string>{clsid});
  EXPECT_FALSE(control("Form3", "User1"));
  EXPECT_EQ(boxes(), "");
}

// Filled by the help provider set in the test below, one "path command data" line per request. It
// lives outside the test, so it is cleared before it is counted.
std::vector<std::string> g_block_help;

TEST_F(DesignerHost, HelpAndPagesAskTheBlockByName) {
  // The User block comes from this program, so that its help can be heard.
  CLSID user{};
  ASSERT_EQ(CLSIDFromProgID(u"FmCore.User.1", &user), S_OK);
  // A class object added by hand is found before the registered one, so the block is created from
  // code linked into the test and uses the provider set here. The cookie has to be revoked at the
  // end.
  const DWORD cookie = fm::add_class_object(user, &fm::create_instance<fmcore::UserCtrl>);
  fmcore::set_help_provider([](HWND, const std::string& path, UINT command, DWORD_PTR data) {
    g_block_help.push_back(path + " " + std::to_string(command) + " " + std::to_string(data));
  });
  open();
  fm::help::reset();
  // An empty symbol means help on the program itself, so the help file opens at its start page and
  // no block is asked.
  EXPECT_EQ(fire(6, {Variant("")}), S_OK);
  ASSERT_EQ(fm::help::calls().size(), 1u);
  EXPECT_EQ(fm::help::calls()[0].command, HH_DISPLAY_TOPIC);
  EXPECT_EQ(fm::help::calls()[0].file, fm::designer::Designer::HelpFilePath());
  g_block_help.clear();
  EXPECT_EQ(fire(6, {Variant("Form1.User1")}), S_OK);
  EXPECT_EQ(g_block_help.size(), 1u);
  ComPtr<IdeControl> label;
  ASSERT_EQ(form("Form1").add("Forms.Label", &label), S_OK);
  // A Label offers no help of its own. The event still succeeds, and nothing is counted or shown.
  EXPECT_EQ(fire(6, {Variant("Form1.Label1")}), S_OK);
  EXPECT_EQ(g_block_help.size(), 1u);
  EXPECT_EQ(boxes(), "");

  // Pages: the form activated, the block's property frame, the designer's component activated after.
  ide_calls();
  EXPECT_EQ(fire(5, {Variant("Form1.User1")}), S_OK);
  const std::string calls = ide_calls();
  const auto form_first = calls.find("Form1.Activate"), own_after = calls.find("Flowmesh1.Activate");
  EXPECT_TRUE(form_first != std::string::npos && own_after != std::string::npos && form_first < own_after) << calls;
  // The block's property frame is recorded like a message box, with the frame's title and then the
  // name of its page.
  EXPECT_EQ(boxes(), "User Control|General");
  EXPECT_EQ(fire(5, {Variant("Form1.Label1")}), S_OK);
  EXPECT_EQ(boxes(), "");
  fmcore::set_help_provider(nullptr);
  testing->set_ide_root(nullptr);
  // The IDE closes first so that its blocks are gone before their class object is revoked.
  close_ide();
  fm::revoke_class_object(cookie);
}

// Only the first point separates, so a control part may hold further points: "Form1.a.b" gives
// "Form1" and "a.b". Both parts are new strings that the caller must free.
TEST(DesignerRoutines, SplitSymbolNameSplitsAtTheFirstPoint) {
  BSTR form = nullptr, control = nullptr;
  BSTR two = fm::alloc_bstr_utf8("Form1.a.b"), none = fm::alloc_bstr_utf8("Form1");
  ASSERT_EQ(fm::designer::Designer::SplitSymbolName(two, &form, &control), S_OK);
  EXPECT_EQ(fm::bstr_to_utf8(form) + "|" + fm::bstr_to_utf8(control), "Form1|a.b");
  BSTR kept_form = form, kept_control = control;
  EXPECT_EQ(fm::designer::Designer::SplitSymbolName(none, &form, &control), E_FAIL);
  // Compares the pointers, not the text. A failed split must leave both results alone; had it
  // overwritten them, the strings from the first call would be lost and the clean-up below would
  // free the wrong ones.
  EXPECT_EQ(form, kept_form);
  EXPECT_EQ(control, kept_control);
  for (BSTR b : {form, control, two, none}) SysFreeString(b);
}

// ---- The designer's window in the IDE --------------------------------------------------------------------------

namespace window_tests {

using fm::outside::GridLoom;
using fm::outside::KitShelf;

// The rectangle is in screen coordinates. The expected values can be read as positions inside the
// designer only because the window is opened at the screen's origin.
std::string rect_of(HWND parent, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(parent, id), &r);
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + ")";
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += (out.empty() ? "" : " ") + l;
  return out;
}

// Runs the designer in its real window with the outside controls GridLoom and KitShelf hosted in
// it, where DesignerHost uses Recorders. The two are supplied as class objects of this program, so
// a test can reach into them through loom() and shelf(). The base's diagram and toolbox members
// stay null here.
struct DesignerWindow : DesignerHost {
  void SetUp() override {
    DesignerHost::SetUp();
    cookies.push_back(fm::add_class_object(fm::outside::CLSID_GridLoom, &fm::create_instance<GridLoom>));
    cookies.push_back(fm::add_class_object(fm::outside::CLSID_KitShelf, &fm::create_instance<KitShelf>));
  }
  void TearDown() override {
    // The observer goes first: the tests pass lambdas that refer to their own locals, and those
    // are gone by now, while closing the designer still calls the diagram. The class objects are
    // revoked only once the window no longer hosts them. A test may have closed the IDE already,
    // hence the check.
    GridLoom::set_call_observer({});
    if (current_ide()) current_ide()->close_designer();
    for (DWORD c : cookies) fm::revoke_class_object(c);
    DesignerHost::TearDown();
  }
  // The IDE open and its designer shown over 600 x 400.
  void show() {
    // Replaces open() for this fixture. Neither the IDE's root nor the two controls are handed
    // over, because the window finds the first through its site and creates the others itself.
    ASSERT_EQ(open_ide(spec), S_OK);
    ASSERT_EQ(current_ide()->open_designer(RECT{0, 0, 600, 400}), S_OK);
    window = current_ide()->designer_window();
    ASSERT_TRUE(window);
    Component* c = current_ide()->project().designer_component();
    flowmesh = ComPtr<IUnknown>(c->designer_object()).query<IDispatch>();
    testing = flowmesh.query<IDesignerTesting>();
    designer = static_cast<fm::designer::Designer*>(testing.get());
  }
  // Looks the control up anew each time. The pointer belongs to the window, so it must not be kept
  // over a close; a window opened again hosts new controls.
  GridLoom* loom() const { return GridLoom::from(GetDlgItem_control(fm::designer::kDiagramHostId)); }
  KitShelf* shelf() const { return KitShelf::from(GetDlgItem_control(fm::designer::kToolboxHostId)); }
  IUnknown* GetDlgItem_control(int id) const {
    fm::ole::ControlHost* host = fm::ole::ControlHost::from_window(GetDlgItem(window, id));
    return host ? host->control() : nullptr;
  }
  // The value as stored for the current user, or nothing when it was never written. Tests tell
  // that apart from a stored 0.
  static std::optional<DWORD> setting(const char* name) {
    return fm::reg::read_dword(HKEY_CURRENT_USER, "Software\\Brightwell\\Flowmesh", name);
  }

  std::vector<DWORD> cookies;
  // Set by show(). After a test reopens the designer it has to be fetched again.
  HWND window = nullptr;
};

TEST_F(DesignerWindow, CreationHostsBothControlsConnectsTheAddinAndSizesThem) {
  fm::reg::write_dword(HKEY_CURRENT_USER, "Software\\Brightwell\\Flowmesh", "ToolBarListButtons", 7);
  fm::reg::write_dword(HKEY_CURRENT_USER, "Software\\Brightwell\\Flowmesh", "ToolBarFlatButtons", 0);
  std::string at_start;
  // Member 6 is the first call the diagram gets, so at that moment its window still has the size
  // it was created with, from 50 down. The toolbox then reports a height of 28 and the final
  // layout starts there.
  GridLoom::set_call_observer([&](const std::string& call) {
    if (call.rfind("6(", 0) == 0) at_start = rect_of(current_ide()->designer_window(), 1);
  });
  show();
  EXPECT_EQ(at_start, "(0, 50)-(600, 400)");
  ASSERT_TRUE(loom());
  ASSERT_TRUE(shelf());
  EXPECT_EQ(joined(loom()->calls()), "6(\"Project1\")");  // no diagram file yet: nothing loaded
  // A bare number is a read of the toolbox's property and one with "=" a write. The stored 0 and
  // the stored 7 arrive as 0 and -1, so a number other than 0 or 1 in the registry is turned into
  // a proper VARIANT_TRUE. The last reads fetch the height for the layout.
  EXPECT_EQ(joined(shelf()->calls()), "1 1=0 3 3=-1 5 5=0 6 6=-1 7 7=28 7");
  EXPECT_EQ(current_ide()->addin_connected(), VARIANT_TRUE);
  const std::string calls = current_ide()->calls_text();
  EXPECT_NE(calls.find("OpenDesigner, QueryService(host application), VBE.ActiveVBProject, VBE.Addins, "
                       "Addins.Item(Flowmesh.Connect), VBE.Addins, Addins.Item(Flowmesh.Connect), AddIn.Connect, "
                       "AddIn.Connect=-1"),
            std::string::npos)
      << calls;
  EXPECT_EQ(rect_of(window, 773), "(0, 0)-(600, 28)");
  EXPECT_EQ(rect_of(window, 1), "(0, 28)-(600, 400)");
  EXPECT_EQ(boxes(), "");

  // The diagram's events reach the forms through the window's advise.
  loom()->select({"Form1.User1"});
  EXPECT_TRUE(control("Form1", "User1")->selected());
  loom()->press_delete();
  EXPECT_FALSE(control("Form1", "User1"));

  // Closing saves the diagram (an empty one that nothing loaded is refused) and the toolbox's height.
  std::vector<std::string> last;
  GridLoom::set_call_observer([&](const std::string& call) { last.push_back(call); });
  current_ide()->close_designer();
  // The -1 is the diagram's refusal to write, and no file appears. Without it, closing a designer
  // that was only looked at would leave an empty diagram in the project's folder.
  EXPECT_EQ(joined(last), "8(\"C:\\Project\\Project1.dgm\")=-1");
  EXPECT_EQ(setting("ToolBarHeight"), 28u);
  EXPECT_FALSE(std::filesystem::exists(fm::map_path("C:\\Project\\Project1.dgm")));
}

TEST_F(DesignerWindow, TheProjectsDiagramLoadsAndADamagedOneSurvives) {
  // The rows are a file of an older format, an empty one, one that is no diagram, and one of a
  // newer format. Only the first is loaded, and it is written back in format 2. The empty file is
  // not even tried. The last two fail to load with -1 and must still hold their old bytes after
  // closing, or the user's data would be lost.
  struct Case {
    const char* text;
    const char* calls;  // of the diagram while it opens
    const char* after;  // the file once the designer closed again
  } const cases[] = {
      {"GridLoom diagram 1\nsymbol Form1.User1\n", "6(\"Project1\") 7(\"C:\\Project\\Project1.dgm\")=0",
       "GridLoom diagram 2\nsymbol Form1.User1\n"},
      {"", "6(\"Project1\")", ""},
      {"\x01garbage", "6(\"Project1\") 7(\"C:\\Project\\Project1.dgm\")=-1", "\x01garbage"},
      {"GridLoom diagram 9\nsymbol A\n", "6(\"Project1\") 7(\"C:\\Project\\Project1.dgm\")=-1",
       "GridLoom diagram 9\nsymbol A\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    write_layout("C:\\Project\\Project1.dgm", c.text);
    show();
    ASSERT_TRUE(loom());
    // Checked before the close, as the control with its list of calls goes with the window.
    EXPECT_EQ(joined(loom()->calls()), c.calls);
    current_ide()->close_designer();
    close_ide();
    EXPECT_EQ(fm::read_whole_file(fm::map_path("C:\\Project\\Project1.dgm")).value_or("?"), c.after);
    EXPECT_EQ(boxes(), "");
  }
}

TEST_F(DesignerWindow, WithoutAToolboxTheDiagramFillsTheWindow) {
  // Done before show(), since the window looks the class up by this name while it is being
  // created. Without a toolbox nothing takes height from the diagram, and no height is stored on
  // closing.
  fm::reg::delete_tree(HKEY_CLASSES_ROOT, "KITSHELF.KitShelfCtrl.1");
  show();
  EXPECT_FALSE(GetDlgItem(window, 773));
  EXPECT_EQ(rect_of(window, 1), "(0, 0)-(600, 400)");
  EXPECT_EQ(boxes(), "");
  current_ide()->close_designer();
  EXPECT_FALSE(setting("ToolBarHeight"));
  // The toolbar commands find nothing to change.
  SendMessage(window, WM_COMMAND, 113, 0);
  EXPECT_FALSE(setting("ToolBarShowToolTips"));
}

TEST_F(DesignerWindow, WithoutTheDiagramClassTheWindowSaysSo) {
  fm::reg::delete_tree(HKEY_CLASSES_ROOT, "GRIDLOOM.GridLoomCtrl.1");
  show();
  EXPECT_EQ(boxes(), "Flowmesh|Error Creating Designer Window");
  EXPECT_FALSE(GetDlgItem(window, 1));
  EXPECT_EQ(fm::dialog_records().size(), 0u);
}

TEST_F(DesignerWindow, OutsideAnIdeTheWindowCannotConnect) {
  ComPtr<IUnknown> d;
  ASSERT_EQ(CoCreateInstance(fm::designer::CLSID_Flowmesh, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, d.put_void()), S_OK);
  auto host = fm::ole::Container::create();
  // User mode off is what a designer meets in an IDE at design time, so the window does try to
  // connect. This plain container just has no IDE behind it.
  host->set_user_mode(false);
  ComPtr<fm::ole::Site> site;
  ASSERT_EQ(host->place(d.get(), fm::ole::Placement{}, &site), S_OK);
  ASSERT_EQ(site->init_new(), S_OK);
  ASSERT_EQ(site->activate(RECT{0, 0, 600, 400}), S_OK);
  EXPECT_EQ(boxes(), "Flowmesh|Error - Unable to connect to Flowmesh. \nPlease reinstall Flowmesh for this user.");
  // Without the IDE's root the add-in counts as not connected: events that change forms say so.
  auto testing_of = d.query<IDesignerTesting>();
  Variant name("Form1.User1");
  // Built by hand because the fixture's testing member belongs to an IDE that this test never
  // opens. With a single argument there is no order to reverse.
  DISPPARAMS one{&name, nullptr, 1, 0};
  EXPECT_EQ(testing_of->diagram_event(1, &one), E_FAIL);
  EXPECT_EQ(boxes(), "Flowmesh|The Flowmesh Addin is not running.\nFlowmesh functionality is disabled.");
  site->deactivate();
  host->remove_all();
}

TEST_F(DesignerWindow, BeforeRunKeepsACopyOfTheDiagramForTheRun) {
  std::filesystem::create_directories(fm::map_path("C:\\Work"));
  // The copy for the run is written to the current directory and not to the project's folder, so
  // the test sets one of its own and looks for tempdiag.dgm there.
  fm::set_current_directory("C:\\Work");
  show();
  auto debugging = flowmesh.query<IDesignerDebugging>();
  ASSERT_TRUE(debugging);
  EXPECT_EQ(debugging->BeforeRun(nullptr), E_POINTER);
  loom()->place_symbol("Form1.User1", "Form1", "FmCore.User.1");
  loom()->clear_calls();
  shared_state().clear_trace();
  BOOL cancel = FALSE;
  EXPECT_EQ(debugging->BeforeRun(&cancel), S_OK);
  EXPECT_EQ(joined(loom()->calls()), "8(\"C:\\Work\\tempdiag.dgm\")=0");
  EXPECT_EQ(shared_state().trace(), "8=99");
  // The file is compared whole: a header with the format's number, then one line per symbol with
  // its name, form and class separated by tabs.
  EXPECT_EQ(fm::read_whole_file(fm::map_path("C:\\Work\\tempdiag.dgm")).value_or(""),
            "GridLoom diagram 2\nsymbol Form1.User1\tForm1\tFmCore.User.1\n");
  EXPECT_EQ(debugging->AfterRun(), S_OK);
  EXPECT_EQ(debugging->GetStartupInfo(), S_OK);
}

// The debugger's full window, with each pause answered by Run (posted, so that it arrives inside the stop's pump).
class RunOnPause final : public fm::wire::DebuggerWindow {
 public:
  RunOnPause(std::unique_ptr<fm::wire::DebuggerWindow> plain, fm::wire::DiagramDebugger& d, std::vector<std::string>& trace)
      : m_plain(std::move(plain)), m_debugger(d), m_trace(trace) {}
  HWND handle() const override { return m_plain->handle(); }
  RECT display_area() const override { return m_plain->display_area(); }
  void layout() override { m_plain->layout(); }
  void message_changed() override { m_plain->message_changed(); }
  void refresh_pin_window() override { m_plain->refresh_pin_window(); }
  void save_placement() override { m_plain->save_placement(); }
  void state_changed() override {
    // The real window handles the change first, so the pause is fully shown before it is answered.
    // This is called for other states too, and anything but "Paused" leaves here without a
    // command.
    m_plain->state_changed();
    if (m_debugger.state_text() != "Paused") return;
    m_trace.push_back("pause " + m_debugger.message_text());
    PostMessage(handle(), WM_COMMAND, fm::wire::kCmdRun, 0);
  }

 private:
  std::unique_ptr<fm::wire::DebuggerWindow> m_plain;
  // Both references belong to others. The trace is a local of the test, so the window and the
  // factory that makes it must be gone before the test returns.
  fm::wire::DiagramDebugger& m_debugger;
  std::vector<std::string>& m_trace;
};

TEST_F(DesignerWindow, ARunWithTheDebuggerShowsTheDiagramKeptForTheRun) {
  std::filesystem::create_directories(fm::map_path("C:\\Work"));
  fm::set_current_directory("C:\\Work");
  // Read when the run starts. The test deletes the value at its end, otherwise the debugger would
  // come up in other tests that run a form.
  fm::reg::write_dword(HKEY_CURRENT_USER, "Software\\Brightwell\\Flowmesh", "DebuggerEnable", 1);
  // The Wire comes from this program, so that its debugger is in reach.
  cookies.push_back(fm::add_class_object(fm::wire::CLSID_Wire, &fm::create_instance<fm::wire::CWireCtrl>));
  fm::wire::reset_wire_process_state();
  std::vector<std::string> trace;
  fm::wire::set_debugger_window_factory([&](fm::wire::DiagramDebugger& d) -> std::unique_ptr<fm::wire::DebuggerWindow> {
    auto plain = fm::wire::make_full_debugger_window(d);
    if (!plain) return nullptr;
    return std::make_unique<RunOnPause>(std::move(plain), d, trace);
  });
  show();
  connect();
  ComPtr<IdeControl> wire;
  ASSERT_EQ(form("Form1").add("WireLib.Wire", &wire), S_OK);
  put_property(wire.get(), "Source", Variant("Form1.Timer1.StatusReady:LoopIndex"));
  put_property(wire.get(), "Sink", Variant("Form1.User1.InputX"));
  loom()->place_symbol("Form1.Wire1", "Form1", "Wire.WireCtrl.1");
  loom()->set_breakpoint("Form1.Wire1");
  ASSERT_EQ(current_ide()->Save(), S_OK);

  // The observer is shared by all GridLoom controls of the process, so it hears the designer's
  // diagram as well as the one in the debugger's window. The filter keeps the calls for saving,
  // loading and breakpoints.
  GridLoom::set_call_observer([&](const std::string& call) {
    if (call.rfind("7(", 0) == 0 || call.rfind("8(", 0) == 0 || call.rfind("Break", 0) == 0 || call.rfind("GetBreakPt", 0) == 0)
      trace.push_back(call);
  });
  ASSERT_EQ(current_ide()->Run(), S_OK);
  ComPtr<fm::forms::Form> run = fm::forms::form("Form1");
  ASSERT_TRUE(run && run->loaded());
  EXPECT_EQ(fm::DispatchDriver(run->control_object("Wire1")).call("Initialize"), S_OK);
  std::string all;
  for (const auto& t : trace) all += (all.empty() ? "" : ", ") + t;
  // The order tells the story: the designer saves its diagram for the run, the debugger loads that
  // very file, reads the one breakpoint set before, and pauses when the Wire is initialized.
  EXPECT_EQ(all, "8(\"C:\\Work\\tempdiag.dgm\")=0, 7(\"C:\\Work\\tempdiag.dgm\")=0, BreakPtCount=1, GetBreakPt(0), "
                 "pause Diagram Initialization");
  EXPECT_TRUE(fm::wire::CurrentDebugger());
  current_ide()->End();
  fm::wire::set_debugger_window_factory({});
  fm::wire::reset_wire_process_state();
  fm::reg::delete_value(HKEY_CURRENT_USER, "Software\\Brightwell\\Flowmesh", "DebuggerEnable");
}

// Handles what is already posted and returns as soon as the queue is empty, without waiting. A
// WM_QUIT ends the loop and is taken off the queue with it.
void pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE) && m.message != WM_QUIT) DispatchMessage(&m);
}

std::string clsid_of(const char16_t* prog_id) {
  CLSID c{};
  return CLSIDFromProgID(prog_id, &c) == S_OK ? fm::guid_string(c) : "";
}

// Blocks chosen in the toolbox are laid out on a grid whose position lasts between choices. The
// test follows that position over wide, narrow and low forms, over choices that fail, and over a
// reopened window. Places are written as (Top, Left) with width x height.
TEST_F(DesignerWindow, ToolboxBlocksLandInAGridOnTheLastActiveForm) {
  // Scale sizes: 5000 x 3000 with a Label, 1000 wide, 600 high (the frame takes 120 across and 405 down).
  write_layout("C:\\Project\\Form2.layout",
               "Form Form2\n  Width = 5120\n  Height = 3405\n  Begin Forms.Label Label1\n  End\nEnd\n");
  write_layout("C:\\Project\\Form3.layout", "Form Form3\n  Width = 1120\n  Height = 3405\nEnd\n");
  write_layout("C:\\Project\\Form4.layout", "Form Form4\n  Width = 5120\n  Height = 1005\nEnd\n");
  spec.forms = {"C:\\Project\\Form1.layout", "C:\\Project\\Form2.layout", "C:\\Project\\Form3.layout",
                "C:\\Project\\Form4.layout"};
  show();
  // The grid's position belongs to the process, so another test may have moved it.
  testing->reset_placement_cursor();
  connect();
  last_active("Form2");
  // The third entry has a good class name but an identifier that nothing is registered under, for
  // the branch where the IDE cannot add the control.
  shelf()->set_items({{"FMCORELib.Count", clsid_of(u"FmCore.Count.1")},
                      {"FMCORELib.User", clsid_of(u"FmCore.User.1")},
                      {"FMCORELib.Count", "{00000000-0000-0000-0000-00000000ABCD}"}});
  const HCURSOR before = GetCursor();
  // Choosing only starts the work; the block is placed when the posted message is handled, hence
  // the pump. The cursor must be back to what it was, also after a choice that fails.
  auto choose = [&](std::size_t item) {
    shelf()->choose(item);
    pump();
    EXPECT_EQ(GetCursor(), before);
  };
  auto place = [&](const char* f, const char* name) {
    ComPtr<IdeControl> c = control(f, name);
    if (!c) return std::string("none");
    return "(" + get_property(c.get(), "Top").to_text().value_or("?") + ", " +
           get_property(c.get(), "Left").to_text().value_or("?") + ") " + get_property(c.get(), "Width").to_text().value_or("?") +
           "x" + get_property(c.get(), "Height").to_text().value_or("?");
  };
  for (int i = 0; i < 4; ++i) choose(0);
  // Left grows by 1500 from block to block: 10, 1510, 3010. The fourth begins a new row at Left
  // 10, with Top raised by 700 to 710.
  EXPECT_EQ(place("Form2", "Count1"), "(10, 10) 240x240");
  EXPECT_EQ(place("Form2", "Count2"), "(10, 1510) 240x240");
  EXPECT_EQ(place("Form2", "Count3"), "(10, 3010) 240x240");
  EXPECT_EQ(place("Form2", "Count4"), "(710, 10) 240x240");
  // Each new block is the one selection of its form.
  EXPECT_TRUE(control("Form2", "Count4")->selected());
  EXPECT_FALSE(control("Form2", "Count3")->selected());
  const auto on_diagram = loom()->symbols();
  EXPECT_NE(std::find(on_diagram.begin(), on_diagram.end(), "Form2.Count4"), on_diagram.end());
  EXPECT_EQ(boxes(), "");

  // A block without a run-time user interface keeps the IDE's place and leaves the grid where it was.
  choose(1);
  ComPtr<IdeControl> user = control("Form2", "User1");
  ASSERT_TRUE(user);
  // Compared with a control the IDE placed by itself from a layout without a position. The grid is
  // at (710, 10) before and goes on to (710, 1510) with the next Count.
  EXPECT_EQ(get_property(user.get(), "Top").to_i4(), get_property(control("Form1", "User1").get(), "Top").to_i4());
  choose(0);
  EXPECT_EQ(place("Form2", "Count5"), "(710, 1510) 240x240");

  // No record, a refused class, a refused size: nothing, 238, 235 with the grid not moved on.
  choose(9);
  EXPECT_EQ(boxes(), "");
  EXPECT_EQ(place("Form2", "Count6"), "none");
  choose(2);
  EXPECT_EQ(boxes(), "Flowmesh|Error - Unable to Add VB Control. \nControl may not be registered properly.");
  // Count6 is added and then cannot be sized, so the name is used up but the place is not. Count7
  // lands at (710, 3010), the place that Count6 would have taken.
  current_ide()->refuse("Count6.Height.Value=240");
  choose(0);
  EXPECT_EQ(boxes(), "Flowmesh|Error - Unable to Resize Control");
  current_ide()->refuse("");
  choose(0);
  EXPECT_EQ(place("Form2", "Count7"), "(710, 3010) 240x240");

  // A record from the toolbox without its terminator: read within its 512 bytes.
  shelf()->set_record(3, std::vector<unsigned char>(fm::outside::kItemRecordSize, 'A'));
  ide_calls();
  choose(3);
  EXPECT_NE(ide_calls().find("VBProject.AddToolboxProgID(" + std::string(512, 'A') + ")"), std::string::npos);
  boxes();

  // A narrow form starts a row for each block (the second covers the first: the grid restarts at two
  // controls); a low one keeps every block at the start.
  last_active("Form3");
  testing->reset_placement_cursor();
  for (int i = 0; i < 3; ++i) choose(0);
  EXPECT_EQ(place("Form3", "Count1"), "(710, 10) 240x240");
  EXPECT_EQ(place("Form3", "Count2"), "(710, 10) 240x240");
  EXPECT_EQ(place("Form3", "Count3"), "(1410, 10) 240x240");
  last_active("Form4");
  // The grid is not reset for Form4. Its 600 of height leave no room for a second row, and all
  // three blocks go to (10, 10).
  for (int i = 0; i < 3; ++i) choose(0);
  for (const char* name : {"Count1", "Count2", "Count3"}) EXPECT_EQ(place("Form4", name), "(10, 10) 240x240") << name;

  // The grid is the process's: a designer window opened again goes on with it.
  current_ide()->close_designer();
  ASSERT_EQ(current_ide()->open_designer(RECT{0, 0, 600, 400}), S_OK);
  // Both the handle and the toolbox's content are new after reopening, so they are fetched and
  // filled again.
  window = current_ide()->designer_window();
  shelf()->set_items({{"FMCORELib.Count", clsid_of(u"FmCore.Count.1")}});
  last_active("Form2");
  choose(0);
  // The last block before this one went to (10, 10) on Form4, so the next column is 10 + 1500 =
  // 1510. A position kept in the window would have started over at 10.
  EXPECT_EQ(place("Form2", "Count8"), "(10, 1510) 240x240");
  EXPECT_EQ(boxes(), "");
}

TEST_F(DesignerWindow, ALinkDrawnOnTheDiagramRunsAsAWire) {
  show();
  connect();
  // Form2 is last active on purpose: the Wire still has to appear on Form1, with which the project
  // starts.
  last_active("Form2");
  put_property(control("Form1", "Timer1").get(), "Interval", Variant(250.0f));
  const LONG id = loom()->draw_link("Form1.Timer1.StatusReady:LoopIndex", 0, "Form1.User1.InputX");
  ASSERT_TRUE(control("Form1", "Wire1"));
  // The record is the link's number, source, group, sink, and at the end the symbol of its Wire.
  // That last part is there only because the designer tied the link through the diagram's member
  // 5.
  EXPECT_EQ(loom()->links(), std::vector<std::string>{std::to_string(id) +
                                                       " Form1.Timer1.StatusReady:LoopIndex 0 Form1.User1.InputX Form1.Wire1"});
  EXPECT_EQ(boxes(), "");
  ASSERT_EQ(current_ide()->Save(), S_OK);
  ASSERT_EQ(current_ide()->Run(), S_OK);
  ComPtr<fm::forms::Form> run = fm::forms::form("Form1");
  ASSERT_TRUE(run && run->loaded());
  EXPECT_EQ(fm::DispatchDriver(run->control_object("Wire1")).call("Initialize"), S_OK);
  // With an interval of 250 a loop of 260 has room for one tick and not for two, so the index that
  // travels over the Wire must be 1.
  fm::run_loop_for_ms(260);
  Variant x;
  EXPECT_EQ(fm::DispatchDriver(run->control_object("User1")).get("InputX", &x), S_OK);
  EXPECT_EQ(x.to_i4(), 1);
  current_ide()->End();
}

TEST_F(DesignerWindow, DiagramAndFormsFollowEachOtherWithoutAnEcho) {
  show();
  connect();
  last_active("Form1");
  // A Count added in the IDE appears as a symbol.
  ComPtr<IdeControl> count;
  ASSERT_EQ(form("Form1").add("FMCORELib.Count", &count), S_OK);
  EXPECT_EQ(loom()->symbol_records(), std::vector<std::string>{"Form1.Count1 Form1 FmCore.Count.1 "});
  // Opening the designer puts no symbols on the diagram for controls that were already in the
  // layout, so this one is added by hand to have something to delete.
  loom()->place_symbol("Form1.User1", "Form1", "FmCore.User.1");

  // Deleted on the diagram: the control goes once; the add-in's report changes nothing more.
  std::vector<std::string> calls;
  GridLoom::set_call_observer([&](const std::string& call) { calls.push_back(call); });
  loom()->select({"Form1.User1"});
  // Selecting may call the diagram as well. Cleared here, the list holds only what the deletion
  // causes.
  calls.clear();
  ide_calls();
  loom()->press_delete();
  EXPECT_FALSE(control("Form1", "User1"));
  const std::string ide = ide_calls();
  const auto removal = ide.find("Form1.VBControls.Remove");
  EXPECT_NE(removal, std::string::npos) << ide;
  // Searching on from just behind the first hit shows that the control was removed once. A second
  // removal would mean that the add-in's report had come round again.
  EXPECT_EQ(ide.find("Form1.VBControls.Remove", removal + 1), std::string::npos) << ide;
  EXPECT_NE(ide.find("IFlowmesh.RemoveSymbolFromDiag(Form1.User1)"), std::string::npos) << ide;
  EXPECT_EQ(joined(calls), "");  // the diagram heard nothing of it
  EXPECT_EQ(loom()->symbols(), std::vector<std::string>{"Form1.Count1"});

  // Deleted in the IDE: the symbol goes, and its event 8 deletes nothing.
  const std::size_t before = form("Form1").controls().size();
  ASSERT_EQ(form("Form1").remove(count.get()), S_OK);
  // Now the diagram must hear of it, since the change came from the form. Its answer is event 8,
  // which is ignored while m_removing is up, so exactly one control is missing afterwards.
  EXPECT_EQ(joined(calls), "3(Form1.Count1)");
  EXPECT_EQ(loom()->symbols().size(), 0u);
  EXPECT_EQ(form("Form1").controls().size(), before - 1);
  EXPECT_EQ(designer->m_removing, 0);
  EXPECT_EQ(boxes(), "");
}

TEST_F(DesignerWindow, SymbolsCopiedOnTheDiagramPasteWithTheirControls) {
  show();
  connect();
  last_active("Form2");
  loom()->place_symbol("Form1.User1", "Form1", "FmCore.User.1");
  loom()->place_symbol("Form1.Timer1", "Form1", "FmCore.Timer.1");
  loom()->select({"Form1.User1", "Form1.Timer1"});
  fm::win::reset_clipboard();
  loom()->copy();
  EXPECT_NE(clipboard_text("VBControls500").find("User1"), std::string::npos);
  Variant ret;
  EXPECT_EQ(fm::DispatchDriver(flowmesh).call("ExamineClipBoard", {}, &ret), fm::designer::VB_FAIL);

  // Set again because the copy activated Form1, and activating a form makes it the last active
  // one. Without this the paste would go back to Form1.
  last_active("Form2");
  ASSERT_TRUE(loom()->paste());
  EXPECT_TRUE(control("Form2", "User1"));
  EXPECT_TRUE(control("Form2", "Timer1"));
  // The pasted symbols took their new controls' names; none is left unfinished.
  const auto symbols = loom()->symbols();
  EXPECT_NE(std::find(symbols.begin(), symbols.end(), "Form2.User1"), symbols.end());
  EXPECT_NE(std::find(symbols.begin(), symbols.end(), "Form2.Timer1"), symbols.end());
  // A "*" at the end of a name marks a pasted symbol that still waits for its control. Finishing
  // the paste replaces it with the name of the new control.
  EXPECT_EQ(std::count_if(symbols.begin(), symbols.end(), [](const std::string& n) { return n.back() == '*'; }), 0);
  EXPECT_EQ(boxes(), "");
}

// A block whose FlowmeshInfo 7 answers nothing, so that its "UIActive" decides (or, switched off, cannot be read).
inline constexpr CLSID CLSID_Panel = fm::guid("{3F2B9C41-7A6D-4E18-9B05-C2D4E8F1A701}");
int g_panel_ui = 1;  // -1: the read fails
class Panel final : public fm::ctl::Control<Panel> {
 public:
  static const fm::DispatchTable& dispatch_table() {
    using M = fm::Members<Panel>;
    static const fm::DispatchTable t(fm::guid("{3F2B9C42-7A6D-4E18-9B05-C2D4E8F1A701}"), "_Panel", {
        M::get<&Panel::get_FlowmeshInfo, VT_VARIANT, VT_VARIANT>("FlowmeshInfo", 1),
        M::get<&Panel::get_UIActive, VT_BOOL>("UIActive", 2),
    });
    return t;
  }
  static const fm::EventTable& event_table() {
    static const fm::EventTable t(fm::guid("{3F2B9C43-7A6D-4E18-9B05-C2D4E8F1A701}"), "__Panel", {});
    return t;
  }
  static const fm::ctl::ControlClass& control_class() {
    static const fm::CoclassDesc coclass{CLSID_Panel, "Panel", &dispatch_table(), &event_table(), nullptr};
    static const fm::ctl::ControlClass k{&coclass, "Panel", OLEMISC_SETCLIENTSITEFIRST, 0, {}};
    return k;
  }
  void DoPropExchange(fm::ctl::PropExchange&) override {}
  // Answers only index 1, the width of 480, and index 2, the height of 360. Other indexes succeed
  // with an empty value, so at 7 the designer gets no BOOL and has to ask UIActive instead.
  HRESULT get_FlowmeshInfo(const VARIANT& index, VARIANT* out) {
    Variant i;
    VariantChangeType(&i, &index, 0, VT_I4);
    if (i.lVal == 1) *out = Variant(std::int32_t{480}).detach();
    if (i.lVal == 2) *out = Variant(std::int32_t{360}).detach();
    return S_OK;
  }
  HRESULT get_UIActive(VARIANT_BOOL* out) {
    if (g_panel_ui < 0) return E_FAIL;
    *out = g_panel_ui ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
};

TEST_F(DesignerWindow, WithoutABoolAtIndex7TheBlocksUIActiveDecides) {
  cookies.push_back(fm::add_class_object(CLSID_Panel, &fm::create_instance<Panel>));
  const std::string clsid = fm::guid_string(CLSID_Panel);
  // Written in both directions: the class name leads to the identifier and the identifier back to
  // the class name.
  fm::reg::write_string(HKEY_CLASSES_ROOT, "Test.Panel\\CLSID", "", clsid);
  fm::reg::write_string(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\ProgID", "", "Test.Panel");
  write_layout("C:\\Project\\Form2.layout", "Form Form2\n  Width = 5120\n  Height = 3405\nEnd\n");
  show();
  testing->reset_placement_cursor();
  connect();
  last_active("Form2");
  shelf()->set_items({{"Test.Panel", clsid}});
  // The rows build on each other. Panel1 takes the first place on the grid; Panel2 and Panel3,
  // with UIActive false or unreadable, stay where the IDE put them and do not move the grid; so
  // Panel4 gets the second place, 10 + 1500.
  struct Case {
    int ui;
    const char* name;
    const char* place;  // "Top Left Width Height"
  } const cases[] = {{1, "Panel1", "10 10 480 360"}, {0, "Panel2", "0 0 "}, {-1, "Panel3", "0 0 "}, {1, "Panel4", "10 1510 480 360"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_panel_ui = c.ui;
    shelf()->choose(0);
    pump();
    ComPtr<IdeControl> panel = control("Form2", c.name);
    ASSERT_TRUE(panel);
    std::string place;
    for (const char* p : {"Top", "Left"}) place += get_property(panel.get(), p).to_text().value_or("?") + " ";
    if (c.ui > 0)
      for (const char* p : {"Width", "Height"}) place += get_property(panel.get(), p).to_text().value_or("?") + " ";
    // The loops leave a blank behind each value. The short rows of the table already end with one,
    // so it is added only to the rows with a size.
    EXPECT_EQ(place, std::string(c.place) + (c.ui > 0 ? " " : ""));
    EXPECT_EQ(boxes(), "");
  }
}

TEST_F(DesignerWindow, CommandsReachTheDiagramToolboxAndHelp) {
  show();
  loom()->clear_calls();
  for (UINT id : {103u, 112u, 118u, 120u, 117u}) EXPECT_EQ(SendMessage(window, WM_COMMAND, id, 0), 0);
  EXPECT_EQ(SendMessage(window, WM_KILLFOCUS, 0, 0), 0);
  // The calls arrive in the order the commands were sent. None of the messages returns anything
  // but 0, whether or not it reaches the diagram.
  EXPECT_EQ(joined(loom()->calls()), "10() 11() 14() 52()");
  EXPECT_EQ(loom()->comments(), 1);
  // A diagram that raises: the command swallows it.
  loom()->fail(10);
  EXPECT_EQ(SendMessage(window, WM_COMMAND, 103, 0), 0);
  EXPECT_EQ(boxes(), "");

  // Toggles: TRUE becomes 0, FALSE 1, in the toolbox and under HKCU.
  struct Toggle {
    UINT command;
    const char* value;
    bool before;
  } const toggles[] = {{113, "ToolBarShowToolTips", true}, {114, "ToolBarShowLabels", false},
                       {115, "ToolBarFlatButtons", true}, {116, "ToolBarListButtons", false}};
  for (const Toggle& t : toggles) {
    SCOPED_TRACE(t.value);
    SendMessage(window, WM_COMMAND, t.command, 0);
    EXPECT_EQ(setting(t.value), t.before ? 0u : 1u);
  }
  EXPECT_FALSE(shelf()->tips());
  EXPECT_TRUE(shelf()->labels());
  EXPECT_FALSE(shelf()->flat());
  EXPECT_TRUE(shelf()->list());
  // A toolbox that refuses the read changes nothing and shows nothing.
  shelf()->fail(6);
  SendMessage(window, WM_COMMAND, 113, 0);
  EXPECT_EQ(setting("ToolBarShowToolTips"), 0u);
  EXPECT_EQ(boxes(), "");

  // Help: the folder of "Path", one backslash; the default without the value.
  struct Help {
    const char* path;  // null: no value
    const char* file;
  } const helps[] = {{"C:\\FM", "C:\\FM\\Flowmesh.chm"},
                     {"C:\\FM\\", "C:\\FM\\Flowmesh.chm"},
                     {"", "\\Flowmesh.chm"},
                     {nullptr, "C:\\fm\\Flowmesh\\Flowmesh.chm"}};
  for (const Help& h : helps) {
    SCOPED_TRACE(h.file);
    // The key is removed in each round, so that the last row really runs without a value and not
    // with the one from the row before.
    fm::reg::delete_tree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brightwell\\Flowmesh");
    if (h.path) fm::reg::write_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brightwell\\Flowmesh", "Path", h.path);
    fm::help::reset();
    for (UINT id : {110u, 119u, 121u}) SendMessage(window, WM_COMMAND, id, 0);
    const auto calls = fm::help::calls();
    ASSERT_EQ(calls.size(), 3u);
    const std::pair<UINT, DWORD_PTR> expected[] = {{HH_DISPLAY_TOPIC, 0}, {HH_HELP_CONTEXT, 2000}, {HH_HELP_CONTEXT, 1500}};
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(calls[i].owner, nullptr);
      EXPECT_EQ(calls[i].file, h.file);
      EXPECT_EQ(calls[i].command, expected[i].first);
      EXPECT_EQ(calls[i].data, expected[i].second);
    }
  }
}

TEST_F(DesignerWindow, HostInterfacesServeTheDesignTimeWindow) {
  // Must be set before the IDE opens; it makes the IDE offer the selection service that the window
  // asks for when it is shown.
  spec.selection_service = true;
  show();
  using fm::designer::IDesignerToolboxItems;
  using fm::designer::IProvideDynamicClassInfo;
  // Shown, the window is a drop target and the site was asked for selection tracking; hidden, it is revoked.
  EXPECT_TRUE(fm::ole::drop_target_of(window));
  ShowWindow(window, SW_HIDE);
  EXPECT_FALSE(fm::ole::drop_target_of(window));
  ide_calls();
  ShowWindow(window, SW_SHOW);
  EXPECT_TRUE(fm::ole::drop_target_of(window));
  EXPECT_NE(ide_calls().find("QueryService(selection tracking)"), std::string::npos);

  EXPECT_EQ(designer->RegisterToolboxFormats(), S_OK);
  fm::win::refuse_clipboard_format_registration(true);
  EXPECT_EQ(designer->RegisterToolboxFormats(), E_FAIL);
  fm::win::refuse_clipboard_format_registration(false);

  auto items = flowmesh.query<IDesignerToolboxItems>();
  ASSERT_TRUE(items);
  ComPtr<IDataObject> data = fm::ole::make_text_data({{"DesignerToolboxItem", "Item 1"}, {"CLSID", "{00000000-0000-0000-0000-000000000001}"}});
  // The data does carry the toolbox format, but the designer takes no items of this kind: it
  // answers "no" here, E_POINTER when asked to place one, and a count of 0.
  EXPECT_EQ(items->IsToolboxItem(data.get()), S_FALSE);
  EXPECT_EQ(items->IsToolboxItem(nullptr), E_POINTER);
  EXPECT_EQ(items->PlaceToolboxItem(data.get(), POINT{5, 5}), E_POINTER);
  // Both start at 7, so the sum of 0 shows that the call wrote to them.
  LONG a = 7, b = 7;
  EXPECT_EQ(items->GetItemCounts(&a, &b), S_OK);
  EXPECT_EQ(a + b, 0);
  EXPECT_EQ(items->GetItemCounts(nullptr, &b), E_POINTER);

  const fm::ole::DragResult drag = fm::ole::drag_and_drop(GetDlgItem(window, 1), data.get(), POINT{20, 60});
  EXPECT_EQ(drag.enter, S_OK);
  // 3 is copy and move together, offered while the pointer is over the window. The drop itself
  // reports 1, a copy, although its result is the same E_POINTER that placing an item gives.
  EXPECT_EQ(drag.enter_effect, 3u);
  EXPECT_EQ(drag.over_effect, 3u);
  EXPECT_EQ(drag.drop, E_POINTER);
  EXPECT_EQ(drag.drop_effect, 1u);

  // Class information: IFlowmesh the default, DFlowmeshEvents the source; the dynamic one with cookie 0.
  auto dynamic = flowmesh.query<IProvideDynamicClassInfo>();
  ASSERT_TRUE(dynamic);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(dynamic->GetClassInfo(info.put()), S_OK);
  std::string kinds;
  for (UINT i = 0; i < 2; ++i) {
    HREFTYPE ref = 0;
    INT flags = 0;
    ComPtr<ITypeInfo> impl;
    BSTR name = nullptr;
    ASSERT_EQ(info->GetRefTypeOfImplType(i, &ref), S_OK);
    ASSERT_EQ(info->GetImplTypeFlags(i, &flags), S_OK);
    ASSERT_EQ(info->GetRefTypeInfo(ref, impl.put()), S_OK);
    // Member number -1 asks for the name of the type itself. The returned string belongs to the
    // caller and is freed in the same pass.
    impl->GetDocumentation(MEMBERID(-1), &name, nullptr, nullptr, nullptr);
    kinds += fm::bstr_to_utf8(name) + "=" + std::to_string(flags) + " ";
    SysFreeString(name);
  }
  // The flags are bits: 1 is the default interface and 2 a source of events, so IFlowmesh has 1
  // and the default event interface has 1 + 2 = 3.
  EXPECT_EQ(kinds, "IFlowmesh=1 DFlowmeshEvents=3 ");
  DWORD cookie = 99;
  EXPECT_EQ(dynamic->GetDynamicClassInfo(nullptr, nullptr), E_POINTER);
  // The type information may be left out, but the cookie may not. It starts at 99 to show that 0
  // is really written.
  EXPECT_EQ(dynamic->GetDynamicClassInfo(nullptr, &cookie), S_OK);
  EXPECT_EQ(cookie, 0u);
  ComPtr<ITypeInfo> same;
  EXPECT_EQ(dynamic->GetDynamicClassInfo(same.put(), &cookie), S_OK);
  EXPECT_TRUE(same);
  EXPECT_EQ(dynamic->FreezeShape(), S_OK);

  ShowWindow(window, SW_HIDE);
  EXPECT_FALSE(fm::ole::drop_target_of(window));
}

TEST_F(DesignerWindow, InRunModeEveryHostOperationFails) {
  // A designer no container sites runs as in user mode.
  ComPtr<IUnknown> d;
  ASSERT_EQ(CoCreateInstance(fm::designer::CLSID_Flowmesh, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, d.put_void()), S_OK);
  // The query's own reference is gone at the end of this line. The pointer stays good because d
  // holds the same object until the test ends.
  auto* o = static_cast<fm::designer::Designer*>(d.query<IDesignerTesting>().get());
  ComPtr<IDataObject> data = fm::ole::make_text_data({});
  LONG a = 0, b = 0;
  DWORD effect = 0;
  // All arguments are valid, so E_FAIL can only come from the mode check, which has to stand
  // before anything else in each of these operations.
  const HRESULT answers[] = {o->RegisterToolboxFormats(), o->RegisterDropTarget(), o->RevokeDropTarget(),
                             o->IsToolboxItem(data.get()), o->PlaceToolboxItem(data.get(), POINT{}),
                             o->GetItemCounts(&a, &b), o->DragEnter(data.get(), 0, POINTL{}, &effect),
                             o->DragOver(0, POINTL{}, &effect), o->DragLeave(), o->Drop(data.get(), 0, POINTL{}, &effect)};
  for (HRESULT hr : answers) EXPECT_EQ(hr, E_FAIL);
}

TEST_F(DesignerWindow, TheIdesKeysReachTheDiagramFirstAndStayUntranslated) {
  show();
  connect();
  loom()->place_symbol("Form1.User1", "Form1", "FmCore.User.1");
  loom()->select({"Form1.User1"});
  MSG key{};
  key.hwnd = window;
  key.message = WM_KEYDOWN;
  key.wParam = VK_DELETE;
  // False tells the IDE that the key was not used up, even though the diagram has acted on it by
  // then. The key is offered to the diagram first, and the deletion runs through its event before
  // this call returns.
  EXPECT_FALSE(current_ide()->translate_accelerator(key));
  // The diagram's window had it: its selection's event removed the control.
  EXPECT_FALSE(control("Form1", "User1"));
  // Other keys pass through the diagram unchanged.
  key.wParam = 'A';
  EXPECT_FALSE(current_ide()->translate_accelerator(key));
  EXPECT_TRUE(control("Form1", "Timer1"));
  // Without a message there is nothing to forward; the answer is a plain false.
  EXPECT_FALSE(designer->ForwardToDiagram(nullptr));
}

}  // namespace window_tests

}  // namespace
