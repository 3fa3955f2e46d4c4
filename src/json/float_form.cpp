// Float layout: std::to_chars gives the shortest digits that read back as the
// same value; the layout around them is ours.
#include "json/float_form.hpp"

#include <charconv>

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

}  // namespace

Digits shortest_digits(double value) { return digits_of(value); }
Digits shortest_digits(float value) { return digits_of(value); }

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
                out.append(digits.digits + before_point, static_cast<std::size_t>(digits.count - before_point));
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
