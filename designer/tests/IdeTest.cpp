// The IDE stand-in with the designer in its project: design-mode forms, new controls and their properties, the
// root's creation, LoadAddin from the Wire, and the add-in's reports to the designer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "designer/Designer.h"
#include "platform/ide/AddIn.h"
#include "platform/ide/CodeModule.h"
#include "platform/ide/Ide.h"
#include "platform/ide/Project.h"
#include "platform/ide/SharedStateRecord.h"
#include "platform/forms/Forms.h"
#include "platform/services/Files.h"
#include "platform/win/Clipboard.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Messages.h"
#include "testing/Deliverables.h"
#include "testing/WireDebugLines.h"

namespace {

using fm::ComPtr;
using fm::Variant;
using namespace fm::ide;

// Takes the path as the program sees it and writes to the mapped host file. Missing folders are
// made first, and binary mode keeps the line ends exactly as given.
void write_layout(const std::string& path, const std::string& text) {
  const auto host = fm::map_path(path);
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary) << text;
}

// Reads a property, with optional index arguments. A failure is recorded under the property's name
// and an empty Variant comes back. Callers that use pdispVal must keep the returned Variant alive,
// since it owns the object.
Variant get(IDispatch* object, const char* name, std::initializer_list<Variant> index = {}) {
  std::vector<Variant> args(index);
  Variant out;
  EXPECT_EQ(fm::DispatchDriver(ComPtr<IDispatch>(object))
                .get(name, &out, std::span<const VARIANT>(static_cast<const VARIANT*>(args.data()), args.size())),
            S_OK)
      << name;
  return out;
}

// Each test opens the IDE itself, so it can change spec first; changes made after open_ide are too
// late for that project.
struct IdeTest : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(fm::testing::register_deliverables({"Nestbay", "FmCore", "Wire", "OutsideCtls", "FlowmeshAXD"}), S_OK);
    // Timer1 comes first and User1 second, and tests reach them as controls()[0] and
    // controls()[1]. Adding or reordering controls here breaks those positions, and also the
    // numbers expected in new names such as User2.
    write_layout("C:\\Project\\Form1.layout",
                 "Form Form1\n  Begin FMCORELib.Timer Timer1\n  End\n  Begin FMCORELib.User User1\n  End\nEnd\n");
    write_layout("C:\\Project\\Form2.layout", "Form Form2\nEnd\n");
    spec.forms = {"C:\\Project\\Form1.layout", "C:\\Project\\Form2.layout"};
  }

  // Dereferences every step without a check, so an IDE must be open and the form must belong to
  // its project.
  FormDesigner& designer_of(const char* form) {
    return *current_ide()->project().form_component(form)->form_designer();
  }
  // The IDE's designer as IFlowmesh.
  ComPtr<IDispatch> flowmesh() {
    // A project without a designer component gives an empty pointer and no failure of its own.
    Component* c = current_ide()->project().designer_component();
    return c ? ComPtr<IUnknown>(c->designer_object()).query<IDispatch>() : nullptr;
  }

  ProjectSpec spec;
};

TEST_F(IdeTest, TheRootIsCreatableOnlyWhileAnIdeIsOpen) {
  ComPtr<IDispatch> root;
  // Without an open IDE the root class answers exactly as an unregistered one would.
  EXPECT_EQ(CoCreateInstance(CLSID_VBE, nullptr, CLSCTX_INPROC_SERVER, IID_VBE, root.put_void()), REGDB_E_CLASSNOTREG);
  ASSERT_EQ(open_ide(spec), S_OK);
  // The refused second opening leaves the first IDE in place, as the root comparison below
  // confirms.
  EXPECT_EQ(open_ide(spec), E_FAIL);  // one at a time
  ASSERT_EQ(CoCreateInstance(CLSID_VBE, nullptr, CLSCTX_INPROC_SERVER, IID_VBE, root.put_void()), S_OK);
  EXPECT_EQ(root.get(), current_ide()->root());
  // root is still held at this point; a live reference to the old root does not keep the class
  // creatable.
  close_ide();
  ComPtr<IDispatch> again;
  EXPECT_EQ(CoCreateInstance(CLSID_VBE, nullptr, CLSCTX_INPROC_SERVER, IID_VBE, again.put_void()), REGDB_E_CLASSNOTREG);
}

