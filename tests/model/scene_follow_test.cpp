// The follow rule: which zones of a live composition an incoming item goes into.
#include "model/scene_follow.hpp"

#include "record_test_support.hpp"

namespace qv {
namespace {

DisplayItem camera(std::string device_id) {
    return CameraBackground{.device_id = std::move(device_id), .opacity = 1.0f, .object_fit = "cover"};
}
DisplayItem verse() {
    return Verse{.book = "John", .chapter = 3, .verse = 16, .text = "For God", .version = "KJV"};
}
DisplayItem media(std::string id) {
    return MediaItem{.id = std::move(id), .name = "n", .path = "p", .media_type = MediaType::Video};
}
DisplayItem song(std::string song_id) {
    return SongSlideData{
        .song_id = std::move(song_id), .title = "t", .section_label = "", .lines = {}, .total_slides = 1};
}
DisplayItem slide(std::string presentation_id) {
    return CustomSlideData{
        .presentation_id = std::move(presentation_id), .presentation_name = "d", .slide_count = 1};
}
DisplayItem timer() { return TimerData{.timer_type = "clock"}; }
DisplayItem composition() { return SceneCompositionData{.scene_id = "inner", .name = "n", .zones = {}}; }

// Zones built here start out holding the timer, so a zone that took another kind of item can be
// told from one left alone. A source of nullopt makes a zone that follows nothing, and a target of
// nullopt leaves the zone open to any id of its kind.
SceneZone zone(std::optional<SceneZoneSource> source, std::optional<std::string> target = std::nullopt) {
    return SceneZone{.id = "z", .item = timer(), .source = source, .target_id = std::move(target)};
}

// Each row is checked twice, through follow_key_of with zone_follows and through
// apply_follow_rule, so the test for one zone and the function for a whole scene cannot drift
// apart. The kinds have to agree first, then a target narrows the match to one id. Verses and
// timers match only in zones without a target.
TEST(FollowRule, which_zones_an_item_goes_into) {
    using K = SceneZoneSource;
    struct FollowCase {
        std::string_view name;
        SceneZone zone;
        DisplayItem incoming;
        bool follows;
    };
    // The two rows with an empty device id differ on purpose: camera("") enters a zone that has no
    // target, but a target of "" refuses it although the two strings are equal. A missing target
    // and an empty one are not interchangeable.
    FollowCase const cases[] = {
        {"camera zone without target takes any camera", zone(K::Camera), camera("cam-1"), true},
        {"camera zone with that device", zone(K::Camera, "cam-1"), camera("cam-1"), true},
        {"camera zone with another device", zone(K::Camera, "cam-2"), camera("cam-1"), false},
        {"target compared exactly", zone(K::Camera, "CAM-1"), camera("cam-1"), false},
        {"empty device id matches an untargeted zone", zone(K::Camera), camera(""), true},
        {"empty device id never matches a target", zone(K::Camera, ""), camera(""), false},
        {"media zone ignores a camera", zone(K::Media), camera("cam-1"), false},
        {"verse zone without target", zone(K::Verse), verse(), true},
        {"verse zone with a target never matches", zone(K::Verse, "x"), verse(), false},
        {"timer zone", zone(K::Timer), timer(), true},
        {"timer zone with a target never matches", zone(K::Timer, "x"), timer(), false},
        {"media zone by id", zone(K::Media, "m1"), media("m1"), true},
        {"media zone other id", zone(K::Media, "m1"), media("m2"), false},
        {"song zone by song id", zone(K::Song, "s1"), song("s1"), true},
        {"slide zone by presentation", zone(K::Slide, "p1"), slide("p1"), true},
        {"slide zone other presentation", zone(K::Slide, "p1"), slide("p2"), false},
        {"static item zone", zone(K::Item), verse(), false},
        {"zone without source", zone(std::nullopt), verse(), false},
        {"a composition goes into no zone", zone(K::Item), composition(), false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const key = follow_key_of(c.incoming);
        // The key is optional, so has_value has to come first: && then skips the dereference for
        // an item that yields no key, and the row counts as not following.
        EXPECT_EQ(key.has_value() && zone_follows(c.zone, *key), c.follows);
        // With c.zone as its only zone, the scene gives a result exactly when that zone matches. A
        // second zone could match by itself and hide a wrong answer.
        SceneCompositionData const live{.scene_id = "s", .name = "Sunday", .zones = {c.zone}};
        EXPECT_EQ(apply_follow_rule(live, c.incoming).has_value(), c.follows);
    }
}

TEST(FollowRule, matching_zones_take_a_copy_and_the_rest_stay) {
    SceneZone camera_zone = zone(SceneZoneSource::Camera);
    camera_zone.id = "cam";
    camera_zone.x = 0.68;
    camera_zone.opacity = 0.5f;
    camera_zone.label = "PiP";
    SceneZone static_zone = zone(std::nullopt);
    static_zone.id = "static";
    static_zone.item = verse();
    DisplayItem const live =
        SceneCompositionData{.scene_id = "s1", .name = "Sunday", .zones = {camera_zone, static_zone}};
    DisplayItem const incoming = camera("phone-camera-1");

    auto routed = route_into_scene_zones(live, incoming);
    ASSERT_TRUE(routed.has_value());
    auto const& result = std::get<SceneCompositionData>(*routed);
    EXPECT_EQ(result.scene_id, "s1");
    EXPECT_EQ(result.name, "Sunday");
    ASSERT_EQ(result.zones.size(), 2u);
    // Copying the original zone and swapping only its item makes the comparison cover position,
    // opacity and label too, so routing that reset 0.68 or 0.5 to a default would fail here.
    SceneZone expected_camera = camera_zone;
    expected_camera.item = incoming;
    EXPECT_EQ(result.zones[0], expected_camera);
    EXPECT_EQ(result.zones[1], static_zone);

    // Three reasons for an empty result: no zone follows media, the live item is a verse and has
    // no zones, and the incoming item is itself a composition.
    EXPECT_FALSE(route_into_scene_zones(live, media("m")).has_value());
    EXPECT_FALSE(route_into_scene_zones(verse(), incoming).has_value());
    EXPECT_FALSE(route_into_scene_zones(live, live).has_value());
}

}  // namespace
}  // namespace qv
