// Ring-3 port I/O, where the program executes port instructions itself. On the
// virtual PC the cycles reach its PCI host bridge. A machine that refuses ring-3
// port I/O answers the first instruction with the processor's fault.
#pragma once

#include <exception>

#include "platform/kernel/wintypes.h"

#define EXCEPTION_PRIV_INSTRUCTION 0xC0000096u

DWORD _inpd(WORD port);
// Returns the value written.
DWORD _outpd(WORD port, DWORD value);

namespace pelmo::platform {

// Raised by a port instruction the system does not allow; only a handler that
// catches everything sees it, as it would see the processor's own fault.
class ProcessorFault : public std::exception {
public:
    explicit ProcessorFault(DWORD code) : code_(code) {}
    DWORD Code() const { return code_; }
    const char* what() const noexcept override { return "privileged instruction"; }

private:
    DWORD code_;
};

}  // namespace pelmo::platform