TEST_F(IdeTest, ProjectHoldsDesignModeFormsAndTheDesigner) {
  ASSERT_EQ(open_ide(spec), S_OK);
  Project& p = current_ide()->project();
  // The two forms come first, in the order of spec.forms, and the designer is last.
  ASSERT_EQ(p.components().size(), 3u);
  EXPECT_EQ(p.components()[0]->name(), "Form1");
  EXPECT_EQ(p.components()[2]->name(), "Flowmesh1");
  EXPECT_EQ(p.components()[2]->type(), kDesignerComponent);
  EXPECT_FALSE(p.form_component("Form1")->form()->container()->user_mode());
  // The Wire's designer and the IDE's are one object.
  ComPtr<IUnknown> wires;
  ASSERT_EQ(CoCreateInstance(fm::designer::CLSID_Flowmesh, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             wires.put_void()),
            S_OK);
  EXPECT_TRUE(fm::same_object(wires.get(), p.designer_component()->designer_object()));
  // The designer read the project's name from the shared state at construction.
  EXPECT_EQ(ComPtr<IUnknown>(wires).query<fm::designer::IDesignerTesting>()->state_text(), "Project1");
  // The diagram file takes its folder and name from the project: Project1 in C:\Project gives
  // Project1.dgm there.
  EXPECT_EQ(shared_state().diagram_file(), "C:\\Project\\Project1.dgm");
}

TEST_F(IdeTest, NewControlsAreNamedAfterTheirClassAndTheirPropertiesPassThrough) {
  ASSERT_EQ(open_ide(spec), S_OK);
  ComPtr<IdeControl> w1, w2, u;
  ASSERT_EQ(designer_of("Form1").add("WireLib.Wire", &w1), S_OK);
  ASSERT_EQ(designer_of("Form1").add("WireLib.Wire", &w2), S_OK);
  // Numbers are counted per form: Form1 already has a User1 from its layout, yet the first User on
  // Form2 is User1 too.
  ASSERT_EQ(designer_of("Form2").add("FMCORELib.User", &u), S_OK);
  EXPECT_EQ(w1->name() + " " + w2->name() + " " + u->name(), "Wire1 Wire2 User1");
  // An unknown class gives the error for a bad class name. The null out pointer is allowed here
  // and is also used below by callers that do not need the new control.
  EXPECT_EQ(designer_of("Form1").add("Test.Nothing", nullptr), CO_E_CLASSSTRING);

  auto property = [](IdeControl* c, const char* name) {
    Variant p = get(c, "Properties");
    return get(p.pdispVal, "Item", {Variant(name)});
  };
  // -1 marks a control that is not an element of a control array.
  EXPECT_EQ(get(property(w1.get(), "Index").pdispVal, "Value").to_i4(), -1);
  Variant source = property(w1.get(), "Source"), sink = property(w1.get(), "Sink");
  // The text must come back unchanged, including the part after the colon.
  fm::DispatchDriver(ComPtr<IDispatch>(source.pdispVal)).put("Value", Variant("Form1.Timer1.StatusReady:LoopIndex"));
  fm::DispatchDriver(ComPtr<IDispatch>(sink.pdispVal)).put("Value", Variant("Form1.User1.InputX"));
  EXPECT_EQ(get(source.pdispVal, "Value").to_text(), "Form1.Timer1.StatusReady:LoopIndex");
  EXPECT_EQ(get(sink.pdispVal, "Value").to_text(), "Form1.User1.InputX");

  // The designer tag, an indexed value.
  ComPtr<IdeControl> user1 = designer_of("Form1").controls()[1];
  ASSERT_EQ(user1->name(), "User1");
  Variant info = property(user1.get(), "FlowmeshInfo");
  Variant eight(static_cast<std::int32_t>(8)), tag("Form1.User1");
  // The new value is a separate argument from the index list, which here is the single number 8.
  // Reading back with the same index must give the tag.
  EXPECT_EQ(fm::DispatchDriver(ComPtr<IDispatch>(info.pdispVal))
                .put("IndexedValue", tag, std::span<const VARIANT>(static_cast<const VARIANT*>(&eight), 1)),
            S_OK);
  EXPECT_EQ(get(info.pdispVal, "IndexedValue", {eight}).to_text(), "Form1.User1");

  // A plain label has no such property.
  ComPtr<IdeControl> label;
  ASSERT_EQ(designer_of("Form2").add("Forms.Label", &label), S_OK);
  Variant props = get(label.get(), "Properties"), none;
  Variant name("FlowmeshInfo");
  // The lookup in Properties fails by itself; there is no property object with an empty value to
  // test for.
  EXPECT_EQ(fm::DispatchDriver(ComPtr<IDispatch>(props.pdispVal)).get("Item", &none, std::span<const VARIANT>(static_cast<const VARIANT*>(&name), 1)),
            0x800A0009);
}

