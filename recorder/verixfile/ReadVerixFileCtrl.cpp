// The recorder data-file reader block.
#include "recorder/verixfile/ReadVerixFileCtrl.h"

#include "platform/com/SafeArray.h"
#include "platform/services/FileHandles.h"
#include "platform/win/LastError.h"
#include "recorder/common/CallerBuffer.h"
#include "recorder/kestra/ByteOrder.h"
#include "recorder/kestra/Cp437.h"
#include "recorder/kestra/SampleWord.h"
#include "recorder/verixfile/DesignPicture.h"
#include "recorder/verixfile/VerixFileClasses.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace verixfile {

namespace {

constexpr LONG kNameTooLong = 250;
constexpr LONG kNotAKestraFile = 29;
constexpr LONG kBadInterval = 99999;
constexpr LONG kPastTheEnd = -1;
constexpr LONG kBadRequest = -2000;
constexpr LONG kPastTheEndEx = -2001;
constexpr LONG kNoMemory = -9999;
constexpr LONG kMovedPastTheEnd = -9999;
constexpr std::size_t kHeaderOffset = 6;
constexpr std::size_t kDataByteCountOffset = 8;
constexpr std::size_t kSampleIntervalOffset = 28;
// Scans read at once by the conversions and the mark search.
constexpr std::uint64_t kChunkScans = 8192;
// A larger result array counts as one that cannot be made.
constexpr std::uint64_t kLargestArrayBytes = std::uint64_t{1} << 30;

}  // namespace

// ---- Tables ----------------------------------------------------------------------------------------------------

const fm::DispatchTable& CReadVerixFileCtrl::dispatch_table() {
  using M = fm::Members<CReadVerixFileCtrl>;
  using C = CReadVerixFileCtrl;
  static const fm::DispatchTable table = verixfile_classes().dispatch_table(
      "ReadVerixFile",
      {
          M::prop<&C::get_FileName, &C::put_FileName, VT_BSTR>("FileName", DISPID_FileName),
          M::get<&C::get_CurrentLocation, VT_I4>("CurrentLocation", DISPID_CurrentLocation),
          M::get<&C::get_LastErrorCode, VT_I4>("LastErrorCode", DISPID_LastErrorCode),
          M::get<&C::get_TotalDataPoints, VT_I4>("TotalDataPoints", DISPID_TotalDataPoints),
          M::get<&C::get_SampleRate, VT_R8>("SampleRate", DISPID_SampleRate),
          M::get<&C::get_ChannelCount, VT_I2>("ChannelCount", DISPID_ChannelCount),
          M::method<&C::EUTag, VT_BSTR, VT_I2>("EUTag", DISPID_EUTag),
          M::method<&C::Open, VT_EMPTY>("Open", DISPID_Open),
          M::method<static_cast<HRESULT (C::*)()>(&C::Close), VT_EMPTY>("Close", DISPID_Close),
          M::method<&C::GetDataEx, VT_EMPTY, VT_VARIANT, VT_I4>("GetDataEx", DISPID_GetDataEx),
          M::method<&C::MoveTo, VT_EMPTY, VT_I4, VT_I2>("MoveTo", DISPID_MoveTo),
          M::method<&C::GoToEventMarker, VT_EMPTY, VT_I4, VT_I2>("GoToEventMarker", DISPID_GoToEventMarker),
          M::method<&C::GetData, VT_VARIANT, VT_I4, VT_I4>("GetData", DISPID_GetData),
          M::method<&C::GetDataExB, VT_I4, VT_VARIANT, VT_I4>("GetDataExB", DISPID_GetDataExB),
          M::method<&C::GetSlope, VT_R8, VT_I2>("GetSlope", DISPID_GetSlope),
          M::method<&C::GetIntrcpt, VT_R8, VT_I2>("GetIntrcpt", DISPID_GetIntrcpt),
          fm::ctl::Stock<C>::AboutBox(),
      });
  return table;
}

const fm::EventTable& CReadVerixFileCtrl::event_table() {
  static const fm::EventTable table = verixfile_classes().event_table(
      "ReadVerixFile", {
                           {"FileError", eventFileError, {VT_I4}},
                           {"EndOfFile", eventEndOfFile, {}},
                           {"ControlError", eventControlError, {VT_I4}},
                       });
  return table;
}

const fm::ctl::ControlClass& CReadVerixFileCtrl::control_class() {
  static const fm::ctl::ControlClass c = verixfile_classes().control_class("ReadVerixFile");
  return c;
}

