// Runs ./pelmo-tool from the binary folder (where the tests run), as a user would.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

struct ToolRun {
    int status;       // the exit code, -1 when it did not exit normally
    std::string out;  // what it printed (with stderr when asked)
};

inline ToolRun RunPelmoTool(const std::string& args, bool withErrors) {
    std::string command = "./pelmo-tool " + args + (withErrors ? " 2>&1" : " 2>/dev/null");
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, ""};
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}
