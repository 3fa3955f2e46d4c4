// Shortest round-trip digits of a float and their layout, shared by the writers
// and the error sentences. Internal to the json module.
#pragma once

#include <string>

namespace qv::json::detail {

struct Digits {
    char digits[24] = {};  // significant digits, no trailing zeros
    int count = 0;
    int exponent = 0;  // decimal exponent of the first digit
    bool negative = false;
};

Digits shortest_digits(double value);
Digits shortest_digits(float value);

// Plain form while min_exponent <= exponent <= max_exponent, exponent form
// otherwise; plus_sign writes "e+16" rather than "e16".
void lay_out(std::string& out, Digits const& digits, int min_exponent, int max_exponent, bool plus_sign);

}  // namespace qv::json::detail
