// The DVErrorMap block.
#include "daq/blocks/DVErrorMapCtrl.h"
#include "daq/blocks/BlockClassMacros.h"

#include "platform/com/SystemMessages.h"
#include "platform/devlib/Devlib.h"

namespace fmdaq {

namespace {

// Turns a stored status code into readable text and runs as a block. put_ErrorCode stores the code
// without translating it. ExecuteBlock calls translate(), which picks a text source from the
// code's sign and family bits and fills m_message, then fires the run events. get_ErrorMessage
// returns whatever the last translation left, so a new code shows its text after the next run.
constexpr LONG kHelpContext = 341;
// Keeps bits 16 to 27, leaving out the sign end and the low word. For 0x8C000002 the family is
// 0x0C000000 and the low word, 2, is the row for serial_x10_text.
constexpr LONG kFamilyBits = 0x0FFF0000;

// A row without a text gives nullptr, and translate() then leaves the previous message in place.
const char* serial_x10_text(LONG row) {
  switch (row) {
    case 1: return "Error opening and setting up serial com port.";
    case 2: return "Selected module is not responding. Verify house/unit codes";
    case 3: return "X-10 module is not accepting on/off command.";
    case 4: return "X-10 module is not accepting repetition register value for dim/bright command.";
    case 5: return "X-10 module is not accepting dim/bright command.";
    case 10: return "Could not write to serial com port.";
    case 11: return "Could not read from serial com port.";
    default: return nullptr;
  }
}

}  // namespace

const fm::DispatchTable& DVErrorMapCtrl::dispatch_table() {
  using T = DVErrorMapCtrl;
  using M = fm::Members<T>;
  static const fm::DispatchTable table = block_dispatch_table<T>(
      "DVErrorMap", {
                        M::prop<&T::get_ErrorCode, &T::put_ErrorCode, VT_I4>("ErrorCode", DISPID_ErrorCode),
                        M::get<&T::get_ErrorMessage, VT_BSTR>("ErrorMessage", DISPID_ErrorMessage),
                        M::method<&T::Operate, VT_BSTR>("Operate", DISPID_Operate),
                    });
  return table;
}

FM_DAQ_CLASS(DVErrorMapCtrl, "DVErrorMap", {})

// No board calls of its own: the library's error handling is left as the board blocks set it.
DVErrorMapCtrl::DVErrorMapCtrl() : Block(3) { set_defaults(); }

void DVErrorMapCtrl::set_defaults() {
  m_board = 0;
  m_help_context_id = kHelpContext;
  m_error_code = 0;
  m_message.clear();
}

void DVErrorMapCtrl::OnResetState() {
  CDVBaseCtrl::OnResetState();
  // Runs after the base reset, so these values are the last written to the inherited fields.
  set_defaults();
}

void DVErrorMapCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  CDVBaseCtrl::DoPropExchange(px);
  fm::ctl::PX_Long(px, "ErrorCode", m_error_code, 0);
}

HRESULT DVErrorMapCtrl::get_ErrorCode(LONG* out) {
  *out = m_error_code;
  return S_OK;
}

HRESULT DVErrorMapCtrl::put_ErrorCode(LONG value) {
  m_error_code = value;
  SetModifiedFlag();
  BoundPropertyChangedAtDesignTime(DISPID_ErrorCode);
  InputPut(DISPID_ErrorCode);
  return S_OK;
}

HRESULT DVErrorMapCtrl::get_ErrorMessage(BSTR* out) {
  *out = fm::alloc_bstr_utf8(m_message);
  return S_OK;
}

HRESULT DVErrorMapCtrl::Operate(BSTR* out) {
  // translate() comes before the cancellable event, so the text returned is current even when a
  // handler cancels the run.
  ExecuteBlock();
  return get_ErrorMessage(out);
}

LONG DVErrorMapCtrl::GroupOfDispid(DISPID dispid) {
  if (dispid == DISPID_ErrorCode) return 3;
  return CDVBaseCtrl::GroupOfDispid(dispid);
}

void DVErrorMapCtrl::translate() {
  const LONG code = m_error_code;
  if (code == 0) {
    m_message = "No error has occurred";
    return;
  }
  const LONG family = code & kFamilyBits;
  enum { System, Board, Reserved, SerialX10 } kind = System;
  // Positive codes go to the board library whatever their family; the tests below need a negative
  // code. 0x8F000001 is also a board code, while 0x80070005 has family 0x00070000 and stays
  // System.
  if (code > 0 || family == 0x0F000000) kind = Board;
  if (code < 0 && family == 0x0E000000) kind = Reserved;
  if (code < 0 && family == 0x0C000000) kind = SerialX10;
  switch (kind) {
    case System: {
      auto text = fm::system_message(static_cast<DWORD>(code));
      if (text) {
        // System message texts usually end in a line break, which would show up in the block's
        // output.
        while (!text->empty() && (text->back() == ' ' || text->back() == '\t' || text->back() == '\r' ||
                                  text->back() == '\n'))
          text->pop_back();
        m_message = *text;
      } else {
        m_message = code == static_cast<LONG>(0x80071F40) ? "Divide by zero error" : kUnknownError;
      }
      break;
    }
    case Board: {
      // Zeroed so that the message is empty if the call writes nothing.
      char text[128] = {};
      if (fmGetErrMsg(code, text, static_cast<INT>(sizeof text)) == fm::devlib::kConfigMissing)
        m_message = kConfigMissingText;
      else
        m_message = text;
      break;
    }
    case SerialX10:
      if (const char* t = serial_x10_text(code & 0xFFFF)) m_message = t;
      break;
    case Reserved:
      break;  // recognised, but it has no texts: the previous one stays
  }
}

void DVErrorMapCtrl::ExecuteBlock() {
  // Keeps this object alive while event handlers run, since one may release the last outside
  // reference.
  fm::ComPtr<IDispatch> hold(self_dispatch());
  translate();
  // Cleared before each event, so a cancel from an earlier run does not carry over.
  m_cancel_block = FALSE;
  FireBlockEvent(EVENT_RunBlock);
  if (m_cancel_block) return;
  FireBlockEvent(EVENT_StatusReady);
  ReportStatus(self_dispatch());
  FireBlockEvent(EVENT_ControlOut);
}

}  // namespace fmdaq
