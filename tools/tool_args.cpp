#include "tools/tool_args.h"

#include <cstdio>
#include <cstdlib>

namespace pelmo_tool {

namespace {

bool Number(const std::string& text, long long low, long long high, long long& out) {
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < low || v > high) return false;
    out = v;
    return true;
}

}  // namespace

bool ParseArguments(const char* command, const std::vector<std::string>& args,
                    std::initializer_list<NumberOption> numbers,
                    std::initializer_list<TextOption> texts, std::string& output,
                    const char* usage) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        const NumberOption* number = nullptr;
        for (const NumberOption& n : numbers)
            if (a == n.name) number = &n;
        const TextOption* text = nullptr;
        for (const TextOption& t : texts)
            if (a == t.name) text = &t;
        if (text && hasValue) {
            text->value = args[++i];
        } else if (number && hasValue) {
            if (!Number(args[++i], number->low, number->high, number->value)) {
                // Name the value as well as the option: "bad --vtotal" alone leaves the user
                // guessing.
                std::fprintf(stderr,
                             "pelmo-tool %s: %s takes a whole number from %lld to %lld, not "
                             "\"%s\"\n%s",
                             command, number->name, number->low, number->high, args[i].c_str(),
                             usage);
                return false;
            }
        } else if (!a.empty() && a[0] != '-' && output.empty()) {
            output = a;
        } else {
            std::fprintf(stderr, "pelmo-tool %s: bad argument \"%s\"\n%s", command, a.c_str(),
                         usage);
            return false;
        }
    }
    if (output.empty()) {
        std::fputs(usage, stderr);
        return false;
    }
    return true;
}

}  // namespace pelmo_tool
