/*
 * Expands the MINFALSE_TUNABLES list into one constant table and answers lookups, assignments,
 * range checks and the help text from it. Each entry holds a pointer to member, so the same code
 * can read or write whichever field it names. Text values are parsed first and then take the
 * numeric path, so both meet the same range check. Errors come back as strings, and an empty
 * string means success.
 */
#include "run/tunables.h"

#include <algorithm>
#include <cstdint>

namespace minfalse {

namespace {

const tunable_entry TABLE[] = {
#define MINFALSE_TUNABLE_ENTRY(name, field, default_value, min, max, help) \
    {name, &tunables::field, default_value, min, max, help},
    MINFALSE_TUNABLES(MINFALSE_TUNABLE_ENTRY)
#undef MINFALSE_TUNABLE_ENTRY
};

// A name or value as it goes into a message: long ones are cut.
std::string shown(std::string_view text) {
    if (text.size() <= 40) return std::string(text);
    return std::string(text.substr(0, 40)) + "...";
}

std::string range_of(const tunable_entry& e) { return std::to_string(e.min) + " to " + std::to_string(e.max); }

std::string out_of_range(const tunable_entry& e, const std::string& value) {
    return std::string(e.name) + ": out of range (" + range_of(e) + "): " + value;
}

enum class number { whole, not_a_number, too_big };

// text as a decimal whole number, '-' allowed.
number read_whole_number(std::string_view text, int64_t& value) {
    const bool negative = !text.empty() && text[0] == '-';
    std::string_view digits = negative ? text.substr(1) : text;
    // Refuses an empty text, a lone "-", a leading "+", spaces and fractions.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return number::not_a_number;
    // Accumulated below zero, so that -2^63 fits too.
    int64_t v = 0;
    for (char c : digits) {
        const int64_t d = c - '0';
        // Tests before multiplying, since signed overflow is undefined. Division truncates toward
        // zero: at v = -922337203685477580 a digit 8 passes and gives exactly INT64_MIN, while 9
        // makes the limit -922337203685477579 and is refused.
        if (v < (INT64_MIN + d) / 10) return number::too_big;
        v = v * 10 - d;
    }
    // 2^63 without a sign has no int64_t value, and negating v would overflow.
    if (!negative && v == INT64_MIN) return number::too_big;
    value = negative ? v : -v;
    return number::whole;
}

}  // namespace

std::span<const tunable_entry> tunable_table() { return TABLE; }

const tunable_entry* find_tunable(std::string_view name) {
    for (const tunable_entry& e : TABLE)
        if (name == e.name) return &e;
    return nullptr;
}

std::string set_tunable(tunables& t, std::string_view name, int64_t value) {
    const tunable_entry* e = find_tunable(name);
    if (e == nullptr) return "unknown tunable: " + shown(name);
    if (value < e->min || value > e->max) return out_of_range(*e, std::to_string(value));
    t.*(e->field) = value;
    return {};
}

std::string set_tunable_text(tunables& t, std::string_view name, std::string_view value) {
    const tunable_entry* e = find_tunable(name);
    if (e == nullptr) return "unknown tunable: " + shown(name);
    if (value.empty()) return std::string(e->name) + ": missing value";
    int64_t v = 0;
    switch (read_whole_number(value, v)) {
        case number::whole:
            return set_tunable(t, name, v);
        case number::not_a_number:
            return std::string(e->name) + ": not a number: " + shown(value);
        case number::too_big:
            break;
    }
    // Reached only for too_big: no int64_t holds the number, so it is outside every range and is
    // shown as typed.
    return out_of_range(*e, shown(value));
}

// Covers fields assigned directly, without set_tunable.
std::string check_tunables(const tunables& t) {
    for (const tunable_entry& e : TABLE) {
        const int64_t value = t.*(e.field);
        if (value < e.min || value > e.max) return out_of_range(e, std::to_string(value));
    }
    return {};
}

std::string tunables_help() {
    std::string text = "c Tunables, set by --set NAME=VALUE (shown as NAME=DEFAULT, then the range):\n";
    for (const tunable_entry& e : TABLE) {
        std::string left = std::string(e.name) + "=" + std::to_string(e.default_value);
        // Pads to column 32, but keeps at least two spaces: 31 characters become 33.
        left.resize(std::max<size_t>(left.size() + 2, 32), ' ');
        text += "c   " + left + e.help + "; " + range_of(e) + "\n";
    }
    return text;
}

}  // namespace minfalse