CReadVerixFileCtrl::CReadVerixFileCtrl()
    : m_file_name(kDefaultFileName), m_file(INVALID_HANDLE_VALUE), m_image(kestra::kMaxHeaderSize) {}

CReadVerixFileCtrl::~CReadVerixFileCtrl() {
  if (is_open()) CloseHandle(m_file);
}

// ---- Properties ------------------------------------------------------------------------------------------------

HRESULT CReadVerixFileCtrl::get_FileName(BSTR* out) {
  *out = fm::alloc_bstr_utf8(m_file_name);
  return S_OK;
}

// The counts go; the file stays open.
HRESULT CReadVerixFileCtrl::put_FileName(BSTR value) {
  m_file_name = fm::bstr_to_utf8(value);
  m_sample_rate = 0;
  m_last_error = 0;
  m_channel_count = 0;
  m_total = 0;
  SetModifiedFlag();
  return S_OK;
}

HRESULT CReadVerixFileCtrl::get_CurrentLocation(LONG* out) {
  *out = m_current;
  return S_OK;
}

HRESULT CReadVerixFileCtrl::get_LastErrorCode(LONG* out) {
  *out = m_last_error;
  return S_OK;
}

HRESULT CReadVerixFileCtrl::get_TotalDataPoints(LONG* out) {
  *out = m_total;
  return S_OK;
}

HRESULT CReadVerixFileCtrl::get_SampleRate(double* out) {
  *out = m_opened ? m_sample_rate : 0.0;
  return S_OK;
}

HRESULT CReadVerixFileCtrl::get_ChannelCount(SHORT* out) {
  *out = static_cast<SHORT>(m_channel_count);
  return S_OK;
}

// The tag right-aligned in four characters, cut to five, without padding; "" outside the table.
HRESULT CReadVerixFileCtrl::EUTag(SHORT channel, BSTR* out) {
  std::string tag;
  if (channel >= 0 && channel < kestra::kMaxSlots) {
    const auto entry = kestra::DecodeChannelEntryAt(m_image, static_cast<std::size_t>(channel));
    if (entry.ok()) {
      tag = kestra::UnitsTagText(entry.value());
      if (tag.size() < 4) tag.insert(0, 4 - tag.size(), ' ');
      if (tag.size() > 5) tag.resize(5);
    }
  }
  *out = fm::alloc_bstr_utf8(kestra::Cp437ToUtf8(tag));
  return S_OK;
}

// ---- Open and Close --------------------------------------------------------------------------------------------

HRESULT CReadVerixFileCtrl::Open() {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  m_growing = false;
  m_opened = false;
  if (is_open()) {
    CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
  }
  if (fm::utf8_to_utf16(m_file_name).size() > kLongestFileName) {
    fail_open(kNameTooLong);
    return S_OK;
  }
  HANDLE file = CreateFileA(m_file_name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    fail_open(static_cast<LONG>(GetLastError()));
    return S_OK;
  }
  m_file = file;
  std::fill(m_image.begin(), m_image.end(), 0);
  DWORD read = 0;
  if (!ReadFile(m_file, m_image.data(), static_cast<DWORD>(m_image.size()), &read, nullptr) ||
      read < kestra::kStandardHeaderSize) {
    fail_open(kNotAKestraFile);
    return S_OK;
  }
  const double interval = kestra::le::f64(&m_image[kSampleIntervalOffset]);
  if (!(interval > 0) || !std::isfinite(interval)) {
    m_sample_rate = 0;
    fail_open(kBadInterval);
    return S_OK;
  }
  // A HeaderSize from 0x8000 up would be a negative data start; a channel count of 0 divides by zero and one
  // of 255 reads calibration entries past the largest header.
  const auto header_size = kestra::le::u16(&m_image[kHeaderOffset]);
  const auto channels = kestra::le::u16(&m_image[0]) & kestra::ChannelMaskForHeaderSize(header_size);
  if (header_size >= 0x8000 || channels == 0 || channels > kestra::kMaxSlots) {
    fail_open(kNotAKestraFile);
    return S_OK;
  }
  m_sample_rate = 1.0 / interval;
  m_data_start = header_size;
  m_read_position = 0;
  m_current = 0;
  m_channel_count = channels;
  m_slopes.assign(static_cast<std::size_t>(channels), 0.0);
  m_intercepts.assign(static_cast<std::size_t>(channels), 0.0);
  for (std::size_t c = 0; c < m_slopes.size(); ++c) {
    const auto entry = kestra::DecodeChannelEntryAt(m_image, c);
    m_slopes[c] = entry->Slope;
    m_intercepts[c] = entry->Intercept;
  }
  const std::uint32_t data_bytes = kestra::le::u32(&m_image[kDataByteCountOffset]);
  const std::uint64_t scans = data_bytes / (2u * static_cast<std::uint32_t>(channels));
  m_opened = true;
  if (scans == 0) {
    m_growing = true;
    m_total = static_cast<LONG>(scans_in_file());
  } else {
    m_total = static_cast<LONG>(scans);
  }
  seek_scan(0);
  return S_OK;
}

