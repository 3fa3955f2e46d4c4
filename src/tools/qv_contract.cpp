// qv-contract: writes the front end's view of the core's contract, one TypeScript
// module, from the command table, the shell's command contract, the event table, the
// window signals, the remote protocol's tables and the key tables of every record they
// reach. The module is checked in; a test runs --check so that a change of a table
// without a fresh module fails.
//
//   qv-contract --write FILE     writes the module
//   qv-contract --check FILE     exits 1 when FILE differs from what would be written
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.hpp"
#include "commands/command_events.hpp"
#include "commands/command_table.hpp"
#include "json/record.hpp"
#include "model/ai_scripture_saved_session.hpp"
#include "model/background_setting.hpp"
#include "model/custom_presentation.hpp"
#include "model/display_events.hpp"
#include "model/lower_third.hpp"
#include "model/media_item.hpp"
#include "model/presentation_settings.hpp"
#include "model/prop_item.hpp"
#include "model/song.hpp"
#include "remote/commands/remote_protocol.hpp"
#include "remote/mod/remote_envelope.hpp"
#include "shell/shell_command_contract.hpp"
#include "store/store_errors.hpp"

namespace qv {
namespace {

using json::Presence;
using json::Shape;
using json::TypeOps;
using json::WriteRule;

// Sentences of the core that the front end recognises: the name of its function there, and
// the pattern whose "{}" the function fills.
struct SharedSentence {
    std::string_view function;
    std::string_view pattern;
};
constexpr SharedSentence SHARED_SENTENCES[] = {
    {"serviceNotFound", store_errors::SERVICE_NOT_FOUND},
};

// Records the front end shares although no command or event carries them yet.
TypeOps const& (*const SHARED_RECORDS[])() = {
    &json::detail::ops_of<DisplayItem>,
    &json::detail::ops_of<BackgroundSetting>,
    &json::detail::ops_of<LowerThirdData>,
    &json::detail::ops_of<PropItem>,
    &json::detail::ops_of<MediaItem>,
    &json::detail::ops_of<Song>,
    &json::detail::ops_of<AiScriptureSavedSession>,
    // The stored form of a deck, which the golden files check on both sides.
    &json::detail::ops_of<PresentationDocument>,
};

// Records whose default values the front end uses until the core has answered: the
// constant's name and the record's default, written as the core writes it.
struct SharedDefault {
    std::string_view constant;
    TypeOps const& (*ops)();
    std::string (*text)();
};
template <class T>
constexpr SharedDefault shared_default(std::string_view constant) {
    return {constant, &json::detail::ops_of<T>, [] { return json::to_pretty(T{}); }};
}
constexpr SharedDefault SHARED_DEFAULTS[] = {
    shared_default<PresentationSettings>("DEFAULT_SETTINGS"),
};

bool is_identifier(std::string_view key) {
    if (key.empty() || (key[0] >= '0' && key[0] <= '9')) return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '$';
    });
}

