/*
 * Keeps a toolbox's look settings and item records, and logs each property access, method call and
 * record request. The members log first and then test for a failure set by fail(), so a failed
 * call shows in the log too. Items live as fixed-size byte records: set_items and set_record fill
 * them, PasteText searches them by class text, and message 0x417 hands out a pointer to one.
 * Choosing an item changes nothing here and only posts a command to a window above. Live objects
 * are listed so that from() can find one by identity.
 */
#include "outside/KitShelf.h"

#include <algorithm>
#include <cstring>

#include "outside/OutsideClasses.h"
#include "platform/ole/ControlHost.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"

namespace fm::outside {

namespace {

using M = fm::Members<KitShelf>;

// The list holds plain pointers. The constructor adds the object and the destructor takes it out,
// so no entry outlives its toolbox.
std::vector<KitShelf*>& live() {
  static std::vector<KitShelf*> list;
  return list;
}

}  // namespace

const fm::DispatchTable& KitShelf::dispatch_table() {
  using C = KitShelf;
  static const fm::DispatchTable table = outside_classes().dispatch_table(
      "KitShelf", {
                      M::prop<&C::get_FlatButtons, &C::put_FlatButtons, VT_BOOL>("FlatButtons", 1),
                      M::prop<&C::get_ListButtons, &C::put_ListButtons, VT_BOOL>("ListButtons", 3),
                      M::prop<&C::get_ShowLabels, &C::put_ShowLabels, VT_BOOL>("ShowLabels", 5),
                      M::prop<&C::get_ShowToolTips, &C::put_ShowToolTips, VT_BOOL>("ShowToolTips", 6),
                      M::prop<&C::get_Height, &C::put_Height, VT_I4>("Height", 7),
                      M::method<&C::PasteText, VT_BSTR, VT_BSTR>("PasteText", 8),
                      M::method<&C::ItemCaption, VT_BSTR, VT_BSTR>("ItemCaption", 9),
                  });
  return table;
}

const fm::EventTable& KitShelf::event_table() {
  static const fm::EventTable table = outside_classes().event_table("KitShelf", {});
  return table;
}

const fm::ctl::ControlClass& KitShelf::control_class() {
  static const fm::ctl::ControlClass k = outside_classes().control_class("KitShelf");
  return k;
}

KitShelf::KitShelf() { live().push_back(this); }

KitShelf::~KitShelf() {
  auto& l = live();
  l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

KitShelf* KitShelf::from(IUnknown* object) {
  for (KitShelf* k : live())
    if (fm::same_object(k->unknown(), object)) return k;
  return nullptr;
}

HRESULT KitShelf::read(DISPID id, bool value, VARIANT_BOOL* out) {
  m_calls.push_back(std::to_string(id));
  if (failing(id)) return ThrowError(E_FAIL);
  *out = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// The log shows the raw value, so setting member 1 to VARIANT_TRUE reads "1=-1". A nonzero value
// of any kind is stored as true.
HRESULT KitShelf::write(DISPID id, bool& value, VARIANT_BOOL v) {
  m_calls.push_back(std::to_string(id) + "=" + std::to_string(v));
  if (failing(id)) return ThrowError(E_FAIL);
  value = v != 0;
  return S_OK;
}

HRESULT KitShelf::get_Height(LONG* out) {
  m_calls.push_back("7");
  if (failing(7)) return ThrowError(E_FAIL);
  *out = m_height;
  return S_OK;
}

HRESULT KitShelf::put_Height(LONG value) {
  m_calls.push_back("7=" + std::to_string(value));
  if (failing(7)) return ThrowError(E_FAIL);
  m_height = value;
  return S_OK;
}

namespace {

// A record's text at an offset, read no further than its field.
std::string record_text(const std::vector<unsigned char>& record, std::size_t at) {
  // The text ends at its zero byte, or else at the end of the field or the record: at offset 520
  // of a 1032-byte record there is room for 512 bytes. An offset past the end gives "".
  if (record.size() <= at) return {};
  const std::size_t room = std::min(kItemTextMax, record.size() - at);
  const char* p = reinterpret_cast<const char*>(record.data() + at);
  return std::string(p, strnlen(p, room));
}

}  // namespace

HRESULT KitShelf::PasteText(BSTR class_name, BSTR* out) {
  const std::string name = fm::bstr_to_utf8(class_name);
  m_calls.push_back("8(" + name + ")");
  if (failing(8)) return ThrowError(E_FAIL);
  std::string clsid;
  // The first record with the class text wins. An unknown class is no error: it gives empty text
  // and S_OK.
  for (const auto& r : m_records)
    if (fm::fold_name(std::string_view(record_text(r, kItemClassAt))) == fm::fold_name(std::string_view(name))) {
      clsid = record_text(r, kItemClsidAt);
      break;
    }
  *out = fm::alloc_bstr_utf8(clsid);
  return S_OK;
}

void KitShelf::set_items(const std::vector<std::pair<std::string, std::string>>& items) {
  m_records.clear();
  for (const auto& [class_text, clsid] : items) {
    // The record starts all zero and at most 511 bytes of each text are copied, so a closing zero
    // remains; longer text is cut.
    std::vector<unsigned char> r(kItemRecordSize, 0);
    std::memcpy(r.data() + kItemClassAt, class_text.data(), std::min(class_text.size(), kItemTextMax - 1));
    std::memcpy(r.data() + kItemClsidAt, clsid.data(), std::min(clsid.size(), kItemTextMax - 1));
    m_records.push_back(std::move(r));
  }
}

void KitShelf::set_record(std::size_t index, std::vector<unsigned char> bytes) {
  // Setting index 3 when there is one record grows the list to four, the new ones all zero. The
  // given bytes are then cut or padded to the record size.
  if (index >= m_records.size()) m_records.resize(index + 1, std::vector<unsigned char>(kItemRecordSize, 0));
  bytes.resize(kItemRecordSize, 0);
  m_records[index] = std::move(bytes);
}

void KitShelf::choose(std::size_t index) {
  HWND self = GetHwnd();
  // The toolbox sits in a host window of its own; the command goes to the window that holds that.
  HWND target = GetParent(self);
  if (fm::ole::ControlHost::from_window(target)) target = GetParent(target);
  // Item 2 sends 302 in the low word. The command is posted, so choose() returns before the window
  // handles it.
  PostMessage(target, WM_COMMAND, MAKEWPARAM(300 + index, 0), reinterpret_cast<LPARAM>(self));
}

bool KitShelf::OnWindowMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) {
  if (msg != kKitShelfGetRecord) return false;
  m_calls.push_back("0x417(" + std::to_string(w) + ")");
  auto** out = reinterpret_cast<const unsigned char**>(l);
  // The pointer leads into m_records itself, so it holds only until set_items or set_record
  // changes the records. An index without a record still counts as handled.
  if (out && w < m_records.size()) *out = m_records[w].data();
  result = 0;
  return true;
}

HRESULT KitShelf::ItemCaption(BSTR class_name, BSTR* out) {
  const std::string name = fm::bstr_to_utf8(class_name);
  m_calls.push_back("9(" + name + ")");
  if (failing(9)) return ThrowError(E_FAIL);
  *out = fm::alloc_bstr_utf8(fm::fold_name(std::string_view(name)) == "fmcorelib.user" ? "User Control" : "");
  return S_OK;
}

}  // namespace fm::outside
