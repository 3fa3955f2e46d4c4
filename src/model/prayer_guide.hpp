// The prayer guide read from a Word document: its days, each day's intercessions
// with the reference that followed them and the verses the local Bible holds for
// it, and the warnings of references that gave no verse. Written only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "model/verse.hpp"

namespace qv {

struct PrayerGuidePrayer {
    std::uint32_t number = 0;
    std::string text;
    std::string reference;      // empty when no reference paragraph followed
    std::vector<Verse> verses;  // reading order, at most 10

    bool operator==(PrayerGuidePrayer const&) const = default;
};

struct PrayerGuideDay {
    std::string title;
    std::vector<PrayerGuidePrayer> prayers;

    bool operator==(PrayerGuideDay const&) const = default;
};

struct PrayerGuide {
    std::string source_name;
    std::vector<PrayerGuideDay> days;
    std::vector<std::string> warnings;

    bool operator==(PrayerGuide const&) const = default;
};

json::TypeOps const& json_ops(json::Tag<PrayerGuidePrayer>);
json::TypeOps const& json_ops(json::Tag<PrayerGuideDay>);
json::TypeOps const& json_ops(json::Tag<PrayerGuide>);

}  // namespace qv
