// The designer inside the IDE stand-in: symbols looked up on their forms, forms renamed, and the diagram's events
// turned into changes of the forms (traces of the IDE's calls and the shared state's puts).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "designer/Designer.h"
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
  std::vector<std::string> calls;
  std::function<Variant(DISPID, const std::vector<Variant>&)> answer;
  HRESULT GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, const IID&, LCID, WORD, DISPPARAMS* p, VARIANT* result, EXCEPINFO*, UINT*) override {
    std::vector<Variant> args;
    std::string line = std::to_string(id) + "(";
    for (UINT i = p ? p->cArgs : 0; i-- > 0;) {
      args.push_back(Variant::copy_of(p->rgvarg[i]));
      line += (args.size() > 1 ? ", " : "") + args.back().to_text().value_or("?");
    }
    calls.push_back(line + ")");
    Variant r = answer ? answer(id, args) : Variant();
    if (result) *result = r.detach();
    return S_OK;
  }
  std::string text() const {
    std::string out;
    for (const auto& c : calls) out += (out.empty() ? "" : " ") + c;
    return out;
  }
};

void write_layout(const std::string& path, const std::string& text) {
  const auto host = fm::map_path(path);
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary) << text;
}

void put_property(IdeControl* c, const char* name, const Variant& value) {
  Variant props, p;
  ASSERT_EQ(fm::DispatchDriver(ComPtr<IDispatch>(c)).get("Properties", &props), S_OK);
  Variant key(name);
  ASSERT_EQ(fm::DispatchDriver(ComPtr<IDispatch>(props.pdispVal)).get("Item", &p, std::span<const VARIANT>(static_cast<const VARIANT*>(&key), 1)), S_OK);
  ASSERT_EQ(fm::DispatchDriver(ComPtr<IDispatch>(p.pdispVal)).put("Value", value), S_OK) << name;
}

// A one-dimensional array of names as the diagram passes it.
Variant names(std::initializer_list<const char*> list) {
  SAFEARRAYBOUND b{static_cast<ULONG>(list.size()), 0};
  SAFEARRAY* a = SafeArrayCreate(VT_BSTR, 1, &b);
  LONG i = 0;
  for (const char* n : list) {
    BSTR s = fm::alloc_bstr_utf8(n);
    SafeArrayPutElement(a, &i, s);
    SysFreeString(s);
    ++i;
  }
  Variant v;
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = a;
  return v;
}

struct DesignerHost : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(fm::testing::register_deliverables({"Nestbay", "FmCore", "Wire", "OutsideCtls", "FlowmeshAXD"}), S_OK);
    write_layout("C:\\Project\\Form1.layout",
                 "Form Form1\n  Begin FMCORELib.Timer Timer1\n  End\n  Begin FMCORELib.User User1\n  End\nEnd\n");
    write_layout("C:\\Project\\Form2.layout", "Form Form2\nEnd\n");
    spec.forms = {"C:\\Project\\Form1.layout", "C:\\Project\\Form2.layout"};
    fm::dialog_set_handler([](const fm::DialogRequest&, fm::DialogAnswer& a) {
      a.button = IDOK;
      return true;
    });
  }
  void open() {
    ASSERT_EQ(open_ide(spec), S_OK);
    Component* c = current_ide()->project().designer_component();
    ASSERT_TRUE(c);
    flowmesh = ComPtr<IUnknown>(c->designer_object()).query<IDispatch>();
    testing = flowmesh.query<IDesignerTesting>();
    designer = static_cast<fm::designer::Designer*>(testing.get());
    diagram = fm::make_object<Recorder>();
    toolbox = fm::make_object<Recorder>();
    testing->set_ide_root(current_ide()->root());
    testing->set_diagram(diagram.get());
    testing->set_toolbox(toolbox.get());
  }
  void TearDown() override {
    if (testing) {
      testing->set_ide_root(nullptr);
      testing->set_diagram(nullptr);
      testing->set_toolbox(nullptr);
    }
  }
  static void connect(bool on = true) {
    fm::DispatchDriver(ComPtr<IDispatch>(current_ide()->addin())).put("Connect", Variant::boolean_raw(on ? VARIANT_TRUE : VARIANT_FALSE));
  }
  FormDesigner& form(const char* name) { return *current_ide()->project().form_component(name)->form_designer(); }
  ComPtr<IdeControl> control(const char* f, const char* name) {
    for (const auto& c : form(f).controls())
      if (c->name() == name) return c;
    return nullptr;
  }
  // Every box since the last look: "caption|text".
  static std::string boxes() {
    std::string out;
    for (const auto& r : fm::dialog_records()) out += (out.empty() ? "" : "; ") + r.caption + "|" + r.text;
    fm::dialog_reset();
    fm::dialog_set_handler([](const fm::DialogRequest&, fm::DialogAnswer& a) {
      a.button = IDOK;
      return true;
    });
    return out;
  }
  // A diagram event with its arguments in the order written.
  HRESULT fire(DISPID id, std::vector<Variant> args = {}) {
    std::vector<Variant> reversed(args.rbegin(), args.rend());
    DISPPARAMS p{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    return testing->diagram_event(id, &p);
  }
  // The IDE's calls since the last look, without the add-in's own bookkeeping.
  static std::string ide_calls() {
    std::string out = current_ide()->calls_text();
    current_ide()->clear_calls();
    return out;
  }

  ProjectSpec spec;
  ComPtr<IDispatch> flowmesh;
  ComPtr<IDesignerTesting> testing;
  fm::designer::Designer* designer = nullptr;
  ComPtr<Recorder> diagram, toolbox;
};

