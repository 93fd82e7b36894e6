// Splits a fuzzer's input at its 0 bytes, so one input can carry several texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline std::vector<std::string> fuzzFields(const uint8_t* data, size_t size, size_t most)
{
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && fields.size() < most)
            fields.emplace_back();
        else
            fields.back() += char(data[i]);
    }
    fields.resize(most);
    return fields;
}
