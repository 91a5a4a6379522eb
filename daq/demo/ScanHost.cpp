/*
 * Drives a block through one continuous scan and hands the caller a timed chunk for each
 * DataReady. The sink passes the event to a lambda in run_heartbeat, which reads Value, computes
 * the times and sets Break once the callback answers false. The lambda works on the function's
 * locals by reference, so the sink must be unadvised before they go.
 */
#include "daq/demo/ScanHost.h"

#include "daq/blocks/AnalogInScanCtrl.h"
#include "platform/com/SafeArray.h"
#include "platform/win/Clock.h"

namespace fmdaq::demo {

namespace {

class DataSink final : public fm::ComObject<IDispatch> {
 public:
  explicit DataSink(std::function<void()> on_data) : m_on_data(std::move(on_data)) {}
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID dispid, const IID&, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    if (dispid == AnalogInScanCtrl::EVENT_DataReady) m_on_data();
    return S_OK;
  }

 protected:
  // Advise asks a sink for the event interface itself, so that id must be answered too; the events
  // then arrive through IDispatch::Invoke.
  void* query_extra(const IID& riid) override {
    return riid == AnalogInScanCtrl::event_table().iid() ? static_cast<IDispatch*>(this) : nullptr;
  }

 private:
  std::function<void()> m_on_data;
};

}  // namespace

int run_heartbeat(const std::function<bool(const Chunk&)>& on_chunk) {
  auto block = fm::make_object<AnalogInScanCtrl>();
  block->put_Long(AnalogInScanCtrl::DISPID_HighChannel, 3);
  block->put_Long(AnalogInScanCtrl::DISPID_CountPerChannel, 217);
  block->put_Long(AnalogInScanCtrl::DISPID_RateIn, 300);
  block->put_Long(AnalogInScanCtrl::DISPID_ContinuousMode, TRUE);
  int chunks = 0;
  std::int64_t start = 0;
  auto sink = fm::make_object<DataSink>([&] {
    fm::Variant value;
    block->get_Value(&value);
    float first = 0;
    if (value.vt == (VT_ARRAY | VT_R4) && value.parray && value.parray->pvData)
      first = *static_cast<const float*>(value.parray->pvData);
    // One chunk is 4 channels x 217 = 868 samples, taken at 4 x 300 = 1200 per second. Adding 1199
    // rounds up: the first chunk is due at 723334 us.
    const std::int64_t samples = std::int64_t{chunks + 1} * 868;
    const Chunk c{chunks, fm::clock_now_us() - start, (samples * 1'000'000 + 1199) / 1200, first};
    ++chunks;
    if (!on_chunk(c)) block->put_Break(fm::Variant(true));
  });
  DWORD cookie = 0;
  block->event_point().Advise(sink->unknown(), &cookie);
  start = fm::clock_now_us();
  fm::Variant out;
  block->Scan(&out);
  block->event_point().Unadvise(cookie);
  return chunks;
}

}  // namespace fmdaq::demo
