// The remote control's clock: whole Unix seconds for the lease, the devices, the
// pairing codes and the rate limits, Unix milliseconds for event stamps. The hub
// reads time only through it, so tests move a ManualClock instead of waiting.
// Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace qv {

class RemoteClock {
public:
    virtual ~RemoteClock() = default;
    virtual std::uint64_t now_secs() const = 0;
    virtual std::uint64_t now_millis() const = 0;
};

// The system clock (0 before 1970).
std::shared_ptr<RemoteClock const> system_remote_clock();

// A clock that moves only when told; its milliseconds follow its seconds.
class ManualClock final : public RemoteClock {
public:
    explicit ManualClock(std::uint64_t secs) : m_secs(secs) {}
    std::uint64_t now_secs() const override { return m_secs.load(); }
    std::uint64_t now_millis() const override { return m_secs.load() * 1000; }
    void set(std::uint64_t secs) { m_secs.store(secs); }
    void advance(std::uint64_t secs) { m_secs.fetch_add(secs); }

private:
    std::atomic<std::uint64_t> m_secs;
};

}  // namespace qv
