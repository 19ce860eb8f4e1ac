// Register operations of the decoder, scaler, colour format, GPIO and capture
// components: exact values, exact order, and only their own bits.
#include <gtest/gtest.h>

#include <type_traits>

#include "hw/chip_capture.h"
#include "hw/chip_decoder.h"
#include "hw/chip_gpio.h"
#include "hw/chip_scaler.h"
#include "hw/chip_signal.h"
#include "tests/hw/chip_fixture.h"

namespace {

using A = std::vector<DWORD>;

// The components' shape: the destructor is their one virtual function, so each is
// exactly one vtable pointer plus its fields; the capture control has none at all.
static_assert(std::has_virtual_destructor_v<PelmoVideoDecoder> &&
              std::has_virtual_destructor_v<PelmoScaler> &&
              std::has_virtual_destructor_v<PelmoColorFormat> &&
              std::has_virtual_destructor_v<PelmoGpioPort> &&
              std::has_virtual_destructor_v<PelmoAudioMux> &&
              std::has_virtual_destructor_v<PelmoRiscControl> &&
              std::has_virtual_destructor_v<PelmoVbiControl>);
static_assert(!std::is_polymorphic_v<PelmoCaptureControl>);

using DecoderTest = ChipTest;

TEST_F(DecoderTest, PllValuesOrderAndReadBack) {
    struct Case {
        int hz;
        DWORD xci, fraction;
        int readBack;
    };
    const Case cases[] = {
        {35438450, 0x8E, 55732, 35438456},
        {28636360, 0x8C, 0, 28636360},
        // The rounded fraction reaches a whole step: carried into the integer part.
        {35795449, 0x8F, 0, 35795450},
        {57272720, 0x0C, 0, 57272720},      // reference no longer halved
        {76363626, 0x4A, 43691, 76363663},  // post-divider 4
        {38181813, 0xCA, 43691, 38181831},  // post-divider 4 after the doubling
        // Just below each threshold the fraction rounds up to a whole step.
        {38181812, 0x90, 0, 38181813},
        {57272719, 0xD0, 0, 57272720},
    };
    for (const Case& c : cases) {
        PelmoVideoDecoder decoder;
        Hold(machine::bt::PLL_XCI, 0);
        log.clear();
        decoder.SetPllFrequency(c.hz);
        EXPECT_EQ(Held(machine::bt::PLL_XCI), c.xci) << c.hz;
        EXPECT_EQ(Held(machine::bt::PLL_F_HI) << 8 | Held(machine::bt::PLL_F_LO), c.fraction)
            << c.hz;
        EXPECT_EQ(decoder.GetPllFrequency(), c.readBack) << c.hz;
        // Each field a read-modify-write of its own, in the order X, C, I, F low, F high.
        EXPECT_EQ(WrittenOffsets(),
                  (A{machine::bt::PLL_XCI, machine::bt::PLL_XCI, machine::bt::PLL_XCI,
                     machine::bt::PLL_F_LO, machine::bt::PLL_F_HI}))
            << c.hz;
    }
    // 35,438,450: reads before every write, X first.
    PelmoVideoDecoder decoder;
    Hold(machine::bt::PLL_XCI, 0);
    log.clear();
    decoder.SetPllFrequency(35438450);
    EXPECT_EQ(log.front(), (Access{'R', machine::bt::PLL_XCI, 0}));
    EXPECT_EQ(log[1], (Access{'W', machine::bt::PLL_XCI, 0x80}));
}

TEST_F(DecoderTest, PllKeepsOtherBitsOfTheFractionRegisters) {
    PelmoVideoDecoder decoder;
    Hold(machine::bt::PLL_F_LO, 0xAB00);  // bits the fraction does not own
    decoder.SetPllFrequency(35438450);
    EXPECT_EQ(Held(machine::bt::PLL_F_LO), 0xABB4u);
}

TEST_F(DecoderTest, PllComputationForFarFrequencies) {
    // No overflow into a different setting above 536 MHz, where four times the
    // frequency leaves 32 bits; the integer part is what the register can hold.
    PelmoPllSetting s = PelmoComputePll(700000000);
    EXPECT_EQ(s.div2, 0);
    EXPECT_EQ(s.post4, 1);
    EXPECT_EQ(s.integer, static_cast<int>(2800000000LL / 28636360));
}

TEST_F(DecoderTest, TotalLines) {
    PelmoVideoDecoder decoder;
    const std::tuple<int, DWORD, DWORD> cases[] = {
        {625, 2, 0x70}, {1, 0, 0}, {626, 2, 0x71}, {1024, 3, 0xFF}};
    for (auto [lines, hi, lo] : cases) {
        log.clear();
        decoder.SetTotalLines(lines);
        EXPECT_EQ(Held(machine::bt::VTOTAL_HI), hi) << lines;
        EXPECT_EQ(Held(machine::bt::VTOTAL_LO), lo) << lines;
        EXPECT_EQ(WrittenOffsets(), (A{machine::bt::VTOTAL_HI, machine::bt::VTOTAL_LO}));
        EXPECT_EQ(decoder.GetTotalLines(), lines);
    }
}

TEST_F(DecoderTest, FieldsOfIformTgctrlTestAndControl) {
    PelmoVideoDecoder decoder;
    ASSERT_EQ(Held(machine::bt::IFORM), 0x58u);  // power-on: MUXSEL 2, XTSEL 3
    decoder.SetCrystal(2);
    EXPECT_EQ(Held(machine::bt::IFORM), 0x50u);
    decoder.SetVideoFormat(3);
    EXPECT_EQ(Held(machine::bt::IFORM), 0x53u);
    decoder.SetInputMux(1);
    EXPECT_EQ(Held(machine::bt::IFORM), 0x33u);
    decoder.SetInputMux(6);  // low two bits only
    EXPECT_EQ(Held(machine::bt::IFORM), 0x53u);

    Hold(machine::bt::TGCTRL, 0xE7);
    decoder.SetTimingClock(1);
    EXPECT_EQ(Held(machine::bt::TGCTRL), 0xEFu);

    decoder.SetTestControl(239);
    EXPECT_EQ(Held(machine::bt::TEST), 0xEFu);
    decoder.SetTestControl(0x101);
    EXPECT_EQ(Held(machine::bt::TEST), 0x01u);

    Hold(machine::bt::O_CONTROL, 0x21);
    Hold(machine::bt::E_CONTROL, 0x12);
    log.clear();
    decoder.SetYcInput(TRUE);
    EXPECT_EQ(Held(machine::bt::O_CONTROL), 0x61u);
    EXPECT_EQ(Held(machine::bt::E_CONTROL), 0x52u);
    EXPECT_EQ(WrittenOffsets(), (A{machine::bt::O_CONTROL, machine::bt::E_CONTROL}));
    decoder.SetYcInput(FALSE);
    EXPECT_EQ(Held(machine::bt::O_CONTROL), 0x21u);
    EXPECT_EQ(Held(machine::bt::E_CONTROL), 0x12u);
}

TEST_F(DecoderTest, ColorFormat) {
    PelmoColorFormat format;
    const std::pair<DWORD, DWORD> starts[] = {{0x00, 0xEE}, {0x37, 0xEE}, {0x1FF, 0x1EE}};
    for (auto [start, result] : starts) {
        Hold(machine::bt::COLOR_FMT, start);
        format.SetColorFormat(14);
        EXPECT_EQ(Held(machine::bt::COLOR_FMT), result);
    }
}

using ScalerTest = ChipTest;

TEST_F(ScalerTest, EngineGeometry) {
    PelmoScaler scaler;
    scaler.SetSourceWindow(190, 914, 2, 622);
    scaler.SetOutputSize(768, 576);
    struct Reg {
        DWORD odd, even, value;
    };
    const Reg regs[] = {
        {machine::bt::O_CROP, machine::bt::E_CROP, 0x23},
        {machine::bt::O_VDELAY_LO, machine::bt::E_VDELAY_LO, 0x02},
        {machine::bt::O_VACTIVE_LO, machine::bt::E_VACTIVE_LO, 0x6E},
        {machine::bt::O_HDELAY_LO, machine::bt::E_HDELAY_LO, 0xA0},  // 160
        {machine::bt::O_HACTIVE_LO, machine::bt::E_HACTIVE_LO, 0x00},
        {machine::bt::O_HSCALE_HI, machine::bt::E_HSCALE_HI, 0x03},  // 779
        {machine::bt::O_HSCALE_LO, machine::bt::E_HSCALE_LO, 0x0B},
        {machine::bt::O_VSCALE_HI, machine::bt::E_VSCALE_HI,
         0x60},  // 236; comb and interlace bits kept
        {machine::bt::O_VSCALE_LO, machine::bt::E_VSCALE_LO, 0xEC},
    };
    for (const Reg& r : regs) {
        EXPECT_EQ(Held(r.odd), r.value) << std::hex << r.odd;
        EXPECT_EQ(Held(r.even), r.value) << std::hex << r.even;
    }
}

TEST_F(ScalerTest, WriteOrderLeadsWithOddFieldExceptVerticalDelay) {
    PelmoScaler scaler;
    log.clear();
    scaler.SetSourceWindow(190, 914, 2, 622);
    using namespace machine::bt;
    const A scaling = {O_CROP,      E_CROP,      O_HDELAY_LO, E_HDELAY_LO,
                       O_HSCALE_HI, E_HSCALE_HI, O_HSCALE_LO, E_HSCALE_LO,
                       O_VSCALE_HI, E_VSCALE_HI, O_VSCALE_LO, E_VSCALE_LO};
    A expected = {O_CROP, E_CROP, O_VACTIVE_LO, E_VACTIVE_LO,
                  E_CROP, O_CROP, E_VDELAY_LO,  O_VDELAY_LO};
    expected.insert(expected.end(), scaling.begin(), scaling.end());
    EXPECT_EQ(WrittenOffsets(), expected);

    // The output size leaves vertical delay and active lines alone.
    log.clear();
    scaler.SetOutputSize(768, 576);
    expected = {O_CROP, E_CROP, O_HACTIVE_LO, E_HACTIVE_LO};
    expected.insert(expected.end(), scaling.begin(), scaling.end());
    EXPECT_EQ(WrittenOffsets(), expected);
    for (DWORD untouched : {O_VDELAY_LO, E_VDELAY_LO, O_VACTIVE_LO, E_VACTIVE_LO})
        EXPECT_EQ(Count('W', untouched), 0);
}

TEST_F(ScalerTest, PairCopiesCarryOnlyTheirOwnBits) {
    using namespace machine::bt;
    // The fields have different contents before: each copy may carry only the bits
    // its step wrote, never the rest of the leading register.
    Hold(O_CROP, 0x01);
    Hold(E_CROP, 0x02);
    Hold(O_VSCALE_HI, 0x60);
    Hold(E_VSCALE_HI, 0xA0);
    PelmoScaler scaler;
    scaler.SetSourceWindow(190, 914, 0x3FF, 0x2FF);
    // VDELAY bits 9..8 = 3 (even field led), VACTIVE bits 9..8 = 2; HACTIVE bits left alone.
    EXPECT_EQ(Held(O_CROP) & 0xF3, 0xE1u);
    EXPECT_EQ(Held(E_CROP) & 0xF3, 0xE2u);
    EXPECT_EQ(Held(O_CROP) & 0x0C, Held(E_CROP) & 0x0C);  // HDELAY bits copied
    EXPECT_EQ(Held(O_VDELAY_LO), 0xFFu);
    EXPECT_EQ(Held(E_VACTIVE_LO), 0xFFu);
    // Comb and interlace bits of each field stay its own.
    EXPECT_EQ(Held(O_VSCALE_HI) & 0xE0, 0x60u);
    EXPECT_EQ(Held(E_VSCALE_HI) & 0xE0, 0xA0u);
    EXPECT_EQ(Held(O_VSCALE_HI) & 0x1F, Held(E_VSCALE_HI) & 0x1F);
}

TEST_F(ScalerTest, VerticalScaleForFieldLines) {
    struct Case {
        int fieldLines;
        DWORD vscale;
    };
    // 311 is half of 622: unscaled. 0 has no ratio at all and is left unscaled too.
    const Case cases[] = {{311, 0}, {155, 7677}, {576, 236}, {0, 0}, {-2, 0}};
    for (const Case& c : cases) {
        PelmoScaler scaler;
        scaler.SetSourceWindow(190, 914, 2, 622);
        scaler.SetOutputSize(768, c.fieldLines);
        EXPECT_EQ((Held(machine::bt::O_VSCALE_HI) & 0x1F) << 8 | Held(machine::bt::O_VSCALE_LO),
                  c.vscale)
            << c.fieldLines;
        EXPECT_EQ((Held(machine::bt::E_VSCALE_HI) & 0x1F) << 8 | Held(machine::bt::E_VSCALE_LO),
                  c.vscale)
            << c.fieldLines;
        EXPECT_EQ(Held(machine::bt::O_VSCALE_HI) & 0xE0, 0x60u);
    }
}

TEST_F(ScalerTest, ZeroWidthsGiveZeroDelayAndScale) {
    PelmoScaler scaler;
    scaler.SetSourceWindow(190, 0, 2, 622);  // no unscaled width
    EXPECT_EQ(Held(machine::bt::O_HDELAY_LO), 0u);
    scaler.SetSourceWindow(190, 914, 2, 622);
    scaler.SetOutputSize(0, 288);  // HA 0
    EXPECT_EQ(Held(machine::bt::O_HSCALE_HI), 0u);
    EXPECT_EQ(Held(machine::bt::O_HSCALE_LO), 0u);
    EXPECT_EQ(Held(machine::bt::O_HDELAY_LO), 0u);
}

TEST_F(ScalerTest, ReadGeometryFromPowerOnValues) {
    PelmoScaler scaler;
    log.clear();
    scaler.ReadGeometry();
    // HDELAY 120, HACTIVE 640, HSCALE 0x02AC, VACTIVE 480, VSCALE 0 at power-on.
    EXPECT_EQ(scaler.GetFullHDelay(), 140);
    EXPECT_EQ(scaler.GetFullHActive(), 747);
    EXPECT_EQ(scaler.GetFieldLines(), 480);
    // Then the scaling registers are rewritten from them.
    EXPECT_EQ(Held(machine::bt::O_HDELAY_LO), 120u);
    EXPECT_EQ(Held(machine::bt::O_HSCALE_HI) << 8 | Held(machine::bt::O_HSCALE_LO), 685u);
    EXPECT_EQ((Held(machine::bt::O_VSCALE_HI) & 0x1F) << 8 | Held(machine::bt::O_VSCALE_LO), 256u);
    EXPECT_EQ(Count('W', machine::bt::E_VSCALE_LO), 1);

    // With a vertical scale in the chip: lines = VA x 512 / (8704 - VS) - 2.
    Hold(machine::bt::O_VSCALE_HI, 0x60);
    Hold(machine::bt::O_VSCALE_LO, 0xEC);  // 236
    Hold(machine::bt::O_CROP, 0x23);
    Hold(machine::bt::O_VACTIVE_LO, 0x6E);  // 622
    Hold(machine::bt::O_HSCALE_HI, 0xFF);   // negative: -256 + LO
    Hold(machine::bt::O_HSCALE_LO, 0x00);
    Hold(machine::bt::O_HACTIVE_LO, 0x00);  // 768
    scaler.ReadGeometry();
    EXPECT_EQ(scaler.GetFieldLines(), 622 * 512 / (8704 - 236) - 2);
    EXPECT_EQ(scaler.GetFullHActive(), static_cast<int>((768u * (4096 - 256) + 2048) >> 12));
}

using GpioTest = ChipTest;

TEST_F(GpioTest, AudioSourceAndBitFields) {
    PelmoAudioMux mux;
    Hold(machine::bt::GPIO_DATA, 0xFFFFFFFF);
    Hold(machine::bt::GPIO_OUT_EN, 0xAB123456);
    log.clear();
    mux.SelectAudioSource(2);
    EXPECT_EQ(card->LastWritten(machine::bt::GPIO_DATA), 0xFFFFFFFEu);
    EXPECT_EQ(card->LastWritten(machine::bt::GPIO_OUT_EN), 0xAB00000Fu);
    EXPECT_EQ(WrittenOffsets(), (A{machine::bt::GPIO_OUT_EN, machine::bt::GPIO_DATA}));

    struct Case {
        int first, last;
        DWORD value, before, after;
    };
    const Case cases[] = {
        {4, 5, 2, 0x00000000, 0x00000020},           {4, 5, 2, 0xFFFFFFFF, 0xFFFFFFEF},
        {0, 1, 7, 0x00000000, 0x00000003},  // value cut to the field
        {0, 31, 0x12345678, 0xFFFFFFFF, 0x12345678}, {31, 31, 1, 0, 0x80000000},
    };
    for (const Case& c : cases) {
        Hold(machine::bt::GPIO_DATA, c.before);
        mux.SetGpioBits(c.first, c.last, c.value);
        EXPECT_EQ(card->LastWritten(machine::bt::GPIO_DATA), c.after) << c.first << ".." << c.last;
    }
    // Refused fields write nothing.
    log.clear();
    mux.SetGpioBits(32, 32, 1);
    mux.SetGpioBits(5, 4, 1);
    mux.SetGpioBits(0, 32, 1);
    mux.SetGpioBits(-1, 3, 1);
    EXPECT_EQ(Count('W', machine::bt::GPIO_DATA), 0);
}

using CaptureTest = ChipTest;

TEST_F(CaptureTest, CaptureFifoRiscAndVbi) {
    PelmoCaptureControl capture;
    Hold(machine::bt::CAP_CTL, 0x0C);  // the VBI capture bits
    log.clear();
    capture.SetCapture(TRUE);
    EXPECT_EQ(Held(machine::bt::CAP_CTL), 0x0Fu);
    EXPECT_EQ(Writes(), (std::vector<Access>{{'W', machine::bt::CAP_CTL, 0x0E},
                                             {'W', machine::bt::CAP_CTL, 0x0F}}));
    capture.SetCapture(FALSE);
    EXPECT_EQ(Held(machine::bt::CAP_CTL), 0x0Cu);
    capture.SetCapture(2);  // bit 0 only
    EXPECT_EQ(Held(machine::bt::CAP_CTL), 0x0Cu);

    capture.SetRiscEnable(TRUE);
    EXPECT_EQ(Held(machine::bt::GPIO_DMA_CTL), 0x2u);
    capture.SetFifoEnable(TRUE);
    EXPECT_EQ(Held(machine::bt::GPIO_DMA_CTL), 0x3u);
    capture.SetRiscEnable(FALSE);
    EXPECT_EQ(Held(machine::bt::GPIO_DMA_CTL), 0x1u);

    PelmoRiscControl risc;
    log.clear();
    risc.SetProgramAddress(0x00ABC000);
    EXPECT_EQ(Writes(), (std::vector<Access>{{'W', machine::bt::RISC_STRT_ADD, 0x00ABC000}}));

    PelmoVbiControl vbi;
    Hold(machine::bt::VBI_PACK_DEL, 0x01);
    vbi.SetExtendedFrame(TRUE);
    EXPECT_EQ(Held(machine::bt::VBI_PACK_DEL), 0x03u);
    vbi.SetExtendedFrame(FALSE);
    EXPECT_EQ(Held(machine::bt::VBI_PACK_DEL), 0x01u);
}

TEST_F(CaptureTest, DecimationAndFieldAlign) {
    PelmoCaptureControl capture;
    const std::tuple<DWORD, int, DWORD> cases[] = {
        {0x80, 3, 0x86}, {0x00, 3, 0x03}, {0x7F, 0, 0x40}, {0x80, 40, 0x90} /* 80 & 0x3F */};
    for (auto [tdec, rate, after] : cases) {
        Hold(machine::bt::TDEC, tdec);
        capture.SetDecimation(rate);
        EXPECT_EQ(Held(machine::bt::TDEC), after) << rate;
    }
    Hold(machine::bt::TDEC, 0x83);
    capture.SetFieldAlign(TRUE);
    EXPECT_EQ(Held(machine::bt::TDEC), 0xC3u);

    Hold(machine::bt::FCAP, 0x1FE);
    EXPECT_EQ(capture.GetFieldCount(), 0xFE);
}

TEST_F(CaptureTest, HasSignalCombinations) {
    using namespace machine::bt;
    const DWORD PRES = 0x80, HLOC = 0x40, FIELD = 0x20, NUML = 0x10, LOF = 0x02;
    struct Case {
        DWORD status;
        BOOL strict, loose;
    };
    const Case cases[] = {
        {PRES | HLOC, TRUE, TRUE},                 // locked, odd field
        {PRES | FIELD | NUML | LOF, FALSE, TRUE},  // strong but unlocked
        {PRES | FIELD | NUML, FALSE, FALSE},
        {PRES | FIELD | LOF, FALSE, FALSE},
        {HLOC | FIELD | NUML | LOF, FALSE, FALSE},  // nothing present
        {0, FALSE, FALSE},
    };
    PelmoVideoDecoder decoder;
    PelmoCaptureControl capture;
    PelmoVbiControl vbi;
    for (const Case& c : cases) {
        Hold(DSTATUS, c.status);
        EXPECT_EQ(PelmoEvaluateSignal(decoder, capture, vbi, TRUE), c.strict)
            << std::hex << c.status;
        EXPECT_EQ(PelmoEvaluateSignal(decoder, capture, vbi, FALSE), c.loose)
            << std::hex << c.status;
    }
    // The second test runs also when strict, with its short-circuit: 2 + 4 reads.
    Hold(DSTATUS, PRES | FIELD | NUML | LOF);
    log.clear();
    PelmoEvaluateSignal(decoder, capture, vbi, TRUE);
    EXPECT_EQ(Count('R', DSTATUS), 6);
    Hold(DSTATUS, 0);
    log.clear();
    PelmoEvaluateSignal(decoder, capture, vbi, TRUE);
    EXPECT_EQ(Count('R', DSTATUS), 2);
}

TEST_F(CaptureTest, NoRegisterAccessWithoutAChip) {
    g_registerWindow = NULL;
    machine::CaptureCard::Counters before = card->GetCounters();
    PelmoVideoDecoder decoder;
    PelmoScaler scaler;
    PelmoColorFormat format;
    PelmoAudioMux mux;
    PelmoCaptureControl capture;
    PelmoRiscControl risc;
    PelmoVbiControl vbi;
    decoder.SetPllFrequency(35438450);
    EXPECT_EQ(decoder.GetPllFrequency(), 0);
    decoder.SetTotalLines(625);
    scaler.ReadGeometry();
    scaler.SetSourceWindow(190, 914, 2, 622);
    scaler.SetOutputSize(768, 576);
    format.SetColorFormat(14);
    mux.SelectAudioSource(3);
    capture.SetCapture(TRUE);
    capture.SetDecimation(1);
    risc.SetProgramAddress(0x1000);
    vbi.SetExtendedFrame(TRUE);
    EXPECT_FALSE(PelmoEvaluateSignal(decoder, capture, vbi, FALSE));
    machine::CaptureCard::Counters after = card->GetCounters();
    EXPECT_EQ(after.reads, before.reads);
    EXPECT_EQ(after.writes, before.writes);
    EXPECT_TRUE(log.empty());
}

}  // namespace
