/*
 * Supplies the JSON tables of a nested document: a guide holds days, a day holds prayers and a
 * prayer holds verses. Each table describes its own level only and leaves nested values to the
 * table of their type. Each is built on its first use and shared afterwards.
 */
#include "model/prayer_guide.hpp"

namespace qv {

json::TypeOps const& json_ops(json::Tag<PrayerGuidePrayer>) {
    // No key is marked for omission, so an empty reference or verse list still appears in the
    // output.
    static json::TypeOps const ops = json::record<PrayerGuidePrayer>(
        "PrayerGuidePrayer", {
                                 json::field("number", &PrayerGuidePrayer::number),
                                 json::field("text", &PrayerGuidePrayer::text),
                                 json::field("reference", &PrayerGuidePrayer::reference),
                                 json::field("verses", &PrayerGuidePrayer::verses),
                             });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<PrayerGuideDay>) {
    static json::TypeOps const ops =
        json::record<PrayerGuideDay>("PrayerGuideDay", {
                                                           json::field("title", &PrayerGuideDay::title),
                                                           json::field("prayers", &PrayerGuideDay::prayers),
                                                       });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<PrayerGuide>) {
    // The JSON key is sourceName although the member is source_name; the two can be renamed
    // independently.
    static json::TypeOps const ops =
        json::record<PrayerGuide>("PrayerGuide", {
                                                     json::field("sourceName", &PrayerGuide::source_name),
                                                     json::field("days", &PrayerGuide::days),
                                                     json::field("warnings", &PrayerGuide::warnings),
                                                 });
    return ops;
}

}  // namespace qv
