/*
 * Describes the array blocks' property pages as lists of controls that tie an id and a label to a
 * property by its name. The constructors only pass these lists to PropertyPage, and the classes
 * override nothing, so showing, reading and writing the values is left to that base. Property
 * names are plain strings the compiler can't check: a property renamed in a block must be renamed
 * here too.
 */
#include "math/blocks/ArrayPages.h"

namespace fmmath {

using namespace fm::ole;

namespace {
// Shared by the Collector and Pack pages so that both describe the option in the same words.
constexpr const char* kClearOnOutput = "Clear the array after it is output - new inputs will start a new array";
}  // namespace

CFMGetElementPropPage::CFMGetElementPropPage()
    : PropertyPage("General", {
                                  integer_edit(IDC_ARRAYINDEX, "Array Index", "ArrayIndex"),
                                  integer_edit(IDC_ARRAYNUMBER, "Array Number", "ArrayNumber"),
                              }) {}

// Only the index can be edited here; the block's GrowArray property has no control on this page.
CFMSetElementPropPage::CFMSetElementPropPage()
    : PropertyPage("General", {integer_edit(IDC_ARRAYINDEX, "Array Index", "ArrayIndex")}) {}

CFMSubArrayPropPage::CFMSubArrayPropPage()
    : PropertyPage("General",
                   {
                       integer_edit(IDC_STARTINDEX, "Start Index", "StartIndex"),
                       integer_edit(IDC_ENDINDEX, "End Index", "EndIndex"),
                       integer_edit(IDC_ARRAYNUMBER, "Array Number", "ArrayNumber"),
                       static_text(IDC_NOTE, "The Array Number is the zero-based position (column) in the input "
                                             "array from which the output array is extracted."),
                   }) {}

// The note is static text: it has an id like the other controls but is bound to no property.
CFMUnpackPropPage::CFMUnpackPropPage()
    : PropertyPage("General",
                   {
                       integer_edit(IDC_ARRAYNUMBER, "Array Number", "ArrayNumber"),
                       static_text(IDC_NOTE, "The Array Number is the zero-based position (column) in the input "
                                             "array from which the output array is unpacked."),
                   }) {}

// The id is a bare 1 because the class declares no Control enum.
CFMConcatArrayPropPage::CFMConcatArrayPropPage()
    : PropertyPage("General", {static_text(1, "This control has no custom properties")}) {}

// The label says "Starting" because putting ArrayIndex sets the place where gathering begins, not
// one fixed slot.
CFMCollectorPropPage::CFMCollectorPropPage()
    : PropertyPage("General", {
                                  integer_edit(IDC_ARRAYINDEX, "Starting Array Index", "ArrayIndex"),
                                  check_box(IDC_CLEARONOUTPUT, kClearOnOutput, "ClearOnOutput"),
                              }) {}

CFMPackPropPage::CFMPackPropPage()
    : PropertyPage("General",
                   {
                       integer_edit(IDC_ARRAYNUMBER, "Array Number", "ArrayNumber"),
                       check_box(IDC_CLEARONOUTPUT, kClearOnOutput, "ClearOnOutput"),
                       static_text(IDC_NOTE, "The Array Number is the zero-based position (column) in the output "
                                             "array where the input array is packed."),
                   }) {}

}  // namespace fmmath
