#pragma once

// Text between Windows' UTF-16 and the UTF-8 the rest of the program uses, and
// the message for a Win32 call that failed.

#include "Backend.h"

#include <string>
#include <string_view>
#include <vector>

// Invalid UTF-16 (a lone surrogate) becomes U+FFFD, as Windows converts it.
std::string Utf8FromUtf16(std::wstring_view text);
std::wstring Utf16FromUtf8(std::string_view text);

// "CreateWindowExW failed: error 1407 (Cannot find window class.)", with the
// error of the call that just failed.
EPlatformError Win32Error(const char* call);

// The words of a command line as Windows splits it (CommandLineToArgvW), in
// UTF-8, without the first, which names the program.
std::vector<std::string> ArgumentsFromCommandLine(const wchar_t* commandLine);
