// The options of the tools' commands, one table row each: the reader and the usage text both
// come from the table, so an option's name and argument are written once. What a command does
// with an argument that is no option, and how it words a problem, stays the command's own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

template <class Values>
struct ToolOption {
    const char* name;      // "--port"
    const char* argument;  // the value's name in the usage text ("P"); null for one that stands alone
    // Takes the value (null for one that stands alone) into `values`; a non-empty result says
    // what is wrong with it.
    std::string (*apply)(Values& values, const char* value);
    // The --help line; "{default}" stands for default_text().
    const char* help = nullptr;
    std::string (*default_text)() = nullptr;
};

// What an argument that is no option of the table becomes.
enum class OtherArgument { Taken, Stop, Refused };

struct OptionsRead {
    enum Kind { Done, Stopped, MissingValue, BadValue, Refused } kind = Done;
    int index = 0;          // of the argument that stopped or failed the reading
    std::string argument;   // that argument
    std::string value;      // a bad value
    std::string problem;    // what apply said about it
};

template <class Values, size_t N>
const ToolOption<Values>* find_tool_option(const ToolOption<Values> (&table)[N], const std::string& name) {
    for (const ToolOption<Values>& row : table)
        if (name == row.name) return &row;
    return nullptr;
}

// Reads argv[first..argc): each option of the table (with its value, the next argument) into
// `values`, every other argument to other(index), until the end or the first problem.
template <class Values, size_t N, class Other>
OptionsRead read_tool_options(int argc, char** argv, int first, const ToolOption<Values> (&table)[N],
                              Values& values, Other other) {
    OptionsRead read;
    for (int i = first; i < argc; ++i) {
        read.index = i;
        read.argument = argv[i];
        const ToolOption<Values>* row = find_tool_option(table, read.argument);
        if (!row) {
            const OtherArgument taken = other(i);
            if (taken == OtherArgument::Stop) read.kind = OptionsRead::Stopped;
            if (taken == OtherArgument::Refused) read.kind = OptionsRead::Refused;
            if (taken != OtherArgument::Taken) return read;
            continue;
        }
        const char* value = nullptr;
        if (row->argument) {
            if (i + 1 >= argc) {
                read.kind = OptionsRead::MissingValue;
                return read;
            }
            value = argv[++i];
        }
        read.problem = row->apply(values, value);
        if (!read.problem.empty()) {
            read.kind = OptionsRead::BadValue;
            read.value = value ? value : "";
            return read;
        }
    }
    read.kind = OptionsRead::Done;
    return read;
}

// "[--port P] [--shadows]"
template <class Values, size_t N>
std::string tool_option_synopsis(const ToolOption<Values> (&table)[N]) {
    std::string out;
    for (const ToolOption<Values>& row : table) {
        if (!out.empty()) out += ' ';
        out += std::string("[") + row.name + (row.argument ? std::string(" ") + row.argument : "") + "]";
    }
    return out;
}

// One line an option, "  --port P   <help>", the help texts lined up.
template <class Values, size_t N>
std::string tool_option_help(const ToolOption<Values> (&table)[N]) {
    auto shown = [](const ToolOption<Values>& row) {
        return std::string(row.name) + (row.argument ? std::string(" ") + row.argument : "");
    };
    size_t width = 0;
    for (const ToolOption<Values>& row : table) width = std::max(width, shown(row).size());
    std::string out;
    for (const ToolOption<Values>& row : table) {
        std::string help = row.help ? row.help : "";
        const size_t slot = help.find("{default}");
        if (slot != std::string::npos && row.default_text) help.replace(slot, 9, row.default_text());
        const std::string name = shown(row);
        out += "  " + name + std::string(width + 2 - name.size(), ' ') + help + "\n";
    }
    return out;
}
