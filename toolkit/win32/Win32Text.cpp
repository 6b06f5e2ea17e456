#include "Win32Text.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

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

namespace {

// The width a terminal's text is broken at, less the margin its lines keep:
// a line this long ended only because the next word did not fit.
constexpr std::size_t WrappedAt = 60;

bool Indented(std::string_view line) { return !line.empty() && line.front() == ' '; }

std::string_view TrimmedLeft(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view {} : line.substr(first);
}

} // namespace

std::wstring MessageBoxText(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::string> laid;
    bool paragraph = false; // the last line laid out was cut short of a paragraph's end
    bool option = false; // the last line laid out is an option's, which may go on
    for (const std::string_view line : lines) {
        const std::string_view item = TrimmedLeft(line);
        if (Indented(line) && item.substr(0, 1) == "-") {
            // "  --scale N    show every pixel...": the option, a colon, and its
            // description, which may go on in lines indented deeper. (Columns
            // of a proportional font would not line up: a tab only leaves
            // gaps of every width.)
            const std::size_t gap = item.find("  ");
            std::string row(item.substr(0, gap));
            if (gap != std::string_view::npos)
                row.append(": ").append(TrimmedLeft(item.substr(gap)));
            laid.push_back(row);
            option = true;
            paragraph = false;
        } else if (Indented(line) && option) {
            laid.back().append(" ").append(item);
        } else if (!line.empty() && paragraph) {
            laid.back().append(" ").append(line);
            paragraph = line.size() >= WrappedAt;
        } else {
            laid.emplace_back(line);
            option = false;
            paragraph = line.size() >= WrappedAt;
        }
    }
    std::string joined;
    for (const std::string& line : laid) {
        if (!joined.empty())
            joined.append("\n");
        // A backslash as typed: the terminal's doubling undone.
        for (std::size_t i = 0; i < line.size(); ++i) {
            joined.push_back(line[i]);
            if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '\\')
                ++i;
        }
        if (!line.empty())
            joined.append("\u00A0");
    }
    return Utf16FromUtf8(joined);
}
