// What the check box and the option button share: the properties that forward to the constituent (its looks,
// colours, caption, font) and tell the host that they changed, the key and mouse events passed on by reference,
// and the stored settings both write in the same order. T names its constituent with inner().
#pragma once

#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ole/Font.h"
#include "uicontrols/UIProtocol.h"

namespace fmui {

// Gives a control built around a single inner button its properties, event passing and stored
// settings. A typical put changes the inner control or its looks record and then reports the
// property name through PropertyChanged, while gets read the inner control back, so the shell
// keeps little state of its own. T's constructor has to call make_inner before it uses the
// forwarded members, since inner() dereferences the pointer filled there. Settings are read and
// written key by key, and T supplies OnInnerEvent and apply_value for the parts that differ.
struct ButtonDispids {
  DISPID visible, use_mask_color, tool_tip_text, right_to_left, mouse_pointer, mask_color, fore_color,
      font_underline, font_strikethru, font_size, font_name, font_italic, font_bold, enabled, causes_validation,
      caption, back_color, appearance, alignment, refresh;
};

// A whole number of points, halves to the even one (8.25 gives 8, 10.5 gives 10).
inline SHORT whole_points(float size) { return static_cast<SHORT>(std::nearbyint(size)); }

namespace names {
// Named arrays because a string literal cannot be a template argument; put_flag and put_short take
// these as their Name parameter.
inline constexpr char Visible[] = "Visible";
inline constexpr char UseMaskColor[] = "UseMaskColor";
inline constexpr char RightToLeft[] = "RightToLeft";
inline constexpr char CausesValidation[] = "CausesValidation";
inline constexpr char MousePointer[] = "MousePointer";
inline constexpr char Appearance[] = "Appearance";
inline constexpr char Alignment[] = "Alignment";
}  // namespace names

// The constituent has a caption (a list box has none).
template <class C>
concept Captioned = requires(C& c, BSTR* out) { c.get_Caption(out); };

// T is the control that derives from this, C the constituent it wraps. Calls into T go through
// static_cast, so T needs OnInnerEvent and apply_value but no virtual functions for them. Base
// members are called with this-> because names in a base that depends on T are not found
// otherwise.
template <class T, class C>
class ButtonShell : public Protocol<T> {
  using Looks = fm::forms::ControlLooks;

 public:
  // There is no null check, so make_inner must have run.
  C& inner() { return *m_inner; }

