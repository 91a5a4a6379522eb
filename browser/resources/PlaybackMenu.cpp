/*
 * Builds the playback window's menu bar and keyboard shortcuts in code and registers both as
 * resources of the program instance. The menu is a nested tree of templates and the shortcuts are
 * a flat table; they meet only in the command ids, so a click and a key press lead to the same
 * command. Item texts name no shortcut keys, so a key can be changed in the table without touching
 * the menu. Registration has to run before anything loads either resource by name.
 */
#include "browser/resources/PlaybackMenu.h"

#include "platform/win/Accelerator.h"
#include "platform/win/Input.h"
#include "platform/win/Menu.h"

#include <vector>

namespace kestraex {

namespace {

using fm::win::MenuItemTemplate;

// A plain entry: the id is the command it sends, and the empty last member means it has no
// children. Flags are needed only for a special state such as MF_GRAYED.
MenuItemTemplate Item(UINT id, const char* text, UINT flags = 0) { return {text, id, flags, {}}; }
// An entry that opens a submenu. Its id stays 0 because opening it sends no command of its own;
// the children are taken by value and moved into the template, so nested calls do not copy whole
// subtrees.
MenuItemTemplate Popup(const char* text, std::vector<MenuItemTemplate> items) {
  return {text, 0, MF_POPUP, std::move(items)};
}

// The hundreds of an id tell the top-level menu: 1 for File, 5 for Scaling, 7 for Transform, 11
// for Help. Position and id are independent, as 316 to 318 standing between 301 and 303 show, so
// an item can be moved without renumbering. An ampersand marks the letter to underline, and a
// doubled one prints a single ampersand, as in the item of 903. The XY items after 801 start out
// grayed and have to be enabled before they can be chosen.
fm::win::MenuTemplate Menu() {
  return {
      Popup("&File", {Item(101, "&Open..."), Item(102, "&Save"), Item(103, "Save &As..."),
                      Item(105, "Calc&ulate..."), Item(106, "&Note"), Item(107, "&Commented Note..."),
                      Item(108, "&Print..."), Item(109, "Print Se&tup..."), Item(110, "E&xit...")}),
      Popup("&Edit", {Item(201, "&Undo"), Item(202, "&Low Calibration..."), Item(203, "&High Calibration..."),
                      Item(204, "&Fixed Calibration..."), Item(205, "&Delete Mark"), Item(206, "&Insert Mark"),
                      Item(207, "Com&pression..."), Item(208, "&Copy"), Item(209, "Cl&ear Marks to TM"),
                      Item(210, "User &Annotation..."), Item(211, "&Transfer Calibration..."),
                      Item(212, "&Restore Calibration...")}),
      Popup("&View",
            {Item(301, "&Assign Channel..."), Item(316, "Assign Ran&ge..."), Item(317, "F&orward Range"),
             Item(318, "Bac&kward Range"), Item(303, "&Statistics..."), Item(304, "&Event Markers..."),
             Item(305, "&Next Palette"), Item(306, "&Previous Palette"), Item(307, "&User Palette..."),
             Item(308, "Spl&it"), Item(309, "E&xit/Enter Split"), Item(310, "More Bottom &Y"),
             Item(311, "Less &Bottom Y"), Item(312, "&Toggle Pane"), Item(313, "&Left Limit"),
             Item(314, "&Right Limit"), Item(315, "Refres&h"), Item(319, "&DAC Playback..."),
             Item(320, "&Channel Settings..."),
             Popup("Format Screen",
                   {Item(321, "1 Waveform"), Item(322, "2 Waveforms, overlapped"), Item(323, "2 Waveforms"),
                    Item(324, "4 Waveforms, overlapped"), Item(325, "4 Waveforms"),
                    Item(326, "8 Waveforms, overlapped"), Item(327, "8 Waveforms"),
                    Item(328, "16 Waveforms, overlapped"), Item(329, "16 Waveforms"),
                    Item(330, "32 Waveforms, overlapped"), Item(331, "User-specified format...")})}),
      Popup("&Search", {Item(401, "&Next Mark"), Item(402, "&Previous Mark"), Item(403, "Pea&k on Screen"),
                        Item(404, "Valley on &Screen"), Item(405, "&Go to TM Position"), Item(406, "&Center Cursor"),
                        Item(407, "Go to &Range..."), Item(408, "Go to &Time..."), Item(409, "&Autoscroll Right"),
                        Item(410, "Autoscroll &Left")}),
      Popup("&Scaling", {Item(501, "&Limits..."), Item(502, "&Autoscale"), Item(503, "Show Dynamic &Range"),
                         Item(504, "&Grow 2X"), Item(505, "&Shrink 2X"), Item(506, "&Invert"),
                         Item(507, "Waveform D&own 1 Pixel"), Item(508, "Waveform &Down 10 Pixels"),
                         Item(509, "Waveform U&p 1 Pixel"), Item(510, "Waveform &Up 10 Pixels"),
                         Item(511, "A&nalog Plot"), Item(512, "Digi&tal Plot...")}),
      Popup("&Transform", {Item(701, "&DFT"), Item(702, "&Windowed FFT..."), Item(703, "&Mag Engr Units"),
                           Item(704, "&Scale DB"), Item(705, "&Compress FRQ..."), Item(706, "&Erase Frequency"),
                           Item(707, "&High-pass Filter"), Item(708, "&Low-pass Filter"),
                           Item(709, "&Inverse Transform"), Item(710, "&Average Power..."),
                           Item(711, "&Output FRQ Data...")}),
      Popup("&XY", {Item(801, "Exit/Enter &XY"), Item(802, "&Deltas", MF_GRAYED), Item(803, "&Slopes", MF_GRAYED),
                    Item(804, "&Area", MF_GRAYED), Item(805, "Ad&just Area", MF_GRAYED),
                    Item(806, "&Clear Areas", MF_GRAYED)}),
      Popup("&Options",
            {Item(901, "Data &Cursor"), Item(902, "&Data Display"), Item(903, "&Limit && Frequency Display"),
             Item(904, "&Acquisition Assignments"), Item(905, "E&nable Live Display"),
             Popup("Select Live Display", {Item(921, "Time from &Beginning of File"),
                                           Item(922, "&Difference from TM pt"), Item(923, "&% Change from TM pt"),
                                           Item(924, "&Slope of line to TM pt")}),
             Item(907, "Enable Time &Marker"),
             Popup("Marker Display", {Item(931, "&Time from Marker"), Item(932, "&Samples from Marker"),
                                      Item(933, "&Hz for Cycle to Marker"),
                                      Item(934, "&Cycles/min for Cycle to Marker")}),
             Item(909, "%EO&F"),
             Popup("Time Readout", {Item(916, "Cu&rsor Time"), Item(910, "&Start Time"), Item(911, "&End Time"),
                                    Item(912, "&Time/Division")}),
             Item(913, "E&vent Marks"), Item(914, "&Grids"), Item(917, "Grid S&pacing..."),
             Item(915, "&User Annotation"), Item(918, "Device &Link On"), Item(919, "Device Link O&ff")}),
      Popup("&Help", {Item(1101, "&Contents"), Item(1102, "&Keyboard"), Item(1103, "&Mouse"),
                      Item(1104, "&Search for Help On..."), Item(1105, "&How to Use Help"),
                      Item(1106, "&About KESTRA...")}),
  };
}

// Short names for the modifier flags keep the key table readable. With FVIRTKEY the key is a
// virtual-key code and the modifiers must match exactly, so one key can serve several commands: F3
// alone sends 905, with Ctrl 705, with Alt 804 and with Shift 805.
constexpr BYTE V = FVIRTKEY;
constexpr BYTE C = FVIRTKEY | FCONTROL;
constexpr BYTE A = FVIRTKEY | FALT;
constexpr BYTE S = FVIRTKEY | FSHIFT;
constexpr BYTE CS = FVIRTKEY | FCONTROL | FSHIFT;
constexpr BYTE AS = FVIRTKEY | FALT | FSHIFT;
// Without FVIRTKEY the entry matches the character itself, whichever key and shift state the
// keyboard layout needs to produce it.
constexpr BYTE T = 0;  // a typed character

// Returns the fixed table followed by the keys for the screen formats. Letters must be in upper
// case wherever a virtual key is meant, because the codes of the letter keys equal the capital
// letters. A command may have several keys: 507 answers to Page Up, a typed minus and the minus of
// the number pad. F6 is listed both alone and with Shift because an entry without Shift does not
// match the shifted key. Alt+Z sends 120, an id that no menu item carries.
std::vector<ACCEL> Accelerators() {
  std::vector<ACCEL> keys = {
      {C, 'O', 101},          {C, 'S', 102},           {C, 'V', 103},           {A, 'M', 105},
      {C, 'N', 106},          {A, 'N', 107},           {C, 'P', 108},           {A, 'Z', 120},
      {C, 'Z', 201},          {A, VK_BACK, 201},       {V, VK_F9, 202},         {V, VK_F11, 203},
      {V, VK_F12, 204},       {V, VK_DELETE, 205},     {V, VK_INSERT, 206},     {V, VK_F7, 207},
      {C, 'C', 208},          {C, VK_INSERT, 208},     {CS, 'E', 209},          {A, VK_F11, 210},
      {C, VK_F9, 211},        {C, VK_F10, 212},        {T, '=', 301},           {T, ':', 316},
      {C, VK_DOWN, 317},      {C, VK_UP, 318},         {C, 'T', 303},           {V, VK_F8, 304},
      {A, 'P', 305},          {AS, 'P', 306},          {C, 'U', 307},           {C, 'Y', 309},
      {V, 'Y', 310},          {A, 'Y', 311},           {V, VK_F6, 312},         {S, VK_F6, 312},
      {A, VK_F1, 313},        {C, VK_F1, 314},         {S, VK_F5, 315},         {CS, 'D', 319},
      {V, VK_F10, 320},       {T, '_', 331},           {C, VK_RIGHT, 401},      {C, VK_LEFT, 402},
      {C, 'K', 403},          {A, 'K', 404},           {V, VK_DIVIDE, 405},     {V, VK_MULTIPLY, 406},
      {C, 'R', 407},          {CS, 'T', 408},          {A, VK_RIGHT, 409},      {A, VK_LEFT, 410},
      {A, VK_F9, 501},        {A, 'A', 502},           {A, 'R', 503},           {V, VK_UP, 504},
      {V, VK_DOWN, 505},      {C, 'I', 506},           {V, VK_PRIOR, 507},      {T, '-', 507},
      {V, VK_SUBTRACT, 507},  {C, VK_SUBTRACT, 508},   {V, VK_NEXT, 509},       {T, '+', 509},
      {V, VK_ADD, 509},       {C, VK_ADD, 510},        {AS, 'N', 511},          {AS, 'T', 512},
      {C, 'F', 701},          {C, 'W', 702},           {C, 'M', 703},           {S, VK_F4, 704},
      {C, VK_F3, 705},        {C, 'E', 706},           {C, 'H', 707},           {C, 'L', 708},
      {A, 'I', 709},          {C, 'A', 710},           {A, 'D', 711},           {C, 'X', 801},
      {AS, 'D', 802},         {CS, 'S', 803},          {A, VK_F3, 804},         {S, VK_F3, 805},
      {CS, 'C', 806},         {A, VK_F2, 901},         {V, VK_F2, 902},         {A, 'L', 903},
      {CS, 'A', 904},         {V, VK_F3, 905},         {V, VK_F4, 907},         {V, VK_F5, 909},
      {CS, 'R', 916},         {C, 'B', 910},           {CS, 'B', 911},          {C, 'D', 912},
      {A, VK_F8, 913},        {A, 'G', 914},           {C, 'G', 917},           {A, 'U', 915},
      {AS, 'X', 918},         {AS, 'Y', 919},
  };
  // Formats: Alt+1 .. Alt+0, and the shifted digits of a US keyboard typed.
  const char* digits = "1234567890";
  // Must stay in step with the digits above: the character at each position is the shifted form of
  // the digit at the same position.
  const char* shifted = "!@#$%^&*()";
  // Position i belongs to id 321 + i, so Alt+1 and "!" both send 321. The digit 0 comes last and
  // sends 330; format 331 has its own key, the underscore, in the table above.
  for (WORD i = 0; i < 10; ++i) {
    // The casts are needed because 321 + i is computed as an int, which braces would not narrow to
    // a WORD.
    keys.push_back({A, static_cast<WORD>(digits[i]), static_cast<WORD>(321 + i)});
    keys.push_back({T, static_cast<WORD>(shifted[i]), static_cast<WORD>(321 + i)});
  }
  return keys;
}

}  // namespace

// Both resources are registered under one name; the menu and the accelerator table are separate
// resource kinds, so a load by that name finds the one of the kind asked for. Adding a command
// with a shortcut means changing both builders, with the same id in each.
void RegisterPlaybackResources(HINSTANCE instance) {
  fm::win::register_menu_resource(instance, kPlaybackMenu, Menu());
  fm::win::register_accelerator_resource(instance, kPlaybackMenu, Accelerators());
}

}  // namespace kestraex
