// Sub-commands of pelmo-tool register themselves here, one source file each
// (tools/cmd_<name>.cpp), so adding a command touches no shared file.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pelmo_tool {

struct Command {
    const char* name;
    const char* usage;  // one line, shown by `pelmo-tool help`
    std::function<int(const std::vector<std::string>& args)> run;  // args after the name
};

std::vector<Command>& Commands();

struct Registration {
    explicit Registration(Command command) { Commands().push_back(std::move(command)); }
};

}  // namespace pelmo_tool

// PELMO_TOOL_COMMAND(probe, "probe [--machine FILE]", RunProbe);
#define PELMO_TOOL_COMMAND(id, usage, fn) \
    static ::pelmo_tool::Registration pelmo_tool_registration_##id({#id, usage, fn})
