// The "/doc", "/xls" and "/ppt" conversions: Word, Excel and PowerPoint binary files (and WPS, ET, DPS) to UTF-16 text per page.
#pragma once

#include "conversion.h"

namespace kavrin {

int ConvertWordBinary(const ConversionJob& job);
int ConvertExcelBinary(const ConversionJob& job);
int ConvertPowerPointBinary(const ConversionJob& job);

}  // namespace kavrin
