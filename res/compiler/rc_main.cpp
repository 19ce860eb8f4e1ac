// pelmo-rc: compiles a resource script into C++ data.
//   pelmo-rc SCRIPT -o OUT.cpp -f FUNCTION [-I DIR]...
// Files the script names are looked up beside it, then in each -I folder in turn.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "res/compiler/rc_compiler.h"

namespace {

// Scripts, icons and bitmaps are small regular files; a device, a pipe or anything
// huge is refused rather than read without end.
constexpr off_t kMaxFile = 16 << 20;

bool ReadWhole(const std::string& path, std::string* out) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFile) return false;
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    if (f.bad()) return false;
    *out = s.str();
    return true;
}

int Usage() {
    std::fprintf(stderr, "usage: pelmo-rc SCRIPT -o OUT.cpp -f FUNCTION [-I DIR]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string script, out, function;
    std::vector<std::string> dirs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "-o" || a == "-f" || a == "-I") && i + 1 < argc) {
            std::string v = argv[++i];
            if (a == "-o")
                out = v;
            else if (a == "-f")
                function = v;
            else
                dirs.push_back(v);
        } else if (!a.empty() && a[0] != '-' && script.empty()) {
            script = a;
        } else {
            return Usage();
        }
    }
    if (script.empty() || out.empty() || function.empty()) return Usage();
    std::string text;
    if (!ReadWhole(script, &text)) {
        std::fprintf(stderr, "pelmo-rc: cannot read %s (a regular file of at most 16 MiB)\n",
                     script.c_str());
        return 1;
    }
    size_t slash = script.rfind('/');
    dirs.insert(dirs.begin(), slash == std::string::npos ? "." : script.substr(0, slash));
    auto reader = [&](const std::string& name, std::string* contents) {
        if (!name.empty() && name[0] == '/') return ReadWhole(name, contents);
        for (const std::string& d : dirs)
            if (ReadWhole(d + "/" + name, contents)) return true;
        return false;
    };
    std::vector<pelmo::rc::Resource> resources;
    std::string error;
    if (!pelmo::rc::Compile(text, script, reader, &resources, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Written aside and renamed, so a build cut short never leaves half a file behind.
    std::string tmp = out + "." + std::to_string(getpid()) + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << pelmo::rc::EmitCpp(resources, function);
        f.close();
        if (!f) {
            std::fprintf(stderr, "pelmo-rc: cannot write %s\n", tmp.c_str());
            std::remove(tmp.c_str());
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), out.c_str()) != 0) {
        std::fprintf(stderr, "pelmo-rc: cannot write %s\n", out.c_str());
        std::remove(tmp.c_str());
        return 1;
    }
    return 0;
}
