// The toolbox control ("KITSHELF.KitShelfCtrl.1") the designer shows along the top of its window: four BOOL
// look settings, its height, the caption of the item of a block class, and its items (the block classes it
// offers) with their records. Drawing is left out, tests read the call log.
//
// Members by DISPID: 1 flat buttons (TRUE), 3 list buttons (FALSE), 5 labels (FALSE), 6 tool tips (TRUE), 7 height
// in pixels (28); 8 the "{CLSID}" of the item whose class text is given ("" for none), 9 the caption of the item
// of a class ("User Control" for "FMCORELib.User", "" for others).
//
// Item records (kItemRecordSize bytes): the class text at byte 8 ("FMCORELib.Count"), its "{CLSID}" text at 520,
// each ending in a zero byte within 512. Message 0x417 (wParam the item's index, lParam the address of a record
// pointer) sets the pointer to the record, or leaves it as it was for an index without one. Choosing an item posts
// WM_COMMAND (300 + index, the toolbox's window) to the window that holds the toolbox.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/ctl/Control.h"

namespace fm::outside {

inline constexpr IID IID_KitShelf = fm::guid("{2C39A1C6-8169-11D3-B38F-005004787180}");
inline constexpr UINT kKitShelfGetRecord = 0x417;
inline constexpr std::size_t kItemRecordSize = 1032;
inline constexpr std::size_t kItemClassAt = 8, kItemClsidAt = 520, kItemTextMax = 512;

class KitShelf final : public fm::ctl::Control<KitShelf> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  KitShelf();
  ~KitShelf() override;
  void DoPropExchange(fm::ctl::PropExchange&) override {}
  bool OnWindowMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) override;

  HRESULT get_FlatButtons(VARIANT_BOOL* out) { return read(1, m_flat, out); }
  HRESULT put_FlatButtons(VARIANT_BOOL v) { return write(1, m_flat, v); }
  HRESULT get_ListButtons(VARIANT_BOOL* out) { return read(3, m_list, out); }
  HRESULT put_ListButtons(VARIANT_BOOL v) { return write(3, m_list, v); }
  HRESULT get_ShowLabels(VARIANT_BOOL* out) { return read(5, m_labels, out); }
  HRESULT put_ShowLabels(VARIANT_BOOL v) { return write(5, m_labels, v); }
  HRESULT get_ShowToolTips(VARIANT_BOOL* out) { return read(6, m_tips, out); }
  HRESULT put_ShowToolTips(VARIANT_BOOL v) { return write(6, m_tips, v); }
  HRESULT get_Height(LONG* out);
  HRESULT put_Height(LONG value);
  HRESULT PasteText(BSTR class_name, BSTR* out);
  HRESULT ItemCaption(BSTR class_name, BSTR* out);

  // ---- What a test reads and sets ----
  // "1", "1=0", "7=28", "9(FMCORELib.User)" ...
  const std::vector<std::string>& calls() const { return m_calls; }
  void clear_calls() { m_calls.clear(); }
  // The member raises DISP_E_EXCEPTION (E_FAIL) from now on.
  void fail(DISPID member) { m_failing.insert(member); }
  bool flat() const { return m_flat; }
  bool list() const { return m_list; }
  bool labels() const { return m_labels; }
  bool tips() const { return m_tips; }
  // The items: (class text, "{CLSID}" text) in order; an item's record as bytes, to give one that breaks the rules.
  void set_items(const std::vector<std::pair<std::string, std::string>>& items);
  void set_record(std::size_t index, std::vector<unsigned char> bytes);
  // The user chooses item i.
  void choose(std::size_t index);
  // The live toolbox behind an object (identity compared), or nullptr.
  static KitShelf* from(IUnknown* object);

 protected:
  void* query_extra(const IID& riid) override {
    return riid == IID_KitShelf ? static_cast<IDispatch*>(this) : fm::ctl::Control<KitShelf>::query_extra(riid);
  }

 private:
  HRESULT read(DISPID id, bool value, VARIANT_BOOL* out);
  HRESULT write(DISPID id, bool& value, VARIANT_BOOL v);
  bool failing(DISPID id) const { return m_failing.count(id) != 0; }

  std::vector<std::vector<unsigned char>> m_records;
  bool m_flat = true, m_list = false, m_labels = false, m_tips = true;
  LONG m_height = 28;
  std::set<DISPID> m_failing;
  std::vector<std::string> m_calls;
};

}  // namespace fm::outside
