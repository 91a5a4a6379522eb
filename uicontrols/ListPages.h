// The list controls' property pages on the ole page framework, both working late-bound on the selected
// controls' own members: ListGeneral ("General") edits the first control's items as "text,number" lines;
// FileBrowse ("FileBrowse") names its list file.
#pragma once

#include "platform/ole/PropertyFrame.h"

namespace fmui {

inline constexpr CLSID CLSID_ListGeneral = fm::guid("{3F6A1C52-9B4E-4D27-A8E3-5C1D7B2E9F40}");
inline constexpr CLSID CLSID_FileBrowse = fm::guid("{8D2E4B71-1A6C-4F93-B5D8-6E0F3A9C2B15}");
// The host's standard pages.
inline constexpr CLSID CLSID_StockFontPage = fm::guid("{0BE35200-8F91-11CE-9DE3-00AA004BB851}");
inline constexpr CLSID CLSID_StockColorPage = fm::guid("{0BE35201-8F91-11CE-9DE3-00AA004BB851}");

class ListGeneral final : public fm::ole::PropertyPage {
 public:
  enum Field { Label1 = 1, ListText, Label2 };
  ListGeneral();

 protected:
  void OnInitPage() override;
  void OnControlChanged(int id) override;
  HRESULT OnApply() override;

 private:
  bool m_list_edited = false;
};

class FileBrowse final : public fm::ole::PropertyPage {
 public:
  enum Field { lblFileName = 1, txtFileName, Command1, DescText };
  FileBrowse();

 protected:
  void OnInitPage() override;
  void OnControlChanged(int id) override;
  HRESULT OnApply() override;

 private:
  bool m_file_edited = false;
};

}  // namespace fmui
