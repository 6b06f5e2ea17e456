#pragma once

// What the Wayland compositors of the tests share: how their clients are
// started, with no X server and the compositor's socket named, and a wait for
// a compositor to come up that gives up once it has ended.

#include "ChildProcess.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Settings to set, or (with no value) to take away.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// The words for env that make these changes and then run what follows them;
// env becomes that program, so the child is the program itself.
std::vector<std::string> EnvCommand(const EnvironmentChanges& changes);

// A client of the compositor listening on `socket` in the runtime folder
// `runtime`, with DISPLAY and SDL_VIDEODRIVER taken away; `changes` set or take
// away more.
Child::Options WaylandClient(const std::string& socket, const std::string& runtime, std::vector<std::string> command,
    const EnvironmentChanges& changes = {});

// Waits until `condition` holds, while `server` runs; false when it ended or
// the time ran out first.
bool WaitWhileRunning(const std::function<bool()>& condition, Child& server, std::chrono::milliseconds timeout);
