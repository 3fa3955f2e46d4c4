// Key tables of the backgrounds, and the untagged reading of an image's content.
#include "model/background_setting.hpp"

#include "model/model_errors.hpp"

namespace qv {

namespace {

// The object form of an image's content; it has no array form.
json::TypeOps const& image_object_ops() {
    static json::TypeOps const ops = json::record<ImageBackground>(
        "ImageBackground",
        {
            json::field("path", &ImageBackground::path),
            json::field("objectFit", &ImageBackground::object_fit).or_default(std::string("cover")),
            json::field("opacity", &ImageBackground::opacity).or_default(1.0f),
        },
        {.description = "struct variant Repr::New", .array_form = false});
    return ops;
}

// The object form first, then the bare path; the faults of the two attempts are
// not reported, except a number beyond the 32-bit range, which no form takes.
Result<ImageBackground> read_image_background(Json const& value) {
    if (value.is_object()) {
        auto image = json::from_value_with<ImageBackground>(image_object_ops(), value);
        if (image.ok() || json::is_float_out_of_range(image.error())) return image;
    }
    if (value.is_string()) return ImageBackground{.path = value.get<std::string>()};
    return errors::untagged_image_background();
}

}  // namespace

json::TypeOps const& json_ops(json::Tag<ImageBackground>) {
    static json::TypeOps const ops =
        json::custom<ImageBackground>("struct variant Repr::New", &read_image_background, &image_object_ops);
    return ops;
}

json::TypeOps const& json_ops(json::Tag<VideoBackground>) {
    static json::TypeOps const ops = json::record<VideoBackground>(
        "VideoBackground",
        {
            json::field("path", &VideoBackground::path),
            json::field("loopVideo", &VideoBackground::loop_video).or_default(true),
            json::field("muted", &VideoBackground::muted).or_default(true),
            json::field("objectFit", &VideoBackground::object_fit).or_default(std::string("cover")),
            json::field("opacity", &VideoBackground::opacity).or_default(1.0f),
            json::field("playbackRate", &VideoBackground::playback_rate).or_default(1.0f),
        });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<AudioBackground>) {
    static json::TypeOps const ops = json::record<AudioBackground>(
        "AudioBackground", {
                               json::field("path", &AudioBackground::path),
                               json::field("loopAudio", &AudioBackground::loop_audio).or_default(true),
                               json::field("volume", &AudioBackground::volume).or_default(1.0f),
                           });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<BackgroundSetting>) {
    static json::TypeOps const ops =
        json::adjacent_enum<BackgroundSetting>("BackgroundSetting", {.tag = "type", .content = "value"},
                                               {"None", "Color", "Image", "Video", "Camera", "Audio"});
    return ops;
}

}  // namespace qv
