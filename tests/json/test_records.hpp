// Small records declared against the record layer, standing in for the display
// records: one per shape of key table the layer offers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/record.hpp"

namespace qv::test {

// Required keys, aliases, each kind of default, optional keys written and left out.
struct Zone {
    std::string id;
    std::string fit;
    float opacity = 0;
    double x = 0;
    std::int32_t z = 0;
    std::optional<double> font_size;
    std::optional<std::string> label;
    std::vector<std::string> tags;
};
json::TypeOps const& json_ops(json::Tag<Zone>);

// Every scalar type; optionals without a default (cannot be left off an array).
struct Scalars {
    bool flag = false;
    std::int32_t small = 0;
    std::uint32_t count = 0;
    std::int64_t big = 0;
    std::uint64_t huge = 0;
    float ratio = 0;
    double amount = 0;
    std::string name;
    std::optional<std::uint32_t> maybe;
    Json extra;
    std::uint64_t threshold = 0;
};
json::TypeOps const& json_ops(json::Tag<Scalars>);

struct Verse {
    std::string book;
    std::int32_t chapter = 0;
    std::optional<std::uint64_t> split_index;
    std::optional<float> score;
};
json::TypeOps const& json_ops(json::Tag<Verse>);

struct Timer {
    std::string timer_type;
    std::optional<std::string> label;
};
json::TypeOps const& json_ops(json::Tag<Timer>);

struct Layout {
    std::vector<Zone> zones;
};
json::TypeOps const& json_ops(json::Tag<Layout>);

struct NoBackground {};
struct Video {
    std::string path;
    bool loop_video = true;
};
json::TypeOps const& json_ops(json::Tag<Video>);

struct Image {
    std::string path;
    std::string object_fit;
    float opacity = 1.0f;
};
json::TypeOps const& json_ops(json::Tag<Image>);

// Adjacently tagged with a unit variant, a plain string, a record and a custom choice.
using Background = std::variant<NoBackground, std::string, Image, Video>;
json::TypeOps const& json_ops(json::Tag<Background>);

struct Item;
struct Scene {
    std::string name;
    std::vector<Item> items;
};
json::TypeOps const& json_ops(json::Tag<Scene>);

struct Item : std::variant<Verse, Timer, std::unique_ptr<Scene>> {
    using variant::variant;
};
json::TypeOps const& json_ops(json::Tag<Item>);

enum class Fit { Cover, Contain };
json::TypeOps const& json_ops(json::Tag<Fit>);

enum class Source { Item, Camera };
json::TypeOps const& json_ops(json::Tag<Source>);

struct Live {};
struct Pick {
    std::string scene_id;
};
json::TypeOps const& json_ops(json::Tag<Pick>);
using Output = std::variant<Live, Pick>;
json::TypeOps const& json_ops(json::Tag<Output>);

struct Holder {
    std::optional<Background> background;
    std::optional<Item> item;
    std::optional<Fit> fit;
    std::optional<Source> source;
    std::optional<Output> output;
    std::map<std::string, std::int32_t> counts;
};
json::TypeOps const& json_ops(json::Tag<Holder>);

}  // namespace qv::test
