#include "platform/ctl/tests/Probe.h"

#include "platform/gdi/Gdi.h"
#include "platform/ole/PropertyFrame.h"

namespace ctltest {

using M = fm::Members<Probe>;
using Stock = fm::ctl::Stock<Probe>;

const fm::DispatchTable& Probe::dispatch_table() {
  static const fm::DispatchTable table(DIID_DProbe, "_DProbe", {
      M::prop<&Probe::get_Count, &Probe::put_Count, VT_I4>("Count", kCount),
      M::prop<&Probe::get_Label, &Probe::put_Label, VT_BSTR>("Label", kLabel),
      M::prop<&Probe::get_Ratio, &Probe::put_Ratio, VT_R8>("Ratio", kRatio),
      M::prop<&Probe::get_Armed, &Probe::put_Armed, VT_BOOL>("Armed", kArmed),
      M::prop<&Probe::get_Step, &Probe::put_Step, VT_I2>("Step", kStep),
      M::prop<&Probe::get_Scale, &Probe::put_Scale, VT_R4>("Scale", kScale),
      M::prop<&Probe::get_Bound, &Probe::put_Bound, VT_I4>("Bound", kBound),
      M::method<&Probe::Fire, VT_EMPTY>("Fire", kFire),
      M::method<&Probe::Fail, VT_EMPTY, VT_I4>("Fail", kFail),
      M::method<&Probe::ShowPages, VT_BOOL>("ShowPages", kShowPages),
      M::prop<&Probe::get_Mode, &Probe::put_Mode, VT_I4>("Mode", kMode),
      M::method<&Probe::Press, VT_I2, VT_I2>("Press", kPress),
      Stock::BackColor(),
      Stock::ForeColor(),
      Stock::Enabled(),
      Stock::Font(),
      Stock::hWnd(),
      Stock::AboutBox(),
  }, /*default member*/ kCount);
  return table;
}

const fm::EventTable& Probe::event_table() {
  static const fm::EventTable table(DIID_DProbeEvents, "_DProbeEvents", {
      {"Done", kDone, {}},
      {"Report", kReport, {VT_DISPATCH, VT_I4, VT_BSTR}},
      {"Flag", kFlag, {VT_BOOL}},
      {"Value", kValue, {VT_VARIANT}},
      {"Tick", kTick, {VT_I4}},
      {"KeyPress", kKeyPress, {VT_I2 | VT_BYREF}},
  });
  return table;
}

const fm::TypeLibDesc& ctltest_library();

const fm::ctl::ControlClass& Probe::control_class() {
  static const fm::CoclassDesc coclass{CLSID_Probe, "Probe", &dispatch_table(), &event_table(), &ctltest_library};
  static const fm::ctl::ControlClass klass{&coclass, "Probe Control",
                                           OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INVISIBLEATRUNTIME | OLEMISC_INSIDEOUT |
                                               OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE,
                                           3, {CLSID_ProbePage}};
  return klass;
}

const fm::TypeLibDesc& ctltest_library() {
  static const fm::TypeLibDesc lib{LIBID_CtlTest, 1, 1, "CTLTESTLib", {Probe::control_class().coclass}};
  return lib;
}

void Probe::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  loaded_version = px.version();
  log.push_back(std::string("Exchange(") +
                (px.is_reset() ? "reset" : px.is_loading() ? "load" : "save") + (client_site() ? ", site)" : ")"));
  Control::DoPropExchange(px);
  PX_Long(px, "Count", m_count, 1);
  PX_String(px, "Label", m_label, "none");
  PX_Double(px, "Ratio", m_ratio, 2.5);
  PX_Bool(px, "Armed", m_armed, TRUE);
  PX_Short(px, "Step", m_step, 7);
  PX_Float(px, "Scale", m_scale, 0.5f);
}

void Probe::OnSetClientSite() { log.push_back(client_site() ? "SetClientSite(site)" : "SetClientSite(none)"); }

// Fills its bounds with its back colour.
void Probe::OnDraw(HDC dc, const RECT& b, const RECT&) {
  if (dc) {
    HBRUSH brush = CreateSolidBrush(fm::ctl::TranslateColor(GetBackColor()));
    FillRect(dc, &b, brush);
    DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
  }
  log.push_back("OnDraw(" + std::to_string(b.left) + "," + std::to_string(b.top) + "," + std::to_string(b.right) + "," +
                std::to_string(b.bottom) + ")");
}

bool Probe::OnCreate() {
  log.push_back(refuse_window ? "OnCreate(refused)" : "OnCreate");
  return !refuse_window;
}

