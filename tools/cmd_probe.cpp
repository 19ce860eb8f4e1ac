// pelmo-tool probe [--machine FILE]: runs the program's own chip search and says what
// it met and what came of it, so a user can see whether the program finds the card.
#include <cstdio>
#include <memory>
#include <string>

#include "hw/capture_chip.h"
#include "hw/pci_discovery.h"
#include "platform/user/user.h"
#include "platform/vmm/virtual_pc.h"
#include "tools/tool_command.h"

namespace {

struct Candidate {
    DWORD index = 0;
    DWORD id = 0;
    DWORD bar = 0;
    bool any = false;
};
Candidate g_chosen;

std::string Location(DWORD index) {
    char text[16];
    std::snprintf(text, sizeof text, "%02x:%02x.%x", index >> 8 & 0xFF, index >> 3 & 0x1F,
                  index & 7);
    return text;
}

void OnCandidate(DWORD index, DWORD id, DWORD bar) {
    DWORD base = bar & ~PCI_BAR_TYPE_BITS;
    std::printf("candidate %s %s (0x%08X), base address register 0x%08X%s\n",
                Location(index).c_str(), SupportedChipName(id), id, bar,
                base ? "" : " (unassigned, skipped)");
    std::fflush(stdout);
    if (base) g_chosen = {index, id, bar, true};
}

int RunProbe(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--machine" && i + 1 < args.size()) {
            std::string error;
            if (!pelmo::platform::InstallVirtualPcFromFile(args[++i], error)) {
                std::fprintf(stderr, "pelmo-tool probe: %s\n", error.c_str());
                return 2;
            }
        } else {
            std::fprintf(stderr, "usage: pelmo-tool probe [--machine FILE]\n");
            return 2;
        }
    }
    // The program's messages, as it would show them. "Couldn't load DMAPOOL VxD" ends
    // the process right after, with exit code 0, as it ends the program.
    PelmoSetMessageBoxHandler([](HWND, const char* text, const char*, UINT) {
        std::printf("message: \"%s\"\n", text);
        std::fflush(stdout);
        return 1;
    });
    SetPciCandidateObserver(OnCandidate);
    auto chip = std::make_unique<PelmoCaptureChip>();
    if (!chip->IsHardwarePresent()) return 1;
    std::printf("found %s at %s: base address 0x%08X, register window at linear 0x%08X\n",
                SupportedChipName(g_chosen.id), Location(g_chosen.index).c_str(),
                g_chosen.bar & ~PCI_BAR_TYPE_BITS, g_registerWindow->Linear());
    return 0;
}

}  // namespace

PELMO_TOOL_COMMAND(probe, "probe [--machine FILE]   run the chip search on the (virtual) PC",
                   RunProbe);
