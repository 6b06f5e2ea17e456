#pragma once

// A source of openings that hands out a sequence the test chose, then zeros,
// and counts how many it was asked for.

#include <World.h>

#include <cstdint>
#include <deque>
#include <vector>

class ScriptedOpenings final : public OpeningSource {
public:
    ScriptedOpenings() = default;
    explicit ScriptedOpenings(const std::vector<int32_t>& values)
        : Values(values.begin(), values.end())
    {
    }

    int32_t Next() override
    {
        ++Drawn;
        if (Values.empty())
            return 0;
        const int32_t value = Values.front();
        Values.pop_front();
        return value;
    }

    std::deque<int32_t> Values;
    int Drawn { 0 };
};
