#pragma once

// Text between Windows' UTF-16 and the UTF-8 the rest of the program uses, the
// message for a Win32 call that failed, and the text of a message box.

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

// What the program would print to a terminal, laid out for a message box,
// which wraps its lines itself in a proportional font: the lines that were
// broken to fit 80 columns joined again into paragraphs, each option of a
// list and its description on one line with a colon between them, and a
// backslash shown once, as typed (a terminal's text doubles it, so that an
// escape cannot pass for one typed; a box is no terminal, and a doubled
// backslash in a path reads as another path). Every line ends with a no-break
// space: Wine measures a box's text in one font and may draw it in another,
// a few pixels wider, and the last character of the longest line was cut.
std::wstring MessageBoxText(std::string_view text);