HRESULT CReadVerixFileCtrl::Close() {
  if (is_open()) CloseHandle(m_file);
  m_file = INVALID_HANDLE_VALUE;
  m_opened = false;
  return S_OK;
}

bool CReadVerixFileCtrl::is_open() const { return m_file != INVALID_HANDLE_VALUE; }

// The event comes once no handle is kept, so a handler may open another file.
void CReadVerixFileCtrl::fail_open(LONG code) {
  if (is_open()) CloseHandle(m_file);
  m_file = INVALID_HANDLE_VALUE;
  m_last_error = code;
  FireEvent(eventFileError, code);
}

// Whole scans between the data start and the end of the file.
std::int64_t CReadVerixFileCtrl::scans_in_file() const {
  DWORD high = 0;
  const DWORD low = GetFileSize(m_file, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return 0;
  const auto length = static_cast<std::int64_t>((std::uint64_t{high} << 32) | low);
  const std::int64_t bytes = std::max<std::int64_t>(0, length - m_data_start);
  return std::min<std::int64_t>(bytes / (2 * m_channel_count), std::numeric_limits<LONG>::max());
}

void CReadVerixFileCtrl::refresh_growing() {
  if (m_growing && channels() > 0) m_total = static_cast<LONG>(scans_in_file());
}

// ---- Reading ---------------------------------------------------------------------------------------------------

bool CReadVerixFileCtrl::seek_scan(std::int64_t scan) {
  const std::int64_t at = m_data_start + 2 * std::int64_t{m_channel_count} * scan;
  LONG high = static_cast<LONG>(at >> 32);
  const DWORD low = SetFilePointer(m_file, static_cast<LONG>(at & 0xFFFFFFFF), &high, FILE_BEGIN);
  if (low != INVALID_SET_FILE_POINTER || GetLastError() == ERROR_SUCCESS) return true;
  m_last_error = static_cast<LONG>(GetLastError());
  FireEvent(eventFileError, m_last_error);
  return false;
}

std::uint64_t CReadVerixFileCtrl::read_scans(std::int64_t first, std::uint64_t scans, std::int16_t* out) {
  const std::uint64_t words = scans * static_cast<std::uint64_t>(m_channel_count);
  std::uint64_t done = 0;
  if (words > 0 && seek_scan(first)) {
    while (done < words) {
      const auto want = static_cast<DWORD>(std::min<std::uint64_t>(words - done, 0x40000000u));
      DWORD read = 0;
      if (!ReadFile(m_file, out + done, 2 * want, &read, nullptr) || read == 0) break;
      done += read / 2;
      if (read < 2 * want) break;
    }
  }
  std::fill(out + done, out + words, std::int16_t{0});  // never converts words that were not read
  return done;
}

void CReadVerixFileCtrl::scale(const std::int16_t* words, std::uint64_t read, std::uint64_t count,
                               double* out) const {
  const auto channels = static_cast<std::size_t>(m_channel_count);
  std::size_t c = 0;
  for (std::uint64_t i = 0; i < read; ++i) {
    out[i] = (words[i] >> 2) * m_slopes[c] + m_intercepts[c];
    if (++c == channels) c = 0;
  }
  std::fill(out + read, out + count, 0.0);
}

// Converted a chunk at a time, so no buffer the size of the request is needed.
void CReadVerixFileCtrl::read_scaled(std::int64_t first, std::uint64_t scans, double* out) {
  const auto channels_now = static_cast<std::uint64_t>(m_channel_count);
  std::vector<std::int16_t> words(static_cast<std::size_t>(std::min(scans, kChunkScans) * channels_now));
  for (std::uint64_t s = 0; s < scans; s += kChunkScans) {
    const std::uint64_t k = std::min(kChunkScans, scans - s);
    const std::uint64_t read = read_scans(first + static_cast<std::int64_t>(s), k, words.data());
    scale(words.data(), read, k * channels_now, out + s * channels_now);
  }
}

LONG CReadVerixFileCtrl::take_scans(LONG count) {
  LONG n = count;
  if (clamp(n)) {
    m_last_error = kPastTheEndEx;
    end_of_file();
  }
  m_current = m_read_position;
  if (n > 0) m_read_position += n;
  return n;
}

// Sums in 64 bits: a position plus a huge count does not wrap.
bool CReadVerixFileCtrl::clamp(LONG& count) const {
  if (std::int64_t{m_read_position} + count <= m_total) return false;
  count = m_total - m_read_position;
  return true;
}

void CReadVerixFileCtrl::control_error(LONG code) {
  m_last_error = code;
  FireEvent(eventControlError, code);
}

HRESULT CReadVerixFileCtrl::GetData(LONG count, LONG format, VARIANT* out) {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  VariantInit(out);
  if (channels() == 0) return S_OK;
  refresh_growing();
  LONG n = count;
  if (clamp(n)) {
    end_of_file();  // a handler still reads the code before
    m_last_error = kPastTheEnd;
  }
  if (n <= 0) return S_OK;
  // The array has the requested shape; the scans beyond those read stay 0.
  const bool scaled = format != FormatBinary;
  const auto channels_now = static_cast<ULONG>(m_channel_count);
  const std::uint64_t bytes = std::uint64_t{channels_now} * static_cast<std::uint64_t>(count) * (scaled ? 8 : 2);
  fm::SafeArray array;
  if (bytes <= kLargestArrayBytes)
    array = fm::SafeArray::create(scaled ? VT_R8 : VT_I2, {{channels_now}, {static_cast<ULONG>(count)}});
  if (!array) {
    control_error(kNoMemory);
    return S_OK;
  }
  m_current = m_read_position;
  m_read_position += n;
  const auto scans = static_cast<std::uint64_t>(n);
  if (!scaled) {
    read_scans(m_current, scans, array.elements<std::int16_t>().data());
  } else {
    read_scaled(m_current, scans, array.elements<double>().data());
  }
  *out = fm::Variant(std::move(array)).detach();
  return S_OK;
}

HRESULT CReadVerixFileCtrl::GetDataEx(const VARIANT& buffer, LONG count) {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  if (channels() == 0) {
    control_error(kBadRequest);
    return S_OK;
  }
  refresh_growing();
  const auto channels_now = static_cast<std::uint64_t>(m_channel_count);
  double* target = count < 1 ? nullptr
                             : recorder::caller_buffer<double>(buffer, VT_R8, channels_now * static_cast<std::uint64_t>(count));
  if (!target) {
    control_error(kBadRequest);
    return S_OK;
  }
  const LONG n = take_scans(count);
  if (n <= 0) return S_OK;
  read_scaled(m_current, static_cast<std::uint64_t>(n), target);
  return S_OK;
}

HRESULT CReadVerixFileCtrl::GetDataExB(const VARIANT& buffer, LONG count, LONG* out) {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  *out = 0;
  refresh_growing();
  const auto channels_now = static_cast<std::uint64_t>(channels());
  std::int16_t* target =
      count < 1 || channels_now == 0
          ? nullptr
          : recorder::caller_buffer<std::int16_t>(buffer, VT_I2, channels_now * static_cast<std::uint64_t>(count));
  if (!target) {
    control_error(kBadRequest);
    return S_OK;
  }
  const LONG n = take_scans(count);
  if (n <= 0) return S_OK;
  const std::uint64_t words = read_scans(m_current, static_cast<std::uint64_t>(n), target);
  *out = static_cast<LONG>(words / channels_now);
  return S_OK;
}

// ---- Moving ----------------------------------------------------------------------------------------------------

HRESULT CReadVerixFileCtrl::MoveTo(LONG offset, SHORT origin) {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  if (channels() == 0) {
    if (origin != 0) m_current = m_read_position;
    return S_OK;
  }
  if (origin == 0 && offset < 0) return S_OK;
  const std::int64_t target = origin == 0 ? std::int64_t{offset} : std::int64_t{m_current} + offset;
  if (target > m_total) {
    m_read_position = m_total;
    seek_scan(m_total);
    end_of_file();
    m_last_error = kMovedPastTheEnd;
  } else if (target < 1) {
    m_read_position = 0;
    seek_scan(0);
  } else {
    m_read_position = static_cast<LONG>(target);
    seek_scan(target);
  }
  m_current = m_read_position;
  return S_OK;
}

HRESULT CReadVerixFileCtrl::GoToEventMarker(LONG event, SHORT channel) {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  if (channels() == 0 || event == 0 || channel < 0 || channel >= m_channel_count) return S_OK;
  const auto channels_now = static_cast<std::uint64_t>(m_channel_count);
  std::vector<std::int16_t> chunk(static_cast<std::size_t>(kChunkScans * channels_now));
  // The search reads ahead a chunk of scans at a time, up to the end of the data.
  const auto column = static_cast<std::uint64_t>(channel);
  auto is_marked = [&](std::uint64_t i) {
    return kestra::IsMarked(static_cast<std::uint16_t>(chunk[i * channels_now + column]));
  };
  if (event > 0) {
    LONG found = 0;
    std::int64_t scan = std::int64_t{m_current} + 1;
    std::int64_t at = -1;
    while (at < 0 && scan < m_total) {
      const std::uint64_t want = std::min<std::uint64_t>(kChunkScans, static_cast<std::uint64_t>(m_total - scan));
      const std::uint64_t whole = read_scans(scan, want, chunk.data()) / channels_now;
      for (std::uint64_t i = 0; i < whole; ++i)
        if (is_marked(i) && ++found == event) {
          at = scan + static_cast<std::int64_t>(i);
          break;
        }
      if (whole < want) break;  // a scan that cannot be read whole ends the data
      scan += static_cast<std::int64_t>(want);
    }
    if (at < 0) {
      m_current = m_read_position = m_total;
      end_of_file();
    } else {
      m_current = m_read_position = static_cast<LONG>(at);
    }
  } else {
    // Backward from two scans before the current one; scan 0 itself is never examined.
    std::int64_t at = 0;
    std::int64_t high = std::int64_t{m_current} - 2;
    const std::int64_t wanted = -std::int64_t{event};
    std::int64_t found = 0;
    while (at == 0 && high >= 1) {
      const std::int64_t low = std::max<std::int64_t>(1, high - static_cast<std::int64_t>(kChunkScans) + 1);
      const auto want = static_cast<std::uint64_t>(high - low + 1);
      const std::uint64_t whole = read_scans(low, want, chunk.data()) / channels_now;
      if (whole < want) break;  // unreadable: the search ends at 0
      for (std::int64_t i = high - low; i >= 0; --i)
        if (is_marked(static_cast<std::uint64_t>(i)) && ++found == wanted) {
          at = low + i;
          break;
        }
      high = low - 1;
    }
    m_current = m_read_position = static_cast<LONG>(at);
  }
  seek_scan(m_current);
  return S_OK;
}

// ---- Calibration -----------------------------------------------------------------------------------------------

HRESULT CReadVerixFileCtrl::GetSlope(SHORT index, double* out) {
  *out = 0.0;
  if (index < 0 || index >= kestra::kMaxSlots) return S_OK;
  const auto entry = kestra::DecodeChannelEntryAt(m_image, static_cast<std::size_t>(index));
  if (entry.ok()) *out = entry->Slope;
  return S_OK;
}

HRESULT CReadVerixFileCtrl::GetIntrcpt(SHORT index, double* out) {
  *out = 0.0;
  if (index < 0 || index >= kestra::kMaxSlots) return S_OK;
  const auto entry = kestra::DecodeChannelEntryAt(m_image, static_cast<std::size_t>(index));
  if (entry.ok()) *out = entry->Intercept;
  return S_OK;
}

// ---- Persistence and picture -----------------------------------------------------------------------------------

void CReadVerixFileCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 0);
  ControlBase::DoPropExchange(px);
  fm::ctl::PX_Bool(px, "ScaledData", m_scaled_data, FALSE);
  fm::ctl::PX_String(px, "FileName", m_file_name, kDefaultFileName);
}

void CReadVerixFileCtrl::OnDraw(HDC dc, const RECT& bounds, const RECT&) {
  if (!AmbientUserMode()) DrawDesignPicture(dc, bounds, BlockBitmap::Reader, control_class_info().user_type_name);
}

}  // namespace verixfile
