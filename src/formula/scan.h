// The integer syntax of the instance readers: the C locale's white space,
// an optional sign, decimal digits. Shared by the CNF and WCNF readers so
// that a literal reads the same in both.
#pragma once

#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace minfalse {

// Character classes of the integer syntax: the C locale's white space
// (blank, tab, line feed, carriage return, vertical tab, form feed) and the
// decimal digits. Everything else ends a number or is not a number.
enum : unsigned char { CH_OTHER = 0, CH_SPACE = 1, CH_DIGIT = 2 };

struct char_classes {
    unsigned char of[256];
    constexpr char_classes() : of() {
        for (int c : {' ', '\t', '\n', '\r', '\v', '\f'}) of[c] = CH_SPACE;
        for (int c = '0'; c <= '9'; ++c) of[c] = CH_DIGIT;
    }
};
inline constexpr char_classes CLASSES;

inline unsigned char class_of(char c) { return CLASSES.of[static_cast<unsigned char>(c)]; }

enum scan_result { SCAN_OK, SCAN_END, SCAN_NOT_A_NUMBER, SCAN_OVERFLOW };

// The number of decimal digits at the start of the eight bytes of word (in
// memory order, the first byte lowest), 8 when all are digits. With the top
// bit of each byte cleared, adding 0x50 sets it exactly in the bytes from
// '0' up and adding 0x46 exactly in those from ':' up, and neither carries
// into the next byte; a byte whose top bit was set is no digit either.
inline int leading_digits(uint64_t word) {
    constexpr uint64_t TOP = 0x8080808080808080ull;
    uint64_t low = word & ~TOP;
    uint64_t not_digit = (~(low + 0x5050505050505050ull) | (low + 0x4646464646464646ull) | word) & TOP;
    return std::countr_zero(not_digit) >> 3;
}

// The value of the n (1 to 8) digits at the start of word: they are moved to
// the top bytes, leaving zeros in front, and combined in pairs, fours and
// eights.
inline uint32_t digits_value(uint64_t word, int n) {
    uint64_t v = (word & 0x0F0F0F0F0F0F0F0Full) << (8 * (8 - n));
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFull;
    return static_cast<uint32_t>((v * 10000 + (v >> 32)) & 0xFFFFFFFFull);
}

// Room the quick path of scan_int needs before the end: some white space,
// a sign and eight bytes of digits, plus the byte after them.
inline constexpr ptrdiff_t QUICK_ROOM = 32;

// Reads one integer: white space, an optional sign, then decimal digits up to
// the first non-digit, which is left for the next read. A value outside the
// signed 32-bit range is clamped and reported as SCAN_OVERFLOW.
inline scan_result scan_int(const char*& p, const char* end, int32_t& out) {
    static_assert(std::endian::native == std::endian::little);
    if (end - p >= QUICK_ROOM) {
        // The common spelling, far from the end of the bytes: one white
        // space, an optional minus and at most eight digits, read eight bytes
        // at a time. Anything else is left to the general scan below, from
        // the same place, so the result is the same either way.
        const char* q = p + (class_of(*p) == CH_SPACE ? 1 : 0);
        bool negative = *q == '-';
        q += negative ? 1 : 0;
        uint64_t word;
        std::memcpy(&word, q, 8);
        int n = leading_digits(word);
        if (n > 0 && (n < 8 || class_of(q[8]) != CH_DIGIT)) {
            int32_t value = static_cast<int32_t>(digits_value(word, n));
            out = negative ? -value : value;
            p = q + n;
            return SCAN_OK;
        }
    }
    while (p < end && class_of(*p) == CH_SPACE) ++p;
    if (p == end) return SCAN_END;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    if (p == end || class_of(*p) != CH_DIGIT) return SCAN_NOT_A_NUMBER;
    uint64_t value = 0;
    do {
        // Past 2^32 the value is out of range whatever follows; stop growing
        // it so that it cannot wrap.
        if (value < (uint64_t{1} << 32)) value = value * 10 + static_cast<uint64_t>(*p - '0');
        ++p;
    } while (p < end && class_of(*p) == CH_DIGIT);
    if (negative) {
        if (value > uint64_t{1} << 31) {
            out = INT32_MIN;
            return SCAN_OVERFLOW;
        }
        out = static_cast<int32_t>(-static_cast<int64_t>(value));
    } else {
        if (value > INT32_MAX) {
            out = INT32_MAX;
            return SCAN_OVERFLOW;
        }
        out = static_cast<int32_t>(value);
    }
    return SCAN_OK;
}

}  // namespace minfalse
