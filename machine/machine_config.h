// What the virtual PC is made of: its PCI devices, capture cards, memory and faults.
// A built-in default stands for an ordinary PC with one card; a file in the INI form
// documented in machine/README.md describes any other machine.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

enum class ChipModel { Bt848, Bt849, Bt878, Bt879 };

// "Bt848" ... "Bt879".
const char* ChipName(ChipModel chip);
// PCI device identifier of the chip's video function (vendor 0x109E).
uint16_t ChipDeviceId(ChipModel chip);

constexpr uint16_t kBrooktreeVendor = 0x109E;

struct PciAddress {
    uint8_t bus = 0;
    uint8_t device = 0;    // 0..31
    uint8_t function = 0;  // 0..7

    // The 16-bit number used in configuration addresses: bus, device, function.
    uint16_t Index() const { return static_cast<uint16_t>(bus << 8 | device << 3 | function); }
    bool operator==(const PciAddress&) const = default;
};

// "bb:dd.f" in hex, as lspci prints it.
std::string FormatPciAddress(PciAddress address);

struct PciDeviceConfig {
    std::string name;
    PciAddress address;
    uint16_t vendor = 0;
    uint16_t device = 0;
    uint32_t classCode = 0;  // base class, sub-class, programming interface (24 bits)
    uint8_t revision = 0;
    uint16_t subsystemVendor = 0;
    uint16_t subsystemId = 0;
    uint8_t interruptPin = 0;
    // Raw base address register values as configuration reads return them (address
    // plus the type and prefetch bits); 0 = no such register.
    std::array<uint32_t, 6> bars{};
    // Decoded size of each register in bytes (a power of two); 0 = not implemented.
    std::array<uint32_t, 6> barSizes{};
};

struct CardConfig {
    PciAddress address;
    ChipModel chip = ChipModel::Bt848;
    // Raw value of base address register 0: the register block's physical address
    // (4 KiB aligned; 0 = unassigned) with the memory type and prefetch bits.
    uint32_t bar0 = 0;
    // false: the tuner on the card's I2C bus never acknowledges a byte.
    bool tunerAcknowledges = true;

    uint32_t BaseAddress() const { return bar0 & ~0xFu; }
};

struct FaultConfig {
    bool portIoRefused = false;    // ring-3 port instructions fault
    bool allocationFails = false;  // every contiguous page allocation fails
    bool driverMissing = false;    // the loader finds no driver file
    bool mappingFails = false;     // every physical-to-linear mapping fails
};

// Drawn pictures, or pictures from FFmpeg: a video file or a filter graph
// (machine/station_video.h).
enum class PictureSource { TestCard, ColourBars, MovingScene, File, Lavfi };

// One station on the air (the aerial in machine/aerial.h sends it).
struct Station {
    std::string name;
    int64_t carrierHz = 0;
    PictureSource source = PictureSource::TestCard;
    double strength = 1.0;         // 0 .. 1
    double lineRateOffsetPpm = 0;  // the station's line rate against 15,625 Hz
    std::string media;             // File: the path; Lavfi: the filter graph
    int line = 0;                  // of its [station] in the machine file (0: none)
};

// Six stations across the three bands on frequencies a 1 MHz scan finds.
std::vector<Station> DefaultStations();

// "test_card", "colour_bars", "moving_scene", "file", "lavfi" (the machine file's
// names; the last two take ":PATH" and ":GRAPH").
const char* PictureSourceName(PictureSource source);

struct MachineConfig {
    uint64_t memoryBytes = 64ull << 20;
    std::vector<PciDeviceConfig> devices;  // everything on the bus except the cards
    std::vector<CardConfig> cards;
    FaultConfig faults;
    // What every card's aerial receives; unset: the built-in stations (DefaultStations()
    // above). Set and empty: nothing on the air, snow everywhere.
    std::optional<std::vector<Station>> stations;
};

// Host bridge, ISA bridge, USB controller, VGA card and one Bt848 at 00:0a.0 with a
// prefetchable register block at 0xE3000000, 64 MiB of memory, no faults.
MachineConfig DefaultMachineConfig();

// A bare machine: memory only, no devices and no card (the file form instead starts
// from the default devices and card unless it names its own).
MachineConfig EmptyMachineConfig();

// Parses the INI form. On error returns false and sets `error` to "line N: ..." and
// leaves `out` unchanged. A station's file or filter graph is opened and its first
// picture decoded here, so that a source that cannot be shown refuses the file; a
// relative file: path is taken from `folder` (the machine file's, or the current
// one when empty).
bool ParseMachineConfig(std::string_view text, MachineConfig& out, std::string& error,
                        const std::string& folder = {});
// A machine file is a regular file of at most kMaxMachineFileBytes; anything else
// (a folder, a device, a FIFO) is refused with an error naming the path.
constexpr size_t kMaxMachineFileBytes = 1u << 20;
bool LoadMachineConfig(const std::string& path, MachineConfig& out, std::string& error);

// Checks what the file form checks (unique addresses, aligned base addresses, sizes)
// for a configuration built in code.
bool ValidateMachineConfig(const MachineConfig& config, std::string& error);

}  // namespace machine
