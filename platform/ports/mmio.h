// Memory-mapped register access: one aligned 32-bit read, one 32-bit write or one
// byte write, each a single volatile access in program order. Register windows that
// the virtual PC mapped reach its device models synchronously; any other address is
// plain memory and is accessed directly, as real hardware would be.
#pragma once

#include "platform/kernel/wintypes.h"

ULONG READ_REGISTER_ULONG(volatile ULONG* reg);
void WRITE_REGISTER_ULONG(volatile ULONG* reg, ULONG value);
void WRITE_REGISTER_UCHAR(volatile UCHAR* reg, UCHAR value);
