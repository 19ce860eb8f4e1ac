// The chip's 4,096-byte block of memory-mapped registers, and the one accessor every
// register operation goes through: an aligned 32-bit read, a 32-bit write, and the
// byte write the I2C register needs. Each is a single volatile access, in program
// order, never cached, merged or split.
#pragma once

#include "platform/kernel/wintypes.h"
#include "platform/ports/mmio.h"

class RegisterWindow {
public:
    enum { kSize = 4096 };

    DWORD Read(DWORD offset) const { return READ_REGISTER_ULONG(Register(offset)); }
    void Write(DWORD offset, DWORD value) { WRITE_REGISTER_ULONG(Register(offset), value); }
    void WriteByte(DWORD offset, BYTE value) {
        WRITE_REGISTER_UCHAR(reinterpret_cast<volatile UCHAR*>(Address(offset)), value);
    }

    // The window's address as the driver returned it.
    DWORD Linear() const { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(this)); }

private:
    // Never constructed: a RegisterWindow* is the mapping's address.
    RegisterWindow() = delete;
    uintptr_t Address(DWORD offset) const {
        return reinterpret_cast<uintptr_t>(this) + (offset & (kSize - 1));
    }
    volatile ULONG* Register(DWORD offset) const {
        return reinterpret_cast<volatile ULONG*>(Address(offset & ~3u));
    }
};

// NULL until the chip's constructor found and mapped the chip; then set for good.
extern RegisterWindow* g_registerWindow;
