// The generic value's parser and writers. The parser is ours (json_parser.hpp)
// so that its sentences and positions are the program's own; nlohmann only
// holds the tree.
#include "json/json.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "json/float_form.hpp"
#include "json/json_errors.hpp"
#include "json/json_parser.hpp"
#include "json/text_writer.hpp"

namespace qv::json {

Result<Json> parse(std::string_view text, ParseLimits limits) {
    if (limits.max_bytes != 0 && text.size() > limits.max_bytes) {
        return Error::invalid(errors::text_too_long(text.size(), limits.max_bytes));
    }
    detail::JsonBuilder builder;
    if (limits.repeated_keys == RepeatedKeys::Refused) builder.refuse_repeats();
    detail::Parser<detail::JsonBuilder> parser(text, builder);
    Json value;
    if (!parser.parse_document(value))
        return Error::invalid(detail::describe_failure(text, parser.failure()));
    if (auto const& repeat = builder.repeat()) {
        // Where the record reader stops on a repeated key: after the key and its whitespace.
        std::size_t index = repeat->key_end;
        while (index < text.size() &&
               (text[index] == ' ' || text[index] == '\n' || text[index] == '\t' || text[index] == '\r')) {
            ++index;
        }
        return Error::invalid(
            detail::describe_failure(text, detail::Failure{errors::duplicate_field(repeat->key), index}));
    }
    return value;
}

void append_double(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    detail::lay_out(out, detail::shortest_digits(value), -5, 15, true);
}

void append_float(std::string& out, float value) {
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    detail::lay_out(out, detail::shortest_digits(value), -6, 12, true);
}

namespace {

// For each byte: 0 when written as it is, else the letter after the backslash
// ('u' for the \u00XX form).
constexpr std::array<char, 256> ESCAPES = [] {
    std::array<char, 256> table{};
    for (int byte = 0; byte < 0x20; ++byte) table[static_cast<std::size_t>(byte)] = 'u';
    table['"'] = '"';
    table['\\'] = '\\';
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    return table;
}();

}  // namespace

void append_string(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    char const* const data = text.data();
    std::size_t const size = text.size();
    // Most texts need no escape: they are checked eight bytes at a time (the
    // last word overlapping, a short text padded with spaces) and copied whole.
    std::size_t at = 0;
    while (size - at >= 8 && !detail::has_string_stop(detail::load_word(data + at))) at += 8;
    bool clean = at == size;
    if (!clean && size - at < 8) {
        // The loop stopped for want of a whole word, not at a stop: check the rest.
        std::uint64_t word = detail::EIGHT_SPACES;
        if (size >= 8) {
            word = detail::load_word(data + size - 8);
        } else {
            std::memcpy(&word, data, size);
        }
        clean = !detail::has_string_stop(word);
    }
    if (clean) {
        std::size_t const start = out.size();
        out.append(size + 2, '"');
        if (size != 0) std::memcpy(out.data() + start + 1, data, size);
        return;
    }
    out.reserve(out.size() + size + 2);
    out.push_back('"');
    std::size_t clean_from = 0;
    for (; at < size; ++at) {
        char const escape = ESCAPES[static_cast<unsigned char>(data[at])];
        if (escape == 0) continue;
        out.append(data + clean_from, at - clean_from);
        clean_from = at + 1;
        out.push_back('\\');
        out.push_back(escape);
        if (escape == 'u') {
            auto const byte = static_cast<unsigned char>(data[at]);
            out.append("00");
            out.push_back(HEX[byte >> 4]);
            out.push_back(HEX[byte & 0xF]);
        }
    }
    out.append(data + clean_from, size - clean_from);
    out.push_back('"');
}

namespace detail {

void TextWriter::write_json(Json const& value) {
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            m_out.append("null");
            return;
        case Json::value_t::boolean:
            m_out.append(value.get<bool>() ? "true" : "false");
            return;
        case Json::value_t::number_integer: {
            char buffer[24];
            auto const result = std::to_chars(buffer, buffer + sizeof buffer, value.get<std::int64_t>());
            m_out.append(buffer, result.ptr);
            return;
        }
        case Json::value_t::number_unsigned: {
            char buffer[24];
            auto const result = std::to_chars(buffer, buffer + sizeof buffer, value.get<std::uint64_t>());
            m_out.append(buffer, result.ptr);
            return;
        }
        case Json::value_t::number_float:
            append_double(m_out, value.get<double>());
            return;
        case Json::value_t::string:
            append_string(m_out, value.get_ref<std::string const&>());
            return;
        case Json::value_t::binary:
            // Never produced by our parser or records; written as the list of its bytes.
            open_array();
            for (auto const byte : value.get_binary()) {
                element();
                m_out.append(std::to_string(byte));
            }
            close_array();
            return;
        case Json::value_t::array:
            open_array();
            for (auto const& element_value : value.get_ref<Json::array_t const&>()) {
                element();
                write_json(element_value);
            }
            close_array();
            return;
        case Json::value_t::object:
            open_object();
            for (auto const& [name, member] : value.get_ref<Json::object_t const&>()) {
                key(name);
                write_json(member);
            }
            close_object();
            return;
    }
}

}  // namespace detail

std::string write_compact(Json const& value) {
    detail::TextWriter writer(false);
    writer.write_json(value);
    return writer.take();
}

std::string write_pretty(Json const& value) {
    detail::TextWriter writer(true);
    writer.write_json(value);
    return writer.take();
}

}  // namespace qv::json
