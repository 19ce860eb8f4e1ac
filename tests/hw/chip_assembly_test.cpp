// The chip object as a whole: the components' part of construction, the signal
// test and the capture control reached through the chip, deletion through a base.
#include <gtest/gtest.h>

#include <type_traits>

#include "hw/capture_chip.h"
#include "platform/user/user.h"
#include "tests/hw/chip_fixture.h"

namespace {

class ChipAssemblyTest : public ChipTest {
protected:
    void SetUp() override {
        ChipTest::SetUp();
        // The chip finds and maps the card itself.
        g_registerWindow = NULL;
        previous = PelmoSetMessageBoxHandler([this](HWND, const char* text, const char*, UINT) {
            boxes.push_back(text);
            return 1;
        });
    }
    void TearDown() override {
        PelmoSetMessageBoxHandler(previous);
        ChipTest::TearDown();
    }
    std::vector<std::string> boxes;
    PelmoMessageBoxHandler previous;
};

static_assert(std::is_base_of_v<PelmoAudioMux, PelmoCaptureChip> &&
              std::is_base_of_v<PelmoTuner, PelmoCaptureChip> &&
              std::is_base_of_v<PelmoScaler, PelmoCaptureChip>);

TEST_F(ChipAssemblyTest, ConstructionResetsTheBusThenRecomputesTheScaler) {
    PelmoCaptureChip chip;
    ASSERT_TRUE(chip.IsHardwarePresent());
    EXPECT_TRUE(boxes.empty());
    // The register accesses, in order: the bus reset (byte write, then start and
    // stop), then the scaler's geometry read and its rewrite, and nothing else.
    using namespace machine::bt;
    std::vector<DWORD> expected = {
        I2C,         I2C,         I2C,         I2C,         I2C,         I2C,         I2C,
        I2C,         I2C,         O_CROP,      E_CROP,      O_HDELAY_LO, E_HDELAY_LO, O_HSCALE_HI,
        E_HSCALE_HI, O_HSCALE_LO, E_HSCALE_LO, O_VSCALE_HI, E_VSCALE_HI, O_VSCALE_LO, E_VSCALE_LO};
    EXPECT_EQ(WrittenOffsets(), expected);
    EXPECT_EQ(bus.starts, 1);
    EXPECT_EQ(bus.stops, 1);
    EXPECT_EQ(chip.GetFullHActive(), 747);
    EXPECT_EQ(chip.GetFieldLines(), 480);
}

TEST_F(ChipAssemblyTest, SignalAndCaptureThroughTheChip) {
    PelmoCaptureChip chip;
    ASSERT_TRUE(chip.IsHardwarePresent());
    Hold(machine::bt::DSTATUS, 0xC0);  // present and locked, odd field
    EXPECT_TRUE(chip.HasSignal(TRUE));
    EXPECT_FALSE(chip.IsEvenField());
    Hold(machine::bt::DSTATUS, 0xB2);  // present, even, 625 lines, luma overflow
    EXPECT_FALSE(chip.HasSignal(TRUE));
    EXPECT_TRUE(chip.HasSignal(FALSE));
    chip.SetCapture(TRUE);
    EXPECT_EQ(Held(machine::bt::CAP_CTL) & 3, 3u);
    chip.SetPllFrequency(35438450);
    EXPECT_EQ(chip.GetPllFrequency(), 35438456);
    EXPECT_TRUE(chip.SetFrequency(175250000));
    EXPECT_EQ(bus.transactions.back(), (std::vector<int>{0xC2, 0xCE, 0x90}));
}

TEST_F(ChipAssemblyTest, DeletingThroughAnyBaseDestroysTheWholeChip) {
    // A destructor that did not reach the whole object would show as a size
    // mismatch under the address sanitizer.
    PelmoTuner* tuner = new PelmoCaptureChip;
    delete tuner;
    PelmoI2cBus* bus = new PelmoCaptureChip;
    delete bus;
    PelmoGpioPort* gpio = new PelmoCaptureChip;
    delete gpio;
    PelmoScaler* scaler = new PelmoCaptureChip;
    delete scaler;
    PelmoVbiControl* vbi = new PelmoCaptureChip;
    delete vbi;
}

TEST_F(ChipAssemblyTest, NoRegisterAccessWithoutAChip) {
    pelmo::platform::InstallVirtualPc(machine::EmptyMachineConfig());
    PelmoCaptureChip chip;
    EXPECT_FALSE(chip.IsHardwarePresent());
    EXPECT_EQ(boxes, (std::vector<std::string>{"Couldn't initialize Tv hardware"}));
    EXPECT_TRUE(log.empty());
}

}  // namespace
