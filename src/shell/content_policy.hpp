// The content-security policy every page of ours is served with. Script sources carry the
// SHA-256 of each embedded script, which also makes the engine ignore 'unsafe-inline' for
// scripts: an inline script put into a page does not run.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "shell/embedded_files.hpp"

namespace qv::shell {

// `media_origin` ("http://127.0.0.1:<port>" of the media server), when set, is the one
// address besides our own schemes that video and audio may load from.
std::string content_security_policy(std::span<EmbeddedFile const> files, std::string_view media_origin = {});

// "sha256-<Base64 of the digest>" from a digest written in hex; empty when the hex is malformed.
std::string sha256_source_from_hex(std::string_view hex);

}  // namespace qv::shell
