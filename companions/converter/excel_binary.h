// Excel 97-2003 (BIFF8) workbooks, and the ET workbooks of the same form: the text of each sheet.
#pragma once

#include <string_view>

#include "office_text.h"

namespace kavrin {

// One piece per sheet (page = the sheet's position among the workbook's sheets, from 1): the
// sheet's name, then its cells row by row — shared and inline strings, numbers, and the cached
// results of formulas — then its header, footer, comments and text boxes. A FILEPASS record gives kEncrypted; a stream that is not BIFF8 or whose
// records or shared strings do not fit gives kMalformed.
OfficeText ReadExcelText(std::string_view workbook);

}  // namespace kavrin
