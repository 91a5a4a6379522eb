// The stages' transform and sorts over the outside controls' native interfaces.
#include "monitor/engine/Transforms.h"

#include <string>

#include "platform/com/ClassRegistry.h"
#include "platform/com/Dispatch.h"

namespace pulsara {

namespace {

template <class I>
fm::ComPtr<I> native(IUnknown* control) {
  fm::ComPtr<I> p;
  // A null control or a refused interface leaves p null. Nothing is thrown here; the error
  // surfaces at the first transform or sort.
  if (control) control->QueryInterface(I::iid, p.put_void());
  return p;
}

template <class I>
fm::ComPtr<I> create(const char16_t* prog_id) {
  CLSID clsid{};
  fm::ComPtr<IUnknown> object;
  // The class is created only if its name was found, because clsid is meaningless otherwise.
  // Either failure gives a null pointer, which again is reported only when used. The calling
  // thread must have COM initialised.
  if (FAILED(CLSIDFromProgID(prog_id, &clsid)) ||
      FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.put_void())))
    return {};
  return native<I>(object.get());
}

void check(HRESULT hr, const char* what) {
  if (FAILED(hr)) throw fm::DispatchException(hr, std::string(what) + " refused the call");
}

}  // namespace

Transforms Transforms::of_controls(IUnknown* fftx, IUnknown* sortx) {
  // The braces fill the constructor's parameters in order, transform first and sort second.
  return {native<fm::outside::IFFTXSpans>(fftx), native<fm::outside::ISortXSpans>(sortx)};
}

Transforms Transforms::created() {
  return {create<fm::outside::IFFTXSpans>(u"MathLibX.FFTX"), create<fm::outside::ISortXSpans>(u"MathLibX.SortX")};
}

void Transforms::transform(std::span<double> re, std::span<double> im, std::size_t n, bool forward) const {
  if (!m_fft) throw fm::DispatchException(E_NOINTERFACE, "No transform control");
  // The length has to be tested before first(n) is taken, since a span's first() with a count
  // beyond its size is undefined.
  if (n > re.size() || n > im.size()) throw fm::DispatchException(E_INVALIDARG, "Transform longer than its arrays");
  check(forward ? m_fft->Forward(re.first(n), im.first(n)) : m_fft->Inverse(re.first(n), im.first(n)), "FFTX1");
}

void Transforms::forward(std::span<double> re, std::span<double> im, std::size_t n) const {
  transform(re, im, n, true);
}

void Transforms::inverse(std::span<double> re, std::span<double> im, std::size_t n) const {
  transform(re, im, n, false);
}

void Transforms::sort_descending(std::span<float> list, std::size_t count) const {
  if (!m_sort) throw fm::DispatchException(E_NOINTERFACE, "No sort control");
  if (count > list.size()) throw fm::DispatchException(E_INVALIDARG, "Sort longer than its list");
  // The 1 asks for largest first, the same order value that sort_rows takes.
  check(m_sort->SortList(list.first(count), 1), "SortX1");
}

void Transforms::sort_rows(ColumnTable& table, std::size_t last_row, long order) const {
  if (!m_sort) throw fm::DispatchException(E_NOINTERFACE, "No sort control");
  // last_row is inclusive while the control takes a count, hence the + 1: a last_row of 9 sorts
  // ten rows. rows() goes along as the full column length, because the values of one row lie that
  // far apart, and 0 names the key column.
  check(m_sort->SortTable(table.values(), table.rows(), last_row + 1, table.columns(), 0, order), "SortX1");
}

}  // namespace pulsara
