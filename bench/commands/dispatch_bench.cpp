// What the dispatcher adds to an inline command: the name search in a table of
// realistic size, the argument object moved in, the reply called once.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "base/executors.hpp"
#include "commands/dispatcher.hpp"

namespace {

struct FlagArgs {
    std::optional<bool> flag;
};

qv::json::TypeOps const& json_ops(qv::json::Tag<FlagArgs>) {
    static qv::json::TypeOps const ops =
        qv::json::record<FlagArgs>("FlagArgs", {
                                                   qv::json::field("flag", &FlagArgs::flag),
                                               });
    return ops;
}

qv::Result<qv::Reply> answer_flag(qv::AppState&, qv::CommandCall const& call) {
    auto args = TRY(call.args<FlagArgs>());
    return qv::Reply::of(args.flag.value_or(false));
}

// 164 rows, as many as the full program has, sorted by name.
std::vector<qv::CommandEntry> const& bench_table() {
    static std::vector<std::string> const names = [] {
        std::vector<std::string> made;
        for (int index = 0; index < 164; ++index) made.push_back("command_" + std::to_string(1000 + index));
        return made;
    }();
    static std::vector<qv::CommandEntry> const table = [] {
        std::vector<qv::CommandEntry> rows;
        for (auto const& name : names) {
            rows.push_back({name, qv::Mode::Inline, answer_flag, "bench", qv::contract<FlagArgs, bool>()});
        }
        return rows;
    }();
    return table;
}

void dispatch_inline_command(benchmark::State& state) {
    qv::Dispatcher dispatcher(std::make_shared<qv::Executors>(), bench_table());
    dispatcher.register_state(std::make_shared<qv::AppState>());
    qv::Json const args = {{"flag", true}};
    for (auto _ : state) {
        bool answered = false;
        dispatcher.dispatch(qv::CommandCall("command_1100", args, qv::Caller{"main"}),
                            [&](qv::Result<qv::Reply> result) { answered = result.ok(); });
        benchmark::DoNotOptimize(answered);
    }
}
BENCHMARK(dispatch_inline_command);

}  // namespace
