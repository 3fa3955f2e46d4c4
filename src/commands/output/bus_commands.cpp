// Handlers of the independent output buses. Stage and send live check the item before
// the bus is resolved, so the item's sentence wins over the bus's.
#include "commands/output/bus_commands.hpp"

#include "commands/output/output_command_support.hpp"
#include "output/output_bus.hpp"

namespace qv {
namespace {

using output_commands::checked_item;
using output_commands::outputs_of;

// Lets callers stage, show, clear and inspect items on the output buses. A call enters through its
// row in BUS_COMMANDS; the handler reads the bus id, turns it into a bus with resolve_bus, and
// passes both to the matching bus function. Commands with an item run it through bus_item first.
// Functions that touch the live item also receive the live outputs, while those that touch just
// the staged item get the bus alone.
struct BusArgs {
    std::string bus_id;
};

struct BusItemArgs {
    std::string bus_id;
    DisplayItem item;
};

// The tag type selects the record, which is built on the first call and then reused. The key busId
// is what callers send; the member name can change without affecting them.
json::TypeOps const& json_ops(json::Tag<BusArgs>) {
    static json::TypeOps const ops =
        json::record<BusArgs>("BusArgs", {json::field("busId", &BusArgs::bus_id)});
    return ops;
}
json::TypeOps const& json_ops(json::Tag<BusItemArgs>) {
    static json::TypeOps const ops =
        json::record<BusItemArgs>("BusItemArgs", {
                                                     json::field("busId", &BusItemArgs::bus_id),
                                                     json::field("item", &BusItemArgs::item),
                                                 });
    return ops;
}

// The live outputs with the bus a command names.
struct ResolvedBus {
    // Kept next to the bus because committing, sending live and clearing the live item need both,
    // and they should come from the same lookup.
    LiveOutputs outputs;
    // Shared ownership keeps the bus alive for the whole command, even if it is dropped from the
    // set of buses in the meantime.
    std::shared_ptr<DisplayState> bus;
};

// Can fail in two ways: there are no outputs, or the id names no bus. The outputs are asked first,
// so their error comes first.
Result<ResolvedBus> resolve_bus(AppState& state, std::string_view bus_id) {
    auto outputs = TRY(outputs_of(state));
    auto bus = TRY(outputs.buses().resolve(bus_id));
    // The outputs may be moved just now, after the lookup that used them. The bus is held by its
    // own pointer and isn't affected.
    return ResolvedBus{std::move(outputs), std::move(bus)};
}

// An item argument within the nesting bounds and of a kind a bus takes.
Result<DisplayItem> bus_item(CommandCall const& call, DisplayItem item) {
    // The argument is moved away here, so the kind check below must look at the returned value.
    // The text "item" tells checked_item which argument is meant.
    auto checked = TRY(checked_item(call, "item", std::move(item)));
    TRY(check_bus_item(checked));
    return checked;
}

Result<Reply> output_buses_list(AppState& state, CommandCall const&) {
    auto outputs = TRY(outputs_of(state));
    // Works on the whole set, so no bus id is read or resolved.
    return Reply::of(outputs.buses().list());
}

Result<Reply> output_bus_snapshot(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<BusArgs>());
    auto resolved = TRY(resolve_bus(state, args.bus_id));
    return Reply::of(resolved.bus->snapshot());
}

Result<Reply> output_bus_stage_item(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<BusItemArgs>());
    auto item = TRY(bus_item(call, std::move(args.item)));
    auto resolved = TRY(resolve_bus(state, args.bus_id));
    // Takes no live outputs, since staging leaves what is on air unchanged.
    bus_stage_item(args.bus_id, *resolved.bus, item);
    return Reply::null();
}

Result<Reply> output_bus_commit_staged(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<BusArgs>());
    auto resolved = TRY(resolve_bus(state, args.bus_id));
    // Unlike the other bus actions here, a commit can fail after the bus was found, hence the
    // second TRY. The contract allows null in place of an item.
    return Reply::of(TRY(bus_commit_staged(args.bus_id, *resolved.bus, resolved.outputs)));
}

Result<Reply> output_bus_send_live_item(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<BusItemArgs>());
    auto item = TRY(bus_item(call, std::move(args.item)));
    auto resolved = TRY(resolve_bus(state, args.bus_id));
    // The item is passed without a move because the reply below still needs it.
    bus_send_live_item(args.bus_id, *resolved.bus, resolved.outputs, item);
    // Answers the item as it came out of the checks, which is the one that went live.
    return Reply::of(item);
}

// Empties both slots in one call. The two variants below empty one slot each, and clear_staged is
// the one that needs no live outputs.
Result<Reply> output_bus_clear(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<BusArgs>());
    auto resolved = TRY(resolve_bus(state, args.bus_id));
    bus_clear(args.bus_id, *resolved.bus, resolved.outputs);
    return Reply::null();
}

Result<Reply> output_bus_clear_staged(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<BusArgs>());
    auto resolved = TRY(resolve_bus(state, args.bus_id));
    bus_clear_staged(args.bus_id, *resolved.bus);
    return Reply::null();
}

Result<Reply> output_bus_clear_live(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<BusArgs>());
    auto resolved = TRY(resolve_bus(state, args.bus_id));
    bus_clear_live(args.bus_id, *resolved.bus, resolved.outputs);
    return Reply::null();
}

// A contract must name the struct its handler reads and the type it answers with; the handlers
// that answer Reply::null() name just the struct. Staging answers nothing while sending live
// answers the item, so their contracts differ although both read BusItemArgs.
constexpr CommandEntry BUS_COMMANDS[] = {
    {"output_bus_clear", Mode::Async, output_bus_clear, "Empties a bus's live and staged items.",
     contract<BusArgs>()},
    {"output_bus_clear_live", Mode::Async, output_bus_clear_live, "Empties a bus's live item.",
     contract<BusArgs>()},
    {"output_bus_clear_staged", Mode::Async, output_bus_clear_staged, "Empties a bus's staged item.",
     contract<BusArgs>()},
    {"output_bus_commit_staged", Mode::Async, output_bus_commit_staged, "Takes a bus's staged item live.",
     contract<BusArgs, std::optional<DisplayItem>>()},
    {"output_bus_send_live_item", Mode::Async, output_bus_send_live_item, "Puts an item live on a bus.",
     contract<BusItemArgs, DisplayItem>()},
    {"output_bus_snapshot", Mode::Async, output_bus_snapshot, "Answers a bus's whole state.",
     contract<BusArgs, PresentationSnapshot>(), STAGE_WINDOW | AUDIENCE_WINDOWS},
    {"output_bus_stage_item", Mode::Async, output_bus_stage_item, "Stages an item on a bus.",
     contract<BusItemArgs>()},
    {"output_buses_list", Mode::Async, output_buses_list, "Lists the primary output and the buses.",
     contract<NoArgs, std::vector<OutputBusEntry>>(), STAGE_WINDOW},
};

}  // namespace

// Returns a view of the static table, valid for the life of the program.
std::span<CommandEntry const> bus_commands() { return BUS_COMMANDS; }

}  // namespace qv
