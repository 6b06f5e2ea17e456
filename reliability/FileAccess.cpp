#include "FileAccess.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <string_view>

namespace {

bool Under(std::string_view path, std::string_view folder)
{
    return !folder.empty() && path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// The quoted strings of the call's arguments, in order: paths, and for the
// socket calls the address.
std::vector<std::string> QuotedStrings(std::string_view arguments)
{
    std::vector<std::string> strings;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != '"')
            continue;
        std::string text;
        for (++i; i < arguments.size() && arguments[i] != '"'; ++i) {
            if (arguments[i] == '\\' && i + 1 < arguments.size())
                ++i;
            text += arguments[i];
        }
        strings.push_back(text);
    }
    return strings;
}

// Files the platform looks for in $HOME on the game's behalf: X authority
// and resources (libX11, libXau), the compose table (libX11's input method),
// cursor themes (libXcursor) and the session bus's autolaunch records
// (libdbus). Reading them is the platform's business, never writing them.
constexpr std::array HomePlatformFiles {
    ".Xauthority", ".Xdefaults", ".Xresources", ".XCompose", ".icons", ".local/share/icons", ".dbus",
};

bool PlatformFileInHome(std::string_view path, std::string_view home)
{
    if (!Under(path, home) || path.size() == home.size())
        return false;
    const std::string_view inside = path.substr(home.size() + 1);
    return std::any_of(HomePlatformFiles.begin(), HomePlatformFiles.end(), [&](std::string_view file) {
        return inside == file || (inside.starts_with(file) && (inside[file.size()] == '/' || inside[file.size()] == '-'));
    });
}

// Calls that change the file system, whatever their result.
constexpr std::array ChangingCalls {
    "creat", "mkdir", "mkdirat", "mknod", "mknodat", "unlink", "unlinkat", "rmdir", "rename", "renameat",
    "renameat2", "link", "linkat", "symlink", "symlinkat", "chmod", "fchmodat", "fchmodat2", "chown", "lchown",
    "fchownat", "truncate", "utime", "utimes", "utimensat", "futimesat", "setxattr", "lsetxattr", "removexattr",
    "lremovexattr",
};

bool OpensForWriting(std::string_view arguments)
{
    for (std::string_view flag : { "O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND" })
        if (arguments.find(flag) != std::string_view::npos)
            return true;
    return false;
}

} // namespace

std::string FileAccessFault(const std::string& line, const FileAccessPolicy& policy)
{
    // "name(arguments) = result", or a signal or exit note, which is no call.
    const std::size_t open = line.find('(');
    if (open == std::string::npos || line.starts_with("---") || line.starts_with("+++"))
        return {};
    const std::string name = line.substr(0, open);
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }))
        return {};
    const std::size_t equals = line.rfind(") = ");
    const std::string_view arguments = std::string_view(line).substr(open + 1, equals == std::string::npos ? std::string::npos : equals - open - 1);
    const std::vector<std::string> strings = QuotedStrings(arguments);

    if (name == "socket") {
        if (arguments.starts_with("AF_UNIX") || arguments.starts_with("AF_LOCAL"))
            return {};
        return "a socket other than a local one: " + line;
    }
    if (name == "bind" || name == "listen" || name == "accept" || name == "accept4")
        return "the game must not accept connections: " + line;
    if (name == "connect" || name == "sendto" || name == "sendmsg") {
        if (arguments.find("sa_family=") == std::string_view::npos)
            return {};
        if (arguments.find("sa_family=AF_UNIX") == std::string_view::npos)
            return "a connection that is not local: " + line;
        for (const std::string& address : strings) {
            const std::string path = address.starts_with("@") ? address.substr(1) : address;
            // The display, and the system's message bus, which SDL's video
            // subsystem asks about the screen saver.
            if (path == policy.XSocket || path == "/run/dbus/system_bus_socket" || path == "/var/run/dbus/system_bus_socket")
                return {};
        }
        return "a connection to something other than the display: " + line;
    }
    if (name == "execve" || name == "execveat") {
        // The game itself, and libdbus starting the session bus when none
        // is running, which it does by name on the PATH.
        if (!strings.empty() && (strings.front() == policy.Program || strings.front().ends_with("/dbus-launch")))
            return {};
        return "runs another program: " + line;
    }
    if (std::find(ChangingCalls.begin(), ChangingCalls.end(), std::string_view(name)) != ChangingCalls.end())
        return "changes the file system: " + line;

    // A path relative to the working folder: the first argument, or the one
    // after AT_FDCWD. Other relative paths are relative to a folder opened
    // before, which was judged then.
    const bool pathFirst = arguments.starts_with("\"") || arguments.starts_with("AT_FDCWD, \"");
    if (pathFirst && !strings.empty() && !strings.front().empty() && strings.front().front() != '/')
        return "touches the working folder: " + line;
    for (const std::string& path : strings) {
        if (Under(path, policy.WorkingFolder))
            return "touches the working folder: " + line;
        if (Under(path, policy.Home) && !PlatformFileInHome(path, policy.Home))
            return "touches a file in $HOME that is not the platform's: " + line;
    }
    if ((name == "open" || name == "openat" || name == "openat2") && OpensForWriting(arguments)) {
        const std::string path = strings.empty() ? std::string() : strings.front();
        // Devices such as /dev/null, and the kernel's own files; shared memory
        // files under /dev are files all the same.
        if ((!Under(path, "/dev") && !Under(path, "/proc")) || Under(path, "/dev/shm"))
            return "opens a file for writing: " + line;
    }
    return {};
}

std::vector<std::string> FileAccessFaults(const std::vector<std::string>& files, const FileAccessPolicy& policy)
{
    std::vector<std::string> faults;
    for (const std::string& file : files) {
        std::ifstream input(file);
        for (std::string line; std::getline(input, line);)
            if (std::string fault = FileAccessFault(line, policy); !fault.empty())
                faults.push_back(file + ": " + fault);
    }
    return faults;
}
