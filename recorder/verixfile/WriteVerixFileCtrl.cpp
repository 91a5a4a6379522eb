// The recorder data-file writer block.
#include "recorder/verixfile/WriteVerixFileCtrl.h"

#include "platform/com/SafeArray.h"
#include "platform/services/FileHandles.h"
#include "platform/win/Clock.h"
#include "platform/win/LastError.h"
#include "recorder/common/CallerBuffer.h"
#include "recorder/common/SampleArray.h"
#include "recorder/kestra/Cp437.h"
#include "recorder/verixfile/DesignPicture.h"
#include "recorder/verixfile/VerixFileClasses.h"

#include <algorithm>
#include <cmath>

namespace verixfile {

namespace {

// The DataError code for a bad shape, count or buffer; SaveData reports a wrong variant type with
// the type itself instead.
constexpr LONG kDataError = -1;
constexpr DWORD kNameTooLong = 250;
constexpr DWORD kFileTooLarge = 223;  // the sample byte count is a 32-bit field
constexpr LONG kMaxChannels = kestra::kMaxSlots;
constexpr LONG kMaxLoadedChannels = 250;
constexpr SHORT kLastCalibratedIndex = 240;
constexpr std::uint64_t kHeaderBytes = kestra::kMaxHeaderSize;

}  // namespace

// ---- Tables ----------------------------------------------------------------------------------------------------

const fm::DispatchTable& CWriteVerixFileCtrl::dispatch_table() {
  using M = fm::Members<CWriteVerixFileCtrl>;
  using C = CWriteVerixFileCtrl;
  // Built on the first call and then shared by all instances. The cast on Close picks the overload
  // without arguments, since the bare name would be ambiguous.
  static const fm::DispatchTable table = verixfile_classes().dispatch_table(
      "WriteVerixFile",
      {
          M::prop<&C::get_FileName, &C::put_FileName, VT_BSTR>("FileName", DISPID_FileName),
          M::prop<&C::get_SampleRate, &C::put_SampleRate, VT_R8>("SampleRate", DISPID_SampleRate),
          M::prop<&C::get_ChannelCount, &C::put_ChannelCount, VT_I2>("ChannelCount", DISPID_ChannelCount),
          M::method<&C::Open, VT_EMPTY>("Open", DISPID_Open),
          M::method<static_cast<HRESULT (C::*)()>(&C::Close), VT_EMPTY>("Close", DISPID_Close),
          M::method<&C::SaveData, VT_EMPTY, VT_VARIANT>("SaveData", DISPID_SaveData),
          M::method<&C::SaveDataEx, VT_EMPTY, VT_VARIANT, VT_I4>("SaveDataEx", DISPID_SaveDataEx),
          M::method<&C::EUTag, VT_EMPTY, VT_VARIANT, VT_I2>("EUTag", DISPID_EUTag),
          M::method<&C::EUCal, VT_EMPTY, VT_R8, VT_R8, VT_I2>("EUCal", DISPID_EUCal),
          fm::ctl::Stock<C>::AboutBox(),
      });
  return table;
}

const fm::EventTable& CWriteVerixFileCtrl::event_table() {
  static const fm::EventTable table = verixfile_classes().event_table(
      "WriteVerixFile", {
                            {"ControlError", eventControlError, {VT_I2}},
                            {"DataError", eventDataError, {VT_I4}},
                            {"FileError", eventFileError, {VT_I4}},
                        });
  return table;
}

const fm::ctl::ControlClass& CWriteVerixFileCtrl::control_class() {
  static const fm::ctl::ControlClass c = verixfile_classes().control_class("WriteVerixFile");
  return c;
}

// INVALID_HANDLE_VALUE is the one mark for "no file", and it is also what CreateFileA returns on
// failure.
CWriteVerixFileCtrl::CWriteVerixFileCtrl() : m_file_name(kDefaultFileName), m_file(INVALID_HANDLE_VALUE) {}

// Destruction closes the file as Close does, without events: nobody is listening any more.
CWriteVerixFileCtrl::~CWriteVerixFileCtrl() { close_file(true); }

// ---- Properties ------------------------------------------------------------------------------------------------

HRESULT CWriteVerixFileCtrl::get_FileName(BSTR* out) {
  *out = fm::alloc_bstr_utf8(m_file_name);
  return S_OK;
}

HRESULT CWriteVerixFileCtrl::put_FileName(BSTR value) {
  // An open file keeps its handle and its old name; the new name is first used by the next Open.
  m_file_name = fm::bstr_to_utf8(value);
  m_header_written = false;
  m_bytes_written = 0;
  SetModifiedFlag();
  return S_OK;
}

// The header stores the interval in place of the rate, so an interval of 0.001 reads back as 1000.
HRESULT CWriteVerixFileCtrl::get_SampleRate(double* out) {
  *out = 1.0 / m_header.SampleInterval;
  return S_OK;
}

HRESULT CWriteVerixFileCtrl::put_SampleRate(double value) {
  double interval = 0;
  // A rate without a usable interval is ignored: the old one stays, and the caller gets S_OK and
  // no event.
  if (!interval_of(value, interval)) return S_OK;
  m_header.SampleInterval = interval;
  SetModifiedFlag();
  return S_OK;
}

HRESULT CWriteVerixFileCtrl::get_ChannelCount(SHORT* out) {
  *out = static_cast<SHORT>(m_channel_count & 0xFFFF);
  return S_OK;
}

// A count word above 254 would be cut to its low byte by every reader.
HRESULT CWriteVerixFileCtrl::put_ChannelCount(SHORT value) {
  if (value < 1 || value > kMaxChannels) return S_OK;
  m_channel_count = value;
  SetModifiedFlag();
  return S_OK;
}

// ---- Methods ---------------------------------------------------------------------------------------------------

HRESULT CWriteVerixFileCtrl::Open() {
  // An event handler may release the container's last reference to this block; this one keeps the
  // object alive until the method returns.
  fm::ComPtr<IDispatch> hold(self_dispatch());
  m_header_written = false;
  if (is_open()) {
    CloseHandle(m_file);  // that file keeps its provisional header
    m_file = INVALID_HANDLE_VALUE;
  }
  // Every file starts counting afresh, and its provisional header says it is still being recorded.
  m_bytes_written = 0;
  // No byte of the new file counts as good until write_header has succeeded.
  m_good_end = 0;
  m_header.DataByteCount = 0;
  m_header.StripCount = 1;
  // The limit counts UTF-16 units, not the UTF-8 bytes of m_file_name, so an accented letter
  // stored in two bytes counts once.
  if (fm::utf8_to_utf16(m_file_name).size() > kLongestFileName) {
    file_error(kNameTooLong);
    return S_OK;
  }
  // CREATE_NEW never overwrites: an existing file makes the call fail, and the error goes out as
  // FileError. FILE_SHARE_READ lets others read the file while it is being recorded.
  HANDLE file = CreateFileA(m_file_name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // The handler may close this block and open another file here: afterwards only the start time is set.
    file_error(GetLastError());
  } else {
    m_file = file;
  }
  m_header.StartTime = static_cast<std::uint32_t>(fm::clock_unix_seconds());
  return S_OK;
}

HRESULT CWriteVerixFileCtrl::Close() {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  close_file(false);
  return S_OK;
}

HRESULT CWriteVerixFileCtrl::SaveData(const VARIANT& data) {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  // Only a 16-bit integer array passed by value is taken. An array of doubles is refused with
  // DataError 8197, which is VT_ARRAY (8192) plus VT_R8 (5).
  if (data.vt != (VT_ARRAY | VT_I2)) {
    FireEvent(eventDataError, static_cast<LONG>(data.vt));
    return S_OK;
  }
  SAFEARRAY* psa = data.parray;
  // A null array counts as 0 dimensions and is refused with the wrong shapes below.
  const UINT dims = psa ? SafeArrayGetDim(psa) : 0;
  if (dims != 1 && dims != 2) {
    FireEvent(eventDataError, kDataError);
    return S_OK;
  }
  // Indexed (channel, scan): the memory order is the file's interleaved order.
  const auto [channels, scans] = recorder::sample_shape(psa);
  if (channels < 1 || scans < 1 || channels > static_cast<std::uint64_t>(kMaxChannels)) {
    FireEvent(eventDataError, kDataError);
    return S_OK;
  }
  const std::uint64_t words = channels * scans;
  // Checked before the header is written, so a block that is too large leaves the file untouched.
  // 4 channels by 1000 scans are 4000 words, or 8000 bytes.
  if (!fits(2 * words)) return S_OK;
  // The first block fixes the channel count from its own shape, replacing the ChannelCount
  // property, and the header must go out before the samples because append writes at the end of
  // the file.
  if (!m_header_written) {
    m_channel_count = static_cast<LONG>(channels);
    write_header_once();
  } else if (channels != static_cast<std::uint64_t>(m_channel_count)) {
    FireEvent(eventDataError, kDataError);  // written all the same
  }
  append(psa->pvData, words);
  return S_OK;
}

// The buffer is the caller's first word (its length is the caller's word) or an array of 16-bit integers that
// holds at least `total` words.
HRESULT CWriteVerixFileCtrl::SaveDataEx(const VARIANT& buffer, LONG total) {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  // The total counts words over all channels: 100 scans of 4 channels are 400. The channel count
  // in the header is the ChannelCount property, as a flat buffer has no shape to take it from.
  if (total < 1) {
    FireEvent(eventDataError, kDataError);
    return S_OK;
  }
  const void* words = recorder::caller_words(buffer, total);
  if (!words) {
    FireEvent(eventDataError, kDataError);
    return S_OK;
  }
  if (!fits(2 * static_cast<std::uint64_t>(total))) return S_OK;
  write_header_once();
  append(words, static_cast<std::uint64_t>(total));
  return S_OK;
}

HRESULT CWriteVerixFileCtrl::EUTag(const VARIANT& unit, SHORT index) {
  if (index < 0 || index >= static_cast<SHORT>(m_header.Channels.size())) return S_OK;
  std::string text;
  if (unit.vt == VT_BSTR) {
    text = fm::bstr_to_utf8(unit.bstrVal);
  } else if (unit.vt == (VT_BYREF | VT_BSTR) && unit.pbstrVal) {
    text = fm::bstr_to_utf8(*unit.pbstrVal);
  } else {
    // Other types are converted to text; a value that has no text form leaves the tag as it was.
    const auto converted = fm::Variant::copy_of(unit).to_text();
    if (!converted) return S_OK;
    text = *converted;
  }
  // This changes only the header in memory. A tag set after the first block still reaches the
  // file, because close_file writes the header again.
  kestra::SetUnitsTag(m_header.Channels[static_cast<std::size_t>(index)], kestra::Utf8ToCp437(text));
  return S_OK;
}

HRESULT CWriteVerixFileCtrl::EUCal(double max, double min, SHORT index) {
  if (index < 0 || index > kLastCalibratedIndex) return S_OK;
  kestra::ChannelEntry& entry = m_header.Channels[static_cast<std::size_t>(index)];
  // The intercept is the middle of the range and the slope is half the range divided by 8192. For
  // max 10 and min 0 that is 5 and 5/8192, so a word of 8192 gives 10 and a word of -8192 gives 0.
  entry.Intercept = (max + min) * 0.5;
  entry.Slope = (max - min) * 0.5 * 0.0001220703125;
  return S_OK;
}

// ---- The file --------------------------------------------------------------------------------------------------

bool CWriteVerixFileCtrl::is_open() const { return m_file != INVALID_HANDLE_VALUE; }

// Sets the interval only when it returns true, and then it is finite and above 0, so it can be
// inverted again.
bool CWriteVerixFileCtrl::interval_of(double rate, double& interval) {
  if (!(rate > 0)) return false;  // 0, negative and NaN
  const double i = 1.0 / rate;
  if (!std::isfinite(i) || !(i > 0)) return false;  // infinity, or a rate so small its interval overflows
  interval = i;
  return true;
}

bool CWriteVerixFileCtrl::fits(std::uint64_t bytes) {
  // The sum is made in 64 bits and cannot wrap: with 4294967290 bytes written, 4 more fit and 6
  // are refused. This also keeps the 32-bit byte count in append from being cut.
  if (std::uint64_t{m_bytes_written} + bytes <= 0xFFFFFFFFu) return true;
  FireEvent(eventFileError, static_cast<LONG>(kFileTooLarge));
  return false;
}

void CWriteVerixFileCtrl::write_header_once() {
  if (m_header_written) return;
  // Set before the write because file_error runs the container's handler, and a save made from
  // there must not start the header a second time.
  m_header_written = true;
  m_header.ChannelCountWord = static_cast<std::uint16_t>(m_channel_count & 0xFFFF);
  // Saving without an open file shows up here: the write fails on the invalid handle and is
  // reported as FileError.
  if (!write_header()) {
    file_error(GetLastError());
    close_file(false);  // the data write is still attempted, on no file
  }
}

// Runs before the first samples and again at closing, when the counts are final. It leaves the
// file position behind the header, and a short write counts as a failure.
bool CWriteVerixFileCtrl::write_header() {
  const std::vector<std::uint8_t> image = kestra::EncodeHeader(m_header);
  DWORD written = 0;
  SetFilePointer(m_file, 0, nullptr, FILE_BEGIN);
  if (!WriteFile(m_file, image.data(), static_cast<DWORD>(image.size()), &written, nullptr) ||
      written != image.size())
    return false;
  // At closing the good end already lies behind the samples; without the maximum, the rewrite
  // would pull it back and close_file would cut the samples off.
  m_good_end = std::max(m_good_end, kHeaderBytes);
  return true;
}

void CWriteVerixFileCtrl::append(const void* words, std::uint64_t count) {
  const auto bytes = static_cast<DWORD>(2 * count);
  // Every block goes to the end of the file, also right after the header was written at offset 0.
  LONG high = 0;
  const DWORD low = SetFilePointer(m_file, 0, &high, FILE_END);
  // 0xFFFFFFFF can also be the low half of a valid 64-bit position, so only the error code tells a
  // failed seek from a good one.
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) {
    file_error(GetLastError());
    close_file(false);
    return;
  }
  // The high half goes through an unsigned 32-bit type so that no sign bits spread upward; high 1
  // and low 0 give 4294967296.
  const std::uint64_t at = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) | low;
  DWORD written = 0;
  if (!WriteFile(m_file, words, bytes, &written, nullptr)) {
    file_error(GetLastError());
    close_file(false);
    return;
  }
  if (written < bytes) {
    // Fetched before closing, because the calls in close_file would replace the error code.
    const DWORD code = GetLastError();
    close_file(false);
    file_error(code);
    return;
  }
  // The count and the good end move only after a complete write, so a failed block is in neither
  // and close_file cuts it off.
  m_bytes_written += bytes;
  m_good_end = at + bytes;
  // A failed flush is reported, but the block stays counted and the file stays open.
  if (!FlushFileBuffers(m_file)) file_error(GetLastError());
}