TEST_F(IdeTest, TheProjectAcceptsOnlyARegisteredClassByItsClsidText) {
  ASSERT_EQ(open_ide(spec), S_OK);
  fm::DispatchDriver project(ComPtr<IDispatch>(&current_ide()->project()));
  // Calls the member by its number, not its name, and passes the second argument as missing, the
  // way an omitted optional argument arrives.
  auto add = [&](const char* text) {
    const std::vector<Variant> args{Variant(text), Variant::missing()};
    return project.call(static_cast<DISPID>(9), std::span<const VARIANT>(static_cast<const VARIANT*>(args.data()), 2));
  };
  // FMCORELib.User is a registered class, but it is given by name; only the braced id is accepted.
  EXPECT_NE(add("FMCORELib.User"), S_OK);
  // Well-formed id text is not enough either: no class is registered under this one.
  EXPECT_NE(add("{00000000-1111-2222-3333-444444444444}"), S_OK);
  // Despite its name, this holds the id of the designer class.
  const std::string wire = "{" + fm::guid_string(fm::designer::CLSID_Flowmesh).substr(1);
  EXPECT_EQ(add(wire.c_str()), S_OK);
  // Only the accepted text is in the list, so the two refused calls left no entry behind.
  EXPECT_EQ(current_ide()->project().classes(), std::vector<std::string>{wire});
}

TEST_F(IdeTest, TheFirstWireAtDesignTimeConnectsTheAddinOnce) {
  ASSERT_EQ(open_ide(spec), S_OK);
  // Drops the calls made while opening, so that the text below shows only what adding the Wire
  // causes.
  current_ide()->clear_calls();
  ASSERT_EQ(designer_of("Form1").add("WireLib.Wire", nullptr), S_OK);
  EXPECT_EQ(current_ide()->addin_connected(), VARIANT_TRUE);
  // The order is the point: the root is created, the add-in is looked up, its Connect is read, and
  // only then is -1, VARIANT_TRUE, put. The form is marked modified last.
  EXPECT_EQ(current_ide()->calls_text(),
            "VBE created, VBE.Addins, Addins.Item(Flowmesh.Connect), AddIn.Connect, AddIn.Connect=-1, "
            "Form1.Modified=1");
  current_ide()->clear_calls();
  ASSERT_EQ(designer_of("Form1").add("WireLib.Wire", nullptr), S_OK);
  // The second Wire makes no new root and does not look at the add-in again; only the form's own
  // change is left.
  EXPECT_EQ(current_ide()->calls_text(), "Form1.Modified=1");
}

TEST_F(IdeTest, AConnectedAddinIsNotPutAgain) {
  ASSERT_EQ(open_ide(spec), S_OK);
  // Connected by hand before the log is cleared, so this put does not appear in the list below.
  fm::DispatchDriver(ComPtr<IDispatch>(current_ide()->addin())).put("Connect", Variant::boolean_raw(VARIANT_TRUE));
  current_ide()->clear_calls();
  EXPECT_EQ(fm::DispatchDriver(flowmesh()).call("LoadAddin"), S_OK);
  // The list ends with the read of Connect. Had LoadAddin put the value again, AddIn.Connect=-1
  // would follow.
  EXPECT_EQ(current_ide()->calls_text(), "VBE created, VBE.Addins, Addins.Item(Flowmesh.Connect), AddIn.Connect");
}