  // ---- Forwarded members ---------------------------------------------------------------------------------------
  template <bool Looks::*F, const char* Name>
  HRESULT get_flag(VARIANT_BOOL* out) {
    *out = vbool(inner().looks().*F);
    return S_OK;
  }
  // F selects the field at compile time, so one body serves Visible, UseMaskColor, RightToLeft and
  // CausesValidation. The change is reported even when the value stays the same.
  template <bool Looks::*F, const char* Name>
  HRESULT put_flag(VARIANT_BOOL v) {
    // Any non-zero value counts as true, so a caller that passes 1 instead of VARIANT_TRUE (-1)
    // still sets the flag.
    inner().looks().*F = v != 0;
    this->PropertyChanged(Name);
    return S_OK;
  }
  // Name goes unused in the getter; button_members gives getter and putter the same pair of
  // arguments.
  template <SHORT Looks::*F, const char* Name>
  HRESULT get_short(SHORT* out) {
    *out = inner().looks().*F;
    return S_OK;
  }
  // MousePointer 0..15 without 4, Appearance and Alignment 0 or 1; anything else is the constituent's refusal.
  template <SHORT Looks::*F, const char* Name>
  HRESULT put_short(SHORT v) {
    // Comparing member pointers picks the rule. An Appearance of 2 fails the 0-or-1 test and is
    // refused before the record is touched or a change reported.
    const bool ok = F == &Looks::mouse_pointer ? fm::forms::valid_mouse_pointer(v) : (v == 0 || v == 1);
    if (!ok) return this->ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
    inner().looks().*F = v;
    this->PropertyChanged(Name);
    return S_OK;
  }
  HRESULT get_ToolTipText(BSTR* out) {
    *out = fm::alloc_bstr_utf8("");
    return S_OK;
  }
  HRESULT put_ToolTipText(BSTR) { return S_OK; }  // the shown tip comes from the stored setting only
  HRESULT get_MaskColor(LONG* out) {
    *out = static_cast<LONG>(inner().looks().mask_color);
    return S_OK;
  }
  // The cast between signed LONG and unsigned OLE_COLOR keeps the bits, so a system colour such as
  // 0x8000000F, which arrives as a negative number, reads back unchanged.
  HRESULT put_MaskColor(LONG v) {
    inner().looks().mask_color = static_cast<OLE_COLOR>(v);
    this->PropertyChanged("MaskColor");
    return S_OK;
  }
  HRESULT get_ForeColor(LONG* out) { return inner().get_ForeColor(out); }
  // A refusal by the constituent goes back to the caller and nothing is reported.
  HRESULT put_ForeColor(LONG v) { return forward_color(&C::put_ForeColor, v, "ForeColor"); }
  HRESULT get_BackColor(LONG* out) { return inner().get_BackColor(out); }
  HRESULT put_BackColor(LONG v) { return forward_color(&C::put_BackColor, v, "BackColor"); }
  HRESULT get_FontUnderline(VARIANT_BOOL* out) { return font_flag(out, &fm::ole::FontDesc::underline); }
  HRESULT put_FontUnderline(VARIANT_BOOL v) { return set_font_flag(v, &fm::ole::FontDesc::underline, "FontUnderline"); }
  HRESULT get_FontStrikethru(VARIANT_BOOL* out) { return font_flag(out, &fm::ole::FontDesc::strikethrough); }
  HRESULT put_FontStrikethru(VARIANT_BOOL v) {
    return set_font_flag(v, &fm::ole::FontDesc::strikethrough, "FontStrikethru");
  }
  HRESULT get_FontItalic(VARIANT_BOOL* out) { return font_flag(out, &fm::ole::FontDesc::italic); }
  HRESULT put_FontItalic(VARIANT_BOOL v) { return set_font_flag(v, &fm::ole::FontDesc::italic, "FontItalic"); }
  HRESULT get_FontBold(VARIANT_BOOL* out) { return font_flag(out, &fm::ole::FontDesc::bold); }
  HRESULT put_FontBold(VARIANT_BOOL v) { return set_font_flag(v, &fm::ole::FontDesc::bold, "FontBold"); }
  // A font of 8.25 points reads as 8, so putting the value just read back would set the font to
  // exactly 8.
  HRESULT get_FontSize(SHORT* out) {
    *out = whole_points(font().size);
    return S_OK;
  }
  // Zero and negative sizes are refused before the font is read. The edit is made on a copy and
  // takes effect only through set_font.
  HRESULT put_FontSize(SHORT v) {
    if (v <= 0) return this->ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
    fm::ole::FontDesc d = font();
    d.size = v;
    set_font(d);
    this->PropertyChanged("FontSize");
    return S_OK;
  }
  HRESULT get_FontName(BSTR* out) {
    *out = fm::alloc_bstr_utf8(font().name);
    return S_OK;
  }
  HRESULT put_FontName(BSTR v) {
    fm::ole::FontDesc d = font();
    d.name = fm::bstr_to_utf8(v);
    set_font(d);
    this->PropertyChanged("FontName");
    return S_OK;
  }
  HRESULT get_Enabled(VARIANT_BOOL* out) { return inner().get_Enabled(out); }
  // The constituent and the shell each hold an enabled state and both are set here. write_setting
  // saves the constituent's, so letting the two drift apart would store the wrong one.
  HRESULT put_Enabled(VARIANT_BOOL v) {
    inner().SetEnabled(v != 0);
    this->SetEnabled(v != 0);
    this->PropertyChanged("Enabled");
    return S_OK;
  }
  // The requires clause drops the caption members for a constituent without a caption, so the
  // shell still compiles for one.
  HRESULT get_Caption(BSTR* out)
    requires Captioned<C>
  {
    return inner().get_Caption(out);
  }
  HRESULT put_Caption(BSTR v)
    requires Captioned<C>
  {
    const HRESULT hr = inner().put_Caption(v);
    if (SUCCEEDED(hr)) this->PropertyChanged("Caption");
    return hr;
  }
  HRESULT get_Font(IDispatch** out) { return inner().get_Font(out); }
  // The constituent takes the font; then the own Bold, Italic, Name and Size puts, the size a whole number.
  HRESULT put_Font(IDispatch* font_object) {
    // Refused up front, before the object is read for its description.
    if (!font_object) return this->ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
    const fm::ole::FontDesc d = fm::ole::font_desc_of(font_object);
    HRESULT hr = inner().put_Font(font_object);
    if (FAILED(hr)) return hr;
    // Each of these puts rebuilds the font from the constituent's current one and reports its own
    // name. One successful put of Font thus gives five reports: FontBold, FontItalic, FontName,
    // FontSize and last Font. A font of 8.25 points ends up at 8.
    put_FontBold(vbool(d.bold));
    put_FontItalic(vbool(d.italic));
    Variant name(d.name);
    put_FontName(name.bstrVal);
    put_FontSize(whole_points(d.size));
    this->PropertyChanged("Font");
    return S_OK;
  }
  // Counts the call in the looks record besides repainting, and hands back an empty Variant as the
  // result.
  HRESULT Refresh(VARIANT* out) {
    ++inner().looks().refreshes;
    inner().InvalidateControl();
    VariantInit(out);
    return S_OK;
  }

