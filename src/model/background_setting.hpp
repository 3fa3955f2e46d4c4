// BackgroundSetting: what fills the back of an output (nothing, a colour, an image,
// a video, a camera or an audio file). Written adjacently tagged as
// {"type": name, "value": content}; "None" is written without "value". An image is
// also read from its bare path text, and always written back as the full object.
#pragma once

#include <string>
#include <variant>

#include "json/record.hpp"
#include "model/verse.hpp"

namespace qv {

// "None": nothing is set, so consumers fall back to a more general background.
struct NoBackground {
    bool operator==(NoBackground const&) const = default;
};

struct ImageBackground {
    std::string path;
    std::string object_fit = "cover";
    float opacity = 1.0f;

    bool operator==(ImageBackground const&) const = default;
};

struct VideoBackground {
    std::string path;
    bool loop_video = true;
    bool muted = true;
    std::string object_fit = "cover";
    float opacity = 1.0f;
    float playback_rate = 1.0f;

    bool operator==(VideoBackground const&) const = default;
};

struct AudioBackground {
    std::string path;
    bool loop_audio = true;
    float volume = 1.0f;

    bool operator==(AudioBackground const&) const = default;
};

using BackgroundVariant = std::variant<NoBackground, std::string, ImageBackground, VideoBackground,
                                       CameraBackground, AudioBackground>;

// Variants in declaration order: None, Color (the colour text), Image, Video, Camera, Audio.
// A copy is a deep copy of whichever content it holds.
struct BackgroundSetting : BackgroundVariant {
    using BackgroundVariant::BackgroundVariant;

    bool is_none() const { return std::holds_alternative<NoBackground>(*this); }
    // A deep copy of whichever content the background holds.
    BackgroundSetting clone() const { return *this; }
    bool operator==(BackgroundSetting const&) const = default;
};

json::TypeOps const& json_ops(json::Tag<ImageBackground>);
json::TypeOps const& json_ops(json::Tag<VideoBackground>);
json::TypeOps const& json_ops(json::Tag<AudioBackground>);
json::TypeOps const& json_ops(json::Tag<BackgroundSetting>);

}  // namespace qv
