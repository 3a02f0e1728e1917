// Excel 97-2003 (BIFF8) and Excel 5/95 (BIFF5) workbooks, and the ET workbooks of the same forms: the text of each sheet.
#pragma once

#include <string_view>

#include "office_text.h"

namespace kavrin {

// One piece per sheet (page = the sheet's position among the workbook's sheets, from 1): the
// sheet's name, then its cells row by row — shared and inline strings, numbers, and the cached
// results of formulas — then its header, footer, comments and text boxes. A FILEPASS record gives kEncrypted; a stream that is not BIFF8 or whose
// records or shared strings do not fit gives kMalformed. BIFF5 strings are 8-bit in the code
// page of the CODEPAGE record, read by `decode` (Windows-1252 without one).
OfficeText ReadExcelText(std::string_view workbook, const CodePageDecoder& decode = nullptr);

}  // namespace kavrin
