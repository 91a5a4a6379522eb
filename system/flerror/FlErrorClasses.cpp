/*
 * Describes two controls and three property pages in one static table, which also supplies the
 * type library, errBase's dispatch and event tables and the deliverable. The table is built on the
 * first call of flerror_classes() and refers to the control classes through function addresses, so
 * a class can in turn ask the finished table for its own description. Separately, a small bitmap
 * is computed in memory, handed out as resource 1 and turned into the design-time picture.
 */
#include "system/flerror/FlErrorClasses.h"

#include <vector>

#include "platform/ole/PropertyFrame.h"
#include "platform/forms/CommonDialogs.h"
#include "system/flerror/ColorPropPage.h"
#include "system/flerror/ErrorCatcherCtrl.h"

namespace flerror {

namespace {

using namespace fm::ole;

// The table receives this function by address because the answer comes from the table itself. A
// call while the table is still being constructed would enter the initialisation of the same
// static again.
const fm::TypeLibDesc& library_of() { return flerror_classes().library(); }

// Activate when visible, set client site first, inside-out, can't link inside, recompose on resize.
constexpr DWORD kMiscStatus = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                              OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST;  // 0x20191

// The base class itself: the protocol members only; its factory writes nothing at registration.
class CErrBaseClassCtrl final : public ErrBlock<CErrBaseClassCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table() {
    // Made on the first call and kept, so every caller gets a reference to the same object. The
    // text "errBase" is the .name of this class's entry in flerror_classes(); the two have to
    // change together.
    static const fm::DispatchTable table =
        flerror_classes().dispatch_table("errBase", protocol_members<CErrBaseClassCtrl>());
    return table;
  }
  static const fm::EventTable& event_table() {
    static const fm::EventTable table = flerror_classes().event_table("errBase", protocol_events());
    return table;
  }
  static const fm::ctl::ControlClass& control_class() {
    static const fm::ctl::ControlClass c = flerror_classes().control_class("errBase");
    return c;
  }
  CErrBaseClassCtrl() : ErrBlock(1) {}
};

// A page with a title and no controls, there because errBase's entry names its CLSID in .pages.
class CErrBasePropPage final : public fm::ole::PropertyPage {
 public:
  CErrBasePropPage() : PropertyPage("Not Used", {}) {}
};

// General: the display, the name switch, the log and Enabled. The log's check governs the name box and Browse
// when clicked; when the page opens only the box follows it.
class CFlErrorPropPage final : public fm::ole::PropertyPage {
 public:
  // These ids tie the controls listed in the constructor to the two handlers below, so each must
  // stay unique within the page.
  enum : int {
    IDC_DISPLAYFORMAT = 201,
    IDC_LOGTOFILE = 202,
    IDC_FILENAME = 203,
    IDC_SHOWCTRLNAME = 204,
    IDC_BROWSE = 205,
    IDC_ENABLE = 208,
  };
  // The four display texts stand in the order of KV_ERR_FROMAT, 0 to 3: "Msg Box" is at position
  // 3, which is kvMsgBox. Reordering them would break that match with the enum.
  CFlErrorPropPage()
      : PropertyPage("General",
                     {
                         drop_down(IDC_DISPLAYFORMAT, "Display Format:", "DisplayFormat",
                                   {"No UI", "Label", "List", "Msg Box"}),
                         check_box(IDC_SHOWCTRLNAME, "Show control name in error message", "ShowCtrlName"),
                         check_box(IDC_LOGTOFILE, "Log errors to file", "LogToFile"),
                         edit(IDC_FILENAME, "File Name:", "FileName"),
                         browse(IDC_BROWSE, IDC_FILENAME, "", fm::ole::FileDialogKind::Open, "",
                                OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT),
                         check_box(IDC_ENABLE, "Enabled", "Enable"),
                     }) {}

 protected:
  void OnInitPage() override { enable(IDC_FILENAME, checked(IDC_LOGTOFILE)); }
  void OnControlChanged(int id) override {
    if (id != IDC_LOGTOFILE) return;
    enable(IDC_FILENAME, checked(IDC_LOGTOFILE));
    enable(IDC_BROWSE, checked(IDC_LOGTOFILE));
  }
};

// Gives each page class a plain function of one signature, whose address its PageEntry can hold.
template <class P>
HRESULT create_page(const IID& riid, void** ppv) {
  return fm::create_instance<P>(riid, ppv);
}

}  // namespace

