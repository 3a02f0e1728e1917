// The "/eml" conversion: a mail's header lines and text parts as UTF-8 texts, its attachments as files of their own type.
#pragma once

#include "conversion.h"

namespace kavrin {

int ConvertEml(const ConversionJob& job);

}  // namespace kavrin
