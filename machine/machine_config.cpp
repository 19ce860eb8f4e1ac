#include "machine/machine_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "machine/station_video.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace machine {

const char* ChipName(ChipModel chip) {
    switch (chip) {
        case ChipModel::Bt848: return "Bt848";
        case ChipModel::Bt849: return "Bt849";
        case ChipModel::Bt878: return "Bt878";
        case ChipModel::Bt879: return "Bt879";
    }
    return "?";
}

uint16_t ChipDeviceId(ChipModel chip) {
    switch (chip) {
        case ChipModel::Bt848: return 0x0350;
        case ChipModel::Bt849: return 0x0351;
        case ChipModel::Bt878: return 0x036E;
        case ChipModel::Bt879: return 0x036F;
    }
    return 0;
}

const char* PictureSourceName(PictureSource source) {
    switch (source) {
        case PictureSource::TestCard: return "test_card";
        case PictureSource::ColourBars: return "colour_bars";
        case PictureSource::MovingScene: return "moving_scene";
        case PictureSource::File: return "file";
        case PictureSource::Lavfi: return "lavfi";
    }
    return "?";
}

std::string FormatPciAddress(PciAddress a) {
    char text[16];
    std::snprintf(text, sizeof text, "%02x:%02x.%x", a.bus, a.device, a.function);
    return text;
}

MachineConfig EmptyMachineConfig() { return MachineConfig{}; }

namespace {

constexpr int64_t kMinCarrierHz = 1000000, kMaxCarrierHz = 2000000000;
// Far beyond any broadcast line rate; the generator still locks, the picture slants.
constexpr double kMaxLineRatePpm = 1000;

PciDeviceConfig Device(const char* name, PciAddress at, uint16_t vendor, uint16_t device,
                       uint32_t cls, uint8_t revision) {
    PciDeviceConfig d;
    d.name = name;
    d.address = at;
    d.vendor = vendor;
    d.device = device;
    d.classCode = cls;
    d.revision = revision;
    return d;
}

std::vector<PciDeviceConfig> DefaultDevices() {
    std::vector<PciDeviceConfig> devices;
    auto host = Device("host bridge", {0, 0, 0}, 0x8086, 0x7190, 0x060000, 0x03);
    host.bars[0] = 0xE8000008;  // graphics aperture, prefetchable
    host.barSizes[0] = 64u << 20;
    devices.push_back(host);
    devices.push_back(Device("PCI-to-PCI bridge", {0, 1, 0}, 0x8086, 0x7191, 0x060400, 0x03));
    devices.push_back(Device("ISA bridge", {0, 7, 0}, 0x8086, 0x7110, 0x060100, 0x02));
    auto usb = Device("USB controller", {0, 7, 2}, 0x8086, 0x7112, 0x0C0300, 0x01);
    usb.bars[4] = 0x0000E001;  // I/O space
    usb.barSizes[4] = 32;
    usb.interruptPin = 4;
    devices.push_back(usb);
    auto vga = Device("VGA card", {1, 0, 0}, 0x10DE, 0x0020, 0x030000, 0x04);
    vga.bars[0] = 0xE0000000;
    vga.barSizes[0] = 16u << 20;
    vga.bars[1] = 0xD8000008;
    vga.barSizes[1] = 32u << 20;
    vga.interruptPin = 1;
    devices.push_back(vga);
    return devices;
}

CardConfig DefaultCard() {
    CardConfig card;
    card.address = {0, 0x0A, 0};
    card.chip = ChipModel::Bt848;
    card.bar0 = 0xE3000000 | 0x8;  // 32-bit memory, prefetchable
    return card;
}

}  // namespace

MachineConfig DefaultMachineConfig() {
    MachineConfig config;
    config.devices = DefaultDevices();
    config.cards.push_back(DefaultCard());
    return config;
}

