// The host IDE stand-in: one open project of forms in design mode, a code module per form, the designer
// component, and the add-in "Flowmesh.Connect". Its objects answer late-bound by the member numbers the designer
// uses (README.md maps them to the operations); every call is recorded. The root object (the host application)
// can be created by its CLSID while an IDE is open, and only then.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/Dispatch.h"
#include "platform/forms/Form.h"
#include "platform/win/Messages.h"

namespace fm::ide {

inline constexpr CLSID CLSID_VBE = guid("{0002E100-0000-0000-C000-000000000046}");  // class and interface
inline constexpr IID IID_VBE = CLSID_VBE;
inline constexpr IID IID_FormDesigner = guid("{0002E11B-0000-0000-C000-000000000046}");
// Site services of the designer component.
inline constexpr GUID SID_HostApplication = guid("{0C539790-12E4-11CF-B661-00AA004CD6D8}");
inline constexpr GUID SID_SelectionTracking = guid("{06D1E0A0-FC81-11D0-94DD-00A0C91110ED}");

inline constexpr const char* kAddinProgID = "Flowmesh.Connect";
inline constexpr const char* kDesignerProgID = "Flowmesh.Flowmesh";

enum ComponentType : LONG { kFormComponent = 5, kDesignerComponent = 11 };

struct ProjectSpec {
  std::string folder = "C:\\Project";  // where Save writes (docs/ide-project.md)
  std::string name = "Project1";
  // Layout files (Windows paths in the machine root), loaded as design-mode forms in this order.
  std::vector<std::string> forms;
  // A form's name, or "main" for a start-up procedure; empty: the first form.
  std::string startup;
  // The designer component "Flowmesh1" (made from "Flowmesh.Flowmesh" when that class is registered).
  bool designer = true;
  // The designer's site also offers the selection-tracking service.
  bool selection_service = false;
};

class Project;
class Component;

// What the IDE asks of a designer before a run (the designer answers it when it has a diagram to keep).
inline constexpr IID IID_IDesignerDebugging = guid("{9C1E4A27-52B6-4F0D-8E3A-6B7D2C915F40}");
struct IDesignerDebugging : IUnknown {
  static constexpr const IID& iid = IID_IDesignerDebugging;
  virtual HRESULT BeforeRun(BOOL* cancel) = 0;
  virtual HRESULT AfterRun() = 0;
  virtual HRESULT GetStartupInfo() = 0;
};

// The registered clipboard format a copy of controls travels in (their layout text).
inline constexpr const char* kControlsClipboardFormat = "VBControls500";

class Ide {
 public:
  Project& project() { return *m_project; }
  // The host application object (also the IDE root); the add-in.
  IDispatch* root() const;
  IDispatch* addin() const;
  // The add-in's connected flag: -1 connected, 0 not.
  VARIANT_BOOL addin_connected() const;

  // Every call made on the IDE's objects, one line each ("Addins.Item(Flowmesh.Connect)", "AddIn.Connect=-1").
  const std::vector<std::string>& calls() const { return m_calls; }
  std::string calls_text() const;  // the lines joined with ", "
  void clear_calls() { m_calls.clear(); }
  void note(std::string call) {
    m_calls.push_back(std::move(call));
    if (on_note) on_note(m_calls.back());
  }
  // Runs after each call is noted (a test changes the IDE at that moment).
  std::function<void(const std::string& call)> on_note;

  // Writes the project folder (docs/ide-project.md): the project file, and a layout and a code file per form.
  HRESULT Save();
  // BeforeRun to the designer, then the saved forms loaded in run mode in the development host and the start-up
  // form shown. E_FAIL when the project was not saved or the designer refuses; a form that fails to load ends the
  // run again.
  HRESULT Run();
  bool running() const { return m_running; }
  // Unloads the run's forms; the shared state's run state back to 0.
  void End();

  // Opens the designer component in its window (in-place active over rect) and closes it again; E_FAIL without
  // a designer.
  HRESULT open_designer(const RECT& rect);
  void close_designer();
  // The designer's window while it is open.
  HWND designer_window() const;
  // A keyboard message handed to the in-place active designer before the IDE translates it; true when the
  // designer translated it.
  bool translate_accelerator(MSG msg);

  // A call whose noted line is this one raises E_FAIL from now on (the controls' Add and Remove, the selection's
  // Clear, a form designer's Paste, a property's Value put); an empty line lifts every refusal.
  void refuse(std::string call);
  bool refused(const std::string& call) const;

  ~Ide();

 private:
  friend HRESULT open_ide(const ProjectSpec&);
  friend void close_ide();
  Ide() = default;
  ComPtr<Project> m_project;
  ComPtr<IDispatch> m_root, m_addins, m_addin;
  std::vector<std::string> m_calls;
  DWORD m_root_cookie = 0;
  bool m_saved = false, m_running = false;
  std::vector<std::string> m_refused;
};

// Opens an IDE on a project: S_OK; E_FAIL when one is open already or a form does not load (nothing stays).
HRESULT open_ide(const ProjectSpec& spec);
// Unloads the forms, lets go of the designer and makes the root uncreatable again.
void close_ide();
Ide* current_ide();
void reset_ide_for_test();

}  // namespace fm::ide
