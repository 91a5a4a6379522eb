// The designer object `Flowmesh`: an ActiveX designer the host IDE places in a project, and that the Wire reaches
// at design time. It answers `IFlowmesh` (as IDispatch: its callers are late-bound) and holds the shared state
// object it made at construction.
#pragma once

#include <optional>
#include <string>

#include "designer/HostInterfaces.h"
#include "outside/SharedState.h"
#include "platform/com/Events.h"
#include "platform/ctl/Control.h"
#include "platform/ide/Ide.h"
#include "platform/ole/ControlHost.h"
#include "platform/win/Messages.h"

namespace fm::designer {

inline constexpr CLSID CLSID_Flowmesh = guid("{2EF409C7-C4D7-11D1-8426-00AA001A1953}");
inline constexpr IID IID_IFlowmesh = guid("{2EF409C6-C4D7-11D1-8426-00AA001A1953}");
inline constexpr IID DIID_DFlowmeshEvents = guid("{39E1D130-C5B8-11D1-8426-00AA001A1953}");
inline constexpr GUID LIBID_FLOWMESHLib = guid("{2EF409B7-C4D7-11D1-8426-00AA001A1953}");

// AXD_ErrorConstants.
inline constexpr LONG OUT_OF_SYNC = 501;
inline constexpr LONG VB_FAIL = 502;

// A private interface for tests: what the designer holds that only later parts of it fill.
inline constexpr IID IID_IDesignerTesting = guid("{5B3A0E61-7C2D-4E8B-9A41-0D6F2C3B8E17}");
struct IDesignerTesting : IUnknown {
  static constexpr const IID& iid = IID_IDesignerTesting;
  // The IDE root it holds (null: none); the diagram's dispatch interface (null: no diagram).
  virtual void set_ide_root(IUnknown* root) = 0;
  virtual void set_diagram(IDispatch* diagram) = 0;
  virtual void set_toolbox(IDispatch* toolbox) = 0;
  virtual std::string last_active_form() const = 0;
  virtual std::string state_text() const = 0;
  // A diagram event as the window's sink hands it on; its answer.
  virtual HRESULT diagram_event(DISPID dispid, DISPPARAMS* params) = 0;
  // The toolbox placement's grid (one per process) starts again at (10, 10).
  virtual void reset_placement_cursor() = 0;
};

// The designer window's child ids and the registry key of its toolbar settings.
inline constexpr int kDiagramHostId = 1;
inline constexpr int kToolboxHostId = 773;
inline constexpr const char* kSettingsKey = "Software\\Brightwell\\Flowmesh";

class Designer final : public ctl::Control<Designer>,
                       public IDesignerTesting,
                       public ide::IDesignerDebugging,
                       public IDropTarget,
                       public IDesignerToolboxItems,
                       public IProvideDynamicClassInfo {
 public:
  static const DispatchTable& dispatch_table();
  static const EventTable& event_table();
  static const CoclassDesc& coclass();
  static const ctl::ControlClass& control_class();

  // Creates the shared state object and reads its member 11; a failure is the construction's.
  HRESULT construct();

  // IFlowmesh, in slot order.
  HRESULT AddSymboltoDiag(BSTR wSym, BSTR wForm, BSTR wProgID, LONG* plRet);
  HRESULT SaveDiagram(BSTR wFileName, VARIANT_BOOL bPromptUser, LONG* plRet);
  HRESULT LoadDiagram(BSTR wFileName, LONG* plRet);
  HRESULT ClearDiagrammer(LONG* plRet);
  HRESULT RemoveSymbolFromDiag(BSTR wSym, LONG* plRet);
  HRESULT RenameSymbolInDiag(BSTR wOldSym, BSTR wNewSym, LONG* plRet);
  HRESULT RenameControlsOnForm(BSTR wNewFormName, BSTR wOldFormName, LONG* plRet);
  HRESULT SelectSymbolOnDiag(BSTR wSym, LONG* plRet);
  HRESULT DeSelectSymbolOnDiag(BSTR wSym, LONG* plRet);
  HRESULT SetLastActiveVBForm(BSTR wForm, LONG* plRet);
  HRESULT get_Diagram(IDispatch** pDDragram);
  HRESULT ValidateDiagram(LONG* plRet);
  HRESULT FindSymbolOnDiag(BSTR wSym, LONG* plRet);
  HRESULT LoadAddin();
  HRESULT FindWireOnDiag(BSTR wSym, LONG* plRet);
  HRESULT FinishPasteOperation(BSTR wOldSym, BSTR wNewSym, LONG* plRet);
  HRESULT ExamineClipBoard(LONG* plRet);

  // IUnknown through the control base.
  HRESULT QueryInterface(const IID& riid, void** ppv) override { return ControlBase::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return ControlBase::AddRef(); }
  ULONG Release() override { return ControlBase::Release(); }

  // IDesignerTesting
  void set_ide_root(IUnknown* root) override;
  void set_diagram(IDispatch* diagram) override { m_diagram = diagram; }
  void set_toolbox(IDispatch* toolbox) override { m_toolbox = toolbox; }
  std::string last_active_form() const override { return m_last_active_form; }
  std::string state_text() const override { return m_state_text; }

  HRESULT diagram_event(DISPID dispid, DISPPARAMS* params) override { return OnDiagramEvent(dispid, params); }
  void reset_placement_cursor() override;

  // ---- Shared routines of the window's handlers ----
  // The control a symbol names ("Form1.User1", "Form1.Label3^2"), or null; its form's designer beside it.
  ComPtr<IDispatch> FindControlForSymbol(const std::string& symbol, ComPtr<IDispatch>* form_designer = nullptr);
  // Clears the selected controls of every form (226 on a failure).
  HRESULT ClearFormSelections();
  // A new control of a ProgID on the last active form (a Wire on the start-up form), or null.
  ComPtr<IDispatch> AddControlToForm(const std::string& prog_id);
  // A box on the designer window: string id as text, string 100 as caption, OK only.
  void ShowErrorMessage(UINT id);
  // The add-in "Flowmesh.Connect" of the IDE root held reads exactly TRUE.
  bool IsAddinConnected();
  // The project's last component of type 11, or null.
  ComPtr<IDispatch> FindDesignerComponent();
  // "Form1.a.b" into "Form1" and "a.b" (new BSTRs); no point: E_FAIL, outputs untouched.
  static HRESULT SplitSymbolName(BSTR symbol, BSTR* form, BSTR* control);
  // Removes the control a symbol names from its form, the deletion and IDE-change flags raised around it.
  HRESULT DeleteControlOfSymbol(const std::string& symbol);
  // The handlers of the diagram's events by DISPID.
  HRESULT OnDiagramEvent(DISPID dispid, DISPPARAMS* params);
  // Event 3: a Wire for a link, its texts set, the link tied to the Wire's symbol.
  HRESULT CreateWireForLink(const std::string& source, LONG group, const std::string& sink, LONG link);
  // Event 4: the block's RunBlock handler opened, made when it is missing.
  HRESULT OpenRunBlockHandler(const std::string& symbol);
  // Event 10: the symbols' controls onto the clipboard, tagged with their symbols (S_FALSE when it stops).
  HRESULT CopySymbols(const Variant& symbols);
  // Event 2: the IDE's copied controls pasted into the last active form, or a block class offered to the project.
  HRESULT PasteControls(const std::string& symbol, const std::optional<std::string>& class_name);
  // Events 6 and 5: the block's help (the designer's own for ""), its property pages.
  HRESULT ShowBlockHelp(const std::string& symbol);
  HRESULT ShowBlockPages(const std::string& symbol);
  // Commands 300-700: the toolbox's item placed on the last active form.
  void OnToolboxCommand(UINT id, HWND toolbox);

  // ---- The window (DesignerWindow.cpp) ----
  bool OnCreate() override;
  void OnDestroy() override;
  bool OnWindowMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) override;
  // IDesignerDebugging: the diagram saved to "tempdiag.dgm" in the current folder, the run state put 99.
  HRESULT BeforeRun(BOOL* cancel) override;
  HRESULT AfterRun() override { return S_OK; }
  HRESULT GetStartupInfo() override { return S_OK; }
  // The commands of the window's controls; every one answers 0.
  void OnCommand(UINT id);
  // The help file: "Path" of HKLM's settings key with "Flowmesh.chm", else the default.
  static std::string HelpFilePath();
  // The keyboard message goes to the diagram's window first; never counts as handled.
  bool ForwardToDiagram(const MSG* msg);
  bool PreTranslateAccelerator(MSG* msg) override { return ForwardToDiagram(msg); }

