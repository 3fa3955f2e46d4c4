// Sets or clears one environment variable for the life of a test scope and puts the
// old value back afterwards (QUORVANE_AI_GATEWAY_URL, SSL_CERT_FILE).
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace qv::testing {

class EnvOverride {
public:
    EnvOverride(std::string name, std::optional<std::string> value) : m_name(std::move(name)) {
        if (char const* old = std::getenv(m_name.c_str())) m_old = old;
        set(value);
    }
    ~EnvOverride() { set(m_old); }
    EnvOverride(EnvOverride const&) = delete;
    EnvOverride& operator=(EnvOverride const&) = delete;

private:
    void set(std::optional<std::string> const& value) {
        if (value) {
            ::setenv(m_name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(m_name.c_str());
        }
    }

    std::string m_name;
    std::optional<std::string> m_old;
};

// The AI gateway address override.
class GatewayOverride : public EnvOverride {
public:
    explicit GatewayOverride(std::optional<std::string> value)
        : EnvOverride("QUORVANE_AI_GATEWAY_URL", std::move(value)) {}
};

}  // namespace qv::testing