std::string ts_string(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

std::string property(std::string_view key) { return is_identifier(key) ? std::string(key) : ts_string(key); }

// The named types the module declares, in the order they were first reached.
class Collector {
public:
    // The TypeScript type of a value of `ops` as the core writes it.
    std::string type_of(TypeOps const& ops) {
        switch (ops.shape) {
            case Shape::Bool:
                return "boolean";
            case Shape::I32:
            case Shape::U32:
            case Shape::I64:
            case Shape::U64:
            case Shape::USize:
                return "number";
            // A float that is not finite is written as null.
            case Shape::F32:
            case Shape::F64:
                return "number | null";
            case Shape::String:
                return "string";
            case Shape::Free:
                if (ops.choice) return free_name(ops, ops.choice->name);
                return "JsonValue";
            case Shape::Optional:
                return nullable(type_of(ops.container.inner()));
            case Shape::Box:
                return type_of(ops.container.inner());
            case Shape::List:
                return "Array<" + type_of(ops.container.inner()) + ">";
            case Shape::Map:
                return "Record<string, " + type_of(ops.container.inner()) + ">";
            case Shape::Record:
                return name(ops, ops.record->name);
            case Shape::UnitEnum:
            case Shape::AdjacentEnum:
            case Shape::InternalEnum:
                return name(ops, ops.enumeration->type_name);
            case Shape::Custom:
                return type_of(ops.custom->writer());
        }
        return "unknown";
    }

    // The kind of a field for the key tables of the text writers.
    std::string kind_of(TypeOps const& ops) {
        switch (ops.shape) {
            case Shape::Bool:
                return "'bool'";
            case Shape::I32:
            case Shape::U32:
            case Shape::I64:
            case Shape::U64:
            case Shape::USize:
                return "'int'";
            case Shape::F32:
                return "'f32'";
            case Shape::F64:
                return "'f64'";
            case Shape::String:
                return "'string'";
            case Shape::Free:
                return "'free'";
            case Shape::Optional:
                return "{ optional: " + kind_of(ops.container.inner()) + " }";
            case Shape::Box:
                return kind_of(ops.container.inner());
            case Shape::List:
                return "{ list: " + kind_of(ops.container.inner()) + " }";
            case Shape::Map:
                return "{ map: " + kind_of(ops.container.inner()) + " }";
            case Shape::Record:
                return "{ record: " + ts_string(name(ops, ops.record->name)) + " }";
            case Shape::UnitEnum:
            case Shape::AdjacentEnum:
            case Shape::InternalEnum:
                return "{ enumOf: " + ts_string(name(ops, ops.enumeration->type_name)) + " }";
            case Shape::Custom:
                return kind_of(ops.custom->writer());
        }
        return "'free'";
    }

    // Argument records are written by the front end: a key with a default, or an
    // optional one, may be left out.
    void mark_arguments(TypeOps const& ops) {
        if (ops.shape == Shape::Record) m_arguments.insert(&ops);
    }

    std::string declarations() {
        std::string out;
        // Declaring a type may reach further types; go on until none is new.
        for (std::size_t index = 0; index < m_order.size(); ++index) out += declaration(*m_order[index]);
        return out;
    }

    std::string tables() {
        std::string records, enums, record_names, enum_names;
        for (std::size_t index = 0; index < m_order.size(); ++index) {
            TypeOps const* ops = m_order[index];
            // A choice of free forms has no key table: its text is written as any JSON.
            if (ops->shape == Shape::Free) continue;
            std::string const type_name =
                name(*ops, ops->shape == Shape::Record ? ops->record->name : ops->enumeration->type_name);
            if (ops->shape == Shape::Record) {
                record_names += "\n  | " + ts_string(type_name);
                records += "  " + property(type_name) + ": [";
                for (auto const& field : ops->record->fields) {
                    std::string kind = kind_of(field.ops());
                    if (field.write == WriteRule::OmitWhenNone) {
                        kind.insert(kind.size() - 2, ", omitWhenNone: true");
                    }
                    if (field.write == WriteRule::OmitWhenEmpty) {
                        kind.insert(kind.size() - 2, ", omitWhenEmpty: true");
                    }
                    records += "\n    [" + ts_string(field.key) + ", " + kind + "],";
                }
                records += ops->record->fields.empty() ? "],\n" : "\n  ],\n";
                continue;
            }
            json::EnumDesc const& desc = *ops->enumeration;
            enum_names += "\n  | " + ts_string(type_name);
            enums += "  " + property(type_name) + ": {\n";
            if (ops->shape == Shape::UnitEnum) {
                enums += "    form: 'unit',\n    variants: {\n";
                for (auto const& variant : desc.variants)
                    enums += "      " + property(variant.tag) + ": null,\n";
                enums += "    },\n  },\n";
                continue;
            }
            bool const adjacent = ops->shape == Shape::AdjacentEnum;
            enums += std::string("    form: ") + (adjacent ? "'adjacent'" : "'internal'") + ",\n";
            enums += "    tagKey: " + ts_string(desc.tag_key) + ",\n";
            if (adjacent) enums += "    contentKey: " + ts_string(desc.content_key) + ",\n";
            enums += "    variants: {\n";
            for (auto const& variant : desc.variants) {
                enums += "      " + property(variant.tag) + ": " +
                         (variant.ops ? kind_of(variant.ops()) : std::string("null")) + ",\n";
            }
            enums += "    },\n  },\n";
        }
        std::string out;
        out += "export type RecordName =" + record_names + ";\n\n";
        out += "export type EnumName =" + enum_names + ";\n\n";
        out +=
            "export const RECORDS: Readonly<Record<RecordName, readonly (readonly [string, FieldKind])[]>> = "
            "{\n" +
            records + "};\n\n";
        out += "export const ENUMS: Readonly<Record<EnumName, EnumSchema>> = {\n" + enums + "};\n";
        return out;
    }

private:
    static std::string nullable(std::string const& type) {
        if (type.ends_with(" | null")) return type;
        return type + " | null";
    }

    std::string name(TypeOps const& ops, std::string const& type_name) {
        auto [it, added] = m_names.emplace(type_name, &ops);
        if (!added && it->second != &ops) {
            std::cerr << "qv-contract: two different types are named " << type_name << "\n";
            std::exit(1);
        }
        if (added) {
            m_order.push_back(&ops);
            if (m_free_depth > 0) m_free.insert(&ops);
        }
        return type_name;
    }

    // A type reached through a free value, and every type inside it, is declared as a type
    // alias: an alias passes wherever any JSON value does, which the core's free value is.
    std::string free_name(TypeOps const& ops, std::string const& type_name) {
        ++m_free_depth;
        std::string const named = name(ops, type_name);
        --m_free_depth;
        return named;
    }

    // The type of a field: the contract's type of a free value when its table names one.
    std::string field_type(json::FieldDesc const& field) {
        TypeOps const& field_ops = field.ops();
        if (field.shown_as == nullptr) return type_of(field_ops);
        ++m_free_depth;
        std::string type = type_of(field.shown_as());
        --m_free_depth;
        return field_ops.shape == Shape::Optional ? nullable(type) : type;
    }

    // Counts the declarations under way that were reached through a free value.
    struct FreeScope {
        Collector& collector;
        bool active;
        FreeScope(Collector& owner, bool free) : collector(owner), active(free) {
            if (active) ++collector.m_free_depth;
        }
        ~FreeScope() {
            if (active) --collector.m_free_depth;
        }
        FreeScope(FreeScope const&) = delete;
        FreeScope& operator=(FreeScope const&) = delete;
    };

    std::string declaration(TypeOps const& ops) {
        bool const free = m_free.contains(&ops);
        FreeScope const scope(*this, free);
        if (ops.shape == Shape::Free) {
            std::string out = "export type " + ops.choice->name + " =";
            std::set<std::string> seen;
            for (auto const form : ops.choice->forms) {
                std::string const type = type_of(form());
                std::size_t start = 0;
                // "string | null" and a form of its own "null" name null once.
                while (start <= type.size()) {
                    std::size_t const end = std::min(type.find(" | ", start), type.size());
                    std::string const part = type.substr(start, end - start);
                    if (seen.insert(part).second) out += "\n  | " + part;
                    start = end + 3;
                }
            }
            return out + ";\n\n";
        }
        if (ops.shape == Shape::Record) {
            json::RecordDesc const& record = *ops.record;
            bool const arguments = m_arguments.contains(&ops);
            std::string out =
                free ? "export type " + record.name + " = {" : "export interface " + record.name + " {";
            for (auto const& field : record.fields) {
                TypeOps const& field_ops = field.ops();
                std::string type = field_type(field);
                bool optional = field.write != WriteRule::Always;
                if (arguments && field.presence != Presence::Required) optional = true;
                if (optional && field_ops.shape == Shape::Optional &&
                    field.write == WriteRule::OmitWhenNone) {
                    type = field.shown_as ? type_of(field.shown_as()) : type_of(field_ops.container.inner());
                }
                out += "\n  " + property(field.key) + (optional ? "?: " : ": ") + type + ";";
            }
            std::string const close = free ? "};\n\n" : "}\n\n";
            return out + (record.fields.empty() ? close : "\n" + close);
        }
        json::EnumDesc const& desc = *ops.enumeration;
        std::string out = "export type " + desc.type_name + " =";
        for (auto const& variant : desc.variants) {
            std::string const tag = ts_string(variant.tag);
            switch (ops.shape) {
                case Shape::UnitEnum:
                    out += "\n  | " + tag;
                    break;
                case Shape::AdjacentEnum:
                    out += "\n  | { " + property(desc.tag_key) + ": " + tag;
                    if (variant.ops) out += "; " + property(desc.content_key) + ": " + type_of(variant.ops());
                    out += " }";
                    break;
                default:
                    if (variant.ops) {
                        out += "\n  | ({ " + property(desc.tag_key) + ": " + tag + " } & " +
                               type_of(variant.ops()) + ")";
                    } else {
                        out += "\n  | { " + property(desc.tag_key) + ": " + tag + " }";
                    }
                    break;
            }
        }
        return out + ";\n\n";
    }

    std::map<std::string, TypeOps const*> m_names;
    std::vector<TypeOps const*> m_order;
    std::set<TypeOps const*> m_arguments;
    std::set<TypeOps const*> m_free;
    int m_free_depth = 0;
};

constexpr std::string_view HEADER =
    R"(// Generated by qv-contract from the core's command table, event table and record
// key tables. Do not edit: run `cmake --build build --target contract-ts` after
// changing any of them (the test contract_ts_is_current fails until then).
/* eslint-disable */

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

)";

