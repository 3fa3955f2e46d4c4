// One command of the bridge: its row in the dispatch table (name, mode, handler,
// summary, contract, the windows besides the console that may run it), the call a handler receives and the
// reply it gives. A handler reads its arguments as one record through CommandCall::args, whose sentences the
// front end shows as they come, and answers with Reply::of(record).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/result.hpp"
#include "json/json.hpp"
#include "json/record.hpp"

namespace qv {

struct AppState;

// Inline bodies run on the caller's thread and must stay microseconds long; anything
// that spawns a process, touches the network or reads a large file is Async. Long is
// for work that may wait minutes (an AI request, a .pptx conversion): it runs on the
// long-job workers, so a few of them never hold the async threads that answer every
// other command.
enum class Mode { Inline, Async, Long };

// Who made the call: a window (its label), or a paired remote device (its id, which
// handlers pass to the cores as the source device of the changes they publish).
struct Caller {
    std::string window_label;
    std::optional<std::string> device_id;  // none for a window of this machine
};

// The most argument text one call from a page may carry; read before it is parsed, so
// a pasted book cannot hold the console while it is read. Far beyond any real call.
inline constexpr std::size_t MAX_ARGUMENT_BYTES = std::size_t{1} << 20;
// The calls that carry a whole document (a deck with its slides, a deck file) take more:
// a long deck with pasted pictures is a few megabytes, and refusing it would leave the
// operator's edits unsaved.
inline constexpr std::size_t MAX_DOCUMENT_ARGUMENT_BYTES = std::size_t{16} << 20;
// What one call of this command may carry.
std::size_t max_argument_bytes(std::string_view command);

namespace command_errors {
std::string arguments_too_large(std::string_view command, std::size_t bytes);
std::string invalid_args(std::string_view key, std::string_view command, std::string_view message);
std::string missing_required_key(std::string_view command, std::string_view key);
std::string bytes_payload(std::string_view command, std::string_view key);
std::string state_not_registered(std::string_view command);
std::string not_found(std::string_view command);
std::string internal_fault(std::string_view command);
std::string cancelled(std::string_view command);
std::string no_answer(std::string_view command, long long limit_ms);
std::string contract_broken(std::string_view command, std::string_view what);
}  // namespace command_errors

// The answer of a command: JSON text written straight from a record (keys in
// table order, 32-bit floats in their 32-bit form). The dispatcher, qv-call and
// the shell pass the text on unchanged.
//
//   return Reply::of(TRY(state.bible->fetch_verse(...)));   // a record, list or optional
//   return Reply::null();                                    // a command without result
//   return Reply::of(value);                                 // a free Json value: keys in byte order
class Reply {
public:
    template <class T>
    static Reply of(T const& value) {
        return Reply(json::to_compact(value), &json::detail::ops_of<T>());
    }
    static Reply null() { return Reply("null", nullptr); }

    std::string const& text() const& { return m_text; }
    std::string&& text() && { return std::move(m_text); }
    // The table of the type written; null for Reply::null().
    json::TypeOps const* type() const { return m_type; }

private:
    Reply(std::string text, json::TypeOps const* type) : m_text(std::move(text)), m_type(type) {}

    std::string m_text;
    json::TypeOps const* m_type;
};

// The argument record of a command that reads no arguments.
struct NoArgs {};
json::TypeOps const& json_ops(json::Tag<NoArgs>);

// What a command takes and answers, declared beside its row: the argument record
// (keys are the camelCase argument names) and the result type, void for a command
// that answers null. The front end's types are generated from it, and a call
// checks that the handler reads and writes exactly these types.
struct CommandContract {
    json::TypeOps const& (*args)() = nullptr;
    json::TypeOps const& (*result)() = nullptr;  // null: answers null
};

template <class Args, class R = void>
constexpr CommandContract contract() {
    if constexpr (std::is_void_v<R>) {
        return {&json::detail::ops_of<Args>, nullptr};
    } else {
        return {&json::detail::ops_of<Args>, &json::detail::ops_of<R>};
    }
}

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

    // The contract of the row this call runs under (set by run_command).
    void bind(CommandContract const& contract) { m_contract = &contract; }
    CommandContract const* contract() const { return m_contract; }

    // Reads the arguments as one record, key by key in table order, each under
    // its camelCase key. A required key that is absent, or an argument value
    // that is not an object: "command {} missing required key {}"; an optional
    // key absent or null: none; a key with a default: the default when absent.
    // Every failure is wrapped in the invalid-args sentence naming the key.
    template <class T>
    Result<T> args() const {
        T out{};
        TRY(read_args(json::detail::ops_of<T>(), &out));
        return out;
    }

private:
    Result<void> read_args(json::TypeOps const& ops, void* out) const;

    std::string m_name;
    Json m_args;
    Caller m_caller;
    std::optional<std::string> m_bytes;
    CommandContract const* m_contract = nullptr;
};

using Body = Result<Reply> (*)(AppState&, CommandCall const&);

// The body of a row.
class Handler {
public:
    constexpr Handler(Body body) : m_body(body) {}

    Result<Reply> operator()(AppState& state, CommandCall const& call) const { return m_body(state, call); }
    explicit operator bool() const { return m_body != nullptr; }

private:
    Body m_body = nullptr;
};

// The windows besides the console that may run a command. The console (`main`) runs every
// command; the stage view and the audience windows only the rows that name them (the reads
// their views load, and the few actions the audience view takes itself); the placeholder
// windows (`design`, `studio`) none.
class OtherWindows {
public:
    constexpr OtherWindows() = default;
    constexpr OtherWindows operator|(OtherWindows other) const { return OtherWindows(m_bits | other.m_bits); }
    constexpr bool admits(OtherWindows window) const {
        return window.m_bits != 0 && (m_bits & window.m_bits) == window.m_bits;
    }

    static constexpr OtherWindows stage() { return OtherWindows(1); }
    static constexpr OtherWindows output() { return OtherWindows(2); }
    static constexpr OtherWindows overflow() { return OtherWindows(4); }
    static constexpr OtherWindows capture() { return OtherWindows(8); }

private:
    constexpr explicit OtherWindows(std::uint8_t bits) : m_bits(bits) {}
    std::uint8_t m_bits = 0;
};

inline constexpr OtherWindows STAGE_WINDOW = OtherWindows::stage();
inline constexpr OtherWindows AUDIENCE_WINDOWS =
    OtherWindows::output() | OtherWindows::overflow() | OtherWindows::capture();

struct CommandEntry {
    std::string_view name;
    Mode mode;
    Handler handler;
    std::string_view summary;
    CommandContract contract{};
    OtherWindows windows{};  // none: the console alone
};

// Runs a row's handler with its contract bound: a handler that reads or answers
// a type other than the declared one is answered with an internal-fault sentence.
Result<Reply> run_command(CommandEntry const& entry, AppState& state, CommandCall call);

}  // namespace qv
