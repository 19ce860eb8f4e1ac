// Reads the built driver file itself, as an independent reader of its image.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/kernel/device_loader.h"

namespace {

struct Symbol {
    uint64_t value;
    uint16_t section;
};

class ElfImage {
public:
    explicit ElfImage(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), {});
        if (bytes_.size() < sizeof(Elf64_Ehdr) || std::memcmp(bytes_.data(), ELFMAG, SELFMAG) != 0)
            return;
        auto* eh = reinterpret_cast<const Elf64_Ehdr*>(bytes_.data());
        sections_ = reinterpret_cast<const Elf64_Shdr*>(bytes_.data() + eh->e_shoff);
        count_ = eh->e_shnum;
        valid_ = true;
    }
    bool Valid() const { return valid_; }

    // name -> symbol, from .dynsym (dynamic) or .symtab.
    std::map<std::string, Symbol> Symbols(bool dynamic) const {
        std::map<std::string, Symbol> out;
        for (int i = 0; i < count_; ++i) {
            const Elf64_Shdr& s = sections_[i];
            if (s.sh_type != (dynamic ? SHT_DYNSYM : SHT_SYMTAB)) continue;
            const char* strings =
                reinterpret_cast<const char*>(bytes_.data() + sections_[s.sh_link].sh_offset);
            auto* syms = reinterpret_cast<const Elf64_Sym*>(bytes_.data() + s.sh_offset);
            for (size_t k = 0; k < s.sh_size / sizeof(Elf64_Sym); ++k)
                if (syms[k].st_name)
                    out[strings + syms[k].st_name] = {syms[k].st_value, syms[k].st_shndx};
        }
        return out;
    }

    // The file bytes at a virtual address.
    const uint8_t* At(uint64_t address, size_t length) const {
        for (int i = 0; i < count_; ++i) {
            const Elf64_Shdr& s = sections_[i];
            if (s.sh_type == SHT_NOBITS || !(s.sh_flags & SHF_ALLOC)) continue;
            if (address >= s.sh_addr && address + length <= s.sh_addr + s.sh_size)
                return bytes_.data() + s.sh_offset + (address - s.sh_addr);
        }
        return nullptr;
    }

    std::vector<std::string> Needed() const {
        std::vector<std::string> out;
        for (int i = 0; i < count_; ++i) {
            const Elf64_Shdr& s = sections_[i];
            if (s.sh_type != SHT_DYNAMIC) continue;
            const char* strings =
                reinterpret_cast<const char*>(bytes_.data() + sections_[s.sh_link].sh_offset);
            auto* dyn = reinterpret_cast<const Elf64_Dyn*>(bytes_.data() + s.sh_offset);
            for (size_t k = 0; k < s.sh_size / sizeof(Elf64_Dyn) && dyn[k].d_tag != DT_NULL; ++k)
                if (dyn[k].d_tag == DT_NEEDED) out.push_back(strings + dyn[k].d_un.d_val);
        }
        return out;
    }

private:
    std::vector<uint8_t> bytes_;
    const Elf64_Shdr* sections_ = nullptr;
    int count_ = 0;
    bool valid_ = false;
};

std::string DriverPath() { return std::string(pelmo::kernel::DriverFolder()) + "/DMAPOOL.VXD"; }

template <class T>
T Get(const uint8_t* p, size_t offset) {
    T v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

}  // namespace

TEST(DmapoolImage, DeviceBlockAndRequestTableFieldByField) {
    ElfImage image(DriverPath());
    ASSERT_TRUE(image.Valid()) << DriverPath();
    auto exported = image.Symbols(true);
    ASSERT_TRUE(exported.count("DMAPOOL_DDB"));
    uint64_t ddbAddress = exported["DMAPOOL_DDB"].value;
    const uint8_t* ddb = image.At(ddbAddress, 0x50 + 5 * 4);
    ASSERT_NE(ddb, nullptr);

    EXPECT_EQ(Get<uint32_t>(ddb, 0x00), 0u);       // next
    EXPECT_EQ(Get<uint16_t>(ddb, 0x04), 0x0400u);  // SDK version
    EXPECT_EQ(Get<uint16_t>(ddb, 0x06), 0u);       // device number
    EXPECT_EQ(ddb[0x08], 1u);                      // major version
    EXPECT_EQ(ddb[0x09], 0u);                      // minor version
    EXPECT_EQ(Get<uint16_t>(ddb, 0x0A), 0x8000u);  // flags
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ddb + 0x0C), 8), "DMAPOOL ");
    EXPECT_EQ(Get<uint32_t>(ddb, 0x14), 0x80000000u);  // initialisation order
    for (uint32_t offset = 0x1C; offset <= 0x38; offset += 4)
        EXPECT_EQ(Get<uint32_t>(ddb, offset), 0u) << offset;
    EXPECT_EQ(std::memcmp(ddb + 0x3C, "verP", 4), 0);
    EXPECT_EQ(Get<uint32_t>(ddb, 0x3C), 0x50726576u);
    EXPECT_EQ(Get<uint32_t>(ddb, 0x40), 0x50u);
    EXPECT_EQ(std::memcmp(ddb + 0x44, "1vsR", 4), 0);
    EXPECT_EQ(Get<uint32_t>(ddb, 0x48), 0x52737632u);
    EXPECT_EQ(Get<uint32_t>(ddb, 0x4C), 0x52737633u);

    // Address fields are relative to the block and land on the right procedures.
    auto all = image.Symbols(false);
    auto target = [&](size_t offset) {
        return ddbAddress + static_cast<int32_t>(Get<uint32_t>(ddb, offset));
    };
    ASSERT_TRUE(all.count("DMAPOOL_Control"));
    EXPECT_EQ(target(0x18), all["DMAPOOL_Control"].value);
    const char* handlers[] = {"DMAPOOL_Close", "DMAPOOL_GetVersion", "DMAPOOL_MapPhysical",
                              "DMAPOOL_Allocate", "DMAPOOL_Free"};
    for (size_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(all.count(handlers[i])) << handlers[i];
        EXPECT_EQ(target(0x50 + 4 * i), all[handlers[i]].value) << handlers[i];
    }
}

TEST(DmapoolImage, ImportsOnlyTheVmmServicesAndExportsOnlyItsBlock) {
    ElfImage image(DriverPath());
    ASSERT_TRUE(image.Valid());
    std::set<std::string> undefined;
    std::set<std::string> defined;
    for (const auto& [name, sym] : image.Symbols(true))
        (sym.section == SHN_UNDEF ? undefined : defined).insert(name);
    EXPECT_EQ(undefined, (std::set<std::string>{"_MapPhysToLinear", "_PageAllocate", "_PageFree"}));
    EXPECT_EQ(defined, (std::set<std::string>{"DMAPOOL_DDB"}));
    EXPECT_TRUE(image.Needed().empty());  // no run-time library at all

    // And as nm sees it.
    std::string command = "nm -u '" + DriverPath() + "' 2>/dev/null";
    FILE* nm = popen(command.c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> listed;
    char line[256];
    while (std::fgets(line, sizeof line, nm)) {
        std::string text(line);
        auto u = text.find("U ");
        if (u != std::string::npos)
            listed.insert(text.substr(u + 2, text.find_last_not_of("\r\n") - u - 1));
    }
    int status = pclose(nm);
    if (status != 0) GTEST_SKIP() << "nm is not available";
    EXPECT_EQ(listed, (std::set<std::string>{"_MapPhysToLinear", "_PageAllocate", "_PageFree"}));
}