constexpr std::string_view SCHEMA_TYPES =
    R"(// The key tables, for writers of the core's text forms in the golden checks.
export type FieldKind =
  | 'string'
  | 'bool'
  | 'int'
  | 'f64'
  /** 32-bit float: shortest 32-bit digits in text, exact widening in the value form. */
  | 'f32'
  /** A free JSON value, written with the keys of every object sorted. */
  | 'free'
  | { record: RecordName }
  | { list: FieldKind; omitWhenEmpty?: true }
  | { map: FieldKind }
  | { optional: FieldKind; omitWhenNone?: true }
  | { enumOf: EnumName };

export type EnumSchema =
  /** A bare string naming the variant. */
  | { form: 'unit'; variants: Readonly<Record<string, null>> }
  /** The tag under tagKey, the content under contentKey; null marks a variant without content. */
  | { form: 'adjacent'; tagKey: string; contentKey: string; variants: Readonly<Record<string, FieldKind | null>> }
  /** The tag under tagKey beside the fields of the variant's record. */
  | { form: 'internal'; tagKey: string; variants: Readonly<Record<string, FieldKind | null>> };

)";

// The TypeScript type of a shell command's answer.
std::string_view answer_type(shell::ShellAnswer answer) {
    switch (answer) {
        case shell::ShellAnswer::Nothing:
            return "null";
        case shell::ShellAnswer::YesOrNo:
            return "boolean";
        case shell::ShellAnswer::Text:
            return "string";
        case shell::ShellAnswer::TextOrNothing:
            return "string | null";
        case shell::ShellAnswer::PathsOrNothing:
            return "string | string[] | null";
    }
    return "unknown";
}

