#pragma once

// Judges what a program touched, from the lines strace writes for its file
// and network system calls (strace -e trace=%file,%network, one process a
// file). The game reads nothing of its own at run time and writes nothing at
// all: its sprites are compiled in and it keeps no settings. What the platform
// opens for it (libraries, X locale data, the X socket) is allowed.

#include <string>
#include <vector>

struct FileAccessPolicy {
    std::string Program; // the game's executable, which it may run
    std::string WorkingFolder; // where it was started: nothing there may be touched
    std::string Home; // $HOME: only the platform's own files may be read there
    std::string XSocket; // the display's socket, e.g. /tmp/.X11-unix/X5
};

// What is wrong with one line of strace output, if anything; empty when the
// line is allowed or is not a system call.
std::string FileAccessFault(const std::string& line, const FileAccessPolicy& policy);

// The faults of every line of the given strace output files.
std::vector<std::string> FileAccessFaults(const std::vector<std::string>& files, const FileAccessPolicy& policy);
