// The real program against Wayland displays that cannot show it: a socket
// that accepts and never answers, or answers with half a message, or closes
// each connection at once, and a runtime folder that is not there. Each ends
// with one line that says which display and why, and exit code 1, within
// seconds; where the session names an X server too, a display that cannot be
// reached leaves the game to it.

#include <ChildProcess.h>
#include <Environment.h>
#include <PrivateXServer.h>
#include <Programs.h>
#include <StubSocket.h>
#include <WaylandClient.h>
#include <XServer.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

using namespace std::chrono_literals;

namespace {

constexpr const char* SocketName = "quillow-stub";

struct BrokenCase {
    const char* Name;
    std::optional<StubSocket::Manner> Socket; // none: no runtime folder at all
    std::string Line; // the game's one line, without the display's folder
};

void PrintTo(const BrokenCase& test, std::ostream* out) { *out << test.Name; }

class BrokenWaylandDisplay : public ::testing::TestWithParam<BrokenCase> {
protected:
    // The game with WAYLAND_DISPLAY naming the stub, and no X server.
    std::optional<int> RunGame(const std::string& runtime)
    {
        Child::Options options = WaylandClient(SocketName, runtime, GameCommand());
        const std::string errors = Errors.Path() + "/stderr";
        const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        options.Descriptors[2] = fd;
        Child game(options);
        // The time limit is five seconds; the rest is for a busy machine.
        const std::optional<int> code = game.WaitForExit(30s);
        close(fd);
        std::ifstream file(errors);
        std::stringstream text;
        text << file.rdbuf();
        Stderr = text.str();
        return code;
    }

    TemporaryFolder Runtime;
    TemporaryFolder Errors;
    std::string Stderr;
};

TEST_P(BrokenWaylandDisplay, EndsTheGameWithOneLineThatSaysWhy)
{
    const BrokenCase& test = GetParam();
    std::optional<StubSocket> stub;
    std::string runtime = Runtime.Path() + "/gone";
    if (test.Socket) {
        runtime = Runtime.Path();
        stub.emplace(runtime + "/" + SocketName, *test.Socket);
        ASSERT_TRUE(stub->Listening());
    }
    const std::optional<int> code = RunGame(runtime);
    ASSERT_TRUE(code) << "still running 30 s after it started";
    EXPECT_EQ(*code, 1);
    std::string line = test.Line;
    if (const auto folder = line.find("FOLDER"); folder != std::string::npos)
        line.replace(folder, 6, runtime);
    EXPECT_EQ(Stderr, line + "\n");
}

INSTANTIATE_TEST_SUITE_P(Displays, BrokenWaylandDisplay,
    ::testing::Values(BrokenCase { "Silent", StubSocket::Manner::Silent,
                          "quillow: the Wayland display quillow-stub does not answer" },
        BrokenCase { "HalfAMessage", StubSocket::Manner::Garbled,
            "quillow: the Wayland display quillow-stub does not answer" },
        BrokenCase { "ClosedAtOnce", StubSocket::Manner::ClosesAtOnce,
            "quillow: cannot open the Wayland display quillow-stub: the compositor closed the connection" },
        BrokenCase { "NoRuntimeFolder", std::nullopt,
            "quillow: cannot open the Wayland display quillow-stub: its folder XDG_RUNTIME_DIR=FOLDER does not "
            "exist" }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

// A compositor's socket that closes at once is one that cannot be reached:
// with DISPLAY set too, the game plays on X11.
TEST(BrokenWaylandDisplayBesideX11, AConnectionClosedAtOnceLeavesTheGameToX11)
{
    PrivateXServer server;
    ASSERT_TRUE(server.Started()) << "Xvfb did not start";
    auto x = XServer::ConnectTo(server.Display());
    ASSERT_TRUE(x) << "cannot connect to the private X server";
    TemporaryFolder runtime;
    StubSocket stub(runtime.Path() + "/" + SocketName, StubSocket::Manner::ClosesAtOnce);
    ASSERT_TRUE(stub.Listening());
    Child game(WaylandClient(SocketName, runtime.Path(), GameCommand(), { { "DISPLAY", server.Display() } }));
    EXPECT_NE(x->WaitForWindow("Quillow", 20s), 0u) << "the game's window did not appear on the X server";
    EXPECT_TRUE(game.Running());
}

} // namespace
