// The Switch and Lookup blocks' pages: "General" (file name, case, delimiter) and "Table" (the table as text).
#pragma once

#include <string>

#include "platform/ole/PropertyFrame.h"

namespace fmmath {

// "General", the same for both blocks but for the Browse button's label.
class CFMTablePropPage : public fm::ole::PropertyPage {
 public:
  enum Control : int { IDC_FILENAME = 1, IDC_BROWSE, IDC_CASE, IDC_DELIMITER_NOTE, IDC_DELIMITER };

 protected:
  explicit CFMTablePropPage(const char* browse_label);
};

class CFMSwitchPropPage final : public CFMTablePropPage {
 public:
  CFMSwitchPropPage() : CFMTablePropPage("Browse...") {}
};

class CFMLookupPropPage final : public CFMTablePropPage {
 public:
  CFMLookupPropPage() : CFMTablePropPage("&Browse...") {}
};

// "Table": one multi-line edit showing the table, turned back into a table when applied.
class CFMListPropPage : public fm::ole::PropertyPage {
 public:
  enum Control : int { IDC_TABLE = 1, IDC_NOTE };

 protected:
  CFMListPropPage();
  void OnInitPage() override;
  HRESULT OnApply() override;
  // The text the edit shows for the block's table, and the table for an edited text.
  virtual std::string show(const VARIANT& table, char delimiter) = 0;
  virtual fm::Variant parse(const std::string& text, char delimiter) = 0;
  char delimiter() const;
};

class CFMSwitchListPropPage final : public CFMListPropPage {
 protected:
  std::string show(const VARIANT& table, char delimiter) override;
  fm::Variant parse(const std::string& text, char delimiter) override;
};

class CFMLookupListPropPage final : public CFMListPropPage {
 protected:
  std::string show(const VARIANT& table, char delimiter) override;
  fm::Variant parse(const std::string& text, char delimiter) override;
};

}  // namespace fmmath
