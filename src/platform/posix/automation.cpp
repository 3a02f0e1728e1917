// POSIX automation: no automation servers exist here, so creating one fails as for a program that is not installed.
#include <cerrno>

#include "platform/automation.h"

namespace norvex {

namespace platform {

struct AutomationObject::Native {};

AutomationApartment::AutomationApartment() = default;

AutomationApartment::~AutomationApartment() = default;

AutomationObject::AutomationObject(std::unique_ptr<Native> native) : native_(std::move(native)) {}

AutomationObject::~AutomationObject() = default;

bool AutomationObject::server_hung() const { return false; }

AutomationResult AutomationObject::Invoke(int32_t /*dispid*/, AutomationCall /*call*/,
                                          const std::vector<AutomationArg>& /*arguments*/, bool /*by_reference*/) {
    AutomationResult result;
    result.error_text = NX("Automation is not available on this system");
    return result;
}

std::unique_ptr<AutomationObject> CreateAutomationServer(const nxstring& /*program_id*/, uint32_t /*call_limit_ms*/,
                                                         nxstring& error_text, int& error, ChildWatcher* /*servers*/) {
    error = ENOENT;
    error_text = NX("Invalid class string");
    return nullptr;
}

}  // namespace platform

}  // namespace norvex
