// fmVI's classes as data: the type library, each instrument's identities and registration facts. Every
// identity here is ours (none was ever published) and is kept from here on.
#pragma once

#include "core/client/ClassTable.h"

namespace fmvi {

inline constexpr GUID LIBID_fmVI = fm::guid("{9B4E7A00-3C15-4F6A-8D20-6E1F5A0C7B00}");

inline constexpr CLSID CLSID_CScope = fm::guid("{9B4E7A01-3C15-4F6A-8D20-6E1F5A0C7B01}");
inline constexpr IID DIID__DScope = fm::guid("{9B4E7A01-3C15-4F6A-8D20-6E1F5A0C7B02}");
inline constexpr IID DIID__DScopeEvents = fm::guid("{9B4E7A01-3C15-4F6A-8D20-6E1F5A0C7B03}");
// The scope's axis and scale objects: in the type library, neither creatable nor registered.
inline constexpr CLSID CLSID_CAxis = fm::guid("{9B4E7A02-3C15-4F6A-8D20-6E1F5A0C7B01}");
inline constexpr IID DIID__DAxis = fm::guid("{9B4E7A02-3C15-4F6A-8D20-6E1F5A0C7B02}");
inline constexpr CLSID CLSID_CLinearScale = fm::guid("{9B4E7A03-3C15-4F6A-8D20-6E1F5A0C7B01}");
inline constexpr IID DIID__DLinearScale = fm::guid("{9B4E7A03-3C15-4F6A-8D20-6E1F5A0C7B02}");
inline constexpr CLSID CLSID_CStripChart = fm::guid("{9B4E7A04-3C15-4F6A-8D20-6E1F5A0C7B01}");
inline constexpr IID DIID__DStripChart = fm::guid("{9B4E7A04-3C15-4F6A-8D20-6E1F5A0C7B02}");
inline constexpr IID DIID__DStripChartEvents = fm::guid("{9B4E7A04-3C15-4F6A-8D20-6E1F5A0C7B03}");
inline constexpr CLSID CLSID_CSlider = fm::guid("{9B4E7A05-3C15-4F6A-8D20-6E1F5A0C7B01}");
inline constexpr IID DIID__DSlider = fm::guid("{9B4E7A05-3C15-4F6A-8D20-6E1F5A0C7B02}");
inline constexpr IID DIID__DSliderEvents = fm::guid("{9B4E7A05-3C15-4F6A-8D20-6E1F5A0C7B03}");
inline constexpr CLSID CLSID_CKnob = fm::guid("{9B4E7A06-3C15-4F6A-8D20-6E1F5A0C7B01}");
inline constexpr IID DIID__DKnob = fm::guid("{9B4E7A06-3C15-4F6A-8D20-6E1F5A0C7B02}");
inline constexpr IID DIID__DKnobEvents = fm::guid("{9B4E7A06-3C15-4F6A-8D20-6E1F5A0C7B03}");
inline constexpr CLSID CLSID_CToggleSwitch = fm::guid("{9B4E7A07-3C15-4F6A-8D20-6E1F5A0C7B01}");
inline constexpr IID DIID__DToggleSwitch = fm::guid("{9B4E7A07-3C15-4F6A-8D20-6E1F5A0C7B02}");
inline constexpr IID DIID__DToggleSwitchEvents = fm::guid("{9B4E7A07-3C15-4F6A-8D20-6E1F5A0C7B03}");
inline constexpr CLSID CLSID_CLed = fm::guid("{9B4E7A08-3C15-4F6A-8D20-6E1F5A0C7B01}");
inline constexpr IID DIID__DLed = fm::guid("{9B4E7A08-3C15-4F6A-8D20-6E1F5A0C7B02}");
inline constexpr IID DIID__DLedEvents = fm::guid("{9B4E7A08-3C15-4F6A-8D20-6E1F5A0C7B03}");
inline constexpr CLSID CLSID_CBarMeter = fm::guid("{9B4E7A09-3C15-4F6A-8D20-6E1F5A0C7B01}");
inline constexpr IID DIID__DBarMeter = fm::guid("{9B4E7A09-3C15-4F6A-8D20-6E1F5A0C7B02}");
inline constexpr IID DIID__DBarMeterEvents = fm::guid("{9B4E7A09-3C15-4F6A-8D20-6E1F5A0C7B03}");

const fmclasses::ClassTable& vi_classes();
const fm::Deliverable& vi_deliverable();
// The type library "fmVI" (the axis and scale objects name it in their type information).
inline const fm::TypeLibDesc& vi_type_library() { return vi_classes().library(); }

// A class's tables with the "_D" names of its entry, and its ControlClass.
fm::DispatchTable vi_dispatch_table(const char* coclass, fm::MemberList members);
fm::EventTable vi_event_table(const char* coclass, std::vector<fm::EventDecl> events);
fm::ctl::ControlClass vi_control_class(const char* coclass);

}  // namespace fmvi