TEST_F(IdeTest, TheConnectedAddinReportsChangesUnlessTheSharedStateHoldsThemBack) {
  ASSERT_EQ(open_ide(spec), S_OK);
  // Keeps the calls that begin with "IFlowmesh." and cuts off those 10 characters, so
  // "IFlowmesh.SetLastActiveVBForm(Form2)" becomes "SetLastActiveVBForm(Form2)". It also clears
  // the log, so each check sees only what happened since the one before.
  auto reports = [] {
    std::string out;
    for (const std::string& c : current_ide()->calls())
      if (c.rfind("IFlowmesh.", 0) == 0) out += (out.empty() ? "" : ", ") + c.substr(10);
    current_ide()->clear_calls();
    return out;
  };
  // Not connected: nothing reaches the designer.
  ASSERT_EQ(designer_of("Form2").add("FMCORELib.User", nullptr), S_OK);
  EXPECT_EQ(reports(), "");

  fm::DispatchDriver(ComPtr<IDispatch>(current_ide()->addin())).put("Connect", Variant::boolean_raw(VARIANT_TRUE));
  current_ide()->project().form_component("Form2")->Activate();
  EXPECT_EQ(reports(), "SetLastActiveVBForm(Form2)");
  EXPECT_EQ(flowmesh().query<fm::designer::IDesignerTesting>()->last_active_form(), "Form2");

  ComPtr<IdeControl> user;
  ASSERT_EQ(designer_of("Form1").add("FMCORELib.User", &user), S_OK);
  // The control is added as FMCORELib.User, but the report names its class as FmCore.User.1. It is
  // User2 because the layout already has User1.
  EXPECT_EQ(reports(), "AddSymboltoDiag(Form1.User2, Form1, FmCore.User.1)");
  ASSERT_EQ(designer_of("Form1").add("WireLib.Wire", nullptr), S_OK);
  EXPECT_EQ(reports(), "");  // a Wire becomes a link, not a symbol

  user->put_Selected(VARIANT_TRUE);
  user->put_Selected(VARIANT_FALSE);
  EXPECT_EQ(reports(), "SelectSymbolOnDiag(Form1.User2), DeSelectSymbolOnDiag(Form1.User2)");
  // The flag is held only around the one selection change, and must go back to 0 or the later
  // reports would be missing too.
  shared_state().put_ide_changing(1);
  user->put_Selected(VARIANT_TRUE);
  shared_state().put_ide_changing(0);
  EXPECT_EQ(reports(), "");

  shared_state().put_copying(1);
  // Form1 holds User1 and User2 here, so this silent addition becomes User3. The next line then
  // removes User2, equally unreported.
  ASSERT_EQ(designer_of("Form1").add("FMCORELib.User", nullptr), S_OK);
  ASSERT_EQ(designer_of("Form1").remove(user.get()), S_OK);
  shared_state().put_copying(0);
  EXPECT_EQ(reports(), "");

  shared_state().put_pasting(1);
  ASSERT_EQ(designer_of("Form2").add("FMCORELib.User", nullptr), S_OK);
  shared_state().put_pasting(0);
  // While pasting, an added control is reported as the end of a paste and not as a new symbol. No
  // copied control stands behind this one, and the first name is empty.
  EXPECT_EQ(reports(), "FinishPasteOperation(, Form2.User2)");

  shared_state().clear_trace();
  // The last control on Form1 is the User3 added while copying was set.
  ComPtr<IdeControl> third = designer_of("Form1").controls().back();
  shared_state().put_deleting(1);
  ASSERT_EQ(designer_of("Form1").remove(third.get()), S_OK);
  EXPECT_EQ(reports(), "RemoveSymbolFromDiag(Form1.User3)");
  // The test itself only puts deleting to 1. The second entry, 17=0, comes from the removal, which
  // resets the flag.
  EXPECT_EQ(shared_state().trace(), "17=1 17=0");
}