  // The ids come in from T because each class numbers its members itself. T joins this list with
  // its own members and those of the protocol.
  static fm::MemberList button_members(const ButtonDispids& d) {
    using M = fm::Members<T>;
    using B = ButtonShell;
    fm::MemberDecl font = M::template prop<&B::get_Font, &B::put_Font, VT_DISPATCH>("Font", DISPID_FONT);
    // Assigning the font with Set or without it runs the same function.
    font.putref = font.put;
    fm::MemberDecl caption;
    caption.dispid = 0;  // left out by the classes without one
    if constexpr (Captioned<C>) caption = M::template prop<&B::get_Caption, &B::put_Caption, VT_BSTR>("Caption", d.caption);
    return {
        M::template prop<&B::template get_flag<&Looks::visible, names::Visible>,
                         &B::template put_flag<&Looks::visible, names::Visible>, VT_BOOL>("Visible", d.visible),
        M::template prop<&B::template get_flag<&Looks::use_mask_color, names::UseMaskColor>,
                         &B::template put_flag<&Looks::use_mask_color, names::UseMaskColor>, VT_BOOL>(
            "UseMaskColor", d.use_mask_color),
        M::template prop<&B::get_ToolTipText, &B::put_ToolTipText, VT_BSTR>("ToolTipText", d.tool_tip_text),
        M::template prop<&B::template get_flag<&Looks::right_to_left, names::RightToLeft>,
                         &B::template put_flag<&Looks::right_to_left, names::RightToLeft>, VT_BOOL>(
            "RightToLeft", d.right_to_left),
        M::template prop<&B::template get_short<&Looks::mouse_pointer, names::MousePointer>,
                         &B::template put_short<&Looks::mouse_pointer, names::MousePointer>, VT_I2>(
            "MousePointer", d.mouse_pointer),
        M::template prop<&B::get_MaskColor, &B::put_MaskColor, VT_I4>("MaskColor", d.mask_color),
        M::template prop<&B::get_ForeColor, &B::put_ForeColor, VT_I4>("ForeColor", d.fore_color),
        M::template prop<&B::get_FontUnderline, &B::put_FontUnderline, VT_BOOL>("FontUnderline", d.font_underline),
        M::template prop<&B::get_FontStrikethru, &B::put_FontStrikethru, VT_BOOL>("FontStrikethru",
                                                                                  d.font_strikethru),
        M::template prop<&B::get_FontSize, &B::put_FontSize, VT_I2>("FontSize", d.font_size),
        M::template prop<&B::get_FontName, &B::put_FontName, VT_BSTR>("FontName", d.font_name),
        M::template prop<&B::get_FontItalic, &B::put_FontItalic, VT_BOOL>("FontItalic", d.font_italic),
        M::template prop<&B::get_FontBold, &B::put_FontBold, VT_BOOL>("FontBold", d.font_bold),
        M::template prop<&B::get_Enabled, &B::put_Enabled, VT_BOOL>("Enabled", d.enabled),
        M::template prop<&B::template get_flag<&Looks::causes_validation, names::CausesValidation>,
                         &B::template put_flag<&Looks::causes_validation, names::CausesValidation>, VT_BOOL>(
            "CausesValidation", d.causes_validation),
        std::move(caption),
        M::template prop<&B::get_BackColor, &B::put_BackColor, VT_I4>("BackColor", d.back_color),
        M::template prop<&B::template get_short<&Looks::appearance, names::Appearance>,
                         &B::template put_short<&Looks::appearance, names::Appearance>, VT_I2>("Appearance",
                                                                                              d.appearance),
        M::template prop<&B::template get_short<&Looks::alignment, names::Alignment>,
                         &B::template put_short<&Looks::alignment, names::Alignment>, VT_I2>("Alignment",
                                                                                            d.alignment),
        std::move(font),
        M::template method<&B::Refresh, VT_VARIANT>("Refresh", d.refresh),
    };
  }

