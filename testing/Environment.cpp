/*
 * Answers questions about the surroundings of a test program from its environment variables and
 * the file system.
 */
#include "Environment.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

std::optional<std::string> FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    std::size_t start = 0;
    while (start <= folders.size()) {
        // After the last colon find gives npos, cut here to the length: for "/a:/b" the ends are 2
        // and 5, then start becomes 6 and the loop stops.
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

TemporaryFolder::TemporaryFolder()
{
    // mkdtemp writes the name it chose over the X's in place, so pattern ends up as the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "quillow-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

double SecondsFromEnvironment(const char* name, double fallback)
{
    const char* value = std::getenv(name);
    // Unset or empty gives the fallback; text that is no number gives 0.
    return value && *value ? std::atof(value) : fallback;
}