TEST_F(DesignerHost, SymbolsNameTheirControlsAndArrayElementsByIndex) {
  open();
  ComPtr<IdeControl> label;
  ASSERT_EQ(form("Form1").add("Forms.Label", &label), S_OK);
  put_property(label.get(), "Name", Variant("Label3"));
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
    return id == 47 ? names({"Form1.User1", "Form1.Label3", "Form1.Label3^2", "Form2.User1"}) : Variant();
  };
  Variant ret;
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
  EXPECT_EQ(fm::DispatchDriver(ComPtr<IDispatch>(form1)).put("Name", Variant("MAIN")), S_OK);
  EXPECT_EQ(form1->name(), "Main");
  EXPECT_TRUE(designer->FindControlForSymbol("Main.User1"));
  EXPECT_FALSE(designer->FindControlForSymbol("Form1.User1"));

  ASSERT_EQ(current_ide()->Save(), S_OK);
  const auto layout = fm::read_whole_file(fm::map_path("C:\\Project\\Main.layout"));
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->rfind("Form Main\n", 0), 0u) << *layout;
  const auto project = fm::read_whole_file(fm::map_path("C:\\Project\\Project1.fmp"));
  ASSERT_TRUE(project);
  EXPECT_NE(project->find("Form Main Main.layout Main.code\n"), std::string::npos) << *project;
}

TEST_F(DesignerHost, EventsThatChangeFormsNeedTheAddin) {
  open();
  for (DISPID id : {1, 2, 3, 4, 8, 11}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(fire(id, {Variant("Form1.User1"), Variant(""), Variant(""), Variant(), Variant(static_cast<std::int32_t>(1))}),
              E_FAIL);
    EXPECT_EQ(boxes(), "Flowmesh|The Flowmesh Addin is not running.\nFlowmesh functionality is disabled.");
  }
  EXPECT_TRUE(control("Form1", "User1"));
  // The others run without it (the block flows' handlers answer E_NOTIMPL until they exist).
  EXPECT_EQ(fire(7, {Variant()}), S_OK);
  EXPECT_EQ(fire(9), S_OK);
  for (DISPID id : {5, 6, 10}) EXPECT_EQ(fire(id, {Variant("Form1.User1")}), E_NOTIMPL) << id;
  EXPECT_EQ(boxes(), "");
}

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

TEST_F(DesignerHost, SelectingOnTheDiagramSelectsTheFirstSymbolsControl) {
  open();
  connect();
  ComPtr<IdeControl> other;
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
    control("Form1", "User1")->set_selected(false);
  }
  // A symbol without a control ends the handler quietly; so does a first element that is not text.
  shared_state().clear_trace();
  EXPECT_EQ(fire(7, {names({"Form1.Nothing"})}), S_OK);
  EXPECT_EQ(shared_state().trace(), "15=1 15=0");
  SAFEARRAYBOUND b{1, 0};
  Variant numbers;
  numbers.vt = VT_ARRAY | VT_VARIANT;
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

TEST_F(DesignerHost, AChangeMarksTheLaterDesignerComponentAndCaptionsComeFromTheToolbox) {
  open();
  auto second = fm::make_object<Component>(kDesignerComponent, "Flowmesh2");
  ASSERT_EQ(current_ide()->project().add_component(second), S_OK);
  EXPECT_TRUE(fm::same_object(designer->FindDesignerComponent().get(), second.get()));
  EXPECT_EQ(fire(9), S_OK);
  LONG modified = 0;
  second->get_Modified(&modified);
  EXPECT_EQ(modified, 1);
  ASSERT_EQ(current_ide()->project().remove_component(second.get()), S_OK);

  connect();
  toolbox->answer = [](DISPID id, const std::vector<Variant>& a) {
    return id == 9 && a.at(0).to_text() == "FMCORELib.User" ? Variant("User Control") : Variant("");
  };
  diagram->calls.clear();
  EXPECT_EQ(fire(11, {Variant("FMCORELib.User")}), S_OK);
  EXPECT_EQ(fire(11, {Variant("")}), S_OK);
  EXPECT_EQ(toolbox->text(), "9(FMCORELib.User)");
  EXPECT_EQ(diagram->text(), "51(User Control)");
}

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
  current_ide()->refuse("Form1.VBControls.Add(FMCORELib.User)");
  shared_state().clear_trace();
  EXPECT_FALSE(designer->AddControlToForm("FMCORELib.User"));
  EXPECT_EQ(boxes(), "Flowmesh|Error - Unable To Add VB Control To The Form; Flowmesh|Error - Unable To Add VB Control");
  EXPECT_EQ(shared_state().trace(), "15=1 15=0");
}

TEST(DesignerRoutines, SplitSymbolNameSplitsAtTheFirstPoint) {
  BSTR form = nullptr, control = nullptr;
  BSTR two = fm::alloc_bstr_utf8("Form1.a.b"), none = fm::alloc_bstr_utf8("Form1");
  ASSERT_EQ(fm::designer::Designer::SplitSymbolName(two, &form, &control), S_OK);
  EXPECT_EQ(fm::bstr_to_utf8(form) + "|" + fm::bstr_to_utf8(control), "Form1|a.b");
  BSTR kept_form = form, kept_control = control;
  EXPECT_EQ(fm::designer::Designer::SplitSymbolName(none, &form, &control), E_FAIL);
  EXPECT_EQ(form, kept_form);
  EXPECT_EQ(control, kept_control);
  for (BSTR b : {form, control, two, none}) SysFreeString(b);
}

}  // namespace