 protected:
  // Made by T's constructor (the shell's Initialize); key and mouse events of the constituent go on as T's own
  // events with the same arguments, by reference.
  void make_inner(std::string name, std::vector<std::pair<DISPID, DISPID>> passed_on) {
    // The handler below leads to pass_on, which reads this list, so the pairs are stored before
    // the constituent can raise anything.
    m_passed_on = std::move(passed_on);
    // The handler captures this, so the shell must outlive the constituent's ability to raise
    // events.
    m_inner = this->template make_constituent<C>(std::move(name), [this](DISPID d, DISPPARAMS* p) {
      static_cast<T*>(this)->OnInnerEvent(d, p);
    });
  }
  // A constituent event that is passed on as it is; true when it was one.
  bool pass_on(DISPID dispid, DISPPARAMS* params) {
    // The first pair with a matching id wins; a later one with the same id would not be reached.
    for (const auto& [from, to] : m_passed_on) {
      if (from != dispid) continue;
      std::vector<Variant> args;
      // DISPPARAMS holds its arguments last first, so counting down restores the declared order:
      // with cArgs 4 the indexes run 3, 2, 1, 0. Testing before the decrement is what stops an
      // unsigned counter at 0. Null params give an empty list.
      for (UINT i = params ? params->cArgs : 0; i-- > 0;) args.push_back(Variant::copy_of(params->rgvarg[i]));
      this->fire_event(to, args.data(), args.size(), nullptr);
      return true;
    }
    return false;
  }

  // ---- Stored settings -------------------------------------------------------------------------------------------
  // Every key, always, without a default, in this order; "Value" is T's.
  void write_settings(fm::forms::UserPropertyBag& bag, bool value) {
    // The same value is handed along with each key, but only the "Value" branch uses it.
    for (std::string_view key : {"Alignment", "Appearance", "BackColor", "Caption", "CausesValidation", "Enabled",
                                 "Font", "ForeColor", "MaskColor", "MousePointer", "RightToLeft", "ToolTipText",
                                 "UseMaskColor", "Value", "Visible", "FlowmeshInfo8"})
      write_setting(bag, key, value);
  }
  // Writes the one setting that key names. A colour whose getter fails drops through the remaining
  // branches, matches none of them and is left unwritten.
  void write_setting(fm::forms::UserPropertyBag& bag, std::string_view key, bool value = false) {
    C& c = inner();
    const Looks& l = c.looks();
    LONG color = 0;
    auto i2 = [](SHORT v) { return Variant(static_cast<std::int16_t>(v)); };
    if (key == "Alignment") bag.WriteProperty(key, i2(l.alignment));
    else if (key == "Appearance") bag.WriteProperty(key, i2(l.appearance));
    else if (key == "BackColor" && SUCCEEDED(c.get_BackColor(&color))) bag.WriteProperty(key, Variant(color));
    else if (key == "ForeColor" && SUCCEEDED(c.get_ForeColor(&color))) bag.WriteProperty(key, Variant(color));
    else if (key == "Caption") {
      // For a constituent without a caption this block is not compiled, and the key is not
      // written.
      if constexpr (Captioned<C>) {
        Variant caption;
        // Filling bstrVal does not set the type, so the tag is set by hand, and only on success.
        // After a failure the Variant is written as it was constructed.
        if (SUCCEEDED(c.get_Caption(&caption.bstrVal))) caption.vt = VT_BSTR;
        bag.WriteProperty(key, caption);
      }
    } else if (key == "CausesValidation") bag.WriteProperty(key, Variant(l.causes_validation));
    else if (key == "Enabled") bag.WriteProperty(key, Variant(c.GetEnabled()));
    else if (key == "Font") bag.WriteProperty(key, Variant(static_cast<IDispatch*>(fm::ole::Font::create(font()).get())));
    else if (key == "MaskColor") bag.WriteProperty(key, Variant(static_cast<std::int32_t>(l.mask_color)));
    else if (key == "MousePointer") bag.WriteProperty(key, i2(l.mouse_pointer));
    else if (key == "RightToLeft") bag.WriteProperty(key, Variant(l.right_to_left));
    else if (key == "ToolTipText") bag.WriteProperty(key, Variant(extender_tool_tip()));
    else if (key == "UseMaskColor") bag.WriteProperty(key, Variant(l.use_mask_color));
    else if (key == "Value") bag.WriteProperty(key, Variant(value));
    else if (key == "Visible") bag.WriteProperty(key, Variant(l.visible));
    else if (key == "FlowmeshInfo8") this->WriteDesignerTag(bag);
  }
  // Reads the keys in the order given, each with its default; a key that cannot be read or applied is skipped.
  // "Value" goes to T's apply_value.
  void read_settings(fm::forms::UserPropertyBag& bag, std::initializer_list<std::string_view> order) {
    for (std::string_view key : order) read_setting(bag, key);
  }

