// The declarative record layer. Every record, enum and choice type declares one
// key table; from it the layer reads the type from a parsed value or straight
// from JSON text, and writes it as a value, as compact text or as pretty text.
// Tables are built once, on first use, and are read-only afterwards (any thread).
//
// Declaring a record (the table lives in the record's .cpp; the header only
// declares json_ops, so including a record header stays cheap):
//
//   // sample.hpp
//   struct Sample {
//       std::string id;
//       std::string fit;
//       float opacity = 1.0f;
//       std::optional<std::string> label;
//       std::optional<double> score;
//       std::vector<std::string> tags;
//   };
//   json::TypeOps const& json_ops(json::Tag<Sample>);
//
//   // sample.cpp
//   json::TypeOps const& json_ops(json::Tag<Sample>) {
//       static json::TypeOps const ops = json::record<Sample>("Sample", {
//           json::field("id", &Sample::id),                                  // required
//           json::field("fit", &Sample::fit).alias("objectFit").or_default(std::string("cover")),
//           json::field("opacity", &Sample::opacity).or_default(1.0f),
//           json::field("label", &Sample::label),                            // optional: absent/null ->
//           none,
//                                                                            // but not left off an array
//           json::field("score", &Sample::score).none_by_default().omit_when_none(),
//           json::field("tags", &Sample::tags).or_default({}),
//       });
//       return ops;
//   }
//
//   // anywhere
//   auto sample = TRY(json::from_text<Sample>(text));   // "missing field `id` at line 1 column 2"
//   std::string stored = json::to_pretty(sample);        // keys in table order
//
// Type descriptions: record<T>("Sample", ...) is "struct Sample" and its array form
// "struct Sample with 6 elements"; RecordOptions can replace the first and drop the
// array form. Enums:
//
//   enum class Fit { Cover, Contain };                    // bare "Cover" or {"Cover": null}
//   json::TypeOps const& json_ops(json::Tag<Fit>) {
//       static json::TypeOps const ops = json::unit_enum<Fit>("Fit", {{Fit::Cover, "Cover"}, {Fit::Contain,
//       "Contain"}}); return ops;
//   }
//
//   struct NoBackground {};                               // an empty struct is a unit variant
//   using Background = std::variant<NoBackground, std::string, VideoBackground>;   // or a struct deriving
//   from it json::adjacent_enum<Background>("BackgroundSetting", {.tag = "type", .content = "value"},
//   {"None", "Color", "Video"}); json::internal_enum<OutputSource>("OutputSource", "type", {{"live", "Live"},
//   {"scene", "Scene"}}); json::internal_unit_enum<ZoneSource>("SceneZoneSource", "type", {{ZoneSource::Item,
//   "item", "Item"}, ...});
//
// A choice that no table expresses (an untagged choice) uses json::custom<T>(...):
// a reader over the parsed value (json::from_value_with tries one form, and
// json::untagged_mismatch("Repr") is the failure when none fits) and the ops of
// T's written form. A std::uint64_t count described as "usize" in sentences is
// declared with .as_usize(). A 32-bit float field refuses a number beyond the
// 32-bit range with a sentence naming its key, so that no record holds a value
// its text form would write as null. Types without
// json_ops: bool, the four integer types, float, double, std::string, Json,
// std::optional, std::vector, std::map<std::string, X> and std::unique_ptr.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "json/json.hpp"