const fmclasses::ClassTable& flerror_classes() {
  using fmclasses::ControlEntry;
  using fmclasses::PageEntry;
  // ErrorCatcher is insertable and has a toolbox bitmap, number 1, the id bitmap_resource()
  // answers to. errBase is marked as neither registered nor in the type library, yet stays in the
  // table so that its class can get its descriptions here. The stock font page appears in
  // ErrorCatcher's .pages without a PageEntry, since this library does not create it.
  static const fmclasses::ClassTable table(
      "FlError", LIBID_FLERRORLib, 1, 0, "FLERRORLib", &library_of,
      {
          ControlEntry{.name = "ErrorCatcher",
                       .clsid = CLSID_ErrorCatcher,
                       .dispatch = fm::guid("{4EFD3A9C-CB8E-11D4-B3A5-005004986706}"),
                       .events = fm::guid("{4EFD3A9D-CB8E-11D4-B3A5-005004986706}"),
                       .prog_id = "FLERROR.ErrorCatcherCtrl.1",
                       .user_type_name = "ErrorCatcher Control",
                       .misc_status = kMiscStatus,
                       .insertable = true,
                       .toolbox_bitmap = 1,
                       .help_context = 166,
                       .about_text = "ErrorCatcher Control, Version 1.0",
                       .pages = {CLSID_CFlErrorPropPage, CLSID_StockFontPage, CLSID_CColorPropPg},
                       .create = &fm::create_instance<CFlErrorCtrl>,
                       .dispatch_table = &CFlErrorCtrl::dispatch_table,
                       .event_table = &CFlErrorCtrl::event_table},
          // The base's own factory writes nothing at registration.
          ControlEntry{.name = "errBase",
                       .clsid = CLSID_ErrBase,
                       .dispatch = fm::guid("{D3AF41A1-CB99-11D4-B3A5-005004986706}"),
                       .events = fm::guid("{D3AF41A2-CB99-11D4-B3A5-005004986706}"),
                       .prog_id = "FLERROR.errBaseCtrl.1",
                       .user_type_name = "errBase Control",
                       .misc_status = kMiscStatus,
                       .registered = false,
                       .in_type_library = false,
                       .pages = {CLSID_CErrBasePropPage},
                       .create = &fm::create_instance<CErrBaseClassCtrl>,
                       .dispatch_table = &CErrBaseClassCtrl::dispatch_table,
                       .event_table = &CErrBaseClassCtrl::event_table},
      },
      {
          PageEntry{CLSID_CFlErrorPropPage, "FLERROR.ErrorCatcherPropPage.1", "ErrorCatcher Property Page", true,
                    &create_page<CFlErrorPropPage>},
          PageEntry{CLSID_CColorPropPg, "FlError.CColorPropPg", "Color Property Page", true,
                    &create_page<CColorPropPg>},
          PageEntry{CLSID_CErrBasePropPage, "QUILLET.mmBasePropPage.1", "Not Used", true,
                    &create_page<CErrBasePropPage>},
      });
  return table;
}

const fm::Deliverable& flerror_deliverable() { return flerror_classes().deliverable(); }

// ---- Bitmap resource 1 -----------------------------------------------------------------------------------------

namespace {

// A 16 x 16 8-bit picture: a red disc with a white bar on the button face, four palette entries.
std::vector<std::uint8_t> make_catcher_picture() {
  constexpr int kSide = 16, kColours = 4;
  // A packed DIB: 40 bytes of header, 16 of palette and 256 of pixels, 312 in all. The zero fill
  // leaves the header fields not set below at 0, which for the compression field means
  // uncompressed. A row is 16 bytes, already a multiple of 4, so it needs no padding.
  std::vector<std::uint8_t> dib(40 + 4 * kColours + kSide * kSide, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    // Writes the low byte first, as a DIB header requires: 40 becomes 28 00 00 00 in hex.
    for (int i = 0; i < 4; ++i) dib[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, kSide);
  put32(8, kSide);
  dib[12] = 1;  // planes
  dib[14] = 8;  // bits
  // The count of palette entries in use. Left at 0, an 8-bit DIB would be read as having 256
  // entries, and the pixels would be sought far beyond byte 56, where they start.
  put32(32, kColours);
  // The pixel loop stores indexes into this table: 0 face, 1 red, 2 white, 3 black. Changing the
  // order changes the colours drawn.
  const std::uint8_t table[kColours][4] = {{0xC0, 0xC0, 0xC0, 0}, {0x00, 0x00, 0xC0, 0}, {0xFF, 0xFF, 0xFF, 0},
                                            {0x00, 0x00, 0x00, 0}};  // blue, green, red order
  for (int i = 0; i < kColours; ++i)
    for (int b = 0; b < 4; ++b) dib[40 + static_cast<std::size_t>(4 * i + b)] = table[i][b];
  std::uint8_t* bits = dib.data() + 40 + 4 * kColours;
  // The positive height makes the DIB bottom-up, so y = 0 is the lowest row on screen. The short
  // piece of the bar, rows 3 and 4, therefore appears below the long one, rows 6 to 12.
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      // Doubled coordinates put the centre between pixels 7 and 8, which give -1 and 1, and so
      // keep the disc symmetrical in whole numbers. The limits are doubled radii squared: 196 is
      // 14 squared, a radius of 7 pixels.
      const int dx = 2 * x - 15, dy = 2 * y - 15;
      std::uint8_t c = dx * dx + dy * dy <= 196 ? 1 : 0;
      if (c == 1 && x >= 7 && x <= 8 && ((y >= 3 && y <= 4) || (y >= 6 && y <= 12))) c = 2;
      // A thin black edge between radius 7 and 7.5. For x = 1, y = 4 the sum is 169 + 49 = 218, so
      // the pixel is black; for x = 0, y = 7 it is 225 + 1 = 226 and the face colour stays.
      if (dx * dx + dy * dy > 196 && dx * dx + dy * dy <= 225) c = 3;
      bits[y * kSide + x] = c;
    }
  return dib;
}

}  // namespace

std::span<const std::uint8_t> bitmap_resource(int id) {
  // The static vector owns the bytes for the life of the program, so a returned span stays valid.
  // Any id but 1 gets an empty span.
  static const std::vector<std::uint8_t> picture = make_catcher_picture();
  if (id != 1) return {};
  return picture;
}

const fm::PaletteBitmap& design_picture() {
  static const fm::PaletteBitmap picture(bitmap_resource(1));
  return picture;
}

}  // namespace flerror
