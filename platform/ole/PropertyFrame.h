// The modal property frame over one or more objects' pages, and the headless page framework: a page is a
// template of controls bound to the objects' properties by name, with data exchange both ways, the standard
// range checks (a refusal shows its message and keeps the page open), Apply, OK and Cancel. Tests and scripts
// drive an open frame through PropertyFrame::current() from the dialog responder.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/Variant.h"
#include "platform/ole/OleInterfaces.h"

// Answered through the dialog responder (kind "PropertyFrame", caption as given): IDOK applies every dirty page
// and closes (a refused page keeps the frame open and the responder is asked again), IDCANCEL closes without
// applying. Fails with E_INVALIDARG without objects or pages. A page class that cannot be created is left out
// (the standard colour and font pages have none here); with none left it fails with REGDB_E_CLASSNOTREG.
HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCOLESTR caption, ULONG cObjects, IUnknown** ppUnk,
                               ULONG cPages, const CLSID* pPageClsID, LCID lcid, DWORD reserved, void* pvReserved);

namespace fm::ole {

// Page classes by CLSID, registered by the deliverable that holds them.
using PageFactory = std::function<ComPtr<IPropertyPage>()>;
void register_page_class(const CLSID& clsid, PageFactory factory);
void unregister_page_class(const CLSID& clsid);
void reset_page_classes();  // per-test reset
// A page registered here, else the registered class (CoCreateInstance); nullptr when neither exists.
ComPtr<IPropertyPage> create_page(const CLSID& clsid);

// ---- The page template ---------------------------------------------------------------------------------------

enum class PageControlKind {
  Static,       // text only
  Edit,         // text; max_length
  IntegerEdit,  // digits, range min..max
  NumberEdit,   // a float or double, range min..max
  MultiLineEdit,
  DropDown,     // a list: the property is the index, or the value map's value at the index
  CheckBox,     // Boolean
  CheckGroup,   // one box per bit of an integer property (labels give the bits, bit 0 first)
  Radio,        // a group: the property is the selected option's index
  Spin,         // steps the integer edit `buddy` within its range
  Browse,       // opens the file dialog; the chosen name goes into the edit `buddy`
  TimeOfDay,    // a DATE shown as "hh:mm:ss"; up-down steps the selected field; the whole days are kept
  ComboEdit,    // an editable drop-down: the property is the text; picking an item sets it; the list may change
  Button,       // a push button the page acts on (OnClicked)
};

// Which file dialog a Browse opens.
enum class FileDialogKind { Open, Save };

struct PageControl {
  int id = 0;
  PageControlKind kind = PageControlKind::Static;
  std::string label;
  std::string property;                // bound member by name; empty: not bound (unless by DISPID)
  DISPID dispid = DISPID_UNKNOWN;      // bound member by DISPID instead of its name
  double min = 0, max = 0;             // range checks (IntegerEdit, NumberEdit, Spin)
  bool ranged = false;
  std::size_t max_length = 0;          // Edit, MultiLineEdit: 0 is no limit
  std::vector<std::string> items;      // DropDown entries, Radio options, CheckGroup bit labels
  std::vector<LONG> values;            // DropDown value map (empty: the index is the value)
  int buddy = 0;                       // Spin, Browse: the edit they act on
  std::string filter;                  // Browse: the file dialog's filter ("" for none)
  FileDialogKind dialog = FileDialogKind::Open;  // Browse: open or save
  std::string default_ext;             // Browse: added to a name typed without one ("csv")
  DWORD flags = 0;                     // Browse: the OFN_ flags the dialog checks the name against
  std::function<std::optional<std::string>()> choose;  // Browse: the page's own chooser (none: cancelled)
  bool quote_blanks = false;           // Browse: a chosen path with a blank goes into the edit in double quotes
  VARTYPE vt = VT_EMPTY;               // type the property is put as (VT_EMPTY: by kind)