namespace qv::json {

// The lookup key of a type's table: `TypeOps const& json_ops(Tag<T>)`, declared
// in T's namespace and found by argument-dependent lookup.
template <class T>
struct Tag {};

struct TypeOps;

// ---------------------------------------------------------------------------
// Entry points.

// Reads from a parsed value (a repeated key cannot occur; an over-long array is
// "invalid length N, expected fewer elements in array"). No position is added.
template <class T>
Result<T> from_value(Json const& value);

// Reads straight from text: members in text order, a repeated key refused, the
// sentence ends with " at line L column C". Limits as for parse().
template <class T>
Result<T> from_text(std::string_view text, ParseLimits limits = {});

// The generic value: objects in byte order of keys, 32-bit floats widened exactly,
// not finite as null.
template <class T>
Json to_value(T const& value);

// Text written straight from the record: keys in table order, 32-bit floats in
// their shortest 32-bit form, not finite as null.
template <class T>
std::string to_compact(T const& value);
template <class T>
std::string to_pretty(T const& value);

// Reading by an explicit table, for custom readers that try one form.
template <class T>
Result<T> from_value_with(TypeOps const& ops, Json const& value);

// ---------------------------------------------------------------------------
// Declaring a record.

enum class Presence : std::uint8_t {
    Required,  // absent: "missing field `k`"; array ends before it: invalid length
    Default,   // absent, or the array ends before it: the default value
    Optional,  // absent or null: none; the array may not end before it
};

enum class WriteRule : std::uint8_t {
    Always,         // an absent optional is written as null
    OmitWhenNone,   // the key is left out while the optional holds none
    OmitWhenEmpty,  // the key is left out while the list holds nothing
};

inline constexpr std::size_t MAX_ALIASES = 3;

struct FieldDesc {
    std::string_view key;
    std::array<std::string_view, MAX_ALIASES> aliases{};
    std::size_t alias_count = 0;
    std::size_t offset = 0;
    TypeOps const& (*ops)() = nullptr;  // resolved on use, so tables may refer to each other
    Presence presence = Presence::Required;
    WriteRule write = WriteRule::Always;
    std::function<void(void*)> set_default;
    // The front end's type of a free JSON value (Field::shown_as); null shows it as any JSON.
    TypeOps const& (*shown_as)() = nullptr;
};

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<std::vector<T>> : std::true_type {};
template <class T>
TypeOps const& ops_of();
TypeOps const& usize_ops();
}  // namespace detail

template <class R, class M>
class Field {
public:
    Field(std::string_view key, M R::*member) {
        m_desc.key = key;
        m_desc.ops = &detail::ops_of<M>;
        // Records are plain structs; the field is found again by its offset.
        R probe{};
        m_desc.offset = static_cast<std::size_t>(reinterpret_cast<char const*>(&(probe.*member)) -
                                                 reinterpret_cast<char const*>(&probe));
        if constexpr (detail::IsOptional<M>::value) m_desc.presence = Presence::Optional;
    }

    // A further key accepted on reading; writers use the main key.
    Field& alias(std::string_view name) {
        m_desc.aliases.at(m_desc.alias_count++) = name;
        return *this;
    }

    // The value taken when the key is absent or the array form ends before it.
    Field& or_default(M value) {
        m_desc.presence = Presence::Default;
        m_desc.set_default = [value = std::move(value)](void* field) { *static_cast<M*>(field) = value; };
        return *this;
    }

    // The same, with the value made by a function.
    Field& or_default_from(M (*make)()) {
        m_desc.presence = Presence::Default;
        m_desc.set_default = [make](void* field) { *static_cast<M*>(field) = make(); };
        return *this;
    }

    // An optional that is also none when the array form ends before it.
    Field& none_by_default() requires detail::IsOptional<M>::value {
        m_desc.presence = Presence::Default;
        m_desc.set_default = [](void* field) { static_cast<M*>(field)->reset(); };
        return *this;
    }

    // A count of the platform's size type: refused values are described as
    // "usize" rather than "u64".
    Field& as_usize() requires std::is_same_v<M, std::uint64_t> {
        m_desc.ops = &detail::usize_ops;
        return *this;
    }

    Field& omit_when_none() requires detail::IsOptional<M>::value {
        m_desc.write = WriteRule::OmitWhenNone;
        return *this;
    }

    // A list that is written only when it holds something; pair it with a default of
    // the empty list so that what is written reads back.
    Field& omit_when_empty() requires detail::IsList<M>::value {
        m_desc.write = WriteRule::OmitWhenEmpty;
        return *this;
    }

