// The option reading that pelmo-tool's capture and record share: `--name value` options,
// numbers checked against their range, and one output path.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace pelmo_tool {

struct NumberOption {
    const char* name;
    long long low, high;
    long long& value;
};

struct TextOption {
    const char* name;
    std::string& value;
};

// FALSE, after saying why on stderr ("pelmo-tool COMMAND: …" and the usage), for an unknown
// argument, a number outside its range or a missing output.
bool ParseArguments(const char* command, const std::vector<std::string>& args,
                    std::initializer_list<NumberOption> numbers,
                    std::initializer_list<TextOption> texts, std::string& output,
                    const char* usage);

}  // namespace pelmo_tool
