// The spreadsheet blocks' property pages: the general pages of the three blocks (file, sheet and cells, with
// Browse and Fill List), the read block's array page, the write block's cell format page and the chart block's
// format page.
#pragma once

#include <string>
#include <string_view>

#include "platform/ole/PropertyFrame.h"

namespace fmexcel {

// Control ids the pages share.
namespace page_id {
inline constexpr int FileName = 202, WorkSheet = 209, StartRow = 205, StartColumn = 206, Browse = 207,
                     FillList = 208, CloseOnExit = 218, AutoIncrement = 201;
}

// The pages' reading of a column text: trimmed and upper-cased; a whole non-zero number becomes the letters of
// that number clamped to 1..256; any other text stays as trimmed.
std::string PageNormalizeColumn(std::string_view text);
// A column identifier the pages accept: one or two characters after trimming, a whole non-zero number or the
// letters' value ("A1" is 11), between 1 and 256.
bool IsValidColumnIdentifier(std::string_view text);

// The Browse filter of the general pages.
inline constexpr const char* kWorkbookFilter =
    "Excel files (*.xls, *.xlb, *.xlw)|*.xls;*.xlb;*.xlw|All files (*.*)|*.*||";

// A general page: the common fields, Browse, Fill List and the checks of its fields on Apply.
class GeneralPage : public fm::ole::PropertyPage {
 public:
  using PropertyPage::PropertyPage;

 protected:
  void OnClicked(int id) override;
  bool OnValidate() override;
  // The worksheet list from the file named in the File Name field, through an application of its own.
  void FillList();
  // A refusal that puts the focus on the field.
  bool refuse(int id, std::string_view text);
  // A field's whole number; nullopt when the text is none.
  std::optional<long long> number(int id) const;
};

class ReadPage final : public GeneralPage {
 public:
  ReadPage();

 protected:
  void OnInitPage() override;
  void OnControlChanged(int id) override;
  void OnControlLeft(int id) override;
  bool OnValidate() override;

 private:
  void enable_by_specify();
  void derive_number_of_columns();
};

class ArrayPage final : public fm::ole::PropertyPage {
 public:
  ArrayPage();
};

class WritePage final : public GeneralPage {
 public:
  WritePage();

 protected:
  void OnInitPage() override;
};

// Through CellFormat (DISPID 13) of the first block, read when the page loads and put when it saves.
class CellFormatPage final : public fm::ole::PropertyPage {
 public:
  CellFormatPage();
  HRESULT Apply() override;

 protected:
  void OnInitPage() override;
  HRESULT OnApply() override;
};

class ChartPage final : public GeneralPage {
 public:
  ChartPage();

 protected:
  bool OnValidate() override;
};

class ChartFormatPage final : public fm::ole::PropertyPage {
 public:
  ChartFormatPage();

 protected:
  void OnInitPage() override;
  void OnControlChanged(int id) override;
  HRESULT OnApply() override;

 private:
  void fill_formats(int type_index);
  void enable_limits();
};

// The empty page of the blocks' base control.
class BasePage final : public fm::ole::PropertyPage {
 public:
  BasePage() : PropertyPage("General", {}) {}
};

}  // namespace fmexcel