  bool bound() const { return !property.empty() || dispid != DISPID_UNKNOWN; }
  // The same control bound by DISPID: `integer_edit(241, "Board Number:", {}).by_dispid(0x10002)`.
  PageControl by_dispid(DISPID id) && {
    dispid = id;
    return std::move(*this);
  }
};

// Builders for the common controls.
PageControl static_text(int id, std::string label);
PageControl edit(int id, std::string label, std::string property, std::size_t max_length = 0);
PageControl integer_edit(int id, std::string label, std::string property, std::optional<std::pair<LONG, LONG>> range = {},
                         VARTYPE vt = VT_I4);
PageControl number_edit(int id, std::string label, std::string property,
                        std::optional<std::pair<double, double>> range = {}, VARTYPE vt = VT_R8);
PageControl multi_line_edit(int id, std::string label, std::string property, std::size_t max_length = 0);
PageControl drop_down(int id, std::string label, std::string property, std::vector<std::string> items,
                      std::vector<LONG> values = {});
PageControl check_box(int id, std::string label, std::string property);
PageControl check_group(int id, std::string property, std::vector<std::string> bit_labels);
// values: the property's value of each option (empty: the option's index).
PageControl radio_group(int id, std::string property, std::vector<std::string> options, std::vector<LONG> values = {});
PageControl spin(int id, int buddy);
// The Browse runs the platform's file dialog (platform/forms/FileDialog.h); OK puts the full path into `buddy`,
// Cancel leaves it alone.
PageControl browse(int id, int buddy, std::string filter = "All Files (*.*)|*.*||",
                   FileDialogKind dialog = FileDialogKind::Open, std::string default_ext = {}, DWORD flags = 0);
// A Browse for a program to run: an open dialog whose chosen path, when it holds a blank, goes into the edit in
// double quotes, so that a command line takes it as one word.
PageControl program_browse(int id, int buddy, std::string filter, DWORD flags);
// A Browse whose page chooses the file its own way (a common dialog it drives, say) in place of the file dialog.
PageControl browse_with(int id, int buddy, std::string label, std::function<std::optional<std::string>()> choose);
PageControl time_picker(int id, std::string label, std::string property);
PageControl combo_edit(int id, std::string label, std::string property);
PageControl button(int id, std::string label);

// A page: the template, the page's own copies of the values, and the scripted user actions.
class PropertyPage : public ComObject<IPropertyPage> {
 public:
  PropertyPage(std::string title, std::vector<PageControl> controls);

  // IPropertyPage
  HRESULT SetPageSite(IPropertyPageSite* site) override;
  HRESULT Activate(HWND parent, const RECT* rect, BOOL modal) override;
  HRESULT Deactivate() override;
  HRESULT GetTitle(BSTR* title) override;
  HRESULT SetObjects(ULONG count, IUnknown** objects) override;
  HRESULT IsPageDirty() override;
  HRESULT Apply() override;

  // User actions (what a test or a script does). Each marks the control changed and the page dirty.
  HRESULT type(int id, std::string_view text);     // edits
  HRESULT select(int id, int index);               // drop-down, radio
  HRESULT select_text(int id, std::string_view text);
  HRESULT check(int id, bool checked);             // check box
  HRESULT check_bit(int id, int bit, bool checked);
  HRESULT spin(int id, int steps);                 // the buddy steps by `steps`, clamped to its range; a time
                                                   // picker steps its selected field, wrapping (23 + 1 is 00)
  HRESULT select_field(int id, int field);         // time picker: 0 hours, 1 minutes, 2 seconds (no change)
  HRESULT click(int id);                           // Browse: S_FALSE when the dialog was cancelled; a button
  HRESULT enable(int id, bool enabled);
  HRESULT focus(int id);                           // the focus moves to the control (no leave of the one before)
  HRESULT leave(int id);                           // the control loses the focus: the page's OnControlLeft
  HRESULT show(int id, bool visible);

