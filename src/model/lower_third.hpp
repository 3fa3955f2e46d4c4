// LowerThirdData: the content of a lower third, adjacently tagged as
// {"kind": name, "data": content}. Optional members are written as null.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "json/record.hpp"

namespace qv {

struct LowerThirdNameplate {
    std::string name;
    std::optional<std::string> title;

    bool operator==(LowerThirdNameplate const&) const = default;
};

struct LowerThirdLyrics {
    std::string line1;
    std::optional<std::string> line2;
    std::optional<std::string> section_label;

    bool operator==(LowerThirdLyrics const&) const = default;
};

struct LowerThirdFreeText {
    std::string text;

    bool operator==(LowerThirdFreeText const&) const = default;
};

using LowerThirdVariant = std::variant<LowerThirdNameplate, LowerThirdLyrics, LowerThirdFreeText>;

// Variants in declaration order: Nameplate, Lyrics, FreeText.
struct LowerThirdData : LowerThirdVariant {
    using LowerThirdVariant::LowerThirdVariant;

    bool operator==(LowerThirdData const&) const = default;
};

json::TypeOps const& json_ops(json::Tag<LowerThirdNameplate>);
json::TypeOps const& json_ops(json::Tag<LowerThirdLyrics>);
json::TypeOps const& json_ops(json::Tag<LowerThirdFreeText>);
json::TypeOps const& json_ops(json::Tag<LowerThirdData>);

}  // namespace qv
