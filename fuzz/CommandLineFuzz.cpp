// The command line and QUILLOW_SCALE, as any words and any value of the
// variable: what the player is told is one line of plain text, never longer
// than a screen line or two however long the words, the scale is one from 1
// to 8 or the platform's, and a value that is no scale is told about, once.

#include "FuzzCheck.h"

#include <CommandLine.h>
#include <PlayerChoices.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A scale as the usage describes it, worked out the long way: plain digits
// whose value is from 1 to 8.
std::optional<int> ScaleAsDocumented(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = std::min<uint64_t>(value * 10 + uint64_t(c - '0'), 1000);
    }
    if (value < MinScale || value > MaxScale)
        return std::nullopt;
    return int(value);
}

// One line of text a terminal shows as text: no control character but the
// final newline, valid UTF-8, and short.
void CheckOneLine(const std::string& text)
{
    FUZZ_CHECK(!text.empty() && text.back() == '\n');
    FUZZ_CHECK(text.find('\n') == text.size() - 1);
    // 40 characters of a word at most, each shown in four bytes at most, and
    // the words around them.
    FUZZ_CHECK(text.size() <= 300);
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        FUZZ_CHECK(c >= 0x20 && c != 0x7F);
        // No C1 control (U+0080 to U+009F), which a terminal may take as the
        // start of an escape sequence.
        FUZZ_CHECK(!(c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0));
    }
    // Valid UTF-8: every lead byte is followed by its continuation bytes.
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        FUZZ_CHECK(length != 0 && i + length <= text.size());
        for (std::size_t k = 1; k < length; ++k)
            FUZZ_CHECK((static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80);
        i += length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool variableSet = input.ConsumeBool();
    const std::string variable = input.ConsumeRandomLengthString(64);
    std::vector<std::string> words;
    while (input.remaining_bytes() > 0 && words.size() < 16)
        words.push_back(input.ConsumeRandomLengthString(256));
    std::vector<const char*> pointers;
    for (const std::string& word : words)
        pointers.push_back(word.c_str());
    // A word as the system gives it ends at its first NUL.
    std::vector<std::string_view> seen(pointers.begin(), pointers.end());

    const CommandLine result = ParseCommandLine(pointers, variableSet ? variable.c_str() : nullptr);
    const std::string_view variableSeen = variable.c_str();

    FUZZ_CHECK(result.ExitCode() == (result.What == CommandLine::Action::Refuse ? 2 : 0));
    switch (result.What) {
    case CommandLine::Action::Refuse:
        CheckOneLine(result.Text);
        FUZZ_CHECK(std::string_view(result.Text).starts_with("quillow: "));
        FUZZ_CHECK(std::string_view(result.Text).ends_with("; see 'quillow --help'\n"));
        break;
    case CommandLine::Action::ShowVersion:
    case CommandLine::Action::ShowUsage:
        FUZZ_CHECK(!result.Text.empty() && result.Text.back() == '\n');
        break;
    case CommandLine::Action::Play: {
        FUZZ_CHECK(result.Text.empty());
        FUZZ_CHECK(result.Options.Scale == 0 || (result.Options.Scale >= MinScale && result.Options.Scale <= MaxScale));
        // Every word was a scale, and the last one given counts; without
        // one, the variable's, where it is a scale.
        std::optional<int> fromWords;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            if (seen[i] == "--scale" && i + 1 < seen.size())
                fromWords = ScaleAsDocumented(seen[++i]);
            else if (seen[i].starts_with("--scale="))
                fromWords = ScaleAsDocumented(seen[i].substr(8));
        }
        const std::optional<int> fromVariable = variableSet ? ScaleAsDocumented(variableSeen) : std::nullopt;
        FUZZ_CHECK(result.Options.Scale == fromWords.value_or(fromVariable.value_or(0)));
        break;
    }
    }
    // A variable that is set and is no scale is told about, in one line,
    // whether or not the command line gave a scale; otherwise nothing is.
    if (result.What == CommandLine::Action::Play && variableSet && !ScaleAsDocumented(variableSeen))
        CheckOneLine(result.Warning);
    else
        FUZZ_CHECK(result.Warning.empty());
    // Against the documented rule, the parser's own reading of a scale.
    FUZZ_CHECK(ParseScale(variableSeen) == ScaleAsDocumented(variableSeen));
    return 0;
}
