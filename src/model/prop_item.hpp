// PropItem: one persistent on-screen prop (a picture or a clock). The props are an
// ordered list of these; numbers are 64-bit floats, in percent of the frame.
#pragma once

#include <optional>
#include <string>

#include "json/record.hpp"

namespace qv {

// A props list from outside holds at most this many; the projection draws each one.
inline constexpr std::size_t MAX_PROPS = 256;

struct PropItem {
    std::string id;
    std::string kind;                  // "image" or "clock"
    std::optional<std::string> path;   // the picture of an "image" prop
    std::optional<std::string> text;   // the time pattern of a "clock" prop
    std::optional<std::string> color;  // the text colour of a "clock" prop
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;
    double opacity = 1.0;
    bool visible = true;

    bool operator==(PropItem const&) const = default;
};

json::TypeOps const& json_ops(json::Tag<PropItem>);

}  // namespace qv
