// Random (version 4) UUIDs in lower-case hyphenated form, from the kernel's
// random source, for record ids, device ids and folder names.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "base/result.hpp"

namespace qv {

// Never fails: when the kernel cannot give the bytes, std::random_device fills in.
// For ids whose loss costs nothing; a stored record's id comes from try_new_uuid_v4.
std::string new_uuid_v4();

// Fills `bytes` with random bytes, or answers why it could not (the system's reason).
using RandomBytes = Result<void> (*)(std::span<unsigned char> bytes);

// The kernel's random source (getrandom).
Result<void> kernel_random_bytes(std::span<unsigned char> bytes);

// A UUID from `source`, or the sentence saying that the random source failed; never
// a partial or fallback id.
Result<std::string> try_new_uuid_v4(RandomBytes source = kernel_random_bytes);

}  // namespace qv
