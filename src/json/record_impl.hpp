// Inner workings of record.hpp: the type-erased description of a type (TypeOps)
// and the small templates that fill it. The reading and writing engine itself is
// one non-template body in record.cpp, so a record costs one table per type.
#pragma once

#include "json/record.hpp"

namespace qv::json {

// The shape decides which part of a TypeOps is filled: Optional, List, Map and Box fill container,
// Record fills record, the three enum shapes fill enumeration, and Custom fills custom. A caller
// has to test the shape before it touches one of those members, since the others stay null.
enum class Shape : std::uint8_t {
    Bool,
    I32,
    U32,
    I64,
    U64,
    USize,  // a u64 described as "usize"
    F32,
    F64,
    String,
    Free,  // Json, held unchanged
    Optional,
    List,
    Map,  // std::map<std::string, X>
    Box,  // std::unique_ptr<X>, always present once read
    Record,
    UnitEnum,
    AdjacentEnum,
    InternalEnum,
    Custom,
};

// Filled in by record() and then held through a pointer to const, so copies of a TypeOps share one
// description.
struct RecordDesc {
    std::string name;               // "Verse"
    std::string description;        // "struct Verse"
    std::string array_description;  // "struct Verse with 9 elements"
    bool array_form = true;
    std::vector<FieldDesc> fields;
};

// The place of an entry in EnumDesc::variants is the variant's index. The tag is only a view, so
// its text must live as long as the table; string literals do.
struct VariantDesc {
    std::string_view tag;
    std::string unit_description;       // "unit variant BackgroundSetting::None"
    TypeOps const& (*ops)() = nullptr;  // null for a unit variant
};

// index, emplace and payload agree on one number, the position in variants. tag_key stays empty
// for a bare string enum, and content_key is set only by adjacent_enum().
struct EnumDesc {
    std::string type_name;
    std::string description;  // "adjacently tagged enum DisplayItem"
    std::string_view tag_key;
    std::string_view content_key;
    std::vector<VariantDesc> variants;
    std::function<std::size_t(void const*)> index;
    std::function<void*(void*, std::size_t)> emplace;  // payload, or null for a unit variant
    std::function<void const*(void const*)> payload;
};

struct CustomDesc {
    std::string description;
    // Stores into the second argument only when the read succeeded, so a failed read leaves the
    // target as it was.
    std::function<Result<void>(Json const&, void*)> read;
    TypeOps const& (*writer)() = nullptr;
};

// The forms of a free value as the contract names them (json::free_choice).
struct FreeChoiceDesc {
    std::string name;
    std::vector<TypeOps const& (*)()> forms;
};

// Operations of std::optional, std::vector, std::map and std::unique_ptr.
struct ContainerOps {
    // A function rather than a reference, so that building a container's table does not build the
    // inner one. A type that holds a list of itself would otherwise re-enter the initialization of
    // its own static table, which is undefined.
    TypeOps const& (*inner)() = nullptr;
    // Filled by all four containers. Beyond it, Optional and Box set emplace and get, List sets
    // emplace, size, at and reserve, and Map sets size, insert and for_each.
    void (*reset)(void*) = nullptr;
    void* (*emplace)(void*) = nullptr;
    void const* (*get)(void const*) = nullptr;
    std::size_t (*size)(void const*) = nullptr;
    void const* (*at)(void const*, std::size_t) = nullptr;
    void (*reserve)(void*, std::size_t) = nullptr;
    void* (*insert)(void*, std::string const&) = nullptr;
    // visit is a plain function pointer and can capture nothing, so whatever state it needs
    // travels through context.
    void (*for_each)(void const*, void* context,
                     void (*visit)(void*, std::string const&, void const*)) = nullptr;
};

struct TypeOps {
    Shape shape = Shape::Free;
    // Run on every value of the type once it has been read (json::checked).
    std::function<Result<void>(void const*)> check;
    ContainerOps container{};
    std::shared_ptr<RecordDesc const> record;
    std::shared_ptr<EnumDesc const> enumeration;
    std::shared_ptr<CustomDesc const> custom;
    std::shared_ptr<FreeChoiceDesc const> choice;  // Shape::Free only: the contract's forms
};

namespace detail {

// The engine (record.cpp).
Result<void> read_from_value(TypeOps const& ops, Json const& value, void* out);
// The void pointer carries no type: out must be the address of a live object of exactly the type
// that ops describes. The templates below guarantee this by taking both from the same T.
Result<void> read_from_text(TypeOps const& ops, std::string_view text, ParseLimits limits, void* out);
Json write_value(TypeOps const& ops, void const* in);
std::string write_text(TypeOps const& ops, void const* in, bool pretty);

std::string struct_description(std::string_view name);
std::string array_description(std::string_view name, std::size_t count);
std::string unit_variant_description(std::string_view type_name, std::string_view variant);

TypeOps const& bool_ops();
TypeOps const& i32_ops();
TypeOps const& u32_ops();
TypeOps const& i64_ops();
TypeOps const& u64_ops();
TypeOps const& f32_ops();
TypeOps const& f64_ops();
TypeOps const& string_ops();
TypeOps const& free_ops();

// The general case finds json_ops through the namespace of T. The specializations below serve
// types that have no such function. They match exact types, so an integer type that is not one of
// the four aliases falls back to this lookup and fails to compile without a json_ops.
template <class T>
struct OpsFor {
    static TypeOps const& get() { return json_ops(Tag<T>{}); }
};
template <>
struct OpsFor<bool> {
    static TypeOps const& get() { return bool_ops(); }
};
template <>
struct OpsFor<std::int32_t> {
    static TypeOps const& get() { return i32_ops(); }
};
template <>
struct OpsFor<std::uint32_t> {
    static TypeOps const& get() { return u32_ops(); }
};
template <>
struct OpsFor<std::int64_t> {
    static TypeOps const& get() { return i64_ops(); }
};
// The size type has the same C++ type as this one, so it cannot be told apart here;
// Field::as_usize swaps the table for a single field instead.
template <>
struct OpsFor<std::uint64_t> {
    static TypeOps const& get() { return u64_ops(); }
};
template <>
struct OpsFor<float> {
    static TypeOps const& get() { return f32_ops(); }
};
template <>
struct OpsFor<double> {
    static TypeOps const& get() { return f64_ops(); }
};
template <>
struct OpsFor<std::string> {
    static TypeOps const& get() { return string_ops(); }
};
template <>
struct OpsFor<Json> {
    static TypeOps const& get() { return free_ops(); }
};

// X must be default constructible, because emplace creates the value first and hands out its
// address to be filled in place.
template <class X>
struct OpsFor<std::optional<X>> {
    static TypeOps const& get() {
        static TypeOps const ops = [] {
            TypeOps made;
            made.shape = Shape::Optional;
            made.container.inner = &ops_of<X>;
            made.container.reset = [](void* p) { static_cast<std::optional<X>*>(p)->reset(); };
            made.container.emplace = [](void* p) -> void* {
                // Replaces a value already held with a fresh one, so nothing from an earlier read
                // remains.
                return &static_cast<std::optional<X>*>(p)->emplace();
            };
            made.container.get = [](void const* p) -> void const* {
                auto const& value = *static_cast<std::optional<X> const*>(p);
                // Null stands for none; otherwise this is the address of the value inside the
                // optional, good until it is reset or emplaced again.
                return value ? &*value : nullptr;
            };
            return made;
        }();
        return ops;
    }
};

template <class X>
struct OpsFor<std::unique_ptr<X>> {
    static TypeOps const& get() {
        static TypeOps const ops = [] {
            TypeOps made;
            made.shape = Shape::Box;
            made.container.inner = &ops_of<X>;
            made.container.reset = [](void* p) { static_cast<std::unique_ptr<X>*>(p)->reset(); };
            made.container.emplace = [](void* p) -> void* {
                // The new object replaces the old one, which is destroyed, so an address handed
                // out earlier no longer holds.
                auto& box = *static_cast<std::unique_ptr<X>*>(p);
                box = std::make_unique<X>();
                return box.get();
            };
            made.container.get = [](void const* p) -> void const* {
                // Null for a box that was never filled, such as one in a default constructed
                // record.
                return static_cast<std::unique_ptr<X> const*>(p)->get();
            };
            return made;
        }();
        return ops;
    }
};

// X cannot be bool: std::vector<bool> packs its elements and has no addressable element for
// emplace and at to return.
template <class X>
struct OpsFor<std::vector<X>> {
    static TypeOps const& get() {
        static TypeOps const ops = [] {
            TypeOps made;
            made.shape = Shape::List;
            made.container.inner = &ops_of<X>;
            made.container.reset = [](void* p) { static_cast<std::vector<X>*>(p)->clear(); };
            made.container.emplace = [](void* p) -> void* {
                // The address holds only until the list grows again, so an element must be filled
                // completely before the next one is added.
                return &static_cast<std::vector<X>*>(p)->emplace_back();
            };
            made.container.size = [](void const* p) { return static_cast<std::vector<X> const*>(p)->size(); };
            made.container.at = [](void const* p, std::size_t index) -> void const* {
                // The index is not checked; the caller keeps it below size().
                return &(*static_cast<std::vector<X> const*>(p))[index];
            };
            made.container.reserve = [](void* p, std::size_t count) {
                static_cast<std::vector<X>*>(p)->reserve(count);
            };
            return made;
        }();
        return ops;
    }
};

template <class X>
struct OpsFor<std::map<std::string, X>> {
    static TypeOps const& get() {
        static TypeOps const ops = [] {
            using Map = std::map<std::string, X>;
            TypeOps made;
            made.shape = Shape::Map;
            made.container.inner = &ops_of<X>;
            made.container.reset = [](void* p) { static_cast<Map*>(p)->clear(); };
            made.container.size = [](void const* p) { return static_cast<Map const*>(p)->size(); };
            // A key that is already present gets its slot back emptied rather than merged.
            // Inserting "a", filling it with [1], then inserting "a" again yields an empty list,
            // and the size stays 1. Addresses of other slots remain valid, since std::map does not
            // move its nodes.
            made.container.insert = [](void* p, std::string const& key) -> void* {
                auto& slot = (*static_cast<Map*>(p))[key];
                slot = X{};
                return &slot;
            };
            made.container.for_each = [](void const* p, void* context,
                                         void (*visit)(void*, std::string const&, void const*)) {
                // Entries come in the map's own order, the byte order of the keys. The map must
                // not lose entries while visit runs.
                for (auto const& [key, value] : *static_cast<Map const*>(p)) visit(context, key, &value);
            };
            return made;
        }();
        return ops;
    }
};

// A plain function with a fixed signature, so that Field and the containers can store its address
// and call it later. It is declared before OpsFor exists, which lets record.hpp name it.
template <class T>
TypeOps const& ops_of() {
    return OpsFor<T>::get();
}

// Deduction also accepts a struct that derives from std::variant and yields its base. The helpers
// below go through this function because std::variant_size and std::variant_alternative do not
// accept such a struct.
template <class... Ts>
std::variant<Ts...>& as_variant(std::variant<Ts...>& value) {
    return value;
}
template <class... Ts>
std::variant<Ts...> const& as_variant(std::variant<Ts...> const& value) {
    return value;
}

// The call is never evaluated; only its return type is used, stripped of reference and const.
template <class V>
using VariantOf = std::remove_cvref_t<decltype(as_variant(std::declval<V&>()))>;

// Emptiness alone makes a unit variant: an empty struct gets null here even if it has a json_ops
// of its own, and that table is not consulted.
template <class Alt>
TypeOps const& (*payload_ops())() {
    if constexpr (std::is_empty_v<Alt>) {
        return nullptr;
    } else {
        return &ops_of<Alt>;
    }
}

// names must hold one entry per index in I, which the static_assert in both callers ensures. The
// fold pushes from left to right, so variants[i] describes alternative i. The tag and content keys
// are left for the caller to set.
template <class V, std::size_t... I>
std::shared_ptr<EnumDesc> variant_enum(std::index_sequence<I...>, Shape shape, std::string_view name,
                                       VariantName const* names) {
    using Base = VariantOf<V>;
    auto desc = std::make_shared<EnumDesc>();
    desc->type_name = std::string(name);
    desc->description =
        std::string(shape == Shape::AdjacentEnum ? "adjacently tagged enum " : "internally tagged enum ") +
        std::string(name);
    (desc->variants.push_back(VariantDesc{
         names[I].tag,
         unit_variant_description(name, names[I].declared.empty() ? names[I].tag : names[I].declared),
         payload_ops<std::variant_alternative_t<I, Base>>()}),
     ...);
    desc->index = [](void const* p) { return as_variant(*static_cast<V const*>(p)).index(); };
    // One function per alternative turns an index known only at run time into the template
    // argument that emplace needs. For Background, index 0 makes NoBackground and returns null,
    // while index 1 makes an empty string and returns its address.
    static constexpr std::array<void* (*)(void*), sizeof...(I)> emplacers = {+[](void* p) -> void* {
        // The alternative held before is destroyed, even when it is the same one, so the payload
        // starts from its defaults.
        auto& alternative = as_variant(*static_cast<V*>(p)).template emplace<I>();
        if constexpr (std::is_empty_v<std::variant_alternative_t<I, Base>>) {
            (void)alternative;
            return nullptr;
        } else {
            return &alternative;
        }
    }...};
    static constexpr std::array<void const* (*)(void const*), sizeof...(I)> getters = {
        +[](void const* p) -> void const* {
            auto const& alternative = std::get<I>(as_variant(*static_cast<V const*>(p)));
            if constexpr (std::is_empty_v<std::variant_alternative_t<I, Base>>) {
                (void)alternative;
                return nullptr;
            } else {
                return &alternative;
            }
        }...};
    // The index is used unchecked and must be a position in variants.
    desc->emplace = [](void* p, std::size_t index) { return emplacers[index](p); };
    // The variant must hold a value: one left valueless by an exception reports an index outside
    // the table.
    desc->payload = [](void const* p) { return getters[as_variant(*static_cast<V const*>(p)).index()](p); };
    return desc;
}

// Serves both unit_enum and internal_unit_enum, which differ in the prefix, the tag key and the
// shape they set. No variant has a payload, so ops is null throughout.
template <class E>
std::shared_ptr<EnumDesc> unit_enum_desc(std::string_view name, std::string_view description_prefix,
                                         std::string_view tag_key,
                                         std::initializer_list<UnitVariant<E>> variants) {
    auto desc = std::make_shared<EnumDesc>();
    desc->type_name = std::string(name);
    desc->description = std::string(description_prefix) + std::string(name);
    desc->tag_key = tag_key;
    // Runs parallel to desc->variants. The values are copied because the initializer list is gone
    // once the table is built, and the closures below each keep their own copy.
    std::vector<E> values;
    for (auto const& variant : variants) {
        desc->variants.push_back(VariantDesc{
            variant.tag,
            unit_variant_description(name, variant.declared.empty() ? variant.tag : variant.declared),
            nullptr});
        values.push_back(variant.value);
    }
    desc->index = [values](void const* p) {
        E const value = *static_cast<E const*>(p);
        for (std::size_t index = 0; index < values.size(); ++index) {
            // The first match wins, so a value listed under two tags reads from both but is
            // written with the first. With Cover listed as "Cover" and then "Fill", reading "Fill"
            // stores Cover, and index then returns 0.
            if (values[index] == value) return index;
        }
        return std::size_t{0};  // an undeclared value is written as the first variant
    };
    desc->emplace = [values](void* p, std::size_t index) -> void* {
        *static_cast<E*>(p) = values[index];
        return nullptr;
    };
    desc->payload = [](void const*) -> void const* { return nullptr; };
    return desc;
}

}  // namespace detail

// ---------------------------------------------------------------------------

template <class T>
Result<T> from_value_with(TypeOps const& ops, Json const& value) {
    // Value initialization gives members without an initializer a zero value. A failed read
    // returns through TRY and drops this local, so a half-filled record never reaches the caller.
    T out{};
    TRY(detail::read_from_value(ops, value, &out));
    return out;
}

template <class T>
Result<T> from_value(Json const& value) {
    return from_value_with<T>(detail::ops_of<T>(), value);
}

template <class T>
Result<T> from_text(std::string_view text, ParseLimits limits) {
    // Filled in place, and dropped on failure just as in from_value_with.
    T out{};
    TRY(detail::read_from_text(detail::ops_of<T>(), text, limits, &out));
    return out;
}

template <class T>
Json to_value(T const& value) {
    return detail::write_value(detail::ops_of<T>(), &value);
}

template <class T>
std::string to_compact(T const& value) {
    return detail::write_text(detail::ops_of<T>(), &value, false);
}

template <class T>
std::string to_pretty(T const& value) {
    return detail::write_text(detail::ops_of<T>(), &value, true);
}

// The field descriptions are copied out of the initializer list, but their keys and aliases remain
// views and must outlive the table. The name and the descriptions are copied as text.
template <class R>
TypeOps record(std::string_view name, std::initializer_list<FieldDesc> fields, RecordOptions options) {
    auto desc = std::make_shared<RecordDesc>();
    desc->name = std::string(name);
    desc->description =
        options.description.empty() ? detail::struct_description(name) : std::string(options.description);
    // Built from the name and the number of fields, even when options replace the description. Six
    // fields named "Sample" give "struct Sample with 6 elements", so adding a field changes the
    // sentence.
    desc->array_description = detail::array_description(name, fields.size());
    desc->array_form = options.array_form;
    desc->fields.assign(fields.begin(), fields.end());
    TypeOps ops;
    ops.shape = Shape::Record;
    ops.record = std::move(desc);
    return ops;
}

template <class E>
TypeOps unit_enum(std::string_view name, std::initializer_list<UnitVariant<E>> variants) {
    TypeOps ops;
    ops.shape = Shape::UnitEnum;
    // The empty tag key goes with the bare string form; "Fit" is described as "enum Fit".
    ops.enumeration = detail::unit_enum_desc<E>(name, "enum ", {}, variants);
    return ops;
}

template <class E>
TypeOps internal_unit_enum(std::string_view name, std::string_view tag_key,
                           std::initializer_list<UnitVariant<E>> variants) {
    TypeOps ops;
    // The same shape as internal_enum, so code that handles it must expect variants whose ops and
    // payload are null.
    ops.shape = Shape::InternalEnum;
    ops.enumeration = detail::unit_enum_desc<E>(name, "internally tagged enum ", tag_key, variants);
    return ops;
}

template <class V, std::size_t N>
TypeOps adjacent_enum(std::string_view name, AdjacentKeys keys, VariantName const (&names)[N]) {
    // N comes from the braces at the call. A missing name would leave an alternative whose index
    // has no entry in variants or in the function tables.
    static_assert(N == std::variant_size_v<detail::VariantOf<V>>, "one name per alternative");
    auto desc = detail::variant_enum<V>(std::make_index_sequence<N>{}, Shape::AdjacentEnum, name, names);
    // The keys have to be set before the move below, after which the description is reachable only
    // as const.
    desc->tag_key = keys.tag;
    desc->content_key = keys.content;
    TypeOps ops;
    ops.shape = Shape::AdjacentEnum;
    ops.enumeration = std::move(desc);
    return ops;
}

template <class V, std::size_t N>
TypeOps internal_enum(std::string_view name, std::string_view tag_key, VariantName const (&names)[N]) {
    static_assert(N == std::variant_size_v<detail::VariantOf<V>>, "one name per alternative");
    auto desc = detail::variant_enum<V>(std::make_index_sequence<N>{}, Shape::InternalEnum, name, names);
    // content_key stays empty, because the fields of a variant stand beside the tag.
    desc->tag_key = tag_key;
    TypeOps ops;
    ops.shape = Shape::InternalEnum;
    ops.enumeration = std::move(desc);
    return ops;
}

// T must be the type that ops describes, as the address is cast to it without a check. A table
// holds one rule: wrapping it a second time replaces the first rule instead of adding to it.
template <class T>
TypeOps checked(TypeOps ops, Result<void> (*check)(T const&)) {
    ops.check = [check](void const* value) { return check(*static_cast<T const*>(value)); };
    return ops;
}

template <class T>
TypeOps custom(std::string_view description, Result<T> (*read)(Json const&), TypeOps const& (*writer)()) {
    auto desc = std::make_shared<CustomDesc>();
    desc->description = std::string(description);
    desc->read = [read](Json const& value, void* out) -> Result<void> {
        // The reader returns a whole T, which is then moved over the target, so T must be move
        // assignable and nothing of the old value is kept.
        auto result = read(value);
        // The error is passed on unchanged, with the sentence the reader gave it.
        if (!result.ok()) return std::move(result).error();
        *static_cast<T*>(out) = std::move(result).value();
        return {};
    };
    // Kept as a function and called on use, so the table of the written form need not exist yet
    // when this one is built.
    desc->writer = writer;
    TypeOps ops;
    ops.shape = Shape::Custom;
    ops.custom = std::move(desc);
    return ops;
}

}  // namespace qv::json
