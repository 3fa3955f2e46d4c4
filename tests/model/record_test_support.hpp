// Helpers of the record tests: read a record from a case's JSON (as a parsed value,
// the way command arguments arrive, or straight from text, the way stored documents
// are read) and answer what a caller sees: the compact text written back, or the
// error sentence.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

#include "../support/test_paths.hpp"
#include "json/json.hpp"
#include "json/record.hpp"

namespace qv::test {

enum class Via { Value, Text };

struct Case {
    std::string_view name;
    std::string_view input;
    std::string_view expected;  // the compact text written back, or "error: " and the sentence
};

template <class T>
std::string read_back(std::string_view input, Via via) {
    Result<T> record = [&]() -> Result<T> {
        if (via == Via::Text) return json::from_text<T>(input);
        auto value = json::parse(input);
        if (!value.ok()) return std::move(value).error();
        return json::from_value<T>(*value);
    }();
    if (!record.ok()) return "error: " + record.error().message;
    return json::to_compact(*record);
}

template <class T>
void expect_cases(std::span<Case const> cases, Via via = Via::Value) {
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_back<T>(c.input, via), c.expected) << "input: " << c.input;
    }
}

inline std::string read_file(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string golden_path(std::string_view name, std::string_view form) {
    return std::string(QV_SOURCE_DIR) + "/tests/golden/" + std::string(name) + "." + std::string(form) +
           ".json";
}

}  // namespace qv::test
