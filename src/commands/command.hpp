// One command of the bridge: its row in the dispatch table (name, mode, handler,
// summary) and the call a handler receives. A handler reads its arguments through
// CommandCall, whose readers produce the sentences the front end shows as they come.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "json/json.hpp"
#include "json/record.hpp"

namespace qv {

struct AppState;

// Inline bodies run on the caller's thread and must stay microseconds long; anything
// that spawns a process, touches the network or reads a large file is Async.
enum class Mode { Inline, Async };

// Who made the call: a window (its label) or, later, a remote device.
struct Caller {
    std::string window_label;
};

namespace command_errors {
std::string invalid_args(std::string_view key, std::string_view command, std::string_view message);
std::string missing_required_key(std::string_view command, std::string_view key);
std::string bytes_payload(std::string_view command, std::string_view key);
std::string state_not_registered(std::string_view command);
std::string not_found(std::string_view command);
std::string internal_fault(std::string_view command);
std::string cancelled(std::string_view command);
std::string no_answer(std::string_view command, long long limit_ms);
}  // namespace command_errors

class CommandCall {
public:
    CommandCall(std::string name, Json args, Caller caller = {})
        : m_name(std::move(name)), m_args(std::move(args)), m_caller(std::move(caller)) {}

    // A call whose payload is raw bytes instead of a JSON object; every argument
    // reader refuses it with the bytes-payload sentence.
    static CommandCall with_bytes_payload(std::string name, std::string bytes, Caller caller = {}) {
        CommandCall call(std::move(name), Json(nullptr), std::move(caller));
        call.m_bytes = std::move(bytes);
        return call;
    }

    std::string_view name() const { return m_name; }
    Json const& args() const { return m_args; }
    Caller const& caller() const { return m_caller; }
    bool has_bytes_payload() const { return m_bytes.has_value(); }
    std::string const* bytes_payload() const { return m_bytes ? &*m_bytes : nullptr; }

    // Reads the argument under its camelCase key. Absent, or an argument value that
    // is not an object: "command {} missing required key {}", wrapped in the
    // invalid-args sentence like every other reading failure.
    template <class T>
    Result<T> required(std::string_view camel_key) const {
        if (m_bytes) return invalid(camel_key, command_errors::bytes_payload(m_name, camel_key));
        Json const* member = find(camel_key);
        if (!member) return invalid(camel_key, command_errors::missing_required_key(m_name, camel_key));
        auto value = json::from_value<T>(*member);
        if (!value) return invalid(camel_key, value.error().message);
        return std::move(value).value();
    }

    // Reads an optional argument: absent, null, or an argument value that is not an
    // object all give none.
    template <class T>
    Result<std::optional<T>> optional(std::string_view camel_key) const {
        if (m_bytes) return invalid(camel_key, command_errors::bytes_payload(m_name, camel_key));
        Json const* member = find(camel_key);
        if (!member || member->is_null()) return std::optional<T>();
        auto value = json::from_value<T>(*member);
        if (!value) return invalid(camel_key, value.error().message);
        return std::optional<T>(std::move(value).value());
    }

private:
    Json const* find(std::string_view key) const {
        if (!m_args.is_object()) return nullptr;
        auto it = m_args.find(key);
        return it == m_args.end() ? nullptr : &*it;
    }
    Error invalid(std::string_view key, std::string_view message) const {
        return Error::invalid(command_errors::invalid_args(key, m_name, message));
    }

    std::string m_name;
    Json m_args;
    Caller m_caller;
    std::optional<std::string> m_bytes;
};

using Handler = Result<Json> (*)(AppState&, CommandCall const&);

struct CommandEntry {
    std::string_view name;
    Mode mode;
    Handler handler;
    std::string_view summary;
};

}  // namespace qv
