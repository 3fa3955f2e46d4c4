// The sentences of the remote-control server, in one place: the console's failures
// and the log lines of the serving side.
#pragma once

#include <string>
#include <string_view>

namespace qv::remote_server_errors {

// Certificate and TLS configuration.
std::string tls_key_failed(std::string_view detail);
std::string tls_sign_failed(std::string_view detail);
std::string tls_dir_failed(std::string_view detail);
std::string tls_write_failed(std::string_view detail);
std::string tls_finalize_failed(std::string_view detail);
std::string tls_cert_parse_failed(std::string_view detail);
std::string tls_key_parse_failed(std::string_view detail);
std::string tls_no_certificate();
std::string tls_no_private_key();
std::string tls_config_failed(std::string_view detail);

// Switching on and off.
std::string companion_missing();
std::string failed_to_start(std::string_view detail);
std::string enabled_on(std::string_view address);
std::string disabled();
std::string companion_dir_line(std::string_view dir, bool found);

// Serving.
std::string origin_rejected(std::string_view peer, std::string_view origin);
std::string device_disconnected(std::string_view device_name, std::string_view reason);
std::string command_panicked(std::string_view device_name, std::string_view method, std::string_view what);

}  // namespace qv::remote_server_errors
