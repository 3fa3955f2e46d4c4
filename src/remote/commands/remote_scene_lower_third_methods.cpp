// scene.apply and lower_third.show: a stored scene through the console's own scene
// application, and a lower third through the display core, the device as source.
// A template a phone sends travels to every audience window, so only the style
// members the lower-third designer writes are taken from it, each of its own type,
// and no text that could name a file, fetch an address or carry markup or a style
// sheet; stored templates (the operator's own library) are taken by id as they are.
#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "model/display_item.hpp"
#include "model/lower_third.hpp"
#include "output/display_operations.hpp"
#include "output/display_state.hpp"
#include "remote/commands/remote_dispatcher.hpp"
#include "remote/commands/remote_snapshot.hpp"
#include "remote/mod/remote_payloads.hpp"

namespace qv {

namespace {

enum class Member { Text, Number, Flag };

struct StyleMember {
    std::string_view name;
    Member type;
};

// The designer's members and their JSON types; its background picture (a path on the
// operator's machine) is left out on purpose.
// clang-format off
constexpr std::array<StyleMember, 66> STYLE_MEMBERS{{
    {"id", Member::Text}, {"name", Member::Text},
    {"bgType", Member::Text}, {"bgColor", Member::Text}, {"bgOpacity", Member::Number},
    {"bgGradientEnd", Member::Text}, {"bgBlur", Member::Flag}, {"bgBlurAmount", Member::Number},
    {"accentEnabled", Member::Flag}, {"accentColor", Member::Text}, {"accentSide", Member::Text},
    {"accentWidth", Member::Number}, {"borderEnabled", Member::Flag}, {"borderColor", Member::Text},
    {"borderWidth", Member::Number}, {"hAlign", Member::Text}, {"vAlign", Member::Text},
    {"offsetX", Member::Number}, {"offsetY", Member::Number}, {"widthPct", Member::Number},
    {"paddingX", Member::Number}, {"paddingY", Member::Number}, {"borderRadius", Member::Number},
    {"primaryFont", Member::Text}, {"primarySize", Member::Number}, {"primaryColor", Member::Text},
    {"primaryBold", Member::Flag}, {"primaryItalic", Member::Flag}, {"primaryUppercase", Member::Flag},
    {"secondaryFont", Member::Text}, {"secondarySize", Member::Number}, {"secondaryColor", Member::Text},
    {"secondaryBold", Member::Flag}, {"secondaryItalic", Member::Flag}, {"secondaryUppercase", Member::Flag},
    {"labelVisible", Member::Flag}, {"labelColor", Member::Text}, {"labelSize", Member::Number},
    {"labelUppercase", Member::Flag}, {"nameStyle", Member::Text}, {"titleStyle", Member::Text},
    {"labelStyle", Member::Text}, {"textShadow", Member::Flag}, {"textShadowColor", Member::Text},
    {"textShadowBlur", Member::Number}, {"textOutline", Member::Flag}, {"textOutlineColor", Member::Text},
    {"textOutlineWidth", Member::Number}, {"boxShadow", Member::Flag}, {"boxShadowColor", Member::Text},
    {"boxShadowBlur", Member::Number}, {"animation", Member::Text}, {"animationDuration", Member::Number},
    {"exitDuration", Member::Number}, {"variant", Member::Text}, {"bannerBadgeText", Member::Text},
    {"scrollEnabled", Member::Flag}, {"scrollDirection", Member::Text}, {"scrollSpeed", Member::Number},
    {"scrollSeparator", Member::Text}, {"scrollGap", Member::Number}, {"scrollCount", Member::Number},
    {"autoHideSeconds", Member::Number}, {"maxLines", Member::Number}, {"entryAnimation", Member::Text},
    {"exitAnimation", Member::Text},
}};
// clang-format on

// A designer text is a colour, a font name, a word from a short list or a few words
// of badge text: never this long.
constexpr std::size_t MAX_STYLE_TEXT_BYTES = 200;

bool contains_without_case(std::string_view text, std::string_view needle) {
    auto it = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    return it != text.end();
}

// No slash or backslash (paths, addresses), no angle or curly brackets, semicolon or
// at sign (markup, style-sheet rules), no quote, no control character, and none of the
// style functions that load or read something.
bool is_plain_style_text(std::string_view text) {
    if (text.size() > MAX_STYLE_TEXT_BYTES) return false;
    for (char c : text) {
        auto const byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return false;
        if (std::string_view("/\\<>{};@\"'`").find(c) != std::string_view::npos) return false;
    }
    for (std::string_view function : {"url(", "image(", "image-set(", "expression(", "var(", "env(", "attr(",
                                      "element(", "javascript:", "data:"}) {
        if (contains_without_case(text, function)) return false;
    }
    return true;
}

bool member_fits(Member type, Json const& value) {
    if (value.is_null()) return true;  // the renderer takes null as absent
    switch (type) {
        case Member::Text:
            return value.is_string() && is_plain_style_text(value.get_ref<std::string const&>());
        case Member::Number:
            return value.is_number();
        case Member::Flag:
            return value.is_boolean();
    }
    return false;
}

// The template a phone sent, or the name of the first member refused.
Result<Json> checked_device_template(Json const& sent) {
    if (sent.is_null()) return sent;
    if (!sent.is_object()) return Error::invalid(remote_errors::template_member_refused("template"));
    for (auto const& [key, value] : sent.items()) {
        auto found = std::find_if(STYLE_MEMBERS.begin(), STYLE_MEMBERS.end(),
                                  [&](StyleMember const& member) { return member.name == key; });
        if (found == STYLE_MEMBERS.end() || !member_fits(found->type, value))
            return Error::invalid(remote_errors::template_member_refused(key));
    }
    return sent;
}

// The stored template whose string id equals `id`; none when no object has it.
std::optional<Json> stored_template(Json const& templates, std::string const& id) {
    if (!templates.is_array()) return std::nullopt;
    for (auto const& entry : templates) {
        if (!entry.is_object()) continue;
        auto found = entry.find("id");
        if (found != entry.end() && found->is_string() && found->get_ref<std::string const&>() == id)
            return entry;
    }
    return std::nullopt;
}

}  // namespace

Result<RemoteAnswer> handle_scene_apply(DispatchContext& context, RemoteCommand const& command) {
    auto const& payload = command.payload;
    std::string scene_id;
    if (payload.is_object()) {
        auto found = payload.find("scene_id");
        if (found != payload.end() && found->is_string()) scene_id = found->get<std::string>();
    }
    if (scene_id.empty()) return RemoteAnswer::failure(remote_errors::missing_scene_id());
    auto applied = context.sources.apply_scene(scene_id, context.source_device);
    if (!applied)
        return RemoteAnswer::failure(remote_errors::scene_apply_failed(std::move(applied.error().message)));
    return RemoteAnswer::no_result();
}

Result<RemoteAnswer> handle_lower_third_show(DispatchContext& context, RemoteCommand const& command) {
    auto payload = json::from_value<RemoteLowerThirdPayload>(command.payload);
    if (!payload) return RemoteAnswer::failure(remote_errors::missing_lower_third_payload());
    auto data = json::from_value<LowerThirdData>(Json{{"kind", payload->kind}, {"data", payload->data}});
    if (!data)
        return RemoteAnswer::failure(remote_errors::invalid_lower_third(std::move(data.error().message)));
    if (auto bounded = check_text_amount(json::to_value(*data), "lower third"); !bounded)
        return RemoteAnswer::failure(remote_errors::invalid_lower_third(std::move(bounded.error().message)));

    std::optional<Json> chosen;
    if (payload->lt_template) {
        auto checked = checked_device_template(*payload->lt_template);
        if (!checked)
            return RemoteAnswer::failure(
                remote_errors::invalid_lower_third(std::move(checked.error().message)));
        if (!checked->is_null()) chosen = std::move(*checked);
    }
    if (payload->template_id) {
        if (auto stored = stored_template(context.sources.lower_third_templates(), *payload->template_id))
            chosen = std::move(*stored);
    }
    if (payload->scroll) {
        if (!is_plain_style_text(payload->scroll->direction))
            return RemoteAnswer::failure(remote_errors::invalid_lower_third(
                remote_errors::template_member_refused("scrollDirection")));
        if (!chosen) chosen = Json::object();
        if (chosen->is_object()) {
            (*chosen)["scrollEnabled"] = payload->scroll->enabled;
            (*chosen)["scrollDirection"] = payload->scroll->direction;
            (*chosen)["scrollCount"] = payload->scroll->count;
        }
    }

    auto state = context.sources.display_state();
    if (!state) return RemoteAnswer::failure(remote_errors::not_implemented());
    show_lower_third_core(*state, *data, std::move(chosen), context.source_device);
    return RemoteAnswer::no_result();
}

}  // namespace qv
