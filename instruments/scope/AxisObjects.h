// The objects behind a scope's YAxis(i): CAxis and its CLinearScale. Neither is creatable; the scope makes its
// eight axes once and hands out the same objects on every get. Once the scope is gone they fail every call with
// E_UNEXPECTED and change nothing.
#pragma once

#include "platform/com/Dispatch.h"

namespace fmvi {

// What a scale tells the scope that owns it.
class ScaleOwner {
 public:
  virtual void scale_changed(int axis) = 0;

 protected:
  ~ScaleOwner() = default;
};

// The type information of a non-creatable object of fmVI: one dispatch interface, in fmVI's library.
HRESULT vi_type_info(const fm::DispatchTable& table, UINT index, ITypeInfo** info);

template <class T>
class TypedDispatchObject : public fm::DispatchObject<T> {
 public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    return vi_type_info(T::dispatch_table(), index, info);
  }
};

class CLinearScale final : public TypedDispatchObject<CLinearScale> {
 public:
  static constexpr const char* kCoclass = "CLinearScale";
  static constexpr DISPID kMinValue = 1;
  static constexpr DISPID kMaxValue = 2;
  static const fm::DispatchTable& dispatch_table();

  CLinearScale(ScaleOwner* owner, int axis) : m_owner(owner), m_axis(axis) {}

  HRESULT get_MinValue(float* out);
  HRESULT put_MinValue(float value);
  HRESULT get_MaxValue(float* out);
  HRESULT put_MaxValue(float value);

  // The scope's side: the range without a notice (loading, auto-scaling), and the end of the owner.
  float min_value() const { return m_min; }
  float max_value() const { return m_max; }
  void set_range(float min, float max) { m_min = min; m_max = max; }
  void detach() { m_owner = nullptr; }

 private:
  ScaleOwner* m_owner;
  int m_axis;
  float m_min = 0;
  float m_max = 10;
};

class CAxis final : public TypedDispatchObject<CAxis> {
 public:
  static constexpr const char* kCoclass = "CAxis";
  static constexpr DISPID kLinearScale = 1;
  static const fm::DispatchTable& dispatch_table();

  CAxis(ScaleOwner* owner, int axis);

  HRESULT get_LinearScale(IDispatch** out);

  CLinearScale& scale() const { return *m_scale; }
  void detach();

 private:
  bool m_attached = true;
  fm::ComPtr<CLinearScale> m_scale;
};

}  // namespace fmvi
