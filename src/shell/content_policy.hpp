// The content-security policy every page of ours is served with. Script sources carry the
// SHA-256 of each embedded script, which also makes the engine ignore 'unsafe-inline' for
// scripts: an inline script put into a page does not run.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "shell/embedded_files.hpp"

namespace qv::shell {

std::string content_security_policy(std::span<EmbeddedFile const> files);

// "sha256-<Base64 of the digest>" from a digest written in hex; empty when the hex is malformed.
std::string sha256_source_from_hex(std::string_view hex);

}  // namespace qv::shell