  // Offered to the bag as the default of "Caption". The check box fills it in InitProperties;
  // until that happens it is empty.
  std::string m_default_caption;

  // The branches share one shape: read with a default, convert, check, then apply. The && chain
  // stops at the first step that fails, which leaves the present setting as it was.
  void read_setting(fm::forms::UserPropertyBag& bag, std::string_view key) {
    C& c = inner();
    Looks& l = c.looks();
    Variant v;
    // d is the default for a missing key; null means that none is offered.
    auto read = [&](const Variant* d) { return SUCCEEDED(bag.ReadProperty(key, &v, d)); };
    // The conversion happens inside v, so iVal, lVal or boolVal may be read only after the
    // matching helper returned true.
    auto as_i2 = [&]() { return v.change_type(VT_I2) == S_OK; };
    auto as_i4 = [&]() { return v.change_type(VT_I4) == S_OK; };
    auto as_bool = [&]() { return v.change_type(VT_BOOL) == S_OK; };
    const Variant zero(static_cast<std::int32_t>(0)), one(static_cast<std::int32_t>(1));
    const Variant yes(true), no(false);
    if (key == "Alignment") {
      // Goes straight to the record instead of through put_short, so loading reports no change.
      // The range therefore has to be tested here again.
      if (read(&zero) && as_i2() && (v.iVal == 0 || v.iVal == 1)) l.alignment = v.iVal;
    } else if (key == "Appearance") {
      if (read(&one) && as_i2() && (v.iVal == 0 || v.iVal == 1)) l.appearance = v.iVal;
    } else if (key == "BackColor") {
      // The setter takes a whole VARIANT, so v is passed as it is once converted to a long.
      if (read(nullptr) && as_i4()) c.put_BackColor(v);
    } else if (key == "ForeColor") {
      if (read(nullptr) && as_i4()) c.put_ForeColor(v);
    } else if (key == "MaskColor") {
      if (read(nullptr) && as_i4()) l.mask_color = static_cast<OLE_COLOR>(v.lVal);
    } else if (key == "Caption") {
      const Variant d(m_default_caption);
      if constexpr (Captioned<C>)
        if (read(&d) && v.change_type(VT_BSTR) == S_OK) c.put_Caption(v.bstrVal);
    } else if (key == "CausesValidation") {
      if (read(&yes) && as_bool()) l.causes_validation = v.boolVal != 0;
    } else if (key == "Enabled") {
      if (read(&yes) && as_bool()) {
        c.SetEnabled(v.boolVal != 0);
        // Reads the flag back from the constituent rather than from v, so the shell follows the
        // state the constituent actually took.
        this->SetEnabled(c.GetEnabled());
      }
    } else if (key == "Font") {
      // The host's ambient font is the default, and without one no default is offered. Only a
      // non-null object is applied; otherwise the constituent keeps its font.
      ComPtr<IDispatch> ambient = this->AmbientFont();
      const Variant d(ambient.get());
      if (read(ambient ? &d : nullptr) && v.vt == VT_DISPATCH && v.pdispVal) c.put_Font(v.pdispVal);
    } else if (key == "MousePointer") {
      if (read(&zero) && as_i2() && fm::forms::valid_mouse_pointer(v.iVal)) l.mouse_pointer = v.iVal;
    } else if (key == "RightToLeft") {
      if (read(&no) && as_bool()) l.right_to_left = v.boolVal != 0;
    } else if (key == "ToolTipText") {
      // With no stored tip, the one the host's extender holds now is used.
      const Variant d(extender_tool_tip());
      if (read(&d) && v.change_type(VT_BSTR) == S_OK) l.tool_tip_text = fm::bstr_to_utf8(v.bstrVal);
    } else if (key == "UseMaskColor") {
      if (read(&yes) && as_bool()) l.use_mask_color = v.boolVal != 0;
    } else if (key == "Value") {
      if (read(&no) && as_bool()) static_cast<T*>(this)->apply_value(v.boolVal != 0);
    } else if (key == "Visible") {
      // Shown whatever the key held.
      if (read(&yes) && as_bool()) l.visible = v.boolVal != 0;
      l.visible = true;
    } else if (key == "FlowmeshInfo8") {
      this->ReadDesignerTag(bag);
    }
  }
 protected:
  // Asks the host's extender object for its tip. No extender, a failed get and a value without a
  // text form all give an empty string, so callers need no error handling.
  std::string extender_tool_tip() const {
    ComPtr<IDispatch> ext = this->Extender();
    if (!ext) return {};
    fm::DispatchDriver d(ext);
    Variant tip;
    if (FAILED(d.get("ToolTipText", &tip))) return {};
    return tip.to_text().value_or("");
  }
  // Returns the constituent's font as a plain description. It is a copy: editing it has no effect
  // until it goes through set_font.
  fm::ole::FontDesc font() {
    IDispatch* f = nullptr;
    inner().get_Font(&f);
    // hold must take its reference before the one from get_Font is released; in the other order
    // the font could be destroyed before it is described.
    ComPtr<IDispatch> hold(f);
    if (f) f->Release();  // ComPtr took its own reference
    return fm::ole::font_desc_of(hold.get());
  }
  // Each change makes a new font object, so one that others also hold is not altered in place. The
  // temporary lives until the call returns.
  void set_font(const fm::ole::FontDesc& d) { inner().put_Font(fm::ole::Font::create(d).get()); }

