/*
 * Adapts the process's Unix time helpers to the RemoteClock interface and hands out one shared
 * instance.
 */
#include "remote/mod/remote_clock.hpp"

#include "base/time.hpp"

namespace qv {

namespace {

class SystemRemoteClock final : public RemoteClock {
public:
    std::uint64_t now_secs() const override { return unix_now_secs(); }
    std::uint64_t now_millis() const override { return unix_now_millis(); }
};

}  // namespace

std::shared_ptr<RemoteClock const> system_remote_clock() {
    // Built on the first call; later calls share the same object.
    static auto const clock = std::make_shared<SystemRemoteClock const>();
    return clock;
}

}  // namespace qv
