// ShowPlatformText on platforms where every program has standard streams.

#include "PlatformText.h"

#include <cstdio>

void ShowPlatformText(TextKind kind, std::string_view text)
{
    std::FILE* stream = kind == TextKind::Information ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}
