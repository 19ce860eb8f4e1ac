// GetCommandLine: the executable's absolute path in double quotes, then the arguments,
// so that the program finds its own files beside itself.
#include <unistd.h>

#include <climits>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"

namespace {

struct CommandLine {
    std::mutex lock;
    // Every line ever handed out stays alive: callers keep the pointer.
    std::deque<std::string> lines;
    bool set = false;
};
CommandLine& State() {
    static CommandLine* state = new CommandLine;
    return *state;
}

std::string ExecutablePath() {
    char buffer[PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<size_t>(n));
}

// Quotes an argument the way the platform's command-line parser reads it back.
std::string QuoteArgument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string Build(const std::vector<std::string>& args) {
    std::string line = "\"" + ExecutablePath() + "\"";
    for (const std::string& arg : args) line += " " + QuoteArgument(arg);
    return line;
}

// The process's own arguments, for programs that never call PelmoSetCommandLine.
std::vector<std::string> ProcArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        args.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    if (!args.empty()) args.erase(args.begin());  // argv[0] is replaced by the path
    return args;
}

}  // namespace

LPSTR WINAPI GetCommandLineA() {
    CommandLine& s = State();
    std::lock_guard guard(s.lock);
    if (!s.set) {
        s.lines.push_back(Build(ProcArguments()));
        s.set = true;
    }
    return s.lines.back().data();
}

void PelmoSetCommandLine(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc && argv; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    std::string line = Build(args);
    CommandLine& s = State();
    std::lock_guard guard(s.lock);
    s.lines.push_back(std::move(line));
    s.set = true;
}

void PelmoOverrideCommandLine(const char* command_line) {
    CommandLine& s = State();
    std::lock_guard guard(s.lock);
    if (command_line) {
        s.lines.emplace_back(command_line);
        s.set = true;
    } else {
        s.set = false;
    }
}