void Probe::OnDestroy() { log.push_back("OnDestroy"); }

HRESULT Probe::get_Count(LONG* out) { *out = m_count; return S_OK; }
HRESULT Probe::put_Count(LONG value) {
  m_count = value;
  SetModifiedFlag();
  return S_OK;
}
HRESULT Probe::get_Label(BSTR* out) {
  *out = fm::alloc_bstr_utf8(m_label);
  return *out ? S_OK : E_OUTOFMEMORY;
}
HRESULT Probe::put_Label(BSTR value) {
  m_label = fm::bstr_to_utf8(value);
  SetModifiedFlag();
  return S_OK;
}
HRESULT Probe::get_Ratio(double* out) { *out = m_ratio; return S_OK; }
HRESULT Probe::put_Ratio(double value) {
  if (value < 0) return ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Ratio must not be negative.");
  m_ratio = value;
  SetModifiedFlag();
  return S_OK;
}
HRESULT Probe::get_Armed(VARIANT_BOOL* out) { *out = m_armed ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
HRESULT Probe::put_Armed(VARIANT_BOOL value) { m_armed = value != 0; SetModifiedFlag(); return S_OK; }
HRESULT Probe::get_Step(SHORT* out) { *out = m_step; return S_OK; }
HRESULT Probe::put_Step(SHORT value) { m_step = value; SetModifiedFlag(); return S_OK; }
HRESULT Probe::get_Scale(float* out) { *out = m_scale; return S_OK; }
HRESULT Probe::put_Scale(float value) { m_scale = value; SetModifiedFlag(); return S_OK; }
HRESULT Probe::get_Bound(LONG* out) { *out = m_bound; return S_OK; }
// A bound property that tells the container only at design time.
HRESULT Probe::put_Bound(LONG value) {
  m_bound = value;
  SetModifiedFlag();
  BoundPropertyChangedAtDesignTime(kBound);
  return S_OK;
}
HRESULT Probe::get_Mode(LONG* out) { *out = m_mode; return S_OK; }
HRESULT Probe::put_Mode(LONG value) {
  if (value != 0 && value != 44 && value != 9) return ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid mode.");
  m_mode = value;
  SetModifiedFlag();
  return S_OK;
}

// Every argument kind in one run: none, (IDispatch, I4, BSTR), BOOL, VARIANT, I4 given as another type.
HRESULT Probe::Fire() {
  FireEvent(kDone);
  FireEvent(kReport, self_dispatch(), 0, "No Errors");
  FireEvent(kFlag, true);
  FireEvent(kValue, fm::Variant(2.5));
  FireEvent(kValue, fm::Variant("text"));
  FireEvent(kTick, fm::Variant(short(12)));
  FireEvent(kReport, static_cast<IDispatch*>(nullptr), -5, std::string(m_label));
  return S_OK;
}

HRESULT Probe::Fail(LONG code) {
  if (code == 0) return ThrowError(CTL_E_INVALIDPROPERTYVALUE);
  return ThrowError(code, "Probe failed.");
}

// The key goes by reference: what a handler writes is the result.
HRESULT Probe::Press(SHORT key, SHORT* out) {
  VARIANT ref{};
  ref.vt = VT_I2 | VT_BYREF;
  ref.piVal = &key;
  FireEvent(kKeyPress, fm::Variant::adopt(ref));
  *out = key;
  return S_OK;
}

HRESULT Probe::ShowPages(VARIANT_BOOL* out) {
  *out = OpenPropertyFrame() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

ProbePage::ProbePage()
    : PropertyPage("General", {
          fm::ole::integer_edit(kCountEdit, "Count:", "Count", std::pair<LONG, LONG>{0, 255}),
          fm::ole::spin(kCountSpin, kCountEdit),
          fm::ole::drop_down(kModeList, "Delimiter:", "Mode", {"None", "Comma", "Tab"}, {0, 44, 9}),
          fm::ole::check_box(kArmedBox, "Armed", "Armed"),
          fm::ole::check_group(kBoundBits, "Bound", {"Bit 0", "Bit 1", "Bit 2"}),
          fm::ole::edit(kLabelEdit, "Label:", "Label", 8),
          fm::ole::integer_edit(kStepEdit, "Step:", {}, std::pair<LONG, LONG>{-10, 10}, VT_I2).by_dispid(kStep),
          fm::ole::number_edit(kRatioEdit, "Ratio:", "Ratio"),
      }) {}

}  // namespace ctltest