  // ---- Host interfaces (HostInterfaces.cpp); each answers E_FAIL in run mode ----
  // Registers "DesignerToolboxItem" and "CLSID" (E_FAIL when either is refused).
  HRESULT RegisterToolboxFormats();
  // The window as a drop target (shown: also asks the site for selection tracking), and revoked again.
  HRESULT RegisterDropTarget();
  HRESULT RevokeDropTarget();
  HRESULT IsToolboxItem(IDataObject* data) override;
  HRESULT PlaceToolboxItem(IDataObject* data, POINT at) override;
  HRESULT GetItemCounts(LONG* first, LONG* second) override;
  HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
  HRESULT DragOver(DWORD keys, POINTL point, DWORD* effect) override;
  HRESULT DragLeave() override;
  HRESULT Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
  HRESULT GetClassInfo(ITypeInfo** info) override { return ControlBase::GetClassInfo(info); }
  HRESULT GetDynamicClassInfo(ITypeInfo** info, DWORD* cookie) override;
  HRESULT FreezeShape() override { return S_OK; }

  // The flags of the designer window (0 or 99).
  LONG m_removing = 0, m_deleting = 0, m_pasting = 0;

 protected:
  void* query_extra(const IID& riid) override;

 private:
  // One diagram call by DISPID; the result in out.
  HRESULT diagram_call(DISPID dispid, std::initializer_list<Variant> args, Variant* out = nullptr);
  // A 16-bit diagram answer (save, load) as both results.
  HRESULT file_call(DISPID dispid, BSTR file, LONG* plRet);
  HRESULT find_call(DISPID dispid, BSTR symbol, LONG* plRet);

  ComPtr<IDiagramSharedState> m_state;
  std::string m_state_text;
  ComPtr<IUnknown> m_ide_root;
  ComPtr<IDispatch> m_project;  // root member 20, taken with the root
  ComPtr<IDispatch> m_diagram;
  ComPtr<IDispatch> m_toolbox;
  ole::ControlHost* m_diagram_host = nullptr;  // the host windows own them
  ole::ControlHost* m_toolbox_host = nullptr;
  EventConnection m_diagram_events;
  ComPtr<IDispatch> m_addin;
  void create_parts();
  void toggle_setting(DISPID property, const char* value);
  std::string diagram_file() const;
  std::string m_last_active_form;
  HWND m_window = nullptr;
};

}  // namespace fm::designer
