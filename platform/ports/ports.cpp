#include "platform/ports/ports.h"

#include "platform/vmm/virtual_pc.h"

DWORD _inpd(WORD port) {
    machine::Machine& pc = pelmo::platform::VirtualPc();
    if (pc.PortIoRefused()) throw pelmo::platform::ProcessorFault(EXCEPTION_PRIV_INSTRUCTION);
    return pc.PortRead32(port);
}

DWORD _outpd(WORD port, DWORD value) {
    machine::Machine& pc = pelmo::platform::VirtualPc();
    if (pc.PortIoRefused()) throw pelmo::platform::ProcessorFault(EXCEPTION_PRIV_INSTRUCTION);
    pc.PortWrite32(port, value);
    return value;
}
