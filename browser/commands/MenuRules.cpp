/*
 * Turns the state of the view and the open file into enabled, greyed and checked menu items.
 * ApplyMenuRules sets the full range of items and ends with UpdateStripMenus, which handles what
 * depends on the selected strip. That part packs the state into four small integers, compares them
 * with those kept in b.Win.StripMenuStates and calls an Apply function only for a number that
 * changed. A condition that affects such an item must therefore be part of its number, or a change
 * in it goes unnoticed. SelectedChannel supplies the strip's channel to both paths.
 */
#include "browser/commands/MenuRules.h"

#include "browser/resources/PlaybackMenu.h"
#include "browser/state/Browser.h"
#include "platform/win/Menu.h"

namespace kestraex {

namespace {

constexpr UINT kFilePacked = 0x4000;  // FileFlags bit 14

void Enable(HMENU menu, UINT id, bool on) { EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); }
void Check(HMENU menu, UINT id, bool on) { CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); }
// Checks the item at position `chosen` and unchecks the others, so the order of the ids must
// follow the values of the setting. A value outside the list leaves them all unchecked.
void Radio(HMENU menu, std::initializer_list<UINT> ids, int chosen) {
  int i = 0;
  for (UINT id : ids) Check(menu, id, i++ == chosen);
}

bool Packed(const Browser& b) { return (b.Header.FileFlags & kFilePacked) != 0; }
bool SplitMode(const Browser& b) { return b.View.SplitState > 0; }

// The states UpdateStripMenus remembers, one per step.
int StripState(const Browser& b, const StripSelection& s) { return s.stripValid ? 1 : 0; }
// Bit 0 means a channel is selected, bit 1 a negative display scale, and the bits from 2 up hold
// the digital state. A selected channel with a negative scale, plotted digital, gives 1 + 2 + 8 =
// 11.
int ChannelState(const Browser& b, const StripSelection& s) {
  // Must come before the array access, because the channel is -1 when the strip is not valid.
  if (!s.selected) return 0;
  const bool negative = b.Header.Channels[static_cast<std::size_t>(s.channel)].DisplayScale < 0;
  int digital = 0;  // 0 cannot be digital, 1 plotted analog, 2 plotted digital
  if (s.real) {
    // Read as signed, so bytes from 0x80 up are negative and mean plotted digital, while 1 to 0x7F
    // mean plotted analog.
    const auto byte = static_cast<std::int8_t>(b.File.DigitalPlot[static_cast<std::size_t>(s.channel)]);
    if (byte != 0) digital = byte >= 0 ? 1 : 2;
  }
  return 1 | (negative ? 2 : 0) | (digital << 2);
}
int MoveState(const Browser& b, const StripSelection& s) { return s.selected && b.View.StripHeight != 0 ? 1 : 0; }
// The packed and marker bits are set even without a real channel, so a change in either is enough
// to run ApplyRealState again.
int RealState(const Browser& b, const StripSelection& s) {
  return (s.real ? 1 : 0) | (Packed(b) ? 2 : 0) | (b.View.TimeMarkerOn ? 4 : 0);
}

void ApplyStripState(Browser& b, int state) {
  for (UINT id : {301u, 316u}) Enable(b.Win.Menu, id, state != 0);
}

void ApplyChannelState(Browser& b, int state) {
  HMENU menu = b.Win.Menu;
  const bool on = (state & 1) != 0;
  for (UINT id : {202u, 203u, 204u, 403u, 404u, 407u, 501u, 502u, 503u, 504u, 505u, 506u}) Enable(menu, id, on);
  // A popup has no command id, so it is addressed by its position in the bar.
  EnableMenuItem(menu, kScalingPopup, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
  Check(menu, 506, (state & 2) != 0);
  const int digital = state >> 2;
  Enable(menu, 511, digital != 0);
  Enable(menu, 512, digital != 0);
  // 511 is also checked in state 0, where both items are grey.
  Check(menu, 511, digital != 2);
  Check(menu, 512, digital == 2);
}

void ApplyMoveState(Browser& b, int state) {
  for (UINT id : {507u, 508u, 509u, 510u}) Enable(b.Win.Menu, id, state != 0);
}

void ApplyRealState(Browser& b, int state) {
  HMENU menu = b.Win.Menu;
  const bool real = (state & 1) != 0, packed = (state & 2) != 0, marker = (state & 4) != 0;
  for (UINT id : {205u, 206u, 209u}) Enable(menu, id, real && !packed);
  for (UINT id : {401u, 402u, 320u}) Enable(menu, id, real);
  Enable(menu, 303, real && marker);
}

}  // namespace

