// text.h -- how the tools write numbers for people to read.

#ifndef D88_TOOL_TEXT_H
#define D88_TOOL_TEXT_H

#include <cstdint>
#include <string>

// 1024 as "1,024".
inline std::string withCommas(uint64_t number)
{
    std::string digits = std::to_string(number);
    for (int64_t at = static_cast<int64_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), ",");
    return digits;
}

#endif
