// CompanionWarnings where the library's debug output cannot be heard (Windows): it keeps nothing, and the call runs as it is.
#include "library_warnings.h"

namespace nxscan {

CompanionWarnings::CompanionWarnings() = default;

CompanionWarnings::~CompanionWarnings() = default;

std::vector<std::string> CompanionWarnings::Take() { return {}; }

void CompanionWarnings::LowerThisThread() {}

void CompanionWarnings::Receive() {}

}  // namespace nxscan