// Completes the header, cuts the file at the good end and closes it. With no file open it only
// clears the header flag, so closing twice does no harm.
void CWriteVerixFileCtrl::close_file(bool quiet) {
  if (is_open()) {
    // 3 channels give 3 strips and 40 give 16; the minimum is taken before the value is narrowed
    // to a byte.
    m_header.StripCount = static_cast<std::uint8_t>(std::min<LONG>(m_channel_count, 16));
    m_header.DataByteCount = m_bytes_written;
    if (!write_header()) file_error(GetLastError(), quiet);
    // What a failed or short block left behind the counted samples would be read as trailer and comments.
    DWORD high = 0;
    const DWORD low = GetFileSize(m_file, &high);
    const std::uint64_t size = (std::uint64_t{high} << 32) | low;
    // If no header write ever succeeded, the good end is 0 and the file is cut to nothing. An
    // unknown size skips the cut.
    if (low != INVALID_FILE_SIZE && size > m_good_end) {
      // With the high half passed along, the low half is taken as plain bits, so an end above 2 GB
      // works although its low half is negative as a LONG.
      LONG end_high = static_cast<LONG>(m_good_end >> 32);
      SetFilePointer(m_file, static_cast<LONG>(m_good_end & 0xFFFFFFFFu), &end_high, FILE_BEGIN);
      SetEndOfFile(m_file);
    }
    CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
  }
  m_header_written = false;
}

