// Runs commands and ./pelmo-tool from the binary folder (where the tests run), as a
// user would.
#pragma once

#include <string>

struct ToolRun {
    int status;       // the exit code, -1 when it did not exit normally
    std::string out;  // what it printed (with stderr when asked)
};

// The quoting the shell needs for one argument.
std::string ShellQuote(const std::string& text);

// Runs `command` through the shell; stderr goes with stdout when `withErrors`, else
// it is dropped.
ToolRun RunCommand(const std::string& command, bool withErrors);

// ./pelmo-tool with `args` (already quoted as the shell needs).
inline ToolRun RunPelmoTool(const std::string& args, bool withErrors) {
    return RunCommand("./pelmo-tool " + args, withErrors);
}
