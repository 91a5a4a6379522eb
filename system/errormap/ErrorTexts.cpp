/*
 * Sorts error codes into families and looks up fixed texts for five of them. A caller first passes
 * the whole code to error_family, which decides by sign, number range and the bits above the low
 * word, and then calls the lookup that belongs to the family. The GPIB and serial tables are keyed
 * by the low word alone, the other three by the complete 32-bit code, so the caller has to pass
 * the right form. The lookups share one linear search and answer an empty optional for a code
 * without a row, which leaves the fallback wording to the caller. The tables are constant and the
 * functions keep no state between calls.
 */
#include "system/errormap/ErrorTexts.h"

#include <algorithm>
#include <iterator>

namespace fmsystem {

namespace {

// One table entry, a key and its text. What the key means depends on the table: a bare low word
// such as 6 for GPIB, or a complete code such as 0x8D000005 for formulas. A row keyed in the wrong
// form compiles but is never matched.
struct Row {
  // Unsigned, because keys such as 0x80040E14 exceed the largest LONG; in these braced rows a
  // signed field would make the initializer a narrowing conversion, which the language rejects.
  DWORD code;
  // Points at a string literal, which lives as long as the program, so a row owns nothing and
  // needs no cleanup.
  const char* text;
};

// The array is taken by reference so that N is deduced from the table itself. Rows can be added or
// removed without maintaining a count or an end marker, and passing a plain pointer does not
// compile.
template <std::size_t N>
std::optional<std::string> find(const Row (&rows)[N], DWORD code) {
  // The scan runs from the first row and stops at the first equal key. The rows therefore need no
  // sorting, but if a code were entered twice, only the earlier text would ever be returned.
  const auto it = std::find_if(std::begin(rows), std::end(rows), [&](const Row& r) { return r.code == code; });
  // An absent row is reported as no value and not as an empty string, so that callers can attach
  // their own fallback with value_or. That is how the same miss becomes "Unknown error" for a
  // formula code and "Unknown Winsock error" for a socket code.
  if (it == std::end(rows)) return std::nullopt;
  // The literal is copied into a new string, so the caller may change or keep the result without
  // touching the table.
  return std::string(it->text);
}

// Keyed by the low word of the code: 0x8E000006 is looked up as 6 and gives "Time Out". The
// numbering has gaps, for instance 8, 9 and 13, and those fall to the caller's unknown text. Zero
// is left out because text_of answers it before the lookup. The caller also puts "GPIB Error: " in
// front, so the texts here carry no prefix of their own.
const Row kGpib[] = {
    {1, "Not Controller"}, {2, "No Listener"}, {3, "Addr Error"}, {4, "Invalid Argument"},
    {5, "Not System Controller"}, {6, "Time Out"}, {7, "Non-Existant Board"}, {10, "Library Busy"},
    {11, "Function Not Implemented"}, {12, "File System Error"}, {14, "Command Error"},
    {15, "Serial Poll Failed"}, {16, "Stuck SRQ"}, {20, "Table problem"}, {247, "No IRQ configured"},
    {249, "Driver problem"}, {250, "Buffer overflow"}, {251, "Simultaneous library calls"},
    {252, "Invalid board type"}, {255, "Program break."},
};

// Keyed by the low word, like the GPIB table: 0x8C00000A is looked up as 10 and gives the text for
// a failed write. Unlike GPIB, zero gets no special answer in text_of, so 0x8C000000 finds no row
// and ends as "Unknown error".
const Row kSerial[] = {
    {1, "Error opening and setting up serial com port."},
    {2, "Selected module is not responding. Verify house/unit codes"},
    {3, "X-10 module is not accepting on/off command."},
    {4, "X-10 module is not accepting repetition register value for dim/bright command."},
    {5, "X-10 module is not accepting dim/bright command."},
    {10, "Could not write to serial com port."},
    {11, "Could not read from serial com port."},
};

// Keyed by the complete code, so the 0x8D000000 part belongs in each row. There is no row for
// 0x8D000006, and that code ends as "Unknown error" in text_of. A new row needs the same upper
// half, because error_family sends only such codes to this table.
const Row kFormula[] = {
    {0x8D000001, "Math exception occurred during formula evaluation."},
    {0x8D000002, "Unexpected character found in math formula."},
    {0x8D000003, "Closing parenthesis expected in math formula."},
    {0x8D000004, "Unexpected closing parenthesis found in math formula."},
    {0x8D000005, "Incomplete math formula."},
    {0x8D000007, "Exponent term expected in math formula."},
    {0x8D000008, "Multiplication term expected in math formula."},
    {0x8D000009, "Divisor term expected in math formula."},
    {0x8D00000A, "Modulus divisor term expected in math formula."},
    {0x8D00000B, "Addition term expected in math formula."},
    {0x8D00000C, "Subtraction term expected in math formula."},
    {0x8D00000D, "Unrecognized keyword in math formula."},
    {0x8D00000E, "Unrecognized character in math formula."},
    {0x8D00000F, "Parameter required for intrinsic function in math formula."},
    {0x8D000010, "Opening parenthesis expected in math formula."},
    {0x8D000011, "Enter a formula to evaluate."},
    {0x8D000012, "Divide by zero error occurred during formula evaluation."},
    {0x8D000013, "Reference to undefined variable name in math formula."},
};

// Keyed by the plain positive decimal number. The first and last rows, 10004 and 10101, coincide
// with the limits tested in error_family; a row added outside them would not be reached until that
// range is widened too. Numbers inside the range without a row, such as 10072, get the caller's
// Winsock fallback and are not passed on to the system's message lookup.
const Row kWinSock[] = {
    {10004, "The (blocking) call was canceled via WSACancelBlockingCall"},
    {10009, "Bad file handle"},
    {10013, "The requested address is a broadcast address, but the appropriate flag was not set"},
    {10014, "Bad socket address"},
    {10022, "Invalid argument supplied to Winsock function"},
    {10024, "Too many open sockets"},
    {10035, "Operation could not be completed immediately"},
    {10036, "A blocking Windows Sockets operation is in progress"},
    {10037, "The asynchronous routine being canceled has already completed"},
    {10038, "Socket operation attempted on non-socket"},
    {10039, "A destination address is required"},
    {10040, "The datagram was too large to fit into the specified buffer and was truncated"},
    {10041, "The specified protocol is the wrong type for this socket"},
    {10042, "The option is unknown or unsupported"},
    {10043, "The specified protocol is not supported"},
    {10044, "The specified socket type is not supported by this address family"},
    {10045, "The referenced socket does not support that operation"},
    {10046, "Protocol family not supported"},
    {10047, "The specified address family is not supported"},
    {10048, "The specified address is already in use"},
    {10049, "The specified address is not available from the local machine"},
    {10050, "The Windows Sockets implementation has detected that the network subsystem has failed"},
    {10051, "The network can't be reached from this host at this time"},
    {10052, "The network connection was dropped on reset"},
    {10053, "The connection was aborted due to timeout or other failure"},
    {10054, "The virtual circuit was reset by the remote side"},
    {10055, "Socket not created due to lack of buffer space"},
    {10056, "The socket is already connected"},
    {10057, "The socket is not connected"},
    {10058, "The socket has been shut down"},
    {10059, "Too many references to system object"},
    {10060, "Attempt to connect timed out without establishing a connection"},
    {10061, "The attempt to connect was rejected"},
    {10062, "Cannot translate name"},
    {10063, "Name was too long"},
    {10064, "Operation failed because host is down"},
    {10065, "No route to host"},
    {10066, "Cannot remove a directory that is not empty"},
    {10067, "Too many applications accessing a single socket"},
    {10068, "Out of quota"},
    {10069, "Ran out of disk quota"},
    {10070, "File handle reference is no longer available"},
    {10071, "Item is not available locally"},
    {10091, "Underlying network subsytem is not ready for network communication"},
    {10092, "The version of WinSock API support requested is not provided in this implementation"},
    {10093, "WinSock subsystem not properly initialized"},
    {10101, "Virtual circuit has gracefully terminated connection"},
};

// CDO and mail system, OLE DB, distributed transactions, ADO and the mail control.
const Row kDataAccess[] = {
    {0x80040102, "CDO Not supported"},
    {0x8004010F, "Email item not found - may be attachment does not exist"},
    {0x80040111, "Logon to email system failed"},
    {0x80040113, "User cancelled action"},
    {0x80040115, "Network error"},
    {0x8004011B, "Corrupt data"},
    {0x8004011C, "Email system is not configured"},
    {0x80040120, "The email system password must be changed"},
    {0x80040121, "The email system password has expired"},
    {0x80040122, "This email account is invalid"},
    {0x80040123, "Email system access is not allowed at this time for this user"},
    {0x80040124, "This email account has been disabled"},
    {0x80040301, "Invalid parameter entry"},
    {0x80040302, "Invalid parameter entry"},
    {0x80040303, "Invalid parameter entry"},
    {0x80040304, "Invalid parameter entry"},
    {0x80040305, "Message too big for email system"},
    {0x80040401, "The email system did not respond in given time"},
    {0x80040607, "The message has no recipients"},
    {0x80040700, "A message recipient is ambiguous"},
    {0x80040E00, "Invalid accessor"},
    {0x80040E01, "Creating another row would have exceeded the total number of active rows supported by the rowset"},
    {0x80040E02, "Unable to write with a read-only accessor"},
    {0x80040E03, "Given values violate the database schema"},
    {0x80040E04, "Invalid row handle"},
    {0x80040E05, "An object was open"},
    {0x80040E06, "Invalid chapter"},
    {0x80040E07, "A literal value in the command could not be converted to the correct type due to a reason other "
                 "than data overflow"},
    {0x80040E08, "Invalid binding info"},
    {0x80040E09, "Permission denied"},
    {0x80040E0A, "Specified column does not contain bookmarks or chapters"},
    {0x80040E0B, "Some cost limits were rejected"},
    {0x80040E0C, "No command has been set for the command object"},
    {0x80040E0D, "Unable to find a query plan within the given cost limit"},
    {0x80040E0E, "Invalid bookmark"},
    {0x80040E0F, "Invalid lock mode"},
    {0x80040E10, "No value given for one or more required parameters"},
    {0x80040E11, "Invalid column ID"},
    {0x80040E12, "Invalid ratio"},
    {0x80040E13, "Invalid value"},
    {0x80040E14, "The command contained one or more errors"},
    {0x80040E15, "The executing command cannot be canceled"},
    {0x80040E16, "The provider does not support the specified dialect"},
    {0x80040E17, "A data source with the specified name already exists"},
    {0x80040E18, "The rowset was built over a live data feed and cannot be restarted"},
    {0x80040E19, "No key matching the described characteristics could be found within the current range"},
    {0x80040E1A, "Ownership of this tree has been given to the provider"},
    {0x80040E1B, "The provider is unable to determine identity for newly inserted rows"},
    {0x80040E1C, "No nonzero weights specified for any goals supported, so goal was rejected; current goal was not "
                 "changed"},
    {0x80040E1D, "Requested conversion is not supported"},
    {0x80040E1E, "lRowsOffset would position you past either end of the rowset, regardless of the cRows value "
                 "specified; cRowsObtained is 0"},
    {0x80040E1F, "Information was requested for a query, and the query was not set"},
    {0x80040E20, "Provider called a method from IRowsetNotify in the consumer and the method has not yet returned"},
    {0x80040E21, "Errors occurred"},
    {0x80040E22, "A non-NULL controlling IUnknown was specified and the object being created does not support "
                 "aggregation"},
    {0x80040E23, "A given HROW referred to a hard- or soft-deleted row"},
    {0x80040E24, "The rowset does not support fetching backwards"},
    {0x80040E25, "All HROWs must be released before new ones can be obtained"},
    {0x80040E26, "One of the specified storage flags was not supported"},
    {0x80040E27, "The comparison operator was invalid"},
    {0x80040E28, "The specified status flag was neither DBCOLUMNSTATUS_OK nor DBCOLUMNSTATUS_ISNULL"},
    {0x80040E29, "The rowset cannot scroll backwards"},
    {0x80040E2A, "Invalid region handle"},
    {0x80040E2B, "The specified set of rows was not contiguous to or overlapping the rows in the specified watch "
                 "region"},
    {0x80040E2C, "A transition from ALL* to MOVE* or EXTEND* was specified"},
    {0x80040E2D, "The specified region is not a proper subregion of the region identified by the given watch region "
                 "handle"},
    {0x80040E2E, "The provider does not support multi-statement commands"},
    {0x80040E2F, "A specified value violated the integrity constraints for a column or table"},
    {0x80040E30, "The given type name was unrecognized"},
    {0x80040E31, "Execution aborted because a resource limit has been reached; no results have been returned"},
    {0x80040E32, "Cannot clone a command object whose command tree contains a rowset or rowsets"},
    {0x80040E33, "Cannot represent the current tree as text"},
    {0x80040E34, "The specified index already exists"},
    {0x80040E35, "The specified index does not exist"},
    {0x80040E36, "The specified index was in use"},
    {0x80040E37, "The specified table does not exist"},
    {0x80040E38, "The rowset was using optimistic concurrency and the value of a column has been changed since it "
                 "was last read"},
    {0x80040E39, "Errors were detected during the copy"},
    {0x80040E3A, "A specified precision was invalid"},
    {0x80040E3B, "A specified scale was invalid"},
    {0x80040E3C, "Invalid table ID"},
    {0x80040E3D, "A specified type was invalid"},
    {0x80040E3E, "A column ID occurred more than once in the column list"},
    {0x80040E3F, "The specified table already exists"},
    {0x80040E40, "The specified table was in use"},
    {0x80040E41, "The specified locale ID was not supported"},
    {0x80040E42, "The specified record number is invalid"},
    {0x80040E43, "Although the bookmark was validly formed, no row could be found to match it"},
    {0x80040E44, "The value of a property was invalid"},
    {0x80040E45, "The rowset was not chaptered"},
    {0x80040E46, "Invalid accessor"},
    {0x80040E47, "Invalid storage flags"},
    {0x80040E48, "By-ref accessors are not supported by this provider"},
    {0x80040E49, "Null accessors are not supported by this provider"},
    {0x80040E4A, "The command was not prepared"},
    {0x80040E4B, "The specified accessor was not a parameter accessor"},
    {0x80040E4C, "The given accessor was write-only"},
    {0x80040E4D, "Authentication failed"},
    {0x80040E4E, "The change was canceled during notification; no columns are changed"},
    {0x80040E4F, "The rowset was single-chaptered and the chapter was not released"},
    {0x80040E50, "Invalid source handle"},
    {0x80040E51, "The provider cannot derive parameter info and SetParameterInfo has not been called"},
    {0x80040E52, "The data source object is already initialized"},
    {0x80040E53, "The provider does not support this method"},
    {0x80040E54, "The number of rows with pending changes has exceeded the set limit"},
    {0x80040E55, "The specified column did not exist"},
    {0x80040E56, "There are pending changes on a row with a reference count of zero"},
    {0x80040E57, "A literal value in the command overflowed the range of the type of the associated column"},
    {0x80040E58, "The supplied HRESULT was invalid"},
    {0x80040E59, "The supplied LookupID was invalid"},
    {0x80040E5A, "The supplied DynamicErrorID was invalid"},
    {0x80040E5B, "Unable to get visible data for a newly inserted row that has not yet been updated"},
    {0x80040E5C, "Invalid conversion flag"},
    {0x80040E5D, "The given parameter name was unrecognized"},
    {0x80040E5E, "Multiple storage objects can not be open simultaneously"},
    {0x80040E5F, " The requested filter could not be opened"},
    {0x80040E60, "The requested order could not be opened"},
    {0x80040E61, "Bad tuple"},
    {0x80040E62, "Bad coordinate"},
    {0x80040E63, "The given axis was not valid for this dataset"},
    {0x80040E64, "One or more of the given cell ordinals was invalid"},
    {0x80040E65, "The supplied column ID was not valid"},
    {0x80040E67, "The supplied command does not have a DBID"},
    {0x80040E68, "The supplied DBID already exists"},
    {0x80040E69, "The maximum number of sessions supported by the provider has already been created"},
    {0x80040E6A, "The index ID is invalid"},
    {0x80040E6B, "The initialization string is not in the expected form"},
    {0x80040E6C, "The OLE DB root enumerator did not return any providers that matched any of the requested source "
                 "types"},
    {0x80040E6D, "The initialization string specifies a provider that does not match the currently active provider"},
    {0x80040E6E, "The specified DBID is invalid"},
    {0x80040E6F, "The ConstraintType was invalid or not supported by the provider"},
    {0x80040E70, "The ConstraintType was not CONSTRAINTTYPE_FOREIGNKEY and cForeignKeyColumns was not zero"},
    {0x80040E71, "The Deferrability was invalid or the value was not supported by the provider"},
    {0x80040E72, "The MatchType was invalid or the value was not supported by the provider"},
    {0x80040E73, "The UpdateRule or DeleteRule was invalid or the value was not supported by the provider"},
    {0x80040E74, "The specified constraint does not exist"},
    {0x80040E75, "The specified constraint already exists"},
    {0x8004D001, "Retaining commit is not supported, or a new unit of work could not be created. The commit "
                 "succeeded and the session is in auto-commit mode. Commit was called on a distributed transaction "
                 "with fRetaining set to TRUE."},
    {0x8004D002, "The transaction failed to commit for an unknown reason. The transaction was aborted."},
    {0x8004D00E, "Unable to commit the transaction because it had already been implicitly or explicitly committed "
                 "or aborted. This call was ignored."},
    {0x8004D00F, "An invalid combination of commit flags was specified, or grfRM was not equal to zero. This call "
                 "was ignored."},
    {0x8004D016, "The transaction status is in doubt. A communication failure occurred, or a transaction manager or "
                 "resource manager has failed."},
    {0x8004D018, "A commit or abort operation was already in progress. This call was ignored."},
    {0x8004D019, "The transaction was aborted before Commit was called."},
    {0x8004D01C, "The connection to the transaction manager failed. The transaction was aborted."},
    {0x800A0BB8, "Provider failed to perform the requested operation."},
    {0x800A0BB9, "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one "
                 "another."},
    {0x800A0BBA, "An error occurred while opening the requested file."},
    {0x800A0BBB, "Cannot read the file."},
    {0x800A0BBC, "Write to file failed."},
    {0x800A0BCD, "Either the BOF or EOF property is True, or the current record has been deleted. The requested "
                 "operation requires a current record."},
    {0x800A0C93, "The operation requested by the application is not allowed in this context."},
    {0x800A0C94, "The provider cannot be changed once the connection is open."},
    {0x800A0CAE, "The operation is not allowed while a transaction is in progress."},
    {0x800A0CB3, "The object or provider is not capable of performing the requested operation."},
    {0x800A0CC1, "An item cannot be found in the collection corresponding to the requested name or ordinal."},
    {0x800A0D27, "The object is already in the collection and cannot be appended."},
    {0x800A0D5C, "The object referenced by the application does not point to a valid object."},
    {0x800A0D5D, "The application is using a value of the wrong type for the current operation."},
    {0x800A0E78, "The operation is not allowed when the object is closed."},
    {0x800A0E79, "The operation is not allowed when the object is open."},
    {0x800A0E7A, "Provider cannot be found. It may not be properly installed."},
    {0x800A0E7B, "The operation is not allowed on an object referencing a closed or invalid connection."},
    {0x800A0E7C, "Improper parameter information was given."},
    {0x800A0E7D, "The connection cannot be used to perform this operation. It is either closed or invalid in this "
                 "context."},
    {0x800A0E7E, "The operation cannot be performed while processing events."},
    {0x800A0E7F, "The operation is not allowed when the object is executing."},
    {0x800A0E80, "The operation has been cancelled by the user."},
    {0x800A0E81, "The operation is not allowed while connecting."},
    {0x800A0E82, "The transaction is not valid."},
    {0x800A0E83, "The operation is not allowed when the object is not executing."},
    {0x800A0E84, "The safety settings on this computer prohibit accessing a data source on another domain."},
    {0x800A0E87, "The data value conflicts with the integrity constraints of the field."},
    {0x800A0E88, "Insufficent permission prevents writing to the field."},
    {0x800A0E89, "The data value is too large to be represented by the field data type."},
    {0x800A0E8A, "The data value conflicts with the data type or constraints of the field."},
    {0x800A0E8B, "The data value cannot be converted to the field's type: its sign does not fit."},
    {0x800A0E8C, "The data value cannot be converted for reasons other than sign mismatch or data overflow."},
    {0x800A0E8D, "The data value cannot be set or retrieved because the field does not exist yet."},
    {0x800A0E8E, "The field does not exist on this row."},
    {0x800A0E8F, "The resource named by the URL does not exist."},
    {0x800A0E90, "Permissions are insufficient to access the tree or subtree."},
    {0x800A0E91, "The URL contains invalid characters."},
    {0x800A0E92, "The resource is locked by another process."},
    {0x800A0E93, "A resource already exists at the specified destination."},
    {0x800A0E94, "The server cannot complete the operation."},
    {0x800A0E95, "The provider cannot locate the storage device named by the URL."},
    {0x800A0E96, "The storage device has run out of space."},
    {0x800A0E97, "The resource is outside the scope of the current record."},
    {0x800A0E98, "The operation could not be completed and its status is unavailable."},
    {0x800A0E99, "The named row referenced by the URL does not exist."},
    {0x800A0E9A, "The resource to delete is outside the scope of the current record."},
    {0x800A0E9B, "The property is not valid for this column."},
    {0x800A0E9C, "The property option is not valid."},
    {0x800A0E9D, "The property value is not valid."},
    {0x800A0E9E, "Setting this property caused a conflict with other properties."},
    {0x800A0E9F, "Not all of the properties could be set."},
    {0x800A0EA0, "The property was not set."},
    {0x800A0EA1, "The property cannot be set."},
    {0x800A0EA2, "The property is not supported."},
    {0x800A0EA3, "The catalog has not been set."},
    {0x800A0EA4, "The connection cannot be changed."},
    {0x800A0EA5, "The fields could not be updated."},
    {0x800A0EA6, "The provider does not support share restrictions."},
    {0x800A0EA7, "The provider does not support the requested kind of share restriction."},
    {0x800A7D01, "User canceled process"},
    {0x800A7D02, "Unknown Failure"},
    {0x800A7D03, "Login has failed"},
    {0x800A7D04, "Disk is full"},
    {0x800A7D05, "Insufficient memory"},
    {0x800A7D06, "Access denied"},
    {0x800A7D08, "Too many sessions"},
    {0x800A7D09, "Too many files"},
    {0x800A7D0A, "Too many recipients"},
    {0x800A7D0B, "Attachment not found"},
    {0x800A7D0C, "Failure on opening attachment"},
    {0x800A7D0D, "Failure attempting to write an attachment"},
    {0x800A7D0E, "Unknown recipient"},
    {0x800A7D0F, "Invalid recipient type"},
    {0x800A7D10, "No messages"},
    {0x800A7D11, "Invalid message"},
    {0x800A7D12, "Text is too large"},
    {0x800A7D13, "Invalid session"},
    {0x800A7D14, "Type not supported"},
    {0x800A7D15, "Ambiguous recipient"},
    {0x800A7D16, "Message in use"},
    {0x800A7D17, "Network failure"},
    {0x800A7D18, "Invalid editfields"},
    {0x800A7D19, "Invalid recipients"},
    {0x800A7D1A, "Not supported"},
};

}  // namespace

// Picks the family by a chain of tests in which the first match wins, so the order is part of the
// result. Every input gets a family, because whatever no test claims falls through to System. The
// family says only who should explain the code, not that a text exists: 0x8D000006 is a Formula
// code although the formula table has no row for it.
ErrorFamily error_family(LONG c) {
  // The same 32 bits seen as unsigned, so that they can be masked and compared with constants
  // above 0x7FFFFFFF. The signed c is kept alongside for the range and sign tests.
  const DWORD u = static_cast<DWORD>(c);
  // Keeps bits 16 to 27 and clears both the low word and the top four bits. 0x8E000006 and
  // 0x0E000006 thus both give 0x0E000000, which is why most tests below also check the sign. The
  // three bits under the sign bit are not examined by the masked tests, so 0xCE000006 is classed
  // as GPIB just like 0x8E000006.
  const DWORD m = u & 0x0FFF0000;
  // Zero has to be taken out first: its masked value is 0 and it lies in none of the ranges below,
  // so it would otherwise end in System and be looked up as a system message.
  if (c == 0) return ErrorFamily::None;
  // The acquisition blocks report the library's codes marked with 0x0F000000, so positive as well.
  if ((c >= 1 && c <= 700) || m == 0x0F000000) return ErrorFamily::Board;
  // The sign test replaces the top bit lost in the mask. 0x8E000006 is negative as a LONG and
  // matches; 0x0E000006 is positive, matches none of the tests and goes to System.
  if (c < 0 && m == 0x0E000000) return ErrorFamily::Gpib;
  // 0x8C000001 masks to 0x0C000000 and matches. Only the low word, here 1, is later used for the
  // table, so the bits cleared by the mask do not affect the text that is found.
  if (c < 0 && m == 0x0C000000) return ErrorFamily::SerialX10;
  // These two codes are compared whole and must come before the data access test. 0x800A03EC masks
  // to 0x000A0000 and would be claimed there, where it has no row and would end as "Unknown
  // error". 0x80020009 masks to 0x00020000, which no later test accepts, so without this line it
  // would go to System. In text_of the first of the pair gets the worksheet text and the other
  // "Invalid input".
  if (u == 0x80020009 || u == 0x800A03EC) return ErrorFamily::Spreadsheet;
  // Two upper halves share one family and one table: 0x80040E14 masks to 0x00040000 and 0x800A0E78
  // to 0x000A0000. The claim covers the whole of both ranges, so a code without a row, such as
  // 0x80040154, is answered with the caller's unknown text and the system's messages are not
  // asked.
  if (c < 0 && (m == 0x00040000 || m == 0x000A0000)) return ErrorFamily::DataAccess;
  // Only the plain positive numbers count here. 10048 matches, but the same error wrapped as the
  // HRESULT 0x80072740 is negative and masks to 0x00070000, so it goes to System and gets the
  // system's wording. The range cannot collide with the board codes, whose unmarked numbers stop
  // at 700.
  if (c >= 10004 && c <= 10101) return ErrorFamily::WinSock;
  // 0x8D000012 masks to 0x0D000000 and matches. The later lookup compares the complete code, so
  // 0xCD000012 is also classed here but finds no row and ends as "Unknown error".
  if (c < 0 && m == 0x0D000000) return ErrorFamily::Formula;
  // 0x8B000001 masks to 0x0B000000. No table stands behind this family: text_of knows that single
  // code and gives "Unknown error" for the rest.
  if (c < 0 && m == 0x0B000000) return ErrorFamily::Timer;
  // The value 0x000B0000 is easily confused with the 0x0B000000 of the line above, but it sits
  // eight bits lower: 0x800B0101 matches here and 0x8B000101 matches there. For this family
  // text_of passes on the low word alone, so 0x800B0101 is asked for as 257.
  if (c < 0 && m == 0x000B0000) return ErrorFamily::Multimedia;
  // Takes what is left, among it positive numbers from 701 up outside the Winsock range, HRESULTs
  // such as 0x80070005, and small negative numbers: -1 masks to 0x0FFF0000, which no test accepts.
  // Plain 5 does not get this far, since the board range has already claimed it. A new family
  // needs its test above this line and its own case in text_of.
  return ErrorFamily::System;
}

// Expects the low word and not the complete code. The parameter type enforces this by cutting off
// the upper half, and widening a WORD to the unsigned key adds no sign bits, so 6 is compared as
// 6.
std::optional<std::string> gpib_name(WORD low) { return find(kGpib, low); }
// Also takes the low word alone. The numbers overlap with the GPIB ones, 1 being "Not Controller"
// there and a port opening failure here, so the family must be settled before either function is
// called.
std::optional<std::string> serial_x10_text(WORD low) { return find(kSerial, low); }
// Needs the complete code, since both upper halves of the family are stored in the rows. The cast
// keeps the bits and changes only how they are read: -2147217900 becomes 0x80040E14 and matches
// its row. Passing just 0x0E14 would find nothing.
std::optional<std::string> data_access_text(LONG code) { return find(kDataAccess, static_cast<DWORD>(code)); }
// The codes of this family are positive, so the cast leaves their value unchanged and only fits
// them to the key type. A wrapped code such as 0x80072740 is not unwrapped here and would find no
// row.
std::optional<std::string> winsock_text(LONG code) { return find(kWinSock, static_cast<DWORD>(code)); }
// Needs the complete code, upper half included. A LONG of -1929379839 is read as 0x8D000001 and
// matches the first row, while its low word 1 alone would match none.
std::optional<std::string> formula_text(LONG code) { return find(kFormula, static_cast<DWORD>(code)); }

}  // namespace fmsystem
