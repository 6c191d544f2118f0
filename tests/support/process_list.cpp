// Other processes as /proc lists them (see process_list.hpp).
#include "process_list.hpp"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

struct listed_process {
    char state;
    pid_t parent;
};

// The fields of /proc/PID/stat that follow the program's name, which may
// itself hold spaces and parentheses: its state, then its parent's id.
std::optional<listed_process> listing(const std::filesystem::path& folder)
{
    std::ifstream stat(folder / "stat");
    std::string line;
    if (!std::getline(stat, line))
        return std::nullopt;
    const std::size_t after_name = line.rfind(')');
    listed_process process{};
    if (after_name == std::string::npos ||
        std::sscanf(line.c_str() + after_name + 1, " %c %d", &process.state, &process.parent) != 2)
        return std::nullopt;
    return process;
}

} // namespace

std::vector<pid_t> children_of(pid_t parent)
{
    std::vector<pid_t> children;
    std::error_code unreadable;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", unreadable)) {
        const std::string name = entry.path().filename().string();
        pid_t pid = 0;
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ptr != name.data() + name.size())
            continue;
        const std::optional<listed_process> process = listing(entry.path());
        if (process && process->parent == parent)
            children.push_back(pid);
    }
    return children;
}

bool process_gone(pid_t pid)
{
    // Nobody may be collecting exit statuses of orphans here, so a process
    // that has ended can stay listed as a zombie.
    const std::optional<listed_process> process = listing("/proc/" + std::to_string(pid));
    return !process || process->state == 'Z';
}
