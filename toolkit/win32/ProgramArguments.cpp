#include "ProgramArguments.h"

#include "Win32Text.h"

#include <windows.h>

namespace {

using SplitFunction = LPWSTR*(WINAPI*)(LPCWSTR, int*);

// CommandLineToArgvW, from shell32.dll. The DLL is loaded only for a command
// line with words after the program's name, not imported: a start from the
// Explorer or a shortcut has none, and loading shell32 would cost it about a
// mebibyte of resident memory and its share of the start-up.
SplitFunction CommandLineSplitter()
{
    static const SplitFunction split = [] {
        HMODULE shell = LoadLibraryW(L"shell32.dll");
        // Through void (*)(), the one function type every other converts to
        // without a warning.
        return shell ? reinterpret_cast<SplitFunction>(
                           reinterpret_cast<void (*)()>(GetProcAddress(shell, "CommandLineToArgvW")))
                     : nullptr;
    }();
    return split;
}

} // namespace

std::vector<std::string> ArgumentsFromCommandLine(const wchar_t* commandLine)
{
    std::vector<std::string> words;
    // Nothing to split is no words; CommandLineToArgvW would give the
    // program's own path in their place.
    if (!commandLine || !*commandLine)
        return words;
    const SplitFunction split = CommandLineSplitter();
    int count = 0;
    wchar_t** parts = split ? split(commandLine, &count) : nullptr;
    if (!parts)
        return words;
    for (int i = 1; i < count; ++i)
        words.push_back(Utf8FromUtf16(parts[i]));
    LocalFree(parts);
    return words;
}

// argc and argv are the C runtime's reading of the same command line, by the
// same rules, in the ANSI code page: the words are the same, but not their
// characters. Only where the runtime found none is the command line left
// unread.
ProgramArguments::ProgramArguments(int argc, char** /*argv*/)
    : ProgramArguments(argc > 1 ? ArgumentsFromCommandLine(GetCommandLineW()) : std::vector<std::string> {})
{
}