TEST_F(IdeTest, CodeModulesFindAndCreateEventProcedures) {
  ASSERT_EQ(open_ide(spec), S_OK);
  Variant module = get(current_ide()->project().form_component("Form1"), "CodeModule");
  fm::DispatchDriver code(ComPtr<IDispatch>(module.pdispVal));
  auto find = [&](const char* target, bool match_case, LONG* line = nullptr) {
    LONG sl = 1, sc = 1, el = -1, ec = -1;
    std::vector<Variant> args{Variant(target), Variant(), Variant(), Variant(), Variant(),
                              Variant(true), Variant(match_case), Variant(false)};
    const LONG* refs[] = {&sl, &sc, &el, &ec};
    for (int i = 0; i < 4; ++i) {
      args[static_cast<std::size_t>(i) + 1].vt = VT_BYREF | VT_I4;
      // These point at the local variables above, so Find can write the position of the match into
      // them.
      args[static_cast<std::size_t>(i) + 1].plVal = const_cast<LONG*>(refs[i]);
    }
    Variant found;
    EXPECT_EQ(code.call("Find", std::span<const VARIANT>(static_cast<const VARIANT*>(args.data()), args.size()), &found),
              S_OK);
    for (int i = 1; i <= 4; ++i) args[static_cast<std::size_t>(i)].vt = VT_EMPTY;  // the references are not theirs to free
    if (line) *line = sl;
    return found.to_bool().value_or(false);
  };
  EXPECT_FALSE(find("User1_RunBlock", true));
  Variant line;
  const std::vector<Variant> args{Variant("RunBlock"), Variant("User1")};
  // The event comes first and the object second, but the procedure is named the other way round:
  // User1_RunBlock.
  ASSERT_EQ(code.call("CreateEventProc", std::span<const VARIANT>(static_cast<const VARIANT*>(args.data()), 2), &line),
            S_OK);
  EXPECT_EQ(line.to_i4(), 2);
  LONG at = 0;
  EXPECT_TRUE(find("User1_RunBlock", true, &at));
  EXPECT_EQ(at, 1);
  EXPECT_FALSE(find("user1_runblock", true));
  EXPECT_TRUE(find("user1_runblock", false));
  EXPECT_FALSE(find("User1_Run", false));  // whole words only
  Variant body;
  const std::vector<Variant> proc{Variant("User1_RunBlock"), Variant(static_cast<std::int32_t>(0))};
  EXPECT_EQ(code.get("ProcBodyLine", &body, std::span<const VARIANT>(static_cast<const VARIANT*>(proc.data()), 2)), S_OK);
  EXPECT_EQ(body.to_i4(), 1);

  // A label raises no RunBlock.
  ASSERT_EQ(designer_of("Form1").add("Forms.Label", nullptr), S_OK);
  const std::vector<Variant> label{Variant("RunBlock"), Variant("Label1")};
  EXPECT_NE(code.call("CreateEventProc", std::span<const VARIANT>(static_cast<const VARIANT*>(label.data()), 2), &line),
            S_OK);
}

// Sets a property through the control's Properties collection, the route open to an add-in, and
// names the property if the put fails.
void put_property(IdeControl* c, const char* name, const Variant& value) {
  Variant props = get(c, "Properties");
  Variant p = get(props.pdispVal, "Item", {Variant(name)});
  EXPECT_EQ(fm::DispatchDriver(ComPtr<IDispatch>(p.pdispVal)).put("Value", value), S_OK) << name;
}

