// Lower-casing by the C locale's rules, byte by byte: names in COLLADA files, file endings and
// driver strings are ASCII, and comparing them after this step makes their case not matter.
// Depends on: the C++ standard library only.
#pragma once

#include <cctype>
#include <string>

inline std::string lower_case(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}
