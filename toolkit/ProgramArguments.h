#pragma once

// The words the program was started with, after its name, in UTF-8, for the
// command line's parser. On Linux and in the page they are argv as it stands.
// On Windows argv comes in the ANSI code page, where a word such as "ärger" is
// not UTF-8 and a word in another script is lost altogether, so the words are
// read again from the UTF-16 command line.

#include <span>
#include <string>
#include <utility>
#include <vector>

class ProgramArguments {
public:
    // Defined by each platform.
    ProgramArguments(int argc, char** argv);

    explicit ProgramArguments(std::vector<std::string> words)
        : m_words(std::move(words))
    {
        for (const std::string& word : m_words)
            m_pointers.push_back(word.c_str());
    }

    ProgramArguments(const ProgramArguments&) = delete;
    ProgramArguments& operator=(const ProgramArguments&) = delete;

    std::span<const char* const> Words() const { return m_pointers; }

private:
    std::vector<std::string> m_words;
    std::vector<const char*> m_pointers;
};
