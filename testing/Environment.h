#pragma once

// What a test program finds around it: programs on the PATH, a temporary
// folder of its own, and settings in its environment.

#include <optional>
#include <string>

// The path of a program, if it is on the PATH.
std::optional<std::string> FindProgram(const std::string& name);

// A folder of its own under the temporary folder, removed with this object.
class TemporaryFolder {
public:
    TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder();
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// A duration from the environment of the test (not of the game), in seconds.
double SecondsFromEnvironment(const char* name, double fallback);
