#include <cstdio>
#include <cstring>

#include "tools/tool_command.h"

namespace pelmo_tool {
std::vector<Command>& Commands() {
    static std::vector<Command> commands;
    return commands;
}
}  // namespace pelmo_tool

static void PrintUsage(FILE* out) {
    std::fprintf(out, "usage: pelmo-tool COMMAND [ARGS]\ncommands:\n");
    for (const auto& c : pelmo_tool::Commands()) std::fprintf(out, "  pelmo-tool %s\n", c.usage);
}

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0) {
        PrintUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const auto& c : pelmo_tool::Commands()) {
        if (std::strcmp(c.name, argv[1]) == 0)
            return c.run(std::vector<std::string>(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "pelmo-tool: unknown command '%s'\n", argv[1]);
    PrintUsage(stderr);
    return 2;
}
