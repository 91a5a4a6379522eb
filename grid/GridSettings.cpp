// Grid: the settings passed through to the cell table, and the stored settings in the order of the bag.
#include <array>
#include <functional>

#include "grid/Grid.h"
#include "grid/GridSettingsDialog.h"
#include "platform/ole/Font.h"

namespace flgrid {

namespace {

// Plain settings can be put at any time. RunTimeOnly and Kept ones are refused in design mode, and
// Kept ones are also mirrored in m_kept whenever they are read or put.
enum class Kind { Plain, RunTimeOnly, Kept };

// Ties one setting to two dispatch ids: own is the id under which the grid offers it, table the id
// of the same member in the cell table. The name serves both the member list and the change notice
// to the container.
struct PassSpec {
  const char* name;
  DISPID own;
  DISPID table;
  Kind kind;
};

// In the order of Grid::Pass.
constexpr PassSpec kPass[] = {
    {"BackColor", 0x68030034, -501, Kind::Plain},
    {"ForeColor", 0x68030033, -513, Kind::Plain},
    {"BorderStyle", 0x68030032, -504, Kind::Plain},
    {"AllowBigSelection", 0x68030031, 51, Kind::Plain},
    {"AllowUserResizing", 0x68030030, 52, Kind::Plain},
    {"Appearance", 0x6803002f, -520, Kind::Plain},
    {"BackColorFixed", 0x6803002d, 14, Kind::Plain},
    {"BackColorSel", 0x6803002c, 16, Kind::Plain},
    {"Cols", 0x6803002a, 5, Kind::Plain},
    {"FixedCols", 0x68030028, 7, Kind::Plain},
    {"FixedRows", 0x68030027, 6, Kind::Plain},
    {"FocusRect", 0x68030026, 23, Kind::Plain},
    {"ForeColorFixed", 0x68030025, 15, Kind::Plain},
    {"ForeColorSel", 0x68030024, 17, Kind::Plain},
    {"GridColor", 0x68030023, 36, Kind::Plain},
    {"GridColorFixed", 0x68030022, 37, Kind::Plain},
    {"GridLines", 0x68030021, 34, Kind::Plain},
    {"GridLinesFixed", 0x68030020, 35, Kind::Plain},
    {"GridLineWidth", 0x6803001f, 89, Kind::Plain},
    {"HighLight", 0x6803001e, 24, Kind::Plain},
    {"LeftCol", 0x6803001d, 9, Kind::RunTimeOnly},
    {"MousePointer", 0x6803001c, 53, Kind::Plain},
    {"Rows", 0x68030019, 4, Kind::Plain},
    {"TextStyle", 0x68030017, 20, Kind::Plain},
    {"TextStyleFixed", 0x68030016, 21, Kind::Plain},
    {"TopRow", 0x68030015, 8, Kind::RunTimeOnly},
    {"WordWrap", 0x68030014, 19, Kind::Plain},
    {"ScrollBars", 0x68030013, 26, Kind::Plain},
    {"Col", 0x6803000a, 11, Kind::Kept},
    {"Row", 0x68030009, 10, Kind::Kept},
    {"ColSel", 0x68030008, 13, Kind::Kept},
    {"RowSel", 0x68030007, 12, Kind::Kept},
};
// This checks the number of rows but not their order. Two swapped rows would still compile and
// send a setting to the wrong table member, so a new Pass value needs its row at the same
// position.
static_assert(std::size(kPass) == Grid::kPassCount);

// Ids of table members that are not in kPass because they take indexes or an object, or are
// methods. The negative one is the standard dispatch id for a font, and settings_members() uses it
// for the grid's own Font as well.
constexpr DISPID kTableFont = -512, kTableColWidth = 57, kTableRowHeight = 58, kTableRowIsVisible = 85,
                 kTableColIsVisible = 86, kTableTextMatrix = 65, kTableAddItem = 66, kTableRemoveItem = 67,
                 kTableClear = 68;

// The position in kPass is a template argument, so each setting gets its own get_pass and put_pass
// function that the member table can point to. The fold over the comma operator appends them in
// table order.
template <std::size_t... I>
fm::MemberList pass_members(std::index_sequence<I...>) {
  using M = fm::Members<Grid>;
  fm::MemberList list;
  (list.push_back([] {
     // The getter and the setter are declared separately, so the setter of a second declaration is
     // copied into the first; the result is one member with both directions.
     fm::MemberDecl d = M::get<&Grid::get_pass<I>, VT_VARIANT>(kPass[I].name, kPass[I].own);
     d.put = M::put<&Grid::put_pass<I>, VT_VARIANT>(kPass[I].name, kPass[I].own).put;
     return d;
   }()),
   ...);
  return list;
}

// ---- The stored settings -------------------------------------------------------------------------------------------

// Where an entry of the bag comes from and goes to.
enum class Source {
  Table, AllowUpdates, Font, FontBold, FontItalic, FontName, FontSize, FontStrikethru, FontTransparent,
  FontUnderline, InputText, StartColumn, StartRow, GridText, SelectedText, AutoSize, ColumnHeader, RowHeader,
  // KeptCol to KeptRowSel must stay consecutive and in this order, since load and save take the
  // distance from KeptCol as index into m_kept: KeptColSel is 2 further on and uses m_kept[2].
  KeptCol, KeptRow, KeptColSel, KeptRowSel, DesignerTag, AutoIncrement
};

// One stored setting. LoadProperties and WriteProperties both walk the same table, so a new entry
// needs a row here and, unless its source is Table, a case in each of the two switches.
struct BagEntry {
  const char* name;
  Source source;
  DISPID table;   // for Source::Table
  VARTYPE type;   // as written
  double number;  // the default of a number or boolean entry
};

// System colours have the top bit set. The cast turns 0x80000005 into -2147483643, which a double
// holds exactly and default_of() can convert to 32 bits; as a positive number it would be out of
// range there.
constexpr LONG sys(unsigned v) { return static_cast<LONG>(v); }

// In the order in which they are read and written.
constexpr BagEntry kBag[] = {
    {"AllowUpdates", Source::AllowUpdates, 0, VT_BOOL, 0},
    {"BackColor", Source::Table, -501, VT_I4, sys(0x80000005)},
    {"ForeColor", Source::Table, -513, VT_I4, sys(0x80000008)},
    {"Font", Source::Font, 0, VT_DISPATCH, 0},
    {"BorderStyle", Source::Table, -504, VT_I4, 1},
    {"AllowBigSelection", Source::Table, 51, VT_BOOL, 1},
    {"AllowUserResizing", Source::Table, 52, VT_I4, 0},
    {"Appearance", Source::Table, -520, VT_I4, 1},
    {"BackColorFixed", Source::Table, 14, VT_I4, sys(0x8000000F)},
    {"BackColorSel", Source::Table, 16, VT_I4, sys(0x8000000D)},
    {"Cols", Source::Table, 5, VT_I4, 2},
    {"FixedCols", Source::Table, 7, VT_I4, 1},
    {"FixedRows", Source::Table, 6, VT_I4, 1},
    {"FocusRect", Source::Table, 23, VT_I4, 1},
    {"FontBold", Source::FontBold, 0, VT_BOOL, 0},
    {"FontItalic", Source::FontItalic, 0, VT_BOOL, 0},
    {"FontName", Source::FontName, 0, VT_BSTR, 0},
    {"FontSize", Source::FontSize, 0, VT_R4, 0},
    {"FontStrikethru", Source::FontStrikethru, 0, VT_BOOL, 0},
    {"FontTransparent", Source::FontTransparent, 0, VT_BOOL, 0},
    {"FontUnderline", Source::FontUnderline, 0, VT_BOOL, 0},
    {"ForeColorFixed", Source::Table, 15, VT_I4, sys(0x80000012)},
    {"ForeColorSel", Source::Table, 17, VT_I4, sys(0x8000000E)},
    {"GridColor", Source::Table, 36, VT_I4, 0xC0C0C0},
    {"GridColorFixed", Source::Table, 37, VT_I4, 0},
    {"GridLines", Source::Table, 34, VT_I4, 1},
    {"GridLinesFixed", Source::Table, 35, VT_I4, 2},
    {"GridLineWidth", Source::Table, 89, VT_I2, 1},
    {"HighLight", Source::Table, 24, VT_I4, 1},
    {"MousePointer", Source::Table, 53, VT_I4, 0},
    {"Rows", Source::Table, 4, VT_I4, 2},
    {"TextStyle", Source::Table, 20, VT_I4, 0},
    {"TextStyleFixed", Source::Table, 21, VT_I4, 0},
    {"WordWrap", Source::Table, 19, VT_BOOL, 0},
    {"ScrollBars", Source::Table, 26, VT_I4, 3},
    {"InputText", Source::InputText, 0, VT_VARIANT, 0},
    {"StartColumn", Source::StartColumn, 0, VT_I4, 1},
    {"StartRow", Source::StartRow, 0, VT_I4, 1},
    {"GridText", Source::GridText, 0, VT_VARIANT, 0},
    {"SelectedText", Source::SelectedText, 0, VT_VARIANT, 0},
    {"AutoSize", Source::AutoSize, 0, VT_BOOL, 1},
    {"ColumnHeader", Source::ColumnHeader, 0, VT_BSTR, 0},
    {"RowHeader", Source::RowHeader, 0, VT_BSTR, 0},
    {"Col", Source::KeptCol, 0, VT_I4, 1},
    {"Row", Source::KeptRow, 0, VT_I4, 1},
    {"ColSel", Source::KeptColSel, 0, VT_I4, 1},
    {"RowSel", Source::KeptRowSel, 0, VT_I4, 1},
    {"FlowmeshInfo8", Source::DesignerTag, 0, VT_VARIANT, 0},
    {"AutoIncrement", Source::AutoIncrement, 0, VT_BOOL, 0},
    {"LeftCol", Source::Table, 9, VT_I4, 0},
    {"TopRow", Source::Table, 8, VT_I4, 0},
};

// The default of an entry as the bag compares it; texts and the VARIANT entries default to the empty string.
Variant default_of(const BagEntry& e) {
  // The casts select the Variant constructor and with it the type of the default, so that it
  // matches the type of the written value. The Font entry also ends in the last case, but neither
  // load nor save uses that result.
  switch (e.type) {
    case VT_BOOL: return Variant(e.number != 0);
    case VT_I2: return Variant(static_cast<std::int16_t>(e.number));
    case VT_I4: return Variant(static_cast<std::int32_t>(e.number));
    case VT_R4: return Variant(static_cast<float>(e.number));
    default: return Variant("");
  }
}

// Compares the fonts by their values, not by object identity: a separate font object with equal
// fields still counts as the ambient font and is then left out of the bag.
bool same_font(const fm::ole::FontDesc& a, const fm::ole::FontDesc& b) {
  return a.name == b.name && a.size == b.size && a.bold == b.bold && a.italic == b.italic &&
         a.underline == b.underline && a.strikethrough == b.strikethrough && a.weight == b.weight &&
         a.charset == b.charset;
}

}  // namespace

fm::MemberList Grid::settings_members() {
  using M = fm::Members<Grid>;
  // The index sequence covers every Pass value, so a setting added to the enum and to kPass
  // appears here without further work. Font and the indexed members have their own signatures and
  // are added one by one.
  fm::MemberList list = pass_members(std::make_index_sequence<kPassCount>{});
  fm::MemberDecl font = M::get<&Grid::get_Font, VT_DISPATCH>("Font", kTableFont);
  // The same setter is entered for put and putref, so an assignment with or without Set in the
  // container reaches putref_Font.
  font.put = M::putref<&Grid::putref_Font, VT_DISPATCH>("Font", kTableFont).putref;
  font.putref = font.put;
  list.push_back(std::move(font));
  // The row may be left out by the caller; AddItem then sees the standard "parameter not found"
  // error value in its place.
  list.push_back(M::method<&Grid::AddItem, VT_EMPTY, VT_BSTR, VT_VARIANT>("AddItem", 0x6003003f).optional_from(1));
  list.push_back(M::method<&Grid::Clear, VT_EMPTY>("Clear", 0x60030040));
  list.push_back(M::get<&Grid::get_ColIsVisible, VT_BOOL, VT_I4>("ColIsVisible", 0x6803002b));
  list.push_back(M::prop<&Grid::get_ColWidth, &Grid::put_ColWidth, VT_I4, VT_I4>("ColWidth", 0x68030029));
  list.push_back(M::method<&Grid::RemoveItem, VT_EMPTY, VT_I4>("RemoveItem", 0x60030043));
  list.push_back(M::prop<&Grid::get_RowHeight, &Grid::put_RowHeight, VT_I4, VT_I4>("RowHeight", 0x6803001b));
  list.push_back(M::get<&Grid::get_RowIsVisible, VT_BOOL, VT_I4>("RowIsVisible", 0x6803001a));
  list.push_back(
      M::prop<&Grid::get_TextMatrix, &Grid::put_TextMatrix, VT_BSTR, VT_I4, VT_I4>("TextMatrix", 0x68030018));
  return list;
}

// ---- Pass-through ---------------------------------------------------------------------------------------------------

template <int P>
HRESULT Grid::get_pass(VARIANT* out) {
  return pass_get(P, out);
}
template <int P>
HRESULT Grid::put_pass(const VARIANT& value) {
  return pass_put(P, value);
}

// Reads from the table each time, so the caller sees the present state and not a copy. The index p
// is not checked and must be a Pass value below kPassCount.
HRESULT Grid::pass_get(int p, VARIANT* out) {
  const PassSpec& s = kPass[p];
  if (!m_table.object()) return E_NOINTERFACE;
  Variant v;
  if (const HRESULT hr = m_table.get(s.table, &v); FAILED(hr)) return hr;
  if (s.kind == Kind::Kept) {
    // The kept values are stored as LONG, so the table's answer is converted first; a value that
    // cannot be converted leaves both m_kept and the caller's result untouched.
    if (const HRESULT hr = v.change_type(VT_I4); FAILED(hr)) return hr;
    // kCol, kRow, kColSel and kRowSel are the last four Pass values, so p - kCol runs from 0 to 3;
    // kRowSel lands in m_kept[3].
    m_kept[p - kCol] = v.lVal;
  }
  *out = v.detach();
  return S_OK;
}

HRESULT Grid::pass_put(int p, const VARIANT& value) {
  const PassSpec& s = kPass[p];
  // The design mode test comes before everything else, so a refused put touches neither m_kept nor
  // the table.
  if (s.kind != Kind::Plain && !AmbientUserMode()) return SetNotPermitted();
  if (!m_table.object()) return E_NOINTERFACE;
  Variant v;
  // A caller may pass a reference to its variable. VariantCopyInd follows it and makes a copy of
  // the value, so the conversion below cannot alter the caller's variable.
  if (const HRESULT hr = VariantCopyInd(&v, &value); FAILED(hr)) return hr;
  if (s.kind == Kind::Kept) {
    if (const HRESULT hr = v.change_type(VT_I4); FAILED(hr)) return hr;
    m_kept[p - kCol] = v.lVal;
  }
  if (const HRESULT hr = m_table.put(s.table, v); FAILED(hr)) return hr;
  // Reported only after the table took the value, so a refused put does not mark the container's
  // document as changed.
  PropertyChanged(s.name);
  return S_OK;
}

HRESULT Grid::get_Font(IDispatch** out) {
  if (!m_table.object()) return E_NOINTERFACE;
  Variant v;
  if (const HRESULT hr = m_table.get(kTableFont, &v); FAILED(hr)) return hr;
  if (const HRESULT hr = v.change_type(VT_DISPATCH); FAILED(hr)) return hr;
  *out = v.pdispVal;
  // v releases its own reference when it goes out of scope, so the caller needs one of its own. A
  // table without a font gives a null pointer and S_OK, which WriteProperties tests for.
  if (*out) (*out)->AddRef();
  return S_OK;
}

// Hands the table the font object itself by reference assignment. The change is reported only when
// the table accepted it.
HRESULT Grid::putref_Font(IDispatch* font) {
  if (!m_table.object()) return E_NOINTERFACE;
  if (const HRESULT hr = m_table.putref(kTableFont, Variant(font)); FAILED(hr)) return hr;
  PropertyChanged("Font");
  return S_OK;
}

// Shared by the indexed getters. The index list may hold at most two numbers, the size of both
// arrays; the callers pass one index, or row and column.
HRESULT Grid::indexed_get(DISPID id, std::initializer_list<LONG> index, VARIANT* out) {
  if (!m_table.object()) return E_NOINTERFACE;
  // values owns the arguments, while args holds plain VARIANT copies in the contiguous form the
  // driver takes. VARIANT has no destructor, so nothing is released twice, but values must live
  // until the call returns.
  std::array<Variant, 2> values;
  std::array<VARIANT, 2> args{};
  std::size_t n = 0;
  for (LONG i : index) {
    values[n] = Variant(i);
    args[n] = values[n];
    ++n;
  }
  // Only the n filled places are passed; with one index the second, empty element must not reach
  // the table as an extra argument.
  return m_table.get(id, out, std::span<const VARIANT>(args.data(), n));
}

// The counterpart of indexed_get, with the same limit of two indexes. The new value travels apart
// from the indexes, and the container learns the name of the member only, not which row or column
// changed.
HRESULT Grid::indexed_put(DISPID id, const char* name, std::initializer_list<LONG> index, const VARIANT& value) {
  if (!m_table.object()) return E_NOINTERFACE;
  std::array<Variant, 2> values;
  std::array<VARIANT, 2> args{};
  std::size_t n = 0;
  for (LONG i : index) {
    values[n] = Variant(i);
    args[n] = values[n];
    ++n;
  }
  if (const HRESULT hr = m_table.put(id, value, std::span<const VARIANT>(args.data(), n)); FAILED(hr)) return hr;
  PropertyChanged(name);
  return S_OK;
}

namespace {
// Finishes an indexed read: passes on its error, converts the answer to type V and stores it. The
// callers fill v inside the argument list; that works in any evaluation order because v is taken
// by reference and first read in here.
template <VARTYPE V, class T>
HRESULT take(HRESULT hr, Variant& v, T* out) {
  if (FAILED(hr)) return hr;
  if (const HRESULT c = v.change_type(V); FAILED(c)) return c;
  *out = fm::VtTraits<V>::load(v);
  // The loaded BSTR is the very pointer that v holds. Without the detach, v would free the text at
  // the end of the getter and leave the caller a dangling pointer.
  if constexpr (V == VT_BSTR) (void)v.detach();  // the caller owns the text now
  return S_OK;
}
}  // namespace

HRESULT Grid::get_ColWidth(LONG index, LONG* out) {
  Variant v;
  return take<VT_I4>(indexed_get(kTableColWidth, {index}, &v), v, out);
}
HRESULT Grid::put_ColWidth(LONG index, LONG value) {
  return indexed_put(kTableColWidth, "ColWidth", {index}, Variant(value));
}
HRESULT Grid::get_RowHeight(LONG index, LONG* out) {
  Variant v;
  return take<VT_I4>(indexed_get(kTableRowHeight, {index}, &v), v, out);
}
HRESULT Grid::put_RowHeight(LONG index, LONG value) {
  return indexed_put(kTableRowHeight, "RowHeight", {index}, Variant(value));
}
HRESULT Grid::get_ColIsVisible(LONG index, VARIANT_BOOL* out) {
  Variant v;
  return take<VT_BOOL>(indexed_get(kTableColIsVisible, {index}, &v), v, out);
}
HRESULT Grid::get_RowIsVisible(LONG index, VARIANT_BOOL* out) {
  Variant v;
  return take<VT_BOOL>(indexed_get(kTableRowIsVisible, {index}, &v), v, out);
}
// The table takes the row before the column, and indexed_get passes the indexes in the order of
// the list, so the two must not be swapped here.
HRESULT Grid::get_TextMatrix(LONG row, LONG col, BSTR* out) {
  Variant v;
  return take<VT_BSTR>(indexed_get(kTableTextMatrix, {row, col}, &v), v, out);
}
HRESULT Grid::put_TextMatrix(LONG row, LONG col, BSTR value) {
  return indexed_put(kTableTextMatrix, "TextMatrix", {row, col}, Variant(fm::bstr_to_utf8(value)));
}

// Goes straight to the table's method. Unlike the puts, AddItem, RemoveItem and Clear do not tell
// the container that a property changed.
HRESULT Grid::AddItem(BSTR item, const VARIANT& row) {
  if (!m_table.object()) return E_NOINTERFACE;
  // Arguments in call order: the item, then the row (left out when the caller left it out).
  const Variant text(fm::bstr_to_utf8(item));
  // These are plain copies that own nothing: text must outlive the call, and row stays the
  // property of the caller.
  const std::array<VARIANT, 2> args{text, row};
  // Omission is recognised by the error type together with DISP_E_PARAMNOTFOUND. The call then has
  // one argument instead of two, so the table sees the row as left out too.
  const bool has_row = !(row.vt == VT_ERROR && row.scode == DISP_E_PARAMNOTFOUND);
  return m_table.call(kTableAddItem, std::span<const VARIANT>(args.data(), has_row ? 2 : 1));
}
HRESULT Grid::RemoveItem(LONG row) {
  if (!m_table.object()) return E_NOINTERFACE;
  const Variant r(row);
  const std::array<VARIANT, 1> args{r};
  return m_table.call(kTableRemoveItem, args);
}
HRESULT Grid::Clear() {
  if (!m_table.object()) return E_NOINTERFACE;
  return m_table.call(kTableClear);
}

// ---- The settings dialog ----------------------------------------------------------------------------------------------

// The dialog's values back through the grid's own members, in order; the first error ends it.
HRESULT Grid::put_back(const GridPpgDlg& dlg) {
  // The helpers fix the width of the VARIANT: the row and column counts go to the table as 32
  // bits, the list choices and the line width as 16 bits.
  auto i4 = [](LONG v) { return Variant(static_cast<std::int32_t>(v)); };
  auto i2 = [](SHORT v) { return Variant(static_cast<std::int16_t>(v)); };
  // Building the array runs nothing; each lambda does its put only when the loop below reaches it,
  // so an error keeps the later puts from happening while the earlier ones stay in force. Rows
  // comes before FixedRows and Cols before FixedCols, so that a larger fixed count finds the table
  // already enlarged.
  const std::function<HRESULT()> steps[] = {
      [&] { return put_pass<kAllowBigSelection>(Variant(dlg.bAllowBigSelection)); },
      [&] { return put_AutoSize(fmui::vbool(dlg.bAutosize)); },
      [&] { return put_AutoIncrement(fmui::vbool(dlg.bAutoincrement)); },
      [&] { return put_AllowUpdates(fmui::vbool(dlg.bAllowupdates)); },
      [&] { return put_pass<kWordWrap>(Variant(dlg.bWordWrap)); },
      [&] { return put_pass<kRows>(i4(dlg.nRows)); },
      [&] { return put_pass<kFixedRows>(i4(dlg.nFixedRows)); },
      [&] { return put_pass<kCols>(i4(dlg.nCols)); },
      [&] { return put_pass<kFixedCols>(i4(dlg.nFixedCols)); },
      [&] { return put_StartRow(dlg.nStartRow); },
      [&] { return put_StartColumn(dlg.nStartColumn); },
      [&] { return put_pass<kScrollBars>(i2(dlg.nScrollBars)); },
      [&] { return put_pass<kHighLight>(i2(dlg.nHighlight)); },
      [&] { return put_pass<kFocusRect>(i2(dlg.nFocusRect)); },
      [&] { return put_pass<kMousePointer>(i2(dlg.nMousePointer)); },
      [&] { return put_pass<kAllowUserResizing>(i2(dlg.nAllowUserResizing)); },
      [&] { return put_pass<kGridLines>(i2(dlg.nGridLines)); },
      [&] { return put_pass<kGridLinesFixed>(i2(dlg.nGridLinesFixed)); },
      [&] { return put_pass<kTextStyle>(i2(dlg.nTextStyle)); },
      [&] { return put_pass<kTextStyleFixed>(i2(dlg.nTextStyleFixed)); },
      [&] { return put_pass<kGridLineWidth>(i2(dlg.nGridLineWidth)); },
      [&] { return put_ColumnHeader(fm::Bstr(dlg.strColumnHeader).get()); },
      [&] { return put_RowHeader(fm::Bstr(dlg.strRowHeader).get()); },
  };
  for (const auto& step : steps)
    if (const HRESULT hr = step(); FAILED(hr)) return hr;
  return S_OK;
}

// The dialog is one shared instance, so its fields are all filled again from the grid before it
// shows. Control then stays in show_modal until it closes, and put_back reads the same fields.
HRESULT Grid::ShowPropertyPages(VARIANT_BOOL* out) {
  GridPpgDlg& dlg = GridPpgDlg::instance();
  // A setting that cannot be read or converted yields an empty Variant, so one failing member does
  // not keep the dialog from opening.
  auto table = [&](int p, VARTYPE vt) {
    Variant v;
    if (FAILED(pass_get(p, &v)) || FAILED(v.change_type(vt))) return Variant();
    return v;
  };
  // True is -1 in a VARIANT_BOOL, so the test is against 0 and not against 1.
  auto flag = [&](int p) { return table(p, VT_BOOL).boolVal != 0; };
  auto count = [&](int p) { return table(p, VT_I4).lVal; };
  auto small = [&](int p) { return table(p, VT_I2).iVal; };
  dlg.bAllowBigSelection = flag(kAllowBigSelection);
  dlg.bAutosize = m_auto_size;
  dlg.bAutoincrement = m_auto_increment;
  dlg.bAllowupdates = m_allow_updates;
  dlg.bWordWrap = flag(kWordWrap);
  dlg.nRows = count(kRows);
  dlg.nFixedRows = count(kFixedRows);
  dlg.nCols = count(kCols);
  dlg.nFixedCols = count(kFixedCols);
  dlg.nStartRow = m_start_row;
  dlg.nStartColumn = m_start_column;
  dlg.nScrollBars = small(kScrollBars);
  dlg.nHighlight = small(kHighLight);
  dlg.nFocusRect = small(kFocusRect);
  dlg.nMousePointer = small(kMousePointer);
  dlg.nAllowUserResizing = small(kAllowUserResizing);
  dlg.nGridLines = small(kGridLines);
  dlg.nGridLinesFixed = small(kGridLinesFixed);
  dlg.nTextStyle = small(kTextStyle);
  dlg.nTextStyleFixed = small(kTextStyleFixed);
  dlg.nGridLineWidth = small(kGridLineWidth);
  dlg.strColumnHeader = m_column_header;
  dlg.strRowHeader = m_row_header;
  // Cleared at every showing: a call without a change puts nothing back.
  dlg.bChangedProperties = false;
  dlg.show_modal();
  if (dlg.bChangedProperties) {
    if (const HRESULT hr = put_back(dlg); FAILED(hr)) return hr;  // the dialog stays loaded
  }
  // Comes after put_back because that still reads the dialog's fields. When put_back fails, this
  // line is not reached and the caller's result is not set.
  dlg.unload();
  *out = VARIANT_TRUE;
  return S_OK;
}

// ---- Persistence ------------------------------------------------------------------------------------------------------

HRESULT Grid::LoadProperties(fm::forms::UserPropertyBag& bag) {
  // The container's ambient font serves as default for the Font entry, so a block stored without a
  // font takes on that of its container.
  ComPtr<IDispatch> ambient = AmbientFont();
  // The entries take effect one after another in table order, and an error leaves the earlier ones
  // applied. LeftCol and TopRow come last, when Cols and Rows already have their loaded values.
  for (const BagEntry& e : kBag) {
    Variant v;
    const Variant def = e.source == Source::Font ? Variant(ambient.get()) : default_of(e);
    if (e.source == Source::DesignerTag) {
      // Without the entry the tag stays as it is.
      if (SUCCEEDED(bag.ReadProperty(e.name, &v))) put_FlowmeshInfo(Variant(8), v);
      continue;
    }
    // An entry missing from the bag comes back as its default and is applied like a stored one, so
    // the load also resets a setting that the table held before.
    if (const HRESULT hr = bag.ReadProperty(e.name, &v, &def); FAILED(hr)) return hr;
    // Converts v in place, so the cases below may read the matching union field only after it
    // succeeded.
    auto as = [&](VARTYPE vt) { return v.change_type(vt); };
    HRESULT hr = S_OK;
    switch (e.source) {
      case Source::Table:
        // Without a table the entry is passed over and the load goes on, so the grid's own
        // settings are still restored.
        if (!m_table.object()) break;
        hr = m_table.put(e.table, v);
        break;
      case Source::Font:
        // Anything but a real font object is ignored, which covers a container without an ambient
        // font: the table then keeps the font it has.
        if (!m_table.object() || v.vt != VT_DISPATCH || !v.pdispVal) break;
        hr = m_table.putref(kTableFont, v);
        break;
      case Source::AllowUpdates:
      case Source::AutoSize:
      case Source::AutoIncrement:
      case Source::FontBold:
      case Source::FontItalic:
      case Source::FontStrikethru:
      case Source::FontTransparent:
      case Source::FontUnderline:
        // All switches share this conversion, and the expression below picks the member to set.
        // Its last branch is the underline flag, so a new boolean source needs its own condition
        // there as well as a case label.
        if (FAILED(hr = as(VT_BOOL))) break;
        *(e.source == Source::AllowUpdates    ? &m_allow_updates
          : e.source == Source::AutoSize      ? &m_auto_size
          : e.source == Source::AutoIncrement ? &m_auto_increment
          : e.source == Source::FontBold      ? &m_font_bold
          : e.source == Source::FontItalic    ? &m_font_italic
          : e.source == Source::FontStrikethru ? &m_font_strikethru
          : e.source == Source::FontTransparent ? &m_font_transparent
                                                : &m_font_underline) = v.boolVal != 0;
        break;
      case Source::FontName:
        if (SUCCEEDED(hr = as(VT_BSTR))) m_font_name = fm::bstr_to_utf8(v.bstrVal);
        break;
      case Source::FontSize:
        if (SUCCEEDED(hr = as(VT_R4))) m_font_size = v.fltVal;
        break;
      // The value is moved because v is not used again. The two cached texts are restored as
      // stored, without asking the table for its cells.
      case Source::InputText: m_input_text = std::move(v); break;
      case Source::GridText: m_grid_text_cache = std::move(v); break;
      case Source::SelectedText: m_selected_text_cache = std::move(v); break;
      case Source::StartColumn:
        if (SUCCEEDED(hr = as(VT_I4))) m_start_column = v.lVal;
        break;
      case Source::StartRow:
        // The current row starts over at the loaded start row, since it is not stored itself.
        if (SUCCEEDED(hr = as(VT_I4))) m_start_row = m_current_row = v.lVal;
        break;
      case Source::ColumnHeader:
      case Source::RowHeader:
        if (FAILED(hr = as(VT_BSTR))) break;
        // Uses the setters rather than the members, so whatever they do beyond storing the text
        // happens on load too, and a header they refuse ends the load.
        hr = e.source == Source::ColumnHeader ? put_ColumnHeader(v.bstrVal) : put_RowHeader(v.bstrVal);
        break;
      case Source::KeptCol:
      case Source::KeptRow:
      case Source::KeptColSel:
      case Source::KeptRowSel:
        // Only the kept copy is set. The table's current cell and selection are not moved by the
        // load.
        if (SUCCEEDED(hr = as(VT_I4)))
          m_kept[static_cast<int>(e.source) - static_cast<int>(Source::KeptCol)] = v.lVal;
        break;
      case Source::DesignerTag: break;
    }
    if (FAILED(hr)) return hr;
  }
  // Reached only when every entry went through; an error above returns before the flag is set.
  m_properties_loaded = true;
  return S_OK;
}

// There is no result to report an error with, so a table setting that cannot be read or converted
// is left out, and the next load gives it its default.
void Grid::WriteProperties(fm::forms::UserPropertyBag& bag) {
  ComPtr<IDispatch> ambient = AmbientFont();
  for (const BagEntry& e : kBag) {
    const Variant def = default_of(e);
    Variant v;
    switch (e.source) {
      case Source::Table:
        // Table settings are read fresh at the save, so changes made directly in the table are
        // stored as well. The conversion brings the value to the type of its default. The continue
        // belongs to the loop over the entries and skips the write below.
        if (!m_table.object() || FAILED(m_table.get(e.table, &v)) || FAILED(v.change_type(e.type))) continue;
        break;
      case Source::Font: {
        IDispatch* font = nullptr;
        if (FAILED(get_Font(&font)) || !font) continue;
        // get_Font returned a reference that must be released. held takes it over without another
        // AddRef and gives it back on every way out of this case.
        Variant held;
        held.vt = VT_DISPATCH;
        held.pdispVal = font;  // takes the reference
        // The font is compared here by its fields and then written without a default; default_of()
        // has only an empty string for this entry, which would be no use as a comparison.
        if (ambient && same_font(fm::ole::font_desc_of(font), fm::ole::font_desc_of(ambient.get()))) continue;
        bag.WriteProperty(e.name, held);
        continue;
      }
      case Source::AllowUpdates: v = Variant(m_allow_updates); break;
      case Source::AutoSize: v = Variant(m_auto_size); break;
      case Source::AutoIncrement: v = Variant(m_auto_increment); break;
      case Source::FontBold: v = Variant(m_font_bold); break;
      case Source::FontItalic: v = Variant(m_font_italic); break;
      case Source::FontStrikethru: v = Variant(m_font_strikethru); break;
      case Source::FontTransparent: v = Variant(m_font_transparent); break;
      case Source::FontUnderline: v = Variant(m_font_underline); break;
      case Source::FontName: v = Variant(m_font_name); break;
      case Source::FontSize: v = Variant(m_font_size); break;
      // Copied, so that the grid keeps its own value after the bag has been written.
      case Source::InputText: v = Variant::copy_of(m_input_text); break;
      case Source::GridText: v = Variant::copy_of(m_grid_text_cache); break;
      case Source::SelectedText: v = Variant::copy_of(m_selected_text_cache); break;
      case Source::StartColumn: v = Variant(m_start_column); break;
      // Stores the start row that was set, not m_current_row, so the row reached while running
      // does not become the start of the next load.
      case Source::StartRow: v = Variant(m_start_row); break;
      case Source::ColumnHeader: v = Variant(m_column_header); break;
      case Source::RowHeader: v = Variant(m_row_header); break;
      case Source::KeptCol:
      case Source::KeptRow:
      case Source::KeptColSel:
      case Source::KeptRowSel:
        // The position comes from the kept copy instead of the table. It is as recent as the last
        // update of m_kept, and 1 in all four places if nothing has set them.
        v = Variant(m_kept[static_cast<int>(e.source) - static_cast<int>(Source::KeptCol)]);
        break;
      case Source::DesignerTag:
        // An empty tag is not written.
        get_FlowmeshInfo(Variant(8), &v);
        if (v.vt == VT_EMPTY) continue;
        break;
    }
    // The default goes along so that the bag can compare the two. It must agree with the default
    // used in LoadProperties, or an omitted entry would come back with another value.
    bag.WriteProperty(e.name, v, &def);
  }
}

}  // namespace flgrid
