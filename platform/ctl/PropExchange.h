// The property exchange: one routine per control (DoPropExchange) that loads, saves or resets its settings, over
// a named property bag or the unnamed stream (items in exchange order, docs/control-stream.md). Each item names
// its load default, which a reset and an absent item give (it may differ from the construction value).
//
//   void ForLoop::DoPropExchange(fm::ctl::PropExchange& px) {
//     ExchangeVersion(px, 1, 1);
//     Base::DoPropExchange(px);
//     PX_Long(px, "Start", m_start, 1);
//   }
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/Variant.h"
#include "platform/ole/OleInterfaces.h"
#include "platform/ole/Stream.h"

namespace fm::ctl {

class PropExchange {
 public:
  enum class Mode { Load, Save, Reset };

  static PropExchange bag_load(IPropertyBag* bag);
  // save_all: values equal to their defaults are written too.
  static PropExchange bag_save(IPropertyBag* bag, bool save_all = false);
  static PropExchange stream_load(IStream* stream);
  static PropExchange stream_save(IStream* stream);
  static PropExchange reset();

  Mode mode() const { return m_mode; }
  bool is_loading() const { return m_mode != Mode::Save; }  // a reset loads the defaults
  bool is_reset() const { return m_mode == Mode::Reset; }
  bool uses_stream() const { return m_stream != nullptr; }

  // The version the settings were stored with, once ExchangeVersion ran (the current one when saving or
  // resetting, or when the stored settings tell none).
  ULONG version() const { return m_version; }
  // S_OK, or the failure: STG_E_READFAULT when a stream ends inside an item, the medium's write failure.
  HRESULT status() const { return m_status; }
  // The stream ended at an item boundary before this point: the items after it took their defaults.
  bool ended() const { return m_ended; }

  // The primitives the PX_ functions use. Each answers true when the item was read from or written to the
  // medium, false when it took its default (absent, unconvertible, a reset) or the exchange failed.
  bool exchange_bool(std::string_view name, BOOL& value, BOOL def);
  bool exchange_short(std::string_view name, SHORT& value, SHORT def);
  bool exchange_ushort(std::string_view name, USHORT& value, USHORT def);
  bool exchange_long(std::string_view name, LONG& value, LONG def);
  bool exchange_ulong(std::string_view name, ULONG& value, ULONG def);
  bool exchange_float(std::string_view name, float& value, float def);
  bool exchange_double(std::string_view name, double& value, double def);
  bool exchange_string(std::string_view name, std::string& value, std::string_view def);
  // Any value, in a bag only (fonts, pictures): always written when saving; a stream exchange skips it.
  bool exchange_object(std::string_view name, Variant& value);
  // The version item (see ExchangeVersion).
  bool exchange_version(ULONG& version, ULONG current);

  ole::StreamReader* reader() { return m_reader ? &*m_reader : nullptr; }

 private:
  PropExchange(Mode mode, IPropertyBag* bag, IStream* stream, bool save_all);
  bool stream_read_failed(ole::ReadResult r);
  bool bag_read(std::string_view name, VARTYPE vt, Variant& out);
  bool bag_write(std::string_view name, const VARIANT& value, bool is_default);
  template <class T, class R, class W>
  bool stream_item(T& value, const T& def, R read, W write);

  Mode m_mode;
  IPropertyBag* m_bag = nullptr;
  IStream* m_stream = nullptr;
  bool m_save_all = false;
  std::optional<ole::StreamReader> m_reader;
  std::optional<ole::StreamWriter> m_writer;
  ULONG m_version = 0;
  HRESULT m_status = S_OK;
  bool m_ended = false;
};

// The version item: a DWORD, major in the high word ("_Version" in a bag). The loaded version is px.version().
bool ExchangeVersion(PropExchange& px, WORD major, WORD minor);

inline bool PX_Bool(PropExchange& px, std::string_view name, BOOL& value, BOOL def) {
  return px.exchange_bool(name, value, def);
}
inline bool PX_Short(PropExchange& px, std::string_view name, SHORT& value, SHORT def) {
  return px.exchange_short(name, value, def);
}
inline bool PX_UShort(PropExchange& px, std::string_view name, USHORT& value, USHORT def) {
  return px.exchange_ushort(name, value, def);
}
inline bool PX_Long(PropExchange& px, std::string_view name, LONG& value, LONG def) {
  return px.exchange_long(name, value, def);
}
inline bool PX_ULong(PropExchange& px, std::string_view name, ULONG& value, ULONG def) {
  return px.exchange_ulong(name, value, def);
}
inline bool PX_Float(PropExchange& px, std::string_view name, float& value, float def) {
  return px.exchange_float(name, value, def);
}
inline bool PX_Double(PropExchange& px, std::string_view name, double& value, double def) {
  return px.exchange_double(name, value, def);
}
// A DATE is stored as its double.
inline bool PX_Date(PropExchange& px, std::string_view name, DATE& value, DATE def) {
  return px.exchange_double(name, value, def);
}
inline bool PX_String(PropExchange& px, std::string_view name, std::string& value, std::string_view def) {
  return px.exchange_string(name, value, def);
}
inline bool PX_Color(PropExchange& px, std::string_view name, OLE_COLOR& value, OLE_COLOR def) {
  return px.exchange_ulong(name, value, def);
}

}  // namespace fm::ctl
