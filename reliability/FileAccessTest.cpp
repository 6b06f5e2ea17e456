// The judge of strace's lines, on lines of the kinds strace writes: what the
// platform does for the game passes, and each way the game could read or write
// something of its own, or talk to anything but the display, is caught.

#include "FileAccess.h"

#include <gtest/gtest.h>

namespace {

// Both tests judge against this one policy. The judge compares these strings with the text of a
// line and never looks them up, so none of the paths has to exist. Neither folder lies inside the
// other, and plain /tmp is outside both: a path such as /tmp/quillow.log gets past the folder
// checks and is judged only by how it is opened.
const FileAccessPolicy Policy {
    .Program = "/opt/quillow/bin/quillow",
    .WorkingFolder = "/tmp/started-here",
    .Home = "/tmp/home",
    .XSocket = "/tmp/.X11-unix/X57",
};

// One row of the table. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct Case {
    const char* Name;
    const char* Line;
    const char* Fault; // how the fault's message starts; empty when allowed
};

// GoogleTest finds this through the namespace of Case, so the two must stay together. Without it a
// failure would show the raw bytes of the struct, which are only pointers.
void PrintTo(const Case& line, std::ostream* out) { *out << line.Name; }

class Judge : public ::testing::TestWithParam<Case> { };

TEST_P(Judge, SaysWhatIsWrongWithTheLine)
{
    const std::string fault = FileAccessFault(GetParam().Line, Policy);
    const std::string expected = GetParam().Fault;
    // An allowed line needs the exact comparison: every string starts with the empty one, so
    // starts_with would accept any fault here. For the others only the beginning is compared,
    // because the judge appends the whole line to its message.
    if (expected.empty())
        EXPECT_EQ(fault, "");
    else
        EXPECT_TRUE(fault.starts_with(expected)) << "fault: \"" << fault << "\"";
}