StripSelection SelectedChannel(const Browser& b) {
  StripSelection s;
  const int strip = b.View.SelectedStrip;
  s.stripValid = strip >= 0 && strip < b.Header.StripCount;
  // Leaves channel at -1 and both flags false, so callers must test the flags before using the
  // channel as an index.
  if (!s.stripValid) return s;
  s.channel = b.Header.StripChannels[static_cast<std::size_t>(strip)];
  s.real = s.channel < b.File.ChannelCount;
  // The result channel's number is the one just past the file's channels. It counts as selected
  // only in the second strip and while the result is shown.
  s.selected = s.real || (strip == 1 && b.View.ResultShown && s.channel == b.File.ChannelCount);
  return s;
}

UINT FormatItem(const Browser& b) {
  const int format = b.View.ScreenFormat;
  return format >= 0 && format <= 9 ? static_cast<UINT>(321 + format) : 331u;
}

void UpdateStripMenus(Browser& b) {
  const StripSelection s = SelectedChannel(b);
  std::array<int, 4>& last = b.Win.StripMenuStates;
  const int states[4] = {StripState(b, s), ChannelState(b, s), MoveState(b, s), RealState(b, s)};
  void (*const apply[4])(Browser&, int) = {ApplyStripState, ApplyChannelState, ApplyMoveState, ApplyRealState};
  // Has to be worked out before the loop overwrites the old states. A negative old state matches
  // no computed one, so it makes the step run.
  const bool scalingChanged = last[1] < 0 || (last[1] & 1) != (states[1] & 1);
  for (int i = 0; i < 4; ++i) {
    if (last[static_cast<std::size_t>(i)] == states[i]) continue;
    apply[i](b, states[i]);
    last[static_cast<std::size_t>(i)] = states[i];
  }
  // Only the popup sits in the menu bar itself, and Windows doesn't repaint the bar on its own
  // after such a change.
  if (scalingChanged) DrawMenuBar(b.MainWindow);
}

void ApplyStripCountRule(Browser& b) {
  const bool on = b.View.TransformMode && b.Header.StripCount >= 2;
  // MF_DISABLED blocks the item without greying it, unlike Enable.
  EnableMenuItem(b.Win.Menu, 709, MF_BYCOMMAND | (on ? MF_ENABLED : MF_DISABLED));
}

void ApplyTransformRule(Browser& b) {
  for (UINT id : {709u, 711u}) Enable(b.Win.Menu, id, b.View.TransformMode);
}

void ApplyMenuRules(Browser& b) {
  HMENU menu = b.Win.Menu;
  const ViewState& v = b.View;
  Check(menu, 901, v.DataCursorOn);
  Check(menu, 902, v.DataDisplayOn);
  // Kind 1 checks 903 alone, kind 2 checks both 903 and 904, and kind 3 checks 904 alone.
  Check(menu, 903, v.LabelKind == 1 || v.LabelKind == 2);
  Check(menu, 904, (v.LabelKind & 2) != 0);
  Check(menu, 905, v.LiveDisplayOn);
  Radio(menu, {921, 922, 923, 924}, v.LiveKind);
  Check(menu, 907, v.TimeMarkerOn);
  Radio(menu, {931, 932, 933, 934}, v.MarkerKind);
  Check(menu, 909, v.EofDisplayOn);
  // 916 comes first because it stands for kind 0; 910 to 912 are kinds 1 to 3.
  Radio(menu, {916, 910, 911, 912}, v.TimeReadoutKind);
  Check(menu, 913, v.EventMarksOn);
  Check(menu, 914, v.GridsOn);
  Check(menu, 915, v.UserAnnotationOn);
  for (UINT id = 321; id <= 331; ++id) Check(menu, id, id == FormatItem(b));

  const StripSelection s = SelectedChannel(b);
  Enable(menu, 103, v.TimeMarkerOn);
  Enable(menu, 319, v.TimeMarkerOn);
  Enable(menu, 303, v.TimeMarkerOn && s.real);  // never on the result channel
  Enable(menu, 105, !Packed(b));
  for (UINT id : {205u, 206u, 209u}) Enable(menu, id, !Packed(b) && s.real);
  Enable(menu, 208, false);
  Enable(menu, 201, s.selected && s.channel == v.UndoChannel);
  for (UINT id : {312u, 313u, 314u}) Enable(menu, id, SplitMode(b));
  // Without strips the channel count is used, which fails the test below and greys 701 and 702.
  const int firstChannel = b.Header.StripCount > 0 ? b.Header.StripChannels[0] : b.File.ChannelCount;
  for (UINT id : {701u, 702u}) Enable(menu, id, firstChannel < b.File.ChannelCount);
  for (UINT id = 703; id <= 708; ++id) Enable(menu, id, v.TransformMode && SplitMode(b));
  ApplyStripCountRule(b);
  ApplyTransformRule(b);
  UpdateStripMenus(b);
}

}  // namespace kestraex
