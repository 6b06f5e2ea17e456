/*
 * Each conversion calls the same Windows function twice, first to measure the result and then to
 * fill a string of that size. Win32Error builds an exception from the calling thread's last error
 * and returns it for the caller to throw.
 */
#include "Win32Text.h"

#include <windows.h>

#include <algorithm>

std::string Utf8FromUtf16(std::wstring_view text)
{
    // Windows treats a length of zero as an error, so empty text never reaches it.
    if (text.empty())
        return {};
    const int length = int(text.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string result(std::size_t(std::max(size, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, result.data(), size, nullptr, nullptr);
    return result;
}

std::wstring Utf16FromUtf8(std::string_view text)
{
    if (text.empty())
        return {};
    const int size = int(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring result(std::size_t(std::max(length, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, result.data(), length);
    return result;
}

EPlatformError Win32Error(const char* call)
{
    // Read before anything else, since later calls may overwrite it.
    const DWORD code = GetLastError();
    std::string message = std::string(call) + " failed: error " + std::to_string(code);
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length > 0) {
        std::string description = Utf8FromUtf16({ text, length });
        // System messages usually end in a line break, which would otherwise land before the
        // closing bracket.
        while (!description.empty() && (description.back() == '\n' || description.back() == '\r'))
            description.pop_back();
        message += " (" + description + ")";
    }
    LocalFree(text);
    return EPlatformError(message);
}