TEST_F(IdeTest, ACopyPastedOnAnotherFormTakesTheNextFreeNameAndKeepsItsTag) {
  ASSERT_EQ(open_ide(spec), S_OK);
  // Takes the name User1 on Form2 beforehand, so the pasted control has to move on to User2.
  ASSERT_EQ(designer_of("Form2").add("FMCORELib.User", nullptr), S_OK);  // Form2 has a User1 of its own
  ComPtr<IdeControl> user1 = designer_of("Form1").controls()[1];
  Variant props = get(user1.get(), "Properties");
  Variant info = get(props.pdispVal, "Item", {Variant("FlowmeshInfo")});
  Variant eight(static_cast<std::int32_t>(8));
  ASSERT_EQ(fm::DispatchDriver(ComPtr<IDispatch>(info.pdispVal))
                .put("IndexedValue", Variant("Form1.User1"), std::span<const VARIANT>(static_cast<const VARIANT*>(&eight), 1)),
            S_OK);
  EXPECT_FALSE(designer_of("Form2").can_paste());
  // copy_selection takes the selected controls, so the control must be selected first.
  user1->put_Selected(VARIANT_TRUE);
  ASSERT_EQ(designer_of("Form1").copy_selection(), S_OK);
  EXPECT_TRUE(designer_of("Form2").can_paste());
  ASSERT_EQ(designer_of("Form2").paste(), S_OK);
  const auto on2 = designer_of("Form2").controls();
  ASSERT_EQ(on2.size(), 2u);
  EXPECT_EQ(on2[1]->name(), "User2");
  // The pasted control arrives selected and stands last in its form's list.
  EXPECT_TRUE(on2[1]->selected());
  Variant copy_props = get(on2[1].get(), "Properties");
  Variant copy_info = get(copy_props.pdispVal, "Item", {Variant("FlowmeshInfo")});
  // The tag is copied as it is. It still names the original, Form1.User1, although the copy is
  // Form2.User2.
  EXPECT_EQ(get(copy_info.pdispVal, "IndexedValue", {eight}).to_text(), "Form1.User1");
}

TEST_F(IdeTest, RenamingAControlTellsTheAddinBothSymbols) {
  ASSERT_EQ(open_ide(spec), S_OK);
  fm::DispatchDriver(ComPtr<IDispatch>(current_ide()->addin())).put("Connect", Variant::boolean_raw(VARIANT_TRUE));
  ComPtr<IdeControl> user1 = designer_of("Form1").controls()[1];
  current_ide()->clear_calls();
  // The name changes through the property, and the report needs both names: the old one to find
  // the symbol and the new one to give it.
  put_property(user1.get(), "Name", Variant("Pulse"));
  EXPECT_EQ(user1->name(), "Pulse");
  // Searched for inside the whole list, so other calls recorded around the rename do not matter.
  EXPECT_NE(current_ide()->calls_text().find("IFlowmesh.RenameSymbolInDiag(Form1.User1, Form1.Pulse)"), std::string::npos)
      << current_ide()->calls_text();
  // A taken name is refused.
  Variant props = get(user1.get(), "Properties");
  Variant p = get(props.pdispVal, "Item", {Variant("Name")});
  // Timer1 is on the same form, and names must be unique within a form. The refused put leaves the
  // current name as it was.
  EXPECT_NE(fm::DispatchDriver(ComPtr<IDispatch>(p.pdispVal)).put("Value", Variant("Timer1")), S_OK);
  EXPECT_EQ(user1->name(), "Pulse");
}

