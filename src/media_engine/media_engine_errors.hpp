// The sentences of the media-engine tools.
#pragma once

#include <string>
#include <string_view>

namespace qv::media_engine_errors {

// A started engine that gave no way to write to it.
std::string engine_did_not_start();
// The launcher thread did not answer within its limit, or has too many launches waiting.
std::string launcher_did_not_answer(long long limit_ms);
std::string launcher_queue_full();
// An option for the engine's preset that is empty, holds a line break or is too long (the
// value is never shown: it may be a secret).
std::string option_cannot_travel(std::string_view name);

}  // namespace qv::media_engine_errors