// Several rows depend on the order of the judge's checks. MakesAFolder is caught by the name of
// the call before its path in the home folder is looked at. WritesAPlatformFile passes the home
// check, since .Xauthority is on the platform's list, and then falls to O_RDWR. In
// ANameLikeAPlatformFile the character after .Xauthority is a dot, neither a slash nor a hyphen,
// so the list does not cover it. RelativeToAnOpenFolder starts with descriptor 3 instead of
// AT_FDCWD, so its relative path is not taken for one in the working folder.
INSTANTIATE_TEST_SUITE_P(Lines, Judge,
    ::testing::Values(
        // The platform at work: allowed.
        Case { "Library", R"(openat(AT_FDCWD, "/lib/x86_64-linux-gnu/libSDL2-2.0.so.0", O_RDONLY|O_CLOEXEC) = 3)", "" },
        Case { "XLocale", R"(openat(AT_FDCWD, "/usr/share/X11/locale/locale.alias", O_RDONLY) = 5)", "" },
        Case { "XAuthority", R"(access("/tmp/home/.Xauthority", R_OK) = -1 ENOENT (No such file or directory))", "" },
        Case { "Compose", R"(openat(AT_FDCWD, "/tmp/home/.XCompose", O_RDONLY) = -1 ENOENT (No such file or directory))", "" },
        Case { "DevNull", R"(openat(AT_FDCWD, "/dev/null", O_RDWR) = 7)", "" },
        Case { "OwnExecutable", R"(readlink("/proc/self/exe", "/opt/quillow/bin/quillow", 4096) = 24)", "" },
        Case { "RelativeToAnOpenFolder", R"(openat(3, "fonts.dir", O_RDONLY) = -1 ENOENT (No such file or directory))", "" },
        Case { "LocalSocket", R"(socket(AF_UNIX, SOCK_STREAM|SOCK_CLOEXEC, 0) = 3)", "" },
        Case { "DisplayAbstract", R"(connect(3, {sa_family=AF_UNIX, sun_path=@"/tmp/.X11-unix/X57"}, 21) = 0)", "" },
        Case { "DisplayPath", R"(connect(3, {sa_family=AF_UNIX, sun_path="/tmp/.X11-unix/X57"}, 110) = 0)", "" },
        Case { "SystemBus", R"(connect(5, {sa_family=AF_UNIX, sun_path="/run/dbus/system_bus_socket"}, 110) = 0)", "" },
        Case { "ItsOwnStart", R"(execve("/opt/quillow/bin/quillow", ["/opt/quillow/bin/quillow"], 0x7ffd /* 12 vars */) = 0)", "" },
        Case { "BusAutolaunch", R"(execve("/usr/bin/dbus-launch", ["dbus-launch", "--autolaunch", "3d12"], 0x7ffe /* 45 vars */) = -1 ENOENT (No such file or directory))", "" },
        Case { "ExitNote", "+++ exited with 0 +++", "" },
        Case { "SignalNote", "--- SIGCHLD {si_signo=SIGCHLD, si_code=CLD_EXITED, si_pid=29431} ---", "" },
        // The game doing something of its own: caught.
        Case { "ReadsInTheWorkingFolder", R"(openat(AT_FDCWD, "/tmp/started-here/bird.gif", O_RDONLY) = 3)", "touches the working folder" },
        Case { "LooksInTheWorkingFolder", R"(newfstatat(AT_FDCWD, "/tmp/started-here", {st_mode=S_IFDIR|0755, ...}, 0) = 0)", "touches the working folder" },
        Case { "ReadsARelativePath", R"(openat(AT_FDCWD, "scores.txt", O_RDONLY) = -1 ENOENT (No such file or directory))", "touches the working folder" },
        Case { "StatsARelativePath", R"(access("settings.ini", R_OK) = -1 ENOENT (No such file or directory))", "touches the working folder" },
        Case { "ReadsItsSettings", R"(openat(AT_FDCWD, "/tmp/home/.config/quillow/settings.ini", O_RDONLY) = -1 ENOENT (No such file or directory))", "touches a file in $HOME" },
        Case { "ANameLikeAPlatformFile", R"(openat(AT_FDCWD, "/tmp/home/.Xauthority.bak", O_RDONLY) = -1 ENOENT (No such file or directory))", "touches a file in $HOME" },
        Case { "WritesAPlatformFile", R"(openat(AT_FDCWD, "/tmp/home/.Xauthority", O_RDWR|O_CREAT, 0600) = 5)", "opens a file for writing" },
        Case { "WritesALog", R"(openat(AT_FDCWD, "/tmp/quillow.log", O_WRONLY|O_CREAT|O_TRUNC, 0666) = 3)", "opens a file for writing" },
        Case { "AppendsEvenIfItFails", R"(openat(AT_FDCWD, "/var/log/quillow", O_WRONLY|O_APPEND) = -1 EACCES (Permission denied))", "opens a file for writing" },
        Case { "SharedMemoryFile", R"(openat(AT_FDCWD, "/dev/shm/frame", O_RDWR|O_CREAT|O_EXCL, 0600) = 9)", "opens a file for writing" },
        Case { "MakesAFolder", R"(mkdir("/tmp/home/.local/share/quillow", 0700) = 0)", "changes the file system" },
        Case { "RemovesAFile", R"(unlinkat(AT_FDCWD, "/tmp/lock", 0) = -1 ENOENT (No such file or directory))", "changes the file system" },
        Case { "RenamesAFile", R"(rename("/tmp/a", "/tmp/b") = 0)", "changes the file system" },
        Case { "InternetSocket", R"(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP) = 3)", "a socket other than a local one" },
        Case { "Internet6Socket", R"(socket(AF_INET6, SOCK_DGRAM, IPPROTO_IP) = 3)", "a socket other than a local one" },
        Case { "DisplayOverTcp", R"(connect(4, {sa_family=AF_INET, sin_port=htons(6057), sin_addr=inet_addr("127.0.0.1")}, 16) = 0)", "a connection that is not local" },
        Case { "AnotherDisplay", R"(connect(3, {sa_family=AF_UNIX, sun_path="/tmp/.X11-unix/X58"}, 110) = 0)", "a connection to something other than the display" },
        Case { "AnotherLocalService", R"(connect(6, {sa_family=AF_UNIX, sun_path="/run/user/0/pulse/native"}, 110) = 0)", "a connection to something other than the display" },
        Case { "Listens", R"(bind(3, {sa_family=AF_UNIX, sun_path="/tmp/quillow.sock"}, 110) = 0)", "the game must not accept connections" },
        Case { "RunsAShell", R"(execve("/bin/sh", ["sh", "-c", "xdg-open"], 0x7ffe /* 45 vars */) = 0)", "runs another program" }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

// A plain TEST, which takes no parameter and does not use the fixture above. The table's tests run
// under the name Lines/Judge, so the two suites do not clash.
TEST(Judge, FindsTheFaultsOfEveryFileAndLine)
{
    const std::string folder = ::testing::TempDir();
    const std::string first = folder + "/file_access_first";
    const std::string second = folder + "/file_access_second";
    std::FILE* file = std::fopen(first.c_str(), "w");
    // The first line is allowed although it asks for O_RDWR, because its path is under /dev. Only
    // the second is a fault, so the reader has to go on past a line without one.
    std::fputs("openat(AT_FDCWD, \"/dev/null\", O_RDWR) = 3\nopenat(AT_FDCWD, \"/tmp/x\", O_WRONLY) = 4\n", file);
    // Closing writes out the buffered lines, which FileAccessFaults then reads by opening the file
    // by name.
    std::fclose(file);
    file = std::fopen(second.c_str(), "w");
    // Here the fault comes first and the exit note after it adds none, which makes one fault from
    // each file.
    std::fputs("socket(AF_INET, SOCK_STREAM, IPPROTO_TCP) = 3\n+++ exited with 0 +++\n", file);
    std::fclose(file);

    const auto faults = FileAccessFaults({ first, second }, Policy);
    // This has to stop the test on a wrong count, since the next lines index both elements.
    ASSERT_EQ(faults.size(), 2u);
    // Faults come in the order of the files given, and each carries the offending line, so a piece
    // of that line tells which one was caught.
    EXPECT_NE(faults[0].find("/tmp/x"), std::string::npos);
    EXPECT_NE(faults[1].find("AF_INET"), std::string::npos);
    std::remove(first.c_str());
    std::remove(second.c_str());
}

} // namespace