TEST_F(IdeTest, ASavedProjectRunsItsWiresAndEndsTheRun) {
  ASSERT_EQ(open_ide(spec), S_OK);
  ComPtr<IdeControl> wire;
  ASSERT_EQ(designer_of("Form1").add("WireLib.Wire", &wire), S_OK);
  put_property(wire.get(), "Source", Variant("Form1.Timer1.StatusReady:LoopIndex"));
  put_property(wire.get(), "Sink", Variant("Form1.User1.InputX"));
  // The interval is matched to the wait further down, where exactly one tick must fit.
  put_property(designer_of("Form1").controls()[0].get(), "Interval", Variant(250.0f));
  // A run works from the saved files, so it is refused until Save has written them.
  EXPECT_EQ(current_ide()->Run(), E_FAIL);  // not saved yet
  ASSERT_EQ(current_ide()->Save(), S_OK);
  const auto project = fm::read_whole_file(fm::map_path("C:\\Project\\Project1.fmp"));
  ASSERT_TRUE(project);
  // Each form row gives the form's name, its layout file and its code file, without folders, and
  // the designer has a row of its own.
  EXPECT_EQ(*project,
            "Project Project1\nForm Form1 Form1.layout Form1.code\nForm Form2 Form2.layout Form2.code\n"
            "Designer Flowmesh1\n");

  shared_state().put_run_state(99);  // what the designer's BeforeRun does
  ASSERT_EQ(current_ide()->Run(), S_OK);
  // This is the running form, in user mode; the design-mode form belongs to the project and is
  // another object.
  ComPtr<fm::forms::Form> run = fm::forms::form("Form1");
  ASSERT_TRUE(run && run->loaded());
  EXPECT_TRUE(run->container()->user_mode());
  EXPECT_TRUE(run->visible());
  // Collects the Wire's debug lines from here on, so that a wrong tick count below can be
  // explained in the failure message.
  fm::testing::WireDebugLines log;
  // The Wire is initialized before the message loop runs, so that it is ready when the first tick
  // comes.
  EXPECT_EQ(fm::DispatchDriver(run->control_object("Wire1")).call("Initialize"), S_OK);
  // 260 ms is just past one interval of 250 and well short of the second at 500, so LoopIndex must
  // be exactly 1.
  fm::run_loop_for_ms(260);
  Variant li;
  fm::DispatchDriver(run->control_object("Timer1")).get("LoopIndex", &li);
  EXPECT_EQ(li.to_i4(), 1) << log.joined();
  Variant x;
  EXPECT_EQ(fm::DispatchDriver(run->control_object("User1")).get("InputX", &x), S_OK);
  // The 1 is Timer1's LoopIndex, carried by the Wire from its Source to its Sink, InputX.
  EXPECT_EQ(x.to_i4(), 1);

  current_ide()->End();
  // run still holds the form object, so it can be asked after End has unloaded it.
  EXPECT_FALSE(run->loaded());
  // The test put 99 before the run and never takes it back; End does.
  EXPECT_EQ(shared_state().run_state(), 0);
  // The IDE is back in design mode, its form loaded again from what was saved.
  EXPECT_FALSE(current_ide()->project().form_component("Form1")->form()->container()->user_mode());
}

TEST_F(IdeTest, TheDesignerIsSitedWithTheHostApplicationService) {
  // Set before opening, because the IDE offers its services according to the spec it was opened
  // with.
  spec.selection_service = false;
  ASSERT_EQ(open_ide(spec), S_OK);
  auto object = ComPtr<IUnknown>(current_ide()->project().designer_component()->designer_object()).query<IOleObject>();
  ASSERT_TRUE(object);
  ComPtr<IOleClientSite> site;
  ASSERT_EQ(object->GetClientSite(site.put()), S_OK);
  auto services = site.query<IServiceProvider>();
  ASSERT_TRUE(services);
  ComPtr<IDispatch> host, tracking;
  ASSERT_EQ(services->QueryService(SID_HostApplication, IID_IDispatch, host.put_void()), S_OK);
  EXPECT_TRUE(fm::same_object(host.get(), current_ide()->root()));
  // The site still offers the host application; only the selection service is absent, and asking
  // for it gives E_FAIL.
  EXPECT_EQ(services->QueryService(SID_SelectionTracking, IID_IDispatch, tracking.put_void()), E_FAIL);
  Variant mode;
  EXPECT_EQ(fm::ole::get_ambient(site.get(), DISPID_AMBIENT_USERMODE, &mode), S_OK);
  // to_bool gives an optional, so this needs a value that is present and false; an answer that is
  // not a boolean fails as well.
  EXPECT_EQ(mode.to_bool(), false);
  close_ide();

  spec.selection_service = true;
  ASSERT_EQ(open_ide(spec), S_OK);
  // The IDE was closed and opened again, so the designer object and its site are fetched afresh.
  object = ComPtr<IUnknown>(current_ide()->project().designer_component()->designer_object()).query<IOleObject>();
  ASSERT_EQ(object->GetClientSite(site.put()), S_OK);
  EXPECT_EQ(site.query<IServiceProvider>()->QueryService(SID_SelectionTracking, IID_IDispatch, tracking.put_void()), S_OK);
}