    // The front end's type of a value the core keeps as free JSON. The table named here
    // describes the value for the contract only: readers and writers still hold it as it
    // came, so stored documents and what peers send keep every key they had, and a value
    // of another shape is stored all the same.
    Field& shown_as(TypeOps const& (*contract)()) requires(std::is_same_v<M, Json> ||
                                                           std::is_same_v<M, std::optional<Json>>) {
        m_desc.shown_as = contract;
        return *this;
    }
    template <class T>
    Field& shown_as() requires(std::is_same_v<M, Json> || std::is_same_v<M, std::optional<Json>>) {
        return shown_as(&detail::ops_of<T>);
    }

    operator FieldDesc() const { return m_desc; }

private:
    FieldDesc m_desc;
};

template <class R, class M>
Field<R, M> field(std::string_view key, M R::*member) {
    return Field<R, M>(key, member);
}

struct RecordOptions {
    std::string_view description{};  // replaces "struct <name>"
    bool array_form = true;          // false: an array is refused like any other kind
};

template <class R>
TypeOps record(std::string_view name, std::initializer_list<FieldDesc> fields, RecordOptions options = {});

// ---------------------------------------------------------------------------
// Declaring enums and choices.

template <class E>
struct UnitVariant {
    E value;
    std::string_view tag;
    std::string_view declared{};  // the declared name when it differs from the tag
};

// A bare string naming the variant; {"Name": null} is accepted on reading too.
template <class E>
TypeOps unit_enum(std::string_view name, std::initializer_list<UnitVariant<E>> variants);

// {"type": "camera"} with the tag key anywhere; ["camera"] as an array.
template <class E>
TypeOps internal_unit_enum(std::string_view name, std::string_view tag_key,
                           std::initializer_list<UnitVariant<E>> variants);

struct VariantName {
    std::string_view tag;
    std::string_view declared{};
    VariantName(char const* tag_text) : tag(tag_text) {}
    VariantName(std::string_view tag_text, std::string_view declared_name = {})
        : tag(tag_text), declared(declared_name) {}
};

struct AdjacentKeys {
    std::string_view tag = "type";
    std::string_view content = "data";
};

// Over a std::variant (or a struct deriving from one): one name per alternative,
// in the alternatives' order; an empty struct alternative is a unit variant.
template <class V, std::size_t N>
TypeOps adjacent_enum(std::string_view name, AdjacentKeys keys, VariantName const (&names)[N]);

// Internally tagged: the tag key inside the variant's own object, the variant's
// fields beside it; ["tag", fields...] as an array.
template <class V, std::size_t N>
TypeOps internal_enum(std::string_view name, std::string_view tag_key, VariantName const (&names)[N]);

// A reader over the parsed value (the text reader hands it the value too, as the
// JSON library does for untagged choices) and the table that writes T.
template <class T>
TypeOps custom(std::string_view description, Result<T> (*read)(Json const&), TypeOps const& (*writer)());

// A rule over the whole value that no key table expresses (a bound on how deep a
// value nests, say), run by every reader on every value of the type after it was
// read, wherever the value stands: a failure refuses the read with the rule's own
// sentence, without a position.
//
//   static json::TypeOps const ops = json::checked<Item>(json::adjacent_enum<Item>(...), check_item);
template <class T>
TypeOps checked(TypeOps ops, Result<void> (*check)(T const&));

// A free JSON value (held as Json) that the front end sees as one of several forms,
// named `name` in the contract: "SlideContent = SlideDocument | string | null". Readers
// and writers treat it as any other free value; only the contract reads the forms.
TypeOps free_choice(std::string_view name, std::initializer_list<TypeOps const& (*)()> forms);

// Whether a reading failed on a number beyond the 32-bit range. An untagged
// choice passes this failure on rather than its own mismatch, since no other
// form would take the value either and the sentence names the key.
bool is_float_out_of_range(Error const& error);

// The failure of an untagged choice when no form fits:
// "data did not match any variant of untagged enum Repr".
Error untagged_mismatch(std::string_view enum_name);

}  // namespace qv::json

#include "json/record_impl.hpp"
