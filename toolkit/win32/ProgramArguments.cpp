#include "ProgramArguments.h"

#include "Win32Text.h"

#include <windows.h>

#include <shellapi.h>

std::vector<std::string> ArgumentsFromCommandLine(const wchar_t* commandLine)
{
    std::vector<std::string> words;
    int count = 0;
    // Nothing to split is no words; CommandLineToArgvW would give the
    // program's own path in their place.
    if (!commandLine || !*commandLine)
        return words;
    wchar_t** split = CommandLineToArgvW(commandLine, &count);
    if (!split)
        return words;
    for (int i = 1; i < count; ++i)
        words.push_back(Utf8FromUtf16(split[i]));
    LocalFree(split);
    return words;
}

// argc and argv are the C runtime's reading of the same command line, in the
// ANSI code page: the words are the same, but not their characters.
ProgramArguments::ProgramArguments(int /*argc*/, char** /*argv*/)
    : ProgramArguments(ArgumentsFromCommandLine(GetCommandLineW()))
{
}