 private:
  HRESULT font_flag(VARIANT_BOOL* out, bool fm::ole::FontDesc::*f) {
    *out = vbool(font().*f);
    return S_OK;
  }
  // Reads the whole description, flips one member and sets it again, so name, size and the other
  // styles carry over.
  HRESULT set_font_flag(VARIANT_BOOL v, bool fm::ole::FontDesc::*f, const char* name) {
    fm::ole::FontDesc d = font();
    d.*f = v != 0;
    set_font(d);
    this->PropertyChanged(name);
    return S_OK;
  }
  // put is typed as a member of ControlBase, so the colour setters passed in must be the ones
  // inherited from there. A pointer to a setter declared in C itself would not convert, and the
  // build would fail.
  HRESULT forward_color(HRESULT (fm::ctl::ControlBase::*put)(const VARIANT&), LONG v, const char* name) {
    const HRESULT hr = (inner().*put)(Variant(static_cast<std::int32_t>(v)));
    if (SUCCEEDED(hr)) this->PropertyChanged(name);
    return hr;
  }

  // Null until make_inner assigns it.
  ComPtr<C> m_inner;
  // Pairs of the constituent's event id and T's own id, set by make_inner.
  std::vector<std::pair<DISPID, DISPID>> m_passed_on;
};

}  // namespace fmui
