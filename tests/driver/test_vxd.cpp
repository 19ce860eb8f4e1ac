// Small driver images that exercise the loader: one that traces every message it gets
// through the test program, and broken ones the loader must refuse. Built with
// -DVXD_NAME=..., -DVXD_BLOCK_NAME="...", -DVXD_SIGNATURE=..., -DVXD_INIT_CARRY=...,
// -DVXD_OPEN_RESULT=... and optionally -DVXD_SIZE=... (the block's size field)
#include "platform/vmm/vxd.h"

#ifndef VXD_SIZE
#define VXD_SIZE 0x50
#endif

#define VXD_STR2(x) #x
#define VXD_STR(x) VXD_STR2(x)
#define VXD_DDB VXD_STR(VXD_NAME) "_DDB"

// Exported by the test program.
extern "C" void TestVxdTrace(DWORD message, DWORD code);

asm(".section .rodata\n"
    ".balign 16\n"
    ".globl " VXD_DDB "\n" VXD_DDB ":\n"
    ".long 0\n"
    ".short 0x0400, 0\n"
    ".byte 1, 0\n"
    ".short 0x8000\n"
    ".ascii \"" VXD_BLOCK_NAME "\"\n"
    ".long 0x80000000\n"
    ".long TestVxd_Control - " VXD_DDB "\n"
    ".long 0, 0, 0, 0, 0, 0, 0, 0\n"
    ".long " VXD_STR(VXD_SIGNATURE) "\n"
    ".long " VXD_STR(VXD_SIZE) "\n"
    ".long 0x52737631, 0x52737632, 0x52737633\n"
    ".text\n");

extern "C" __attribute__((visibility("hidden"), used)) VXD_RESULT TestVxd_Control(
    DWORD message, DWORD, DIOCPARAMETERS* p) {
    DWORD code = p ? p->dwIoControlCode : 0;
    TestVxdTrace(message, code);
    if (message == SYS_DYNAMIC_DEVICE_INIT) return {0, VXD_INIT_CARRY};
    if (message == W32_DEVICEIOCONTROL && code == DIOC_OPEN) return {VXD_OPEN_RESULT, 0};
    if (message == W32_DEVICEIOCONTROL && code == 7) return {31, 0};
    return {0, 0};
}