bool ValidateMachineConfig(const MachineConfig& config, std::string& error) {
    if (config.memoryBytes < (4u << 20) || config.memoryBytes > (1ull << 30) ||
        config.memoryBytes % 4096) {
        error = "memory must be a whole number of 4 KiB pages between 4M and 1G";
        return false;
    }
    std::map<uint16_t, std::string> used;  // address -> what is there
    auto claim = [&](PciAddress a, const std::string& what, const std::string& holder) {
        if (a.device > 31 || a.function > 7) {
            error = what + ": no such PCI address";
            return false;
        }
        auto [at, fresh] = used.emplace(a.Index(), holder);
        if (!fresh) {
            error = what + ": PCI address " + FormatPciAddress(a) +
                    (at->second == what ? " is used twice" : " is taken by " + at->second);
            return false;
        }
        return true;
    };
    for (const auto& d : config.devices) {
        std::string what = "device " + FormatPciAddress(d.address);
        if (!claim(d.address, what, what)) return false;
        if (d.vendor == 0xFFFF || d.vendor == 0) {
            error = what + ": vendor 0x0000 and 0xFFFF mean \"no device\"";
            return false;
        }
        for (int i = 0; i < 6; ++i) {
            uint32_t size = d.barSizes[i];
            if (size && (size & (size - 1))) {
                error = what + ": bar" + std::to_string(i) + "_size must be a power of two";
                return false;
            }
            if (d.bars[i] && !size) {
                error =
                    what + ": bar" + std::to_string(i) + " needs bar" + std::to_string(i) + "_size";
                return false;
            }
        }
    }
    std::set<uint32_t> bases;
    for (const auto& c : config.cards) {
        std::string what = "card " + FormatPciAddress(c.address);
        if (!claim(c.address, what, what)) return false;
        // A Bt878 or Bt879 at function 0 brings its audio function at function 1.
        if ((c.chip == ChipModel::Bt878 || c.chip == ChipModel::Bt879) && c.address.function == 0 &&
            !claim({c.address.bus, c.address.device, 1}, what,
                   "the audio function of the " + std::string(ChipName(c.chip)) + " " + what))
            return false;
        if (c.bar0 & 0x1) {
            error = what + ": the register block is memory, not I/O space (bit 0 of bar0 set)";
            return false;
        }
        if (c.bar0 & 0xFF0) {
            error = what + ": the base address must be 4 KiB aligned";
            return false;
        }
        uint32_t base = c.BaseAddress();
        if (base && base < config.memoryBytes) {
            error = what + ": the register block lies inside physical memory";
            return false;
        }
        if (base && !bases.insert(base).second) {
            error = what + ": two cards at one base address";
            return false;
        }
    }
    if (config.stations) {
        std::set<int64_t> carriers;
        for (const auto& st : *config.stations) {
            std::string what = "station at " + std::to_string(st.carrierHz) + " Hz";
            if (st.carrierHz < kMinCarrierHz || st.carrierHz > kMaxCarrierHz) {
                error = what + ": the carrier must lie between 1 MHz and 2 GHz";
                return false;
            }
            if (!carriers.insert(st.carrierHz).second) {
                error = what + ": two stations on one carrier";
                return false;
            }
            if (!(st.strength >= 0 && st.strength <= 1)) {
                error = what + ": strength must lie between 0 and 1";
                return false;
            }
            if (!(std::fabs(st.lineRateOffsetPpm) <= kMaxLineRatePpm)) {
                error = what + ": line_rate_ppm must lie between -1000 and 1000";
                return false;
            }
            if (IsPlayedSource(st.source) && st.media.empty()) {
                error = what + ": " + PictureSourceName(st.source) + ": needs " +
                        (st.source == PictureSource::File ? "a path" : "a graph");
                return false;
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------
// INI form

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<uint64_t> ParseNumber(std::string_view s, uint64_t max) {
    s = Trim(s);
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty() || v > max)
        return std::nullopt;
    return v;
}

// 65536, 0x10000, 64K, 64M, 1G
std::optional<uint64_t> ParseSize(std::string_view s, uint64_t max) {
    s = Trim(s);
    uint64_t scale = 1;
    if (!s.empty()) {
        switch (std::toupper(static_cast<unsigned char>(s.back()))) {
            case 'K': scale = 1ull << 10; break;
            case 'M': scale = 1ull << 20; break;
            case 'G': scale = 1ull << 30; break;
        }
        if (scale != 1) s.remove_suffix(1);
    }
    auto v = ParseNumber(s, max / scale);
    if (!v) return std::nullopt;
    return *v * scale;
}

std::optional<bool> ParseBool(std::string_view s) {
    std::string v = Lower(Trim(s));
    if (v == "yes" || v == "true" || v == "on" || v == "1") return true;
    if (v == "no" || v == "false" || v == "off" || v == "0") return false;
    return std::nullopt;
}

// "bb:dd.f", hex fields.
std::optional<PciAddress> ParseAddress(std::string_view s) {
    s = Trim(s);
    auto colon = s.find(':');
    auto dot = s.find('.');
    if (colon == std::string_view::npos || dot == std::string_view::npos || dot < colon)
        return std::nullopt;
    auto hex = [](std::string_view f, unsigned max) -> std::optional<unsigned> {
        unsigned v = 0;
        auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v, 16);
        if (f.empty() || ec != std::errc() || end != f.data() + f.size() || v > max)
            return std::nullopt;
        return v;
    };
    auto bus = hex(s.substr(0, colon), 255);
    auto dev = hex(s.substr(colon + 1, dot - colon - 1), 31);
    auto fn = hex(s.substr(dot + 1), 7);
    if (!bus || !dev || !fn) return std::nullopt;
    return PciAddress{static_cast<uint8_t>(*bus), static_cast<uint8_t>(*dev),
                      static_cast<uint8_t>(*fn)};
}

std::optional<ChipModel> ParseChip(std::string_view s) {
    std::string v = Lower(Trim(s));
    for (ChipModel c : {ChipModel::Bt848, ChipModel::Bt849, ChipModel::Bt878, ChipModel::Bt879})
        if (v == Lower(ChipName(c))) return c;
    return std::nullopt;
}

std::optional<double> ParseDecimal(std::string_view s) {
    s = Trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// 175250000, 175250000 Hz, 175250 kHz, 175.25 MHz: a whole number of hertz.
std::optional<int64_t> ParseFrequency(std::string_view s) {
    s = Trim(s);
    double scale = 1;
    std::string lower = Lower(s);
    for (auto [unit, factor] :
         {std::pair{"mhz", 1e6}, std::pair{"khz", 1e3}, std::pair{"hz", 1.0}}) {
        std::string_view u(unit);
        if (lower.size() > u.size() &&
            std::string_view(lower).substr(lower.size() - u.size()) == u) {
            scale = factor;
            s.remove_suffix(u.size());
            break;
        }
    }
    auto v = ParseDecimal(s);
    if (!v) return std::nullopt;
    double hz = *v * scale;
    double whole = std::round(hz);
    if (std::fabs(hz - whole) > 1e-3 || whole < static_cast<double>(kMinCarrierHz) ||
        whole > static_cast<double>(kMaxCarrierHz))
        return std::nullopt;
    return static_cast<int64_t>(whole);
}

std::optional<PictureSource> ParseDrawnSource(std::string_view s) {
    std::string v = Lower(Trim(s));
    if (v == "color_bars") v = "colour_bars";
    for (PictureSource p :
         {PictureSource::TestCard, PictureSource::ColourBars, PictureSource::MovingScene})
        if (v == PictureSourceName(p)) return p;
    return std::nullopt;
}

struct StationDraft {
    Station station;
    int line = 0;  // of its header
    bool hasFrequency = false;
};

struct CardDraft {
    CardConfig card;
    int line = 0;  // of its header
    std::optional<uint32_t> base;
    bool prefetchable = true;
    std::optional<uint32_t> rawBar0;
};

class Parser {
public:
    explicit Parser(std::string folder) : folder_(std::move(folder)) {}

    bool Run(std::string_view text, MachineConfig& out, std::string& error) {
        int lineNo = 0;
        size_t pos = 0;
        // A byte-order mark, as some editors write at the start of a UTF-8 file.
        if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
        while (pos <= text.size()) {
            size_t nl = text.find('\n', pos);
            std::string_view line =
                text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
            pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
            ++lineNo;
            lineNo_ = lineNo;
            if (!Line(line)) {
                error = "line " + std::to_string(lineNo) + ": " + error_;
                return false;
            }
        }
        MachineConfig config;
        config.memoryBytes = memory_;
        config.faults = faults_;
        bool defaultDevices = defaultDevices_.value_or(devices_.empty());
        bool defaultCard = defaultCard_.value_or(cards_.empty());
        MachineConfig builtIn = DefaultMachineConfig();
        if (defaultDevices) config.devices = builtIn.devices;
        if (defaultCard) config.cards = builtIn.cards;
        for (auto& d : devices_) config.devices.push_back(d);
        for (auto& draft : cards_) {
            CardConfig c = draft.card;
            if (!draft.base && !draft.rawBar0) {
                error =
                    "card " + FormatPciAddress(c.address) + ": needs base (0 = unassigned) or bar0";
                return false;
            }
            if (draft.rawBar0) {
                c.bar0 = *draft.rawBar0;
            } else {
                uint32_t base = draft.base.value_or(0);
                c.bar0 = base | (draft.prefetchable ? 0x8u : 0u);
            }
            config.cards.push_back(c);
        }
        if (!stations_.empty() || defaultStations_) {
            // default_stations = no and no [station]: nothing on the air.
            std::vector<Station> stations;
            if (defaultStations_.value_or(stations_.empty())) stations = DefaultStations();
            for (auto& draft : stations_) {
                if (!draft.hasFrequency) {
                    error = "line " + std::to_string(draft.line) + ": [station] needs frequency";
                    return false;
                }
                stations.push_back(draft.station);
            }
            config.stations = std::move(stations);
        }
        if (!ValidateMachineConfig(config, error)) {
            error = WithLine(error);
            return false;
        }
        // Last, since it is the slow part: every played source must show a picture.
        for (auto& draft : stations_) {
            const Station& st = draft.station;
            if (!IsPlayedSource(st.source)) continue;
            StationReader reader;
            std::string why;
            if (!reader.Open(st.source, st.media, why)) {
                error = "line " + std::to_string(draft.line) + ": station" +
                        (st.name.empty() ? "" : " \"" + st.name + "\"") + ": " + why;
                return false;
            }
        }
        out = std::move(config);
        return true;
    }

private:
    enum class Section { None, Machine, Faults, Device, Card, Station };

    // A validation error about "card bb:dd.f" or "device bb:dd.f" of this file names the
    // line of that section (the last one with the address: the one that clashed).
    std::string WithLine(const std::string& error) const {
        int line = 0;
        for (size_t i = 0; i < cards_.size(); ++i)
            if (error.rfind("card " + FormatPciAddress(cards_[i].card.address) + ":", 0) == 0)
                line = cards_[i].line;
        for (size_t i = 0; i < devices_.size(); ++i)
            if (error.rfind("device " + FormatPciAddress(devices_[i].address) + ":", 0) == 0)
                line = deviceLines_[i];
        return line ? "line " + std::to_string(line) + ": " + error : error;
    }

    bool Fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    bool Line(std::string_view line) {
        auto comment = line.find_first_of(";#");
        if (comment != std::string_view::npos) line = line.substr(0, comment);
        line = Trim(line);
        if (line.empty()) return true;
        if (line.front() == '[') return Header(line);
        auto eq = line.find('=');
        if (eq == std::string_view::npos) return Fail("expected key = value");
        std::string key = Lower(Trim(line.substr(0, eq)));
        std::string_view value = Trim(line.substr(eq + 1));
        if (value.empty()) return Fail("no value for " + key);
        if (!seenKeys_.insert(key).second) return Fail(key + " given twice in one section");
        switch (section_) {
            case Section::None: return Fail("key outside a section");
            case Section::Machine: return MachineKey(key, value);
            case Section::Faults: return FaultKey(key, value);
            case Section::Device: return DeviceKey(devices_.back(), key, value);
            case Section::Card: return CardKey(cards_.back(), key, value);
            case Section::Station: return StationKey(stations_.back(), key, value);
        }
        return false;
    }

    bool Header(std::string_view line) {
        if (line.back() != ']') return Fail("section header without ]");
        std::string_view inner = Trim(line.substr(1, line.size() - 2));
        auto space = inner.find_first_of(" \t");
        std::string kind = Lower(inner.substr(0, space));
        std::string_view arg =
            space == std::string_view::npos ? std::string_view{} : Trim(inner.substr(space));
        seenKeys_.clear();
        if (kind == "machine" || kind == "faults") {
            if (!arg.empty()) return Fail("[" + kind + "] takes no address");
            if (!seenSections_.insert(kind).second) return Fail("[" + kind + "] given twice");
            section_ = kind == "machine" ? Section::Machine : Section::Faults;
            return true;
        }
        if (kind == "station") {
            if (!arg.empty()) return Fail("[station] takes no argument (give name = ...)");
            stations_.emplace_back();
            stations_.back().line = lineNo_;
            section_ = Section::Station;
            return true;
        }
        if (kind == "device" || kind == "card") {
            auto address = ParseAddress(arg);
            if (!address) return Fail("[" + kind + " bb:dd.f] needs a PCI address such as 00:0a.0");
            if (kind == "device") {
                devices_.emplace_back();
                devices_.back().address = *address;
                deviceLines_.push_back(lineNo_);
                section_ = Section::Device;
            } else {
                cards_.emplace_back();
                cards_.back().card.address = *address;
                cards_.back().line = lineNo_;
                section_ = Section::Card;
            }
            return true;
        }
        return Fail("unknown section [" + kind + "]");
    }

    bool MachineKey(const std::string& key, std::string_view value) {
        if (key == "memory") {
            auto v = ParseSize(value, 1ull << 40);
            if (!v) return Fail("memory: expected a size such as 64M");
            memory_ = *v;
            return true;
        }
        if (key == "default_stations") {
            auto v = ParseBool(value);
            if (!v) return Fail(key + ": expected yes or no");
            defaultStations_ = *v;
            return true;
        }
        if (key == "default_devices" || key == "default_card") {
            auto v = ParseBool(value);
            if (!v) return Fail(key + ": expected yes or no");
            (key == "default_devices" ? defaultDevices_ : defaultCard_) = *v;
            return true;
        }
        return Fail("unknown key " + key + " in [machine]");
    }

    bool FaultKey(const std::string& key, std::string_view value) {
        static const std::map<std::string, bool FaultConfig::*> keys = {
            {"port_io_refused", &FaultConfig::portIoRefused},
            {"allocation_fails", &FaultConfig::allocationFails},
            {"driver_missing", &FaultConfig::driverMissing},
            {"mapping_fails", &FaultConfig::mappingFails},
        };
        auto it = keys.find(key);
        if (it == keys.end()) return Fail("unknown fault " + key);
        auto v = ParseBool(value);
        if (!v) return Fail(key + ": expected yes or no");
        faults_.*(it->second) = *v;
        return true;
    }

    template <class T>
    bool Number(std::string_view value, uint64_t max, T& field, const std::string& key) {
        auto v = ParseNumber(value, max);
        if (!v) return Fail(key + ": expected a number up to " + std::to_string(max));
        field = static_cast<T>(*v);
        return true;
    }

    bool DeviceKey(PciDeviceConfig& d, const std::string& key, std::string_view value) {
        if (key == "name") {
            d.name = std::string(value);
            return true;
        }
        if (key == "vendor") return Number(value, 0xFFFF, d.vendor, key);
        if (key == "device") return Number(value, 0xFFFF, d.device, key);
        if (key == "class") return Number(value, 0xFFFFFF, d.classCode, key);
        if (key == "revision") return Number(value, 0xFF, d.revision, key);
        if (key == "subsystem_vendor") return Number(value, 0xFFFF, d.subsystemVendor, key);
        if (key == "subsystem") return Number(value, 0xFFFF, d.subsystemId, key);
        if (key == "interrupt_pin") return Number(value, 4, d.interruptPin, key);
        if (key.size() >= 4 && key.compare(0, 3, "bar") == 0 && key[3] >= '0' && key[3] <= '5') {
            int i = key[3] - '0';
            if (key.size() == 4) return Number(value, 0xFFFFFFFF, d.bars[i], key);
            if (key.substr(4) == "_size") {
                auto v = ParseSize(value, 0x80000000ull);
                if (!v) return Fail(key + ": expected a size such as 4K");
                d.barSizes[i] = static_cast<uint32_t>(*v);
                return true;
            }
        }
        return Fail("unknown key " + key + " in [device]");
    }

    bool CardKey(CardDraft& c, const std::string& key, std::string_view value) {
        if (key == "chip") {
            auto chip = ParseChip(value);
            if (!chip) return Fail("chip: expected Bt848, Bt849, Bt878 or Bt879");
            c.card.chip = *chip;
            return true;
        }
        if (key == "base") {
            uint32_t base = 0;
            if (!Number(value, 0xFFFFFFFF, base, key)) return false;
            if (base & 0xFFF) return Fail("base: must be 4 KiB aligned (0 = unassigned)");
            c.base = base;
            return true;
        }
        if (key == "prefetchable") {
            auto v = ParseBool(value);
            if (!v) return Fail("prefetchable: expected yes or no");
            c.prefetchable = *v;
            return true;
        }
        if (key == "bar0") {
            uint32_t raw = 0;
            if (!Number(value, 0xFFFFFFFF, raw, key)) return false;
            c.rawBar0 = raw;
            return true;
        }
        if (key == "tuner_acknowledges") {
            auto v = ParseBool(value);
            if (!v) return Fail("tuner_acknowledges: expected yes or no");
            c.card.tunerAcknowledges = *v;
            return true;
        }
        return Fail("unknown key " + key + " in [card]");
    }

    bool StationKey(StationDraft& d, const std::string& key, std::string_view value) {
        Station& st = d.station;
        st.line = d.line;
        if (key == "name") {
            st.name = std::string(value);
            return true;
        }
        if (key == "frequency") {
            auto hz = ParseFrequency(value);
            if (!hz)
                return Fail(
                    "frequency: expected whole hertz from 1 MHz to 2 GHz, such as 175250000 or "
                    "175.25 MHz");
            st.carrierHz = *hz;
            d.hasFrequency = true;
            return true;
        }
        if (key == "source") {
            for (PictureSource played : {PictureSource::File, PictureSource::Lavfi}) {
                std::string prefix = std::string(PictureSourceName(played)) + ":";
                if (Lower(value.substr(0, prefix.size())) != prefix) continue;
                std::string media(Trim(value.substr(prefix.size())));
                if (media.empty())
                    return Fail(played == PictureSource::File ? "source: file: needs a path"
                                                              : "source: lavfi: needs a graph");
                if (played == PictureSource::File && media.front() != '/' && !folder_.empty())
                    media = folder_ + "/" + media;
                st.source = played;
                st.media = std::move(media);
                return true;
            }
            auto source = ParseDrawnSource(value);
            if (!source)
                return Fail(
                    "source: expected test_card, colour_bars, moving_scene, file:PATH or "
                    "lavfi:GRAPH");
            st.source = *source;
            st.media.clear();
            return true;
        }
        if (key == "strength") {
            auto v = ParseDecimal(value);
            if (!v || *v < 0 || *v > 1) return Fail("strength: expected a number from 0 to 1");
            st.strength = *v;
            return true;
        }
        if (key == "line_rate_ppm") {
            auto v = ParseDecimal(value);
            if (!v || std::fabs(*v) > kMaxLineRatePpm)
                return Fail("line_rate_ppm: expected a number from -1000 to 1000");
            st.lineRateOffsetPpm = *v;
            return true;
        }
        return Fail("unknown key " + key + " in [station]");
    }

    std::string folder_;  // for relative file: paths
    Section section_ = Section::None;
    int lineNo_ = 0;
    std::set<std::string> seenKeys_;
    std::set<std::string> seenSections_;
    std::string error_;
    uint64_t memory_ = MachineConfig{}.memoryBytes;
    FaultConfig faults_;
    std::optional<bool> defaultDevices_;
    std::optional<bool> defaultCard_;
    std::vector<PciDeviceConfig> devices_;
    std::vector<int> deviceLines_;  // of their headers
    std::vector<CardDraft> cards_;
    std::optional<bool> defaultStations_;
    std::vector<StationDraft> stations_;
};

}  // namespace

bool ParseMachineConfig(std::string_view text, MachineConfig& out, std::string& error,
                        const std::string& folder) {
    Parser parser(folder);
    return parser.Run(text, out, error);
}

bool LoadMachineConfig(const std::string& path, MachineConfig& out, std::string& error) {
    // Never blocks on a FIFO, never reads a device without end.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": cannot be read (" + std::strerror(errno) + ")";
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = path + ": not a regular file";
        return false;
    }
    std::string text;
    char chunk[16384];
    bool failed = false;
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed = n < 0;
            break;
        }
        text.append(chunk, static_cast<size_t>(n));
        if (text.size() > kMaxMachineFileBytes) break;
    }
    ::close(fd);
    if (failed) {
        error = path + ": cannot be read";
        return false;
    }
    if (text.size() > kMaxMachineFileBytes) {
        error = path + ": larger than " + std::to_string(kMaxMachineFileBytes >> 10) +
                " KiB; not a machine file";
        return false;
    }
    auto slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
    if (!ParseMachineConfig(text, out, error, folder)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace machine
