// The lower-third template library and template files.
#include "output/lower_third_templates.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

#include "base/atomic_file.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"
#include "events/app_log.hpp"
#include "output/media_path_rule.hpp"
#include "output/scene_errors.hpp"
#include "scripture/unicode_text.hpp"
#include "store/store_helpers.hpp"

namespace qv {

namespace {

// Checks, stores, finds and writes lower-third templates, which stay raw JSON throughout. An
// import runs from read_lt_template_file through import_lt_template_text to check_template, and
// only a template that passes gets a new id; it is answered to the caller, not added to the
// library. The library is loaded and saved as one whole value, so a caller that changes a loaded
// copy must keep other writers out until it has saved. find_lt_template loads the library afresh
// on each call.
enum class MemberType { Text, Number, Boolean };

// The name is a view of a literal in the table below, so it stays valid for the whole run.
struct KnownMember {
    std::string_view name;
    MemberType type;
};

// The members the renderer reads, with the JSON type it expects. A file may lack
// any of them or carry others; a known member of another type would draw wrong
// in every window, so such a file is refused.
constexpr KnownMember KNOWN_MEMBERS[] = {
    {"id", MemberType::Text},
    {"name", MemberType::Text},
    {"bgType", MemberType::Text},
    {"bgColor", MemberType::Text},
    {"bgOpacity", MemberType::Number},
    {"bgGradientEnd", MemberType::Text},
    {"bgBlur", MemberType::Boolean},
    {"bgBlurAmount", MemberType::Number},
    {"bgImagePath", MemberType::Text},
    {"accentEnabled", MemberType::Boolean},
    {"accentColor", MemberType::Text},
    {"accentSide", MemberType::Text},
    {"accentWidth", MemberType::Number},
    {"borderEnabled", MemberType::Boolean},
    {"borderColor", MemberType::Text},
    {"borderWidth", MemberType::Number},
    {"hAlign", MemberType::Text},
    {"vAlign", MemberType::Text},
    {"offsetX", MemberType::Number},
    {"offsetY", MemberType::Number},
    {"widthPct", MemberType::Number},
    {"paddingX", MemberType::Number},
    {"paddingY", MemberType::Number},
    {"borderRadius", MemberType::Number},
    {"primaryFont", MemberType::Text},
    {"primarySize", MemberType::Number},
    {"primaryColor", MemberType::Text},
    {"primaryBold", MemberType::Boolean},
    {"primaryItalic", MemberType::Boolean},
    {"primaryUppercase", MemberType::Boolean},
    {"secondaryFont", MemberType::Text},
    {"secondarySize", MemberType::Number},
    {"secondaryColor", MemberType::Text},
    {"secondaryBold", MemberType::Boolean},
    {"secondaryItalic", MemberType::Boolean},
    {"secondaryUppercase", MemberType::Boolean},
    {"labelVisible", MemberType::Boolean},
    {"labelColor", MemberType::Text},
    {"labelSize", MemberType::Number},
    {"labelUppercase", MemberType::Boolean},
    {"nameStyle", MemberType::Text},
    {"titleStyle", MemberType::Text},
    {"labelStyle", MemberType::Text},
    {"textShadow", MemberType::Boolean},
    {"textShadowColor", MemberType::Text},
    {"textShadowBlur", MemberType::Number},
    {"textOutline", MemberType::Boolean},
    {"textOutlineColor", MemberType::Text},
    {"textOutlineWidth", MemberType::Number},
    {"boxShadow", MemberType::Boolean},
    {"boxShadowColor", MemberType::Text},
    {"boxShadowBlur", MemberType::Number},
    {"animation", MemberType::Text},
    {"entryAnimation", MemberType::Text},
    {"exitAnimation", MemberType::Text},
    {"animationDuration", MemberType::Number},
    {"exitDuration", MemberType::Number},
    {"variant", MemberType::Text},
    {"bannerBadgeText", MemberType::Text},
    {"scrollEnabled", MemberType::Boolean},
    {"scrollDirection", MemberType::Text},
    {"scrollSpeed", MemberType::Number},
    {"scrollSeparator", MemberType::Text},
    {"scrollGap", MemberType::Number},
    {"scrollCount", MemberType::Number},
    {"autoHideSeconds", MemberType::Number},
    {"maxLines", MemberType::Number},
};

// Compares the JSON type only and converts nothing: 12 and 12.5 are numbers, "12" in quotes is a
// text.
bool has_type(Json const& value, MemberType type) {
    switch (type) {
        case MemberType::Text:
            return value.is_string();
        case MemberType::Number:
            return value.is_number();
        case MemberType::Boolean:
            return value.is_boolean();
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // when a new type lacks its case.
    return false;
}

// Worded with its article, because the phrase is put into the wrong-type error message.
std::string_view type_words(MemberType type) {
    switch (type) {
        case MemberType::Text:
            return "a text";
        case MemberType::Number:
            return "a number";
        case MemberType::Boolean:
            return "true or false";
    }
    return "";
}

// Stops at the first problem, so a file with several wrong members reports the one that stands
// first in KNOWN_MEMBERS. Members not in that table are passed over without a check.
Result<void> check_template(Json const& lt_template, std::filesystem::path const& data_dir) {
    if (!lt_template.is_object()) return Error::invalid(scene_errors::template_not_an_object());
    for (auto const& member : KNOWN_MEMBERS) {
        auto found = lt_template.find(member.name);
        // A null counts the same as a missing member.
        if (found == lt_template.end() || found->is_null()) continue;
        if (!has_type(*found, member.type)) {
            return Error::invalid(
                scene_errors::template_member_wrong_type(member.name, type_words(member.type)));
        }
    }
    auto image = lt_template.find("bgImagePath");
    // The loop above has refused other types, so a member that is present but not a text is null
    // here and names no picture.
    if (image != lt_template.end() && image->is_string()) {
        auto const& path = image->get_ref<std::string const&>();
        // A relative path is judged from the media folder inside the data folder and need not
        // exist: "bg.png" passes, while "../../bg.png" leads out of the data folder and is
        // refused. An absolute path must exist to be resolved. An empty path passes.
        auto check = check_inside_data_folder(path, data_dir);
        switch (check.verdict) {
            case PathVerdict::Inside:
                break;
            case PathVerdict::NotAccessible:
                return Error::invalid(scene_errors::template_image_not_accessible(path, check.reason));
            case PathVerdict::Outside:
                return Error::invalid(scene_errors::template_image_outside_data_folder(path));
        }
    }
    return {};
}

}  // namespace

Result<Json> load_lt_templates(MediaScheduleStore& store) {
    auto stored = TRY(kv_get(store.db(), LT_TEMPLATES_KEY));
    // Nothing stored is the normal state before the first save, so it is not logged.
    if (!stored) return Json::array();
    auto parsed = json::parse(*stored);
    if (!parsed) {
        append_app_log(scene_errors::templates_unreadable(parsed.error().message));
        return Json::array();
    }
    // The shape is not checked, so a caller must test for an array before walking it, as
    // find_lt_template does.
    return std::move(parsed).value();
}

Result<void> save_lt_templates(MediaScheduleStore& store, Json const& templates) {
    return kv_set(store.db(), LT_TEMPLATES_KEY, json::write_pretty(templates));
}

std::optional<Json> find_lt_template(MediaScheduleStore& store, std::string_view template_id) {
    auto library = load_lt_templates(store);
    // A failed load looks the same as no match; a caller that must tell them apart has to call
    // load_lt_templates itself.
    if (!library || !library->is_array()) return std::nullopt;
    for (auto const& element : *library) {
        if (!element.is_object()) continue;
        auto id = element.find("id");
        // get_ref needs a text value, so is_string has to be tested first. An element with an id
        // of another type is passed over.
        if (id != element.end() && id->is_string() && id->get_ref<std::string const&>() == template_id) {
            // Answers a copy, since the loaded library ends with this call.
            return element;
        }
    }
    return std::nullopt;
}

Result<Json> import_lt_template_text(std::string_view text, std::filesystem::path const& data_dir) {
    // The cap itself is still allowed: 262144 bytes pass, 262145 are refused. Testing it before
    // parsing gives an oversized text its own message.
    if (text.size() > MAX_LT_TEMPLATE_FILE_BYTES) {
        return Error::invalid(scene_errors::template_text_too_large(MAX_LT_TEMPLATE_FILE_BYTES));
    }
    auto parsed = json::parse(text, {.max_bytes = MAX_LT_TEMPLATE_FILE_BYTES});
    if (!parsed) return Error::invalid(scene_errors::template_file_not_json(parsed.error().message));
    Json lt_template = std::move(parsed).value();
    // Must come before the id is set: it guarantees an object, and a member cannot be assigned by
    // name on an array or a text.
    TRY(check_template(lt_template, data_dir));
    // Overwrites the id in the text, or adds one when there is none.
    lt_template["id"] = new_uuid_v4();
    return lt_template;
}

Result<Json> read_lt_template_file(std::filesystem::path const& path, std::filesystem::path const& data_dir) {
    // A pipe or device would block or never end; reading stops at the cap in
    // any case, so a file swapped after this check cannot make it unbounded.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        // `error` is empty when the path exists but is something else, such as a folder, so that
        // case needs its own words.
        auto reason = error ? error.message() : std::string("not a regular file");
        return Error::io(scene_errors::template_file_unreadable(path.string(), reason));
    }
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return Error::io(scene_errors::template_file_unreadable(path.string(), std::strerror(errno)));
    std::string text;
    // One byte more than the cap tells a full file from one that is too long: a file of 262144
    // bytes leaves the last byte unfilled and passes, a longer one fills all 262145 and is refused
    // below.
    text.resize(MAX_LT_TEMPLATE_FILE_BYTES + 1);
    stream.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer ends the read early and sets the stream's fail state, which
    // is expected here; gcount gives the bytes that really arrived.
    text.resize(static_cast<std::size_t>(stream.gcount()));
    if (text.size() > MAX_LT_TEMPLATE_FILE_BYTES) {
        return Error::invalid(
            scene_errors::template_file_too_large(path.string(), MAX_LT_TEMPLATE_FILE_BYTES));
    }
    // Tested before parsing, so a file in another encoding is reported as such and not as a JSON
    // syntax error.
    if (!utf8::is_valid(text)) {
        return Error::invalid(scene_errors::template_file_not_json("the file is not UTF-8 text."));
    }
    return import_lt_template_text(text, data_dir);
}

// "Main  Speaker" with two spaces becomes "main_speaker.lttemplate". White space at the ends is
// not trimmed, so " Guest" becomes "_guest.lttemplate", and an empty name gives the extension
// alone.
std::string lt_template_file_name(std::string_view template_name) {
    std::string name;
    std::size_t at = 0;
    bool in_space = false;
    while (at < template_name.size()) {
        // The length in bytes of the white space at this position, 0 for none. It can be more than
        // one, so `at` moves on by this length.
        std::size_t space = scripture::white_space_length(template_name, at);
        if (space > 0) {
            // Only the first white space of a run adds an underscore; in_space stays set until
            // another character follows.
            if (!in_space) name += '_';
            in_space = true;
            at += space;
            continue;
        }
        in_space = false;
        name += template_name[at];
        ++at;
    }
    // Lower-cased only once the name is complete, because the loop copies single bytes and a
    // letter may span several.
    return scripture::to_lower(name) + LT_TEMPLATE_FILE_EXTENSION;
}

Result<void> write_lt_template_file(std::filesystem::path const& path, Json const& lt_template) {
    // Only the object shape is required; member types and the picture path are checked on import,
    // not on writing.
    if (!lt_template.is_object()) return Error::invalid(scene_errors::template_not_an_object());
    auto written = write_file_atomically(path, json::write_pretty(lt_template));
    if (!written)
        return Error::io(scene_errors::template_file_unwritable(path.string(), written.error().message));
    return {};
}

}  // namespace qv
