// What the runtime's plain controls keep of their appearance and manners besides their value: the settings that a
// user control wrapping one of them forwards and stores. They change nothing in how the control behaves here.
#pragma once

#include <string>

#include "platform/com/Variant.h"
#include "platform/ole/OleInterfaces.h"

namespace fm::forms {

struct ControlLooks {
  SHORT alignment = 0;              // left justify
  SHORT appearance = 1;             // 3-D
  OLE_COLOR mask_color = 0x00C0C0C0;
  bool use_mask_color = false;
  SHORT mouse_pointer = 0;          // 0..15 without 4
  bool right_to_left = false;
  bool causes_validation = true;
  bool visible = true;
  SHORT border_style = 1;           // fixed single
  std::string tool_tip_text;
  int refreshes = 0;                // Refresh calls (a repaint)
};

// Mouse pointers the runtime knows: 0 to 15 without 4 (99 is a custom icon, which these controls have not).
constexpr bool valid_mouse_pointer(LONG p) { return p >= 0 && p <= 15 && p != 4; }

// An event argument by reference to the firer's own variable (which outlives the firing).
inline Variant by_ref(SHORT* p) { Variant v; v.vt = VT_BYREF | VT_I2; v.piVal = p; return v; }
inline Variant by_ref(LONG* p) { Variant v; v.vt = VT_BYREF | VT_I4; v.plVal = p; return v; }
inline Variant by_ref(float* p) { Variant v; v.vt = VT_BYREF | VT_R4; v.pfltVal = p; return v; }
inline Variant by_ref(IDispatch** p) { Variant v; v.vt = VT_BYREF | VT_DISPATCH; v.ppdispVal = p; return v; }

}  // namespace fm::forms
