// DMAPOOL's control procedure called directly, as the system calls it: the result in
// EAX with the carry flag, and what each request asks of the VMM services.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "machine/low_mapping.h"
#include "machine/machine.h"
#include "platform/kernel/device_loader.h"
#include "platform/vmm/virtual_pc.h"
#include "platform/vmm/vxd.h"

namespace {

class DmapoolControl : public ::testing::Test {
protected:
    void SetUp() override {
        pelmo::platform::InstallVirtualPc(machine::DefaultMachineConfig());
        std::string path = std::string(pelmo::kernel::DriverFolder()) + "/DMAPOOL.VXD";
        image_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(image_, nullptr) << dlerror();
        auto* ddb = static_cast<const VxD_Desc_Block*>(dlsym(image_, "DMAPOOL_DDB"));
        ASSERT_NE(ddb, nullptr);
        control_ = reinterpret_cast<PFN_VXD_CONTROL>(VxdFixup(ddb, ddb->DDB_Control_Proc));
        ASSERT_NE(control_, nullptr);
    }
    void TearDown() override {
        if (image_) dlclose(image_);
    }

    // Words below 4 GiB for the parameter block's buffers: [0..1] in, [2..3] out, [4] count.
    DWORD* Words() { return reinterpret_cast<DWORD*>(buffers_.data()); }
    DWORD Address(int word) { return buffers_.address() + 4 * word; }

    VXD_RESULT Request(DWORD code, DWORD inSize, DWORD outSize) {
        DIOCPARAMETERS p{};
        p.dwIoControlCode = code;
        p.lpvInBuffer = Address(0);
        p.cbInBuffer = inSize;
        p.lpvOutBuffer = Address(2);
        p.cbOutBuffer = outSize;
        p.lpcbBytesReturned = Address(4);
        return control_(W32_DEVICEIOCONTROL, 1, &p);
    }

    void* image_ = nullptr;
    PFN_VXD_CONTROL control_ = nullptr;
    machine::LowMapping buffers_{4096, machine::LowMapping::Access::ReadWrite};
};

}  // namespace

TEST_F(DmapoolControl, SystemMessagesSucceedWithCarryClear) {
    struct {
        DWORD message;
        DWORD eax;
    } cases[] = {
        {SYS_DYNAMIC_DEVICE_INIT, 0},
        {SYS_DYNAMIC_DEVICE_EXIT, 0},
        // Anything else: the message number stays as the value.
        {0x00, 0x00},
        {0x05, 0x05},
        {0x1D, 0x1D},
        {0x24, 0x24},
        {0x1234, 0x1234},
    };
    for (const auto& c : cases) {
        VXD_RESULT r = control_(c.message, 1, nullptr);
        EXPECT_EQ(r.eax, c.eax) << c.message;
        EXPECT_EQ(r.carry, 0u) << c.message;
    }
}

TEST_F(DmapoolControl, RequestResultsCarryAndWhatTheyAskOfTheVmm) {
    using pelmo::platform::LastVmmCalls;
    DWORD* w = Words();

    // Close and version: 0 with carry clear.
    EXPECT_EQ(Request(static_cast<DWORD>(-1), 0, 0).eax, 0u);
    EXPECT_EQ(Request(static_cast<DWORD>(-1), 0, 0).carry, 0u);
    w[2] = 0;
    w[4] = 0;
    VXD_RESULT version = Request(0, 0, 4);
    EXPECT_EQ(version.eax, 0u);
    EXPECT_EQ(version.carry, 0u);
    EXPECT_EQ(w[2], 0x100u);
    EXPECT_EQ(w[4], 4u);

    // Map: _MapPhysToLinear(address, length, 0); 0 with carry set.
    w[0] = 0xE3000000;
    w[1] = 4096;
    w[2] = 0;
    w[4] = 0x77;
    VXD_RESULT map = Request(1, 8, 4);
    EXPECT_EQ(map.eax, 0u);
    EXPECT_EQ(map.carry, 1u);
    EXPECT_NE(w[2], 0u);
    EXPECT_EQ(w[4], 0x77u);  // no count
    auto m = LastVmmCalls().map;
    EXPECT_EQ(m.physAddr, 0xE3000000u);
    EXPECT_EQ(m.nBytes, 4096u);
    EXPECT_EQ(m.flags, 0u);

    // Allocate: 169 pages of system memory, contiguous, fixed, within page 0x10000.
    w[0] = 691200;
    w[2] = w[3] = 0x5A5A5A5A;
    VXD_RESULT allocate = Request(2, 4, 8);
    EXPECT_EQ(allocate.eax, 0u);
    EXPECT_EQ(allocate.carry, 1u);
    auto a = LastVmmCalls().allocate;
    EXPECT_EQ(a.nPages, 169u);
    EXPECT_EQ(a.pType, static_cast<DWORD>(PG_SYS));
    EXPECT_EQ(a.vm, 0u);
    EXPECT_EQ(a.alignMask, 0u);
    EXPECT_EQ(a.minPhys, 0u);
    EXPECT_EQ(a.maxPhys, 0x10000u);
    EXPECT_TRUE(a.physAddrGiven);
    EXPECT_EQ(a.flags, 0x0000000Eu);
    DWORD handle = w[2];
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(handle, pelmo::platform::VirtualPc().Memory().LinearOf(w[3]));
    EXPECT_EQ(w[4], 0x77u);

    // Free: _PageFree(handle, 0); 0 with carry set.
    w[0] = handle;
    VXD_RESULT release = Request(3, 4, 0);
    EXPECT_EQ(release.eax, 0u);
    EXPECT_EQ(release.carry, 1u);
    EXPECT_EQ(LastVmmCalls().pageFree.hMem, handle);
    EXPECT_EQ(LastVmmCalls().pageFree.flags, 0u);
    EXPECT_EQ(pelmo::platform::VirtualPc().Memory().AllocatedPages(), 0u);

    // Codes outside -1..3: error 1, nothing asked of the system.
    auto calls = LastVmmCalls();
    for (DWORD code : {DWORD{4}, static_cast<DWORD>(-2), DWORD{0x7FFFFFFF}})
        EXPECT_EQ(Request(code, 8, 8).eax, static_cast<DWORD>(ERROR_INVALID_FUNCTION)) << code;
    auto after = LastVmmCalls();
    EXPECT_EQ(after.map.calls + after.allocate.calls + after.pageFree.calls,
              calls.map.calls + calls.allocate.calls + calls.pageFree.calls);
    EXPECT_EQ(w[4], 0x77u);
}