// The remote protocol: its method names with their checks, the payload of each event
// kind, the typed method results and the envelopes.
std::string remote_protocol(Collector& types) {
    static constexpr std::string_view PERMISSION_NAMES[] = {"scripture", "song", "camera", "lower_third",
                                                            "presentation"};
    std::string method_union, methods;
    for (RemoteMethodInfo const& info : remote_method_table()) {
        method_union += "\n  | " + ts_string(info.wire_name);
        std::string const permission = info.permission == RemotePermission::None
                                           ? std::string("null")
                                           : ts_string(PERMISSION_NAMES[static_cast<int>(info.permission)]);
        methods += "  { name: " + ts_string(info.wire_name) +
                   ", control: " + (info.control ? "true" : "false") + ", permission: " + permission +
                   " },\n";
    }
    std::string events = "export interface RemoteEventPayloads {\n";
    for (RemoteEventContract const& event : remote_event_contracts()) {
        events += "  " + ts_string(remote_event_kind_name(event.kind)) + ": " +
                  types.type_of(event.payload()) + ";\n";
    }
    events += "}\n\n";
    std::string results = "export interface RemoteMethodResults {\n";
    for (RemoteResultContract const& result : remote_result_contracts()) {
        results += "  " + ts_string(remote_method_name(result.method)) + ": " +
                   types.type_of(result.result()) + ";\n";
    }
    results += "}\n\n";
    std::string payloads = "export interface RemoteMethodPayloads {\n";
    for (RemotePayloadContract const& payload : remote_payload_contracts()) {
        payloads += "  " + ts_string(remote_method_name(payload.method)) + ": " +
                    types.type_of(payload.payload()) + ";\n";
    }
    payloads += "}\n\n";
    for (auto const envelope :
         {&json::detail::ops_of<RemoteCommand>, &json::detail::ops_of<RemoteResponse>,
          &json::detail::ops_of<RemoteEvent>, &json::detail::ops_of<RemotePairPayload>}) {
        types.type_of(envelope());
    }

    std::string out = "/** The remote protocol between the server and the companion page. */\n";
    out += "export type RemoteMethodName =" + method_union + ";\n";
    out +=
        "export type RemotePermissionName = 'scripture' | 'song' | 'camera' | 'lower_third' | "
        "'presentation';\n";
    out +=
        "export const REMOTE_METHODS: readonly { name: RemoteMethodName; control: boolean; "
        "permission: RemotePermissionName | null }[] = [\n" +
        methods + "];\n\n";
    out += events;
    out += "export type RemoteEventKindName = keyof RemoteEventPayloads;\n";
    out += "/** An event frame with the payload of its kind. */\n";
    out +=
        "export type RemoteEventOf<K extends RemoteEventKindName> = Omit<RemoteEvent, 'kind' | 'payload'> & "
        "{\n  kind: K;\n  payload: RemoteEventPayloads[K];\n};\n";
    out += "/** Every event frame, told apart by its kind. */\n";
    out +=
        "export type RemoteEventFrame = { [K in RemoteEventKindName]: RemoteEventOf<K> "
        "}[RemoteEventKindName];\n\n";
    out += results;
    out += "/** A response frame with the result of the method it answers. */\n";
    out +=
        "export type RemoteResponseTo<M extends keyof RemoteMethodResults> = Omit<RemoteResponse, 'result'> "
        "& "
        "{\n  result?: RemoteMethodResults[M];\n};\n\n";
    out += payloads;
    return out;
}

