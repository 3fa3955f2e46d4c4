// Float layout: the shortest digits that read back as the same value (found by
// an exact scaling check for values with few decimals, else by std::to_chars);
// the layout around them is ours.
#include "json/float_form.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace qv::json::detail {
namespace {

template <class F>
Digits digits_of(F value) {
    Digits out;
    char buffer[64];
    auto const result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    char const* cursor = buffer;
    if (*cursor == '-') {
        out.negative = true;
        ++cursor;
    }
    for (; cursor < result.ptr && *cursor != 'e'; ++cursor) {
        if (*cursor != '.') out.digits[out.count++] = *cursor;
    }
    while (out.count > 1 && out.digits[out.count - 1] == '0') --out.count;
    if (cursor < result.ptr) {
        char const* exponent_text = cursor + 1;
        if (*exponent_text == '+') ++exponent_text;
        std::from_chars(exponent_text, static_cast<char const*>(result.ptr), out.exponent);
    }
    if (out.count == 1 && out.digits[0] == '0') out.exponent = 0;
    return out;
}

constexpr double POWERS_OF_TEN[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};

// Most written values have a few decimals (positions, sizes, 0.35). For those
// the shortest digits are found by scaling: the first count of decimals d at
// which round(|v|·10^d) / 10^d, divided exactly, is v again gives the shortest
// form, and while |v|·10^d < 2^(significand bits - 3) no other integer at that
// scale reads back as v, so the digits are the ones to_chars would choose.
// Any other value is left to to_chars.
template <class F>
bool scaled_digits(F value, Digits& out) {
    constexpr bool is_double = std::is_same_v<F, double>;
    constexpr double LIMIT = is_double ? 1125899906842624.0 /* 2^50 */ : 2097152.0 /* 2^21 */;
    bool const negative = std::signbit(value);
    F const magnitude = negative ? -value : value;
    if (magnitude == 0) {
        out.digits[0] = '0';
        out.count = 1;
        out.exponent = 0;
        out.negative = negative;
        return true;
    }
    if (!(magnitude < F(LIMIT))) return false;  // also refuses NaN
    for (int decimals = 0; decimals < static_cast<int>(std::size(POWERS_OF_TEN)); ++decimals) {
        // Exact for a float; for a double any rounding here is far from the
        // half-way point whenever the candidate can read back as v.
        double const scaled = static_cast<double>(magnitude) * POWERS_OF_TEN[decimals];
        if (scaled >= LIMIT) return false;
        auto const candidate = static_cast<std::uint64_t>(scaled + 0.5);
        F const back = static_cast<F>(candidate) / static_cast<F>(POWERS_OF_TEN[decimals]);
        if (back != magnitude) continue;
        char buffer[24];
        auto const result = std::to_chars(buffer, buffer + sizeof buffer, candidate);
        int const length = static_cast<int>(result.ptr - buffer);
        int count = length;
        while (count > 1 && buffer[count - 1] == '0') --count;
        std::memcpy(out.digits, buffer, static_cast<std::size_t>(count));
        out.count = count;
        out.exponent = length - 1 - decimals;
        out.negative = negative;
        return true;
    }
    return false;
}

template <class F>
Digits quick_or_full_digits(F value) {
    Digits out;
    if (scaled_digits(value, out)) return out;
    return digits_of(value);
}

}  // namespace

Digits shortest_digits(double value) { return quick_or_full_digits(value); }
Digits shortest_digits(float value) { return quick_or_full_digits(value); }

void lay_out(std::string& out, Digits const& digits, int min_exponent, int max_exponent, bool plus_sign) {
    if (digits.negative) out.push_back('-');
    int const exponent = digits.exponent;
    if (exponent >= min_exponent && exponent <= max_exponent) {
        if (exponent >= 0) {
            int const before_point = exponent + 1;
            if (digits.count <= before_point) {
                out.append(digits.digits, static_cast<std::size_t>(digits.count));
                out.append(static_cast<std::size_t>(before_point - digits.count), '0');
                out.append(".0");
            } else {
                out.append(digits.digits, static_cast<std::size_t>(before_point));
                out.push_back('.');
                out.append(digits.digits + before_point,
                           static_cast<std::size_t>(digits.count - before_point));
            }
        } else {
            out.append("0.");
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out.append(digits.digits, static_cast<std::size_t>(digits.count));
        }
        return;
    }
    out.push_back(digits.digits[0]);
    if (digits.count > 1) {
        out.push_back('.');
        out.append(digits.digits + 1, static_cast<std::size_t>(digits.count - 1));
    }
    out.push_back('e');
    if (exponent < 0) {
        out.push_back('-');
    } else if (plus_sign) {
        out.push_back('+');
    }
    char buffer[8];
    int const magnitude = exponent < 0 ? -exponent : exponent;
    auto const result = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
    out.append(buffer, result.ptr);
}

}  // namespace qv::json::detail