  // What the page shows.
  std::string text(int id) const;
  int selection(int id) const;
  bool checked(int id) const;
  LONG bits(int id) const;
  bool enabled(int id) const;
  bool changed(int id) const;
  bool visible(int id) const;
  int focused() const { return m_focus; }  // 0: none
  // A drop-down's items as they stand (a page may replace them).
  std::vector<std::string> items(int id) const;
  const std::vector<PageControl>& controls() const { return m_controls; }
  const std::vector<ComPtr<IDispatch>>& objects() const { return m_objects; }

  // Marks a control changed (so Apply writes it) and the page dirty.
  void mark_changed(int id);

 protected:
  // After the values were read from the first object.
  virtual void OnInitPage() {}
  // A user action on a control (after the page's value changed).
  virtual void OnControlChanged(int id) {}
  // Cross-field checks before anything is written; a refusal shows its message (through message_box) and
  // returns false.
  virtual bool OnValidate() { return true; }
  // Writes the changed values to every object, in template order; pages override to order the writes.
  virtual HRESULT OnApply();
  // The control lost the focus (coupled fields are derived here); a button was pressed.
  virtual void OnControlLeft(int id) {}
  virtual void OnClicked(int id) {}
  // A refusal: an exclamation box owned by the frame, answered through the responder.
  void message_box(std::string_view text);

  // Data exchange for one control: read its property from the first object into the page, or write the page's
  // value to every object (false when the object refused).
  void read_control(const PageControl& c);
  bool write_control(const PageControl& c);
  // The page's value as the property would take it; nullopt with the refusal shown when the check fails.
  std::optional<Variant> value_of(const PageControl& c);

  const PageControl* find(int id) const;
  // What an edit shows, set as reading its property would (not a change: the page stays clean).
  void show_text(int id, std::string_view text) { state(id).text.assign(text); }
  // A check box's state, set as reading its property would (the page stays clean).
  void show_checked(int id, bool checked) { state(id).bits = checked ? 1 : 0; }
  // A drop-down's or radio group's choice, the same way (-1: none).
  void show_selection(int id, int index) { state(id).selection = index; }
  // An edit's text set by the page itself, as a change the user sees (Apply writes it).
  void set_text(int id, std::string_view text);
  // A drop-down's list replaced; its text stays, its selection follows the text (ComboEdit) or goes.
  void set_items(int id, std::vector<std::string> items);
  void set_focus(int id) { m_focus = id; }

 private:
  struct State {
    std::string text;
    int selection = -1;
    LONG bits = 0;
    double days = 0;  // time picker: the whole days of the DATE, kept as read
    bool enabled = true;
    bool changed = false;
    bool visible = true;
    bool own_items = false;          // the page replaced the template's list
    std::vector<std::string> items;  // the list then
  };
  const std::vector<std::string>& items_of(const PageControl& c) const;
  State& state(int id) { return m_state[id]; }

  std::string m_title;
  std::vector<PageControl> m_controls;
  std::map<int, State> m_state;
  std::vector<ComPtr<IDispatch>> m_objects;
  ComPtr<IPropertyPageSite> m_site;
  HWND m_parent = nullptr;
  bool m_dirty = false;
  int m_focus = 0;
};

// The open frame, for the responder's scripts.
class PropertyFrame {
 public:
  static PropertyFrame* current();

  const std::string& caption() const { return m_caption; }
  LCID locale() const { return m_locale; }
  HWND owner() const { return m_owner; }
  std::size_t page_count() const { return m_pages.size(); }
  IPropertyPage* page(std::size_t i) const { return m_pages.at(i).get(); }
  // Our own page object behind page i (nullptr for a foreign page).
  PropertyPage* framework_page(std::size_t i) const;
  // The Apply button: every dirty page applies; false when one refused (it stays dirty).
  bool apply();

 private:
  friend HRESULT(::OleCreatePropertyFrame)(HWND, UINT, UINT, LPCOLESTR, ULONG, IUnknown**, ULONG, const CLSID*, LCID,
                                          DWORD, void*);
  std::string m_caption;
  LCID m_locale = 0;
  HWND m_owner = nullptr;
  std::vector<ComPtr<IPropertyPage>> m_pages;
  std::vector<PropertyPage*> m_own;
};

}  // namespace fm::ole
