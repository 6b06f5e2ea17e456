// ShowPlatformText on platforms where every program has standard streams.

#include "PlatformText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

std::string ShowPlatformText(TextKind kind, std::string_view text)
{
    std::FILE* stream = kind == TextKind::Information ? stdout : stderr;
    // The error shows only when the buffer goes out: the flush reports it.
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    if (std::fflush(stream) == 0 && written)
        return {};
    const int error = errno;
    std::clearerr(stream);
    return error != 0 ? std::strerror(error) : "the stream refused the text";
}
