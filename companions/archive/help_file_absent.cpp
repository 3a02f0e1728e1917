// Help files in a build without chmlib: a help file request reads nothing.
#include "help_file.h"

namespace unvelo {

bool ReadHelpFile(const norvex::nxstring&, const MemberSink&) { return false; }

}  // namespace unvelo
