#include "commands/program_audio/program_audio_commands.hpp"

#include "engine_jobs/audio_devices.hpp"

namespace qv {

namespace {

Result<Reply> audio_devices(AppState& /*state*/, CommandCall const& call) {
    TRY(call.args<NoArgs>());
    return Reply::of(list_audio_inputs());
}

// The listing runs the engine: off the caller's thread.
constexpr CommandEntry PROGRAM_AUDIO_COMMANDS[] = {
    {"audio_devices", Mode::Async, audio_devices,
     "Lists the audio inputs by their descriptions; [] when the engine cannot list them.",
     contract<NoArgs, std::vector<std::string>>()},
};

}  // namespace

std::span<CommandEntry const> program_audio_commands() { return PROGRAM_AUDIO_COMMANDS; }

}  // namespace qv
