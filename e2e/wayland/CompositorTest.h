#pragma once

// What the tests of the game under each compositor share: an X server of the
// test's own, which shows the compositor's window and gives it input, the
// game started as the compositor's client with its standard error kept, and
// the waits on its picture. A compositor's fixture starts the compositor,
// says how its clients start, and ends it after TearDown.

#include "CompositorView.h"

#include <ChildProcess.h>
#include <Environment.h>
#include <PrivateXServer.h>
#include <Programs.h>
#include <WaylandClient.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

class UnderCompositor : public ::testing::Test {
protected:
    static constexpr int32_t ClientWidth = 552;
    static constexpr int32_t ClientHeight = 466;

    // The private X server, large enough for the compositor's window.
    void StartXServer(int32_t width, int32_t height)
    {
        Server = std::make_unique<PrivateXServer>(width, height);
        ASSERT_TRUE(Server->Started()) << "Xvfb did not start";
        if (auto connected = XServer::ConnectTo(Server->Display()))
            X.emplace(std::move(*connected));
        ASSERT_TRUE(X) << "cannot connect to the private X server with XTest";
    }

    // Once the compositor's window is up: the view of it, showing the game in
    // blocks of `scale` output pixels, under a panel of `panel` output pixels.
    void WatchCompositor(unsigned long window, Weston* weston, int32_t scale, int32_t panel)
    {
        // A compositor follows the X pointer by its relative motion, from
        // where the pointer entered its window. Xvfb starts the pointer in
        // the middle of the screen, where the compositor's window then opened
        // around it; leaving the window lets the next motion enter it
        // afresh, so the compositor's pointer and the X pointer agree from
        // then on.
        const WindowGeometry geometry = X->Geometry(window);
        X->MovePointer(geometry.X + geometry.Width + 16, geometry.Y + geometry.Height + 16);
        View.emplace(*X, window, weston, scale, panel);
        View->RestPointer();
    }

    // How the compositor starts a client.
    virtual Child::Options Client(std::vector<std::string> command, const EnvironmentChanges& changes) const = 0;

    // Starts the game with the environment given over the compositor's, its
    // standard error kept in a file of the test's own.
    void StartGame(const EnvironmentChanges& environment = {}, std::vector<std::string> arguments = {})
    {
        std::vector<std::string> command = GameCommand(RunUnder);
        command.insert(command.end(), arguments.begin(), arguments.end());
        Child::Options options = Client(command, environment);
        ErrorsPath = Errors.Path() + "/stderr";
        ErrorsFd = open(ErrorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        options.Descriptors[2] = ErrorsFd;
        Process.emplace(options);
    }

    void StartGameAndFindIt(std::vector<std::string> arguments = {})
    {
        StartGame({}, std::move(arguments));
        // The compositor gives keys to the game's window, which it activated
        // when it opened, whatever is under the pointer.
        ASSERT_TRUE(View->Find(PredictedView::Patience))
            << "the compositor never showed the game; last seen: " << View->LastLook();
    }

    // What the game wrote to its standard error.
    std::string GameErrors() const
    {
        std::ifstream file(ErrorsPath);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    Bitmap WaitForFrozenFrame()
    {
        auto frozen = View->WaitForFrozenFrame(PredictedView::Patience);
        if (!frozen)
            ADD_FAILURE() << "the picture never came to rest";
        return frozen ? std::move(*frozen) : Bitmap {};
    }

    int WaitForTick(int from)
    {
        const int tick = View->WaitForTick({}, from);
        if (tick < 0)
            ADD_FAILURE() << "the compositor never showed tick " << from;
        return tick;
    }

    // The game before the compositor (the fixture's own member, destroyed
    // after this) before the X server.
    void TearDown() override
    {
        Process.reset();
        if (ErrorsFd >= 0)
            close(ErrorsFd);
        ErrorsFd = -1;
        View.reset();
    }

    // The words of a tool that runs the game (prlimit, say), if any.
    std::vector<std::string> RunUnder;
    std::unique_ptr<PrivateXServer> Server;
    std::optional<XServer> X;
    std::optional<CompositorView> View;
    std::optional<Child> Process;
    TemporaryFolder Errors;
    std::string ErrorsPath;
    int ErrorsFd { -1 };
};
