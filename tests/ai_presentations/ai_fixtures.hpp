// Shared pieces of the AI presentation tests: planned slides as the model writes
// them (the real Bibles come from the scripture fixtures).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "../scripture/scripture_fixtures.hpp"
#include "json/json.hpp"

namespace qv::testing {

// `piece` written `times` times over: text at and past a length bound.
inline std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// One slide of the gateway's answer, every key given.
inline Json planned_slide(std::string kind, std::string title, Json extra = Json::object()) {
    Json slide{{"kind", std::move(kind)},
               {"title", std::move(title)},
               {"body", ""},
               {"bullets", Json::array()},
               {"scriptureReferences", Json::array()},
               {"quote", ""},
               {"attribution", ""},
               {"speakerNotes", ""},
               {"emphasis", Json::array()}};
    for (auto const& [key, value] : extra.items()) slide[key] = value;
    return slide;
}

// A plan of `count` slides: a title slide, then point slides.
inline Json plan_of(std::size_t count) {
    Json slides = Json::array({planned_slide("title", "Grace")});
    for (std::size_t i = 1; i < count; ++i)
        slides.push_back(planned_slide("point", "Point " + std::to_string(i)));
    return Json{{"title", "Grace Abounds"}, {"objective", "Show grace."}, {"slides", std::move(slides)}};
}

}  // namespace qv::testing