TEST_F(IdeTest, AnIndexMakesAnArrayElementAndARefusedFormatFailsTheCopy) {
  ASSERT_EQ(open_ide(spec), S_OK);
  ComPtr<IdeControl> user1 = designer_of("Form1").controls()[1];
  put_property(user1.get(), "Index", Variant(static_cast<std::int32_t>(3)));
  EXPECT_EQ(user1->index(), 3);
  // An array element carries its index after a caret: index 3 on User1 gives Form1.User1^3.
  EXPECT_EQ(symbol_name("Form1", user1->name(), user1->index()), "Form1.User1^3");
  user1->put_Selected(VARIANT_TRUE);
  fm::win::refuse_clipboard_format_registration(true);
  // The copy cannot be offered without its clipboard format, so it fails as a whole and leaves
  // nothing to paste.
  EXPECT_EQ(designer_of("Form1").copy_selection(), E_FAIL);
  EXPECT_FALSE(designer_of("Form2").can_paste());
  // The refusal stays on until switched off, so it is lifted before the copy that must succeed.
  fm::win::refuse_clipboard_format_registration(false);
  EXPECT_EQ(designer_of("Form1").copy_selection(), S_OK);
  ASSERT_EQ(designer_of("Form2").paste(), S_OK);
  // The copy keeps its place in the array.
  EXPECT_EQ(designer_of("Form2").controls().at(0)->index(), 3);
}

TEST(FindInLines, RangesEndAtMinusOneAndMatchesMoveTheRange) {
  const std::vector<std::string> lines{"a User1 b", "User1_RunBlock()", "x user1"};
  // Lines and columns count from 1, and end_column is one past the match. The three numbers are
  // checked only for rows that are found, so the zeros elsewhere mean nothing.
  struct Case {
    FindRange range;
    const char* target;
    bool whole, match_case, found;
    LONG line, column, end_column;
  };
  // In "a User1 b" the word covers columns 3 to 7, so its end column is 8 and a range that ends at
  // column 6 misses it. In "User1_RunBlock()" RunBlock starts at column 7 and ends at 7 + 8 = 15.
  // The underscore counts as part of a word.
  const Case cases[] = {
      {{1, 1, -1, -1}, "User1", true, true, true, 1, 3, 8},
      {{1, 4, -1, -1}, "User1", true, true, false, 0, 0, 0},  // whole word: not inside "User1_RunBlock"
      {{1, 4, -1, -1}, "User1", false, true, true, 2, 1, 6},
      {{1, 4, -1, -1}, "User1", true, false, true, 3, 3, 8},
      {{1, 1, 1, 6}, "User1", true, true, false, 0, 0, 0},  // the range ends inside the word
      {{2, 1, 2, -1}, "RunBlock", false, true, true, 2, 7, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // The search narrows its range to the match, so it works on a copy and the case table stays
    // constant.
    FindRange r = c.range;
    EXPECT_EQ(find_in_lines(lines, c.target, r, c.whole, c.match_case), c.found);
    if (c.found) {
      EXPECT_EQ(r.start_line, c.line);
      EXPECT_EQ(r.start_column, c.column);
      EXPECT_EQ(r.end_column, c.end_column);
    }
  }
}

TEST_F(IdeTest, TheDiagramFileFollowsTheRunBeingPrepared) {
  std::filesystem::create_directories(fm::map_path("C:\\Work"));
  // The file used while a run is prepared lies in the current directory, so that is fixed first.
  fm::set_current_directory("C:\\Work");
  shared_state().set_diagram_file("C:\\Other\\Set.dgm");
  EXPECT_EQ(shared_state().diagram_file(), "C:\\Other\\Set.dgm");
  ASSERT_EQ(open_ide(spec), S_OK);
  // Opening a project replaces the name set by hand before it.
  EXPECT_EQ(shared_state().diagram_file(), "C:\\Project\\Project1.dgm");
  // While the run state is 99 the temporary file is used; the project's own name is only hidden
  // and returns with state 0.
  shared_state().put_run_state(99);
  EXPECT_EQ(shared_state().diagram_file(), "C:\\Work\\tempdiag.dgm");
  shared_state().put_run_state(0);
  EXPECT_EQ(shared_state().diagram_file(), "C:\\Project\\Project1.dgm");
  // Only the two run-state writes are in the trace; setting the diagram file left no entry.
  EXPECT_EQ(shared_state().trace(), "8=99 8=0");
}

}  // namespace
