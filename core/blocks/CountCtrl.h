// The Count block: counts its triggers. The first ControlIn after creation or a reset outputs InitialValue, each
// further one adds IncrementValue (wrapping at 32 bits); Reset starts over. In the ctrLabel format its window shows
// the count as text, right-aligned.
#pragma once

#include "core/blocks/FMBaseCtrl.h"

namespace fmcore {

enum KV_CTR_FORMAT : LONG { ctrNoUI = 0, ctrLabel = 1 };

class CountCtrl final : public Block<CountCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  CountCtrl();
  ~CountCtrl() override;

  // ---- Members, in the table's order -------------------------------------------------------------------------
  HRESULT get_Value(LONG* out);
  HRESULT put_Value(LONG value);
  HRESULT put_Reset(const VARIANT& value);
  HRESULT get_InitialValue(LONG* out);
  HRESULT put_InitialValue(LONG value);
  HRESULT get_IncrementValue(LONG* out);
  HRESULT put_IncrementValue(LONG value);
  HRESULT get_DisplayFormat(LONG* out);
  HRESULT put_DisplayFormat(LONG value);

  void DoPropExchange(fm::ctl::PropExchange& px) override;

  // The text field that shows the count (none until the control window exists).
  HWND display() const { return m_display; }

  // At design time in ctrNoUI the control keeps its icon's size.
  HRESULT SetExtent(DWORD aspect, SIZEL* size) override;

 protected:
  void ExecuteBlock() override;
  void OnResetState() override;
  BOOL HasRunTimeUi() override { return TRUE; }
  bool OnCreate() override;
  void OnDestroy() override;
  void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) override;
  bool OnWindowMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) override;
  void OnStockPropertyChanged(DISPID dispid) override;

 private:
  void show(LONG value);
  void size_for_format();

  LONG m_count = 0;
  LONG m_initial_value = 1;
  LONG m_increment_value = 1;
  LONG m_display_format = ctrNoUI;
  BOOL m_first_count = TRUE;  // the next run outputs InitialValue
  BOOL m_reset_pending = FALSE;
  HWND m_display = nullptr;
  HFONT m_font = nullptr;
  HBRUSH m_back_brush = nullptr;  // of BackColor, made when the display first paints
};

}  // namespace fmcore
