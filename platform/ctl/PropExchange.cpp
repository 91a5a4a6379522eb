// Loading, saving and resetting settings item by item. A stream load that finds the stream ended at an item
// boundary gives that item and every later one its default; one that finds an item cut off fails the exchange,
// and every later item takes its default too (the control then resets whole).
#include "platform/ctl/PropExchange.h"

#include "platform/com/Convert.h"

namespace fm::ctl {

PropExchange::PropExchange(Mode mode, IPropertyBag* bag, IStream* stream, bool save_all)
    : m_mode(mode), m_bag(bag), m_stream(stream), m_save_all(save_all) {
  if (stream && mode == Mode::Load) m_reader.emplace(stream);
  if (stream && mode == Mode::Save) m_writer.emplace(stream);
  // The reader can already stand at Cut before the first item is asked for. The exchange then
  // starts out failed, and each stream item takes its default without a read.
  if (m_reader && m_reader->state() == ole::ReadResult::Cut) m_status = STG_E_READFAULT;
}

// Each factory passes at most one medium, and the exchange routines choose their path by which
// pointer is set. A reset has neither and is settled by its mode alone.
PropExchange PropExchange::bag_load(IPropertyBag* bag) { return PropExchange(Mode::Load, bag, nullptr, false); }
PropExchange PropExchange::bag_save(IPropertyBag* bag, bool save_all) {
  return PropExchange(Mode::Save, bag, nullptr, save_all);
}
PropExchange PropExchange::stream_load(IStream* stream) { return PropExchange(Mode::Load, nullptr, stream, false); }
PropExchange PropExchange::stream_save(IStream* stream) { return PropExchange(Mode::Save, nullptr, stream, false); }
PropExchange PropExchange::reset() { return PropExchange(Mode::Reset, nullptr, nullptr, false); }

// True means the caller must use the default. End leaves m_status at S_OK, because a stream that
// stops between items is still a good load; Cut records a failure unless an earlier one is already
// there.
bool PropExchange::stream_read_failed(ole::ReadResult r) {
  if (r == ole::ReadResult::End) m_ended = true;
  if (r == ole::ReadResult::Cut && SUCCEEDED(m_status)) m_status = STG_E_READFAULT;
  return r != ole::ReadResult::Ok;
}

// out is assigned only on success, so a caller's value survives a missing or unconvertible item.
bool PropExchange::bag_read(std::string_view name, VARTYPE vt, Variant& out) {
  if (!m_bag) return false;
  const std::u16string wide = utf8_to_utf16(name);
  Variant v;
  v.vt = vt;  // the bag converts to the type asked for
  if (FAILED(m_bag->Read(wide.c_str(), &v, nullptr))) return false;
  // A bag may answer with another type than the one asked for, so the value is converted here
  // before a caller reads a union field by type. VT_EMPTY asks for whatever the bag holds and
  // skips this.
  if (vt != VT_EMPTY && v.vt != vt && FAILED(v.change_type(vt))) return false;
  out = std::move(v);
  return true;
}

// False can also mean that a default value was left out; m_status tells that apart from a failed
// write.
bool PropExchange::bag_write(std::string_view name, const VARIANT& value, bool is_default) {
  if (!m_bag) return false;
  if (is_default && !m_save_all) return false;
  const std::u16string wide = utf8_to_utf16(name);
  // Write takes a non-const pointer. The copy is flat, so a string or object in it still belongs
  // to the caller's value and is not released here.
  VARIANT copy = value;
  const HRESULT hr = m_bag->Write(wide.c_str(), &copy);
  if (FAILED(hr) && SUCCEEDED(m_status)) m_status = hr;
  return SUCCEEDED(hr);
}

// One stream item, or the default: read(reader, value) and write(writer, value).
template <class T, class R, class W>
bool PropExchange::stream_item(T& value, const T& def, R read, W write) {
  // Stream items carry no names, so a value equal to its default is written as well; leaving it
  // out would shift the items behind it.
  if (m_mode == Mode::Save) {
    write(*m_writer, value);
    if (FAILED(m_writer->status())) {
      if (SUCCEEDED(m_status)) m_status = m_writer->status();
      return false;
    }
    return true;
  }
  // Reading into a temporary keeps a half-read item from reaching the caller.
  T got{};
  // The status is tested first so that nothing is read after a cut-off item. After a plain End the
  // status is still S_OK and later items do ask the reader again.
  if (FAILED(m_status) || stream_read_failed(read(*m_reader, got))) {
    value = def;
    return false;
  }
  value = std::move(got);
  return true;
}

// FIELD has to be the VARIANT member that belongs to VT, as the bag path writes and reads through
// it without a check. In a bag saved without save_all, a LONG of 1 with default 1 is not written,
// and a load with the same default gives 1 back.
#define FM_PX_SCALAR(FN, TYPE, VT, FIELD, RD, WR)                                                              \
  bool PropExchange::FN(std::string_view name, TYPE& value, TYPE def) {                                       \
    if (m_mode == Mode::Reset) { value = def; return false; }                                                 \
    if (m_stream)                                                                                             \
      return stream_item(value, def, [](ole::StreamReader& r, TYPE& v) { return r.RD(v); },                   \
                         [](ole::StreamWriter& w, const TYPE& v) { w.WR(v); });                                \
    if (m_mode == Mode::Save) {                                                                               \
      VARIANT v{};                                                                                            \
      v.vt = VT;                                                                                              \
      v.FIELD = value;                                                                                        \
      return bag_write(name, v, value == def);                                                                \
    }                                                                                                         \
    Variant got;                                                                                              \
    if (!bag_read(name, VT, got)) { value = def; return false; }                                              \
    value = static_cast<TYPE>(got.FIELD);                                                                     \
    return true;                                                                                              \
  }

FM_PX_SCALAR(exchange_short, SHORT, VT_I2, iVal, read_short, write_short)
FM_PX_SCALAR(exchange_ushort, USHORT, VT_UI2, uiVal, read_u16, write_u16)
FM_PX_SCALAR(exchange_long, LONG, VT_I4, lVal, read_long, write_long)
FM_PX_SCALAR(exchange_ulong, ULONG, VT_UI4, ulVal, read_ulong, write_ulong)
FM_PX_SCALAR(exchange_float, float, VT_R4, fltVal, read_float, write_float)
FM_PX_SCALAR(exchange_double, double, VT_R8, dblVal, read_double, write_double)
#undef FM_PX_SCALAR

bool PropExchange::exchange_bool(std::string_view name, BOOL& value, BOOL def) {
  if (m_mode == Mode::Reset) { value = def; return false; }
  if (m_stream)
    return stream_item(value, def, [](ole::StreamReader& r, BOOL& v) { return r.read_bool(v); },
                       [](ole::StreamWriter& w, const BOOL& v) { w.write_bool(v); });
  if (m_mode == Mode::Save) {
    VARIANT v{};
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    // Both sides are reduced to true or false first, so a value of 2 equals a default of TRUE.
    return bag_write(name, v, (value != 0) == (def != 0));
  }
  Variant got;
  if (!bag_read(name, VT_BOOL, got)) { value = def; return false; }
  value = got.boolVal ? TRUE : FALSE;
  return true;
}

bool PropExchange::exchange_string(std::string_view name, std::string& value, std::string_view def) {
  if (m_mode == Mode::Reset) { value = std::string(def); return false; }
  if (m_stream) {
    // stream_item needs value and default of one type, hence the std::string made from the view.
    std::string d(def);
    return stream_item(value, d, [](ole::StreamReader& r, std::string& v) { return r.read_string(v); },
                       [](ole::StreamWriter& w, const std::string& v) { w.write_string(v); });
  }
  if (m_mode == Mode::Save) {
    Variant v(value);
    return bag_write(name, v, value == def);
  }
  Variant got;
  if (!bag_read(name, VT_BSTR, got)) { value = std::string(def); return false; }
  value = bstr_to_utf8(got.bstrVal);
  return true;
}

// There is no default to fall back on: after a reset, a stream exchange or a failed read, value
// stays as it was and the caller has to act on the false.
bool PropExchange::exchange_object(std::string_view name, Variant& value) {
  if (!m_bag || m_mode == Mode::Reset) return false;
  if (m_mode == Mode::Save) return bag_write(name, value, false);
  return bag_read(name, VT_EMPTY, value);
}

bool PropExchange::exchange_version(ULONG& version, ULONG current) {
  // Set first so that saving and resetting report the current version; a load replaces it below.
  m_version = current;
  if (m_mode == Mode::Reset) {
    version = current;
    return false;
  }
  if (m_mode == Mode::Save) {
    version = current;
    // The read function is there only to complete the template call: in Save mode stream_item
    // returns before using it.
    if (m_stream) return stream_item(version, current, [](ole::StreamReader&, ULONG&) { return ole::ReadResult::Ok; },
                                     [](ole::StreamWriter& w, const ULONG& v) { w.write_ulong(v); });
    VARIANT v{};
    v.vt = VT_UI4;
    v.ulVal = version;
    return bag_write("_Version", v, false);  // always written, so a reader can tell the version
  }
  // In a stream the name plays no part and the version is simply the next DWORD, so it must be
  // loaded at the same place in the order as it was saved.
  const bool read = exchange_ulong("_Version", version, current);
  m_version = version;
  return read;
}

bool ExchangeVersion(PropExchange& px, WORD major, WORD minor) {
  // Version 1.1 becomes 0x00010001.
  ULONG version = (ULONG(major) << 16) | minor;
  // current is taken by value, so one variable can serve as both arguments.
  return px.exchange_version(version, version);
}

}  // namespace fm::ctl
