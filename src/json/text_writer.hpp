// The text writer behind the compact and pretty layouts: one growable buffer,
// each byte written once, in order. Internal to the json module.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"

namespace qv::json::detail {

class TextWriter {
public:
    explicit TextWriter(bool pretty) : m_pretty(pretty) { m_out.reserve(128); }

    void open_object() { open('{'); }
    void open_array() { open('['); }
    void close_object() { close('}'); }
    void close_array() { close(']'); }

    // Before each element of an array.
    void element() {
        if (m_has_value.back()) m_out.push_back(',');
        if (m_pretty) new_line();
        m_has_value.back() = true;
    }

    // Before each member's value.
    void key(std::string_view name) {
        element();
        append_string(m_out, name);
        if (m_pretty) {
            m_out.append(": ");
        } else {
            m_out.push_back(':');
        }
    }

    std::string& out() { return m_out; }
    std::string take() { return std::move(m_out); }

    void write_json(Json const& value);

private:
    void open(char bracket) {
        m_out.push_back(bracket);
        m_has_value.push_back(false);
    }
    void close(char bracket) {
        bool const had_value = m_has_value.back();
        m_has_value.pop_back();
        if (m_pretty && had_value) new_line();
        m_out.push_back(bracket);
    }
    void new_line() {
        m_out.push_back('\n');
        m_out.append(2 * (m_has_value.size()), ' ');
    }

    std::string m_out;
    std::vector<bool> m_has_value;
    bool m_pretty;
};

}  // namespace qv::json::detail