void CWriteVerixFileCtrl::file_error(DWORD code, bool quiet) {
  if (!quiet) FireEvent(eventFileError, static_cast<LONG>(code));
}

// ---- Persistence and picture -----------------------------------------------------------------------------------

void CWriteVerixFileCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 0);
  ControlBase::DoPropExchange(px);
  fm::ctl::PX_String(px, "FileName", m_file_name, kDefaultFileName);
  // The exchange works on local copies, so loaded values are checked before they reach the block;
  // a stored rate that interval_of refuses leaves the current interval in place.
  LONG channels = m_channel_count;
  fm::ctl::PX_Long(px, "ChannelCount", channels, 1);
  double rate = 1.0 / m_header.SampleInterval;
  fm::ctl::PX_Double(px, "SampleRate", rate, 1000.0);
  if (px.is_loading()) {
    m_channel_count = std::clamp<LONG>(channels, 1, kMaxLoadedChannels);
    m_header.ChannelCountWord = static_cast<std::uint16_t>(m_channel_count & 0xFFFF);
    double interval = 0;
    if (interval_of(rate, interval)) m_header.SampleInterval = interval;
  }
}

void CWriteVerixFileCtrl::OnDraw(HDC dc, const RECT& bounds, const RECT&) {
  // Nothing is drawn at run time; the picture is only for the container's design mode.
  if (!AmbientUserMode()) DrawDesignPicture(dc, bounds, BlockBitmap::Writer, control_class_info().user_type_name);
}

}  // namespace verixfile
