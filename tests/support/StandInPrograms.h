#pragma once
// Stand-ins for the desktop's programs (zenity, kdialog, xdg-open): shell
// scripts in a temporary folder that is put first on PATH for the life of
// the object. Each script records the argument vector of every call, one
// file per argument (so any byte, a new line included, survives), prints a
// prepared answer and exits with a prepared status. The scripts use shell
// built-ins only, so PATH may hold nothing but their folder.
#include "support/TempFolder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace daxtest {

class StandInPrograms {
public:
    // Writes a script for each name. withSystemPath false: PATH is the
    // scripts' folder alone, so programs that were not written are missing.
    StandInPrograms(std::initializer_list<const char*> names, bool withSystemPath = true)
    {
        if (const char* path = std::getenv("PATH"))
            oldPath_ = path;
        for (const char* name : names)
            writeScript(name);
        const std::string path = withSystemPath && oldPath_ ? folder_.path() + ":" + *oldPath_ : folder_.path();
        setenv("PATH", path.c_str(), 1);
    }
    ~StandInPrograms()
    {
        if (oldPath_)
            setenv("PATH", oldPath_->c_str(), 1);
        else
            unsetenv("PATH");
    }
    StandInPrograms(const StandInPrograms&) = delete;
    StandInPrograms& operator=(const StandInPrograms&) = delete;

    // What name prints and its exit status: for every call, or (call > 0)
    // for that call only.
    void answer(const std::string& name, const std::string& output, int status = 0, int call = 0)
    {
        const std::string suffix = call > 0 ? "." + std::to_string(call) : std::string();
        write(name + ".out" + suffix, output);
        write(name + ".status" + suffix, std::to_string(status));
    }

    int calls(const std::string& name) const
    {
        const std::string n = read(name + ".calls");
        return n.empty() ? 0 : std::stoi(n);
    }

    // The arguments of one call (1 is the first), the program name left out.
    std::vector<std::string> args(const std::string& name, int call = 1) const
    {
        const std::string prefix = name + "." + std::to_string(call) + ".";
        const std::string count = read(prefix + "argc");
        std::vector<std::string> out;
        for (int i = 1; !count.empty() && i <= std::stoi(count); ++i)
            out.push_back(read(prefix + std::to_string(i)));
        return out;
    }

    const std::string& dir() const { return folder_.path(); }

private:
    void writeScript(const std::string& name)
    {
        const std::string d = folder_.path();
        std::ostringstream s;
        s << "#!/bin/sh\n"
          << "d='" << d << "'\n"
          << "n='" << name << "'\n"
          << "c=0\n"
          << "[ -f \"$d/$n.calls\" ] && read -r c < \"$d/$n.calls\"\n"
          << "c=$((c + 1))\n"
          << "printf '%s' \"$c\" > \"$d/$n.calls\"\n"
          << "i=0\n"
          << "for a in \"$@\"; do i=$((i + 1)); printf '%s' \"$a\" > \"$d/$n.$c.$i\"; done\n"
          << "printf '%s' \"$i\" > \"$d/$n.$c.argc\"\n"
          << "o=\"$d/$n.out.$c\"; [ -f \"$o\" ] || o=\"$d/$n.out\"\n"
          << "if [ -f \"$o\" ]; then\n"
          << "  while IFS= read -r l || [ -n \"$l\" ]; do printf '%s\\n' \"$l\"; done < \"$o\"\n"
          << "fi\n"
          << "e=\"$d/$n.status.$c\"; [ -f \"$e\" ] || e=\"$d/$n.status\"\n"
          << "s=0\n"
          << "[ -f \"$e\" ] && read -r s < \"$e\"\n"
          << "exit \"$s\"\n";
        const std::string file = folder_ / name;
        write(name, s.str());
        chmod(file.c_str(), 0755);
    }
    void write(const std::string& name, const std::string& text) const
    {
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) const
    {
        std::ifstream f(folder_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }

    TempFolder folder_;
    std::optional<std::string> oldPath_;
};

} // namespace daxtest