std::string generate() {
    Collector types;
    std::string commands = "export interface Commands {\n";
    std::string command_names;
    for (CommandEntry const& entry : command_table()) {
        std::string args = "Record<string, unknown>";
        if (entry.contract.args) {
            types.mark_arguments(entry.contract.args());
            args = types.type_of(entry.contract.args());
        }
        std::string const result = entry.contract.args == nullptr ? "unknown"
                                   : entry.contract.result        ? types.type_of(entry.contract.result())
                                                                  : "null";
        commands += "  " + std::string(entry.name) + ": { args: " + args + "; result: " + result + " };\n";
        command_names += "\n  " + ts_string(entry.name) + ",";
    }
    commands += "}\n\n";
    std::string events = "export interface Events {\n";
    std::string event_names;
    for (EventContract const& event : event_contracts()) {
        if (event.audience == Audience::CoreOnly) continue;
        events += "  " + ts_string(event.name) + ": " + types.type_of(event.payload()) + ";\n";
        event_names += "\n  " + ts_string(event.name) + ",";
    }
    events += "}\n\n";
    std::string shell_commands = "export interface ShellCommands {\n";
    std::string shell_names;
    for (shell::ShellCommandContract const& entry : shell::shell_command_contracts()) {
        types.mark_arguments(entry.args());
        shell_commands += "  " + ts_string(entry.name) + ": { args: " + types.type_of(entry.args()) +
                          "; result: " + std::string(answer_type(entry.answer)) + " };\n";
        shell_names += "\n  " + ts_string(entry.name) + ",";
    }
    shell_commands += "}\n\n";
    std::string signal_union, signal_names, signal_senders;
    for (WindowSignalContract const& signal : window_signal_contracts()) {
        signal_union += "\n  | " + ts_string(signal.name);
        signal_names += "\n  " + ts_string(signal.name) + ",";
        std::string senders;
        for (std::string_view const label : signal.senders)
            senders += (senders.empty() ? "" : ", ") + ts_string(label);
        signal_senders += "\n  " + ts_string(signal.name) + ": [" + senders + "],";
    }
    for (auto const shared : SHARED_RECORDS) types.type_of(shared());
    std::string const protocol = remote_protocol(types);

    std::string out(HEADER);
    out += commands;
    out += "export type CommandName = keyof Commands;\n";
    out += "export type CommandArgs<N extends CommandName> = Commands[N]['args'];\n";
    out += "export type CommandResult<N extends CommandName> = Commands[N]['result'];\n";
    out += "export const COMMAND_NAMES: readonly CommandName[] = [" + command_names + "\n];\n\n";
    out += "/** The shell's own commands (dialogs, picked files, windows, window signals). */\n";
    out += shell_commands;
    out += "export type ShellCommandName = keyof ShellCommands;\n";
    out += "export type ShellCommandArgs<N extends ShellCommandName> = ShellCommands[N]['args'];\n";
    out += "export type ShellCommandResult<N extends ShellCommandName> = ShellCommands[N]['result'];\n";
    out += "export const SHELL_COMMAND_NAMES: readonly ShellCommandName[] = [" + shell_names + "\n];\n\n";
    out += events;
    out += "export type EventName = keyof Events;\n";
    out += "export type EventPayload<E extends EventName> = Events[E];\n";
    out += "export const EVENT_NAMES: readonly EventName[] = [" + event_names + "\n];\n\n";
    out += "/** The signals windows send each other; a page may emit these names and no other. */\n";
    out += "export type WindowSignalName =" + signal_union + ";\n";
    out += "export const WINDOW_SIGNAL_NAMES: readonly WindowSignalName[] = [" + signal_names + "\n];\n";
    out += "/** The windows, by label, that may send each signal; a window ignores one from any other. */\n";
    out += "export const WINDOW_SIGNAL_SENDERS: Readonly<Record<WindowSignalName, readonly string[]>> = {" +
           signal_senders + "\n};\n\n";
    out += "// Sentences of the core that the front end recognises, each with its blank filled.\n";
    for (SharedSentence const& sentence : SHARED_SENTENCES) {
        auto const blank = sentence.pattern.find("{}");
        out += "export const " + std::string(sentence.function) + " = (blank: string): string =>\n  " +
               ts_string(sentence.pattern.substr(0, blank)) + " + blank + " +
               ts_string(sentence.pattern.substr(blank + 2)) + ";\n";
    }
    out += "\n";
    for (SharedDefault const& shared : SHARED_DEFAULTS) {
        out += "/** The core's default record, as it writes it. */\n";
        out += "export const " + std::string(shared.constant) + ": " + types.type_of(shared.ops()) + " = " +
               shared.text() + ";\n\n";
    }
    out += protocol;
    out += types.declarations();
    out += SCHEMA_TYPES;
    out += types.tables();
    return out;
}

int usage() {
    std::cerr << "usage: qv-contract --write FILE | --check FILE\n";
    return 2;
}

std::string read_text(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
    if (argc != 3) return qv::usage();
    std::string_view const mode = argv[1];
    std::string const path = argv[2];
    std::string const module = qv::generate();
    if (mode == "--write") {
        auto written = qv::write_file_atomically(path, module);
        if (!written) {
            std::cerr << "qv-contract: " << written.error().message << "\n";
            return 1;
        }
        return 0;
    }
    if (mode == "--check") {
        if (qv::read_text(path) == module) return 0;
        std::cerr << "qv-contract: " << path
                  << " is stale; run `cmake --build build --target contract-ts` and commit the result.\n";
        return 1;
    }
    return qv::usage();
}
