/*
 * Runs the idle-device pass on a timer for as long as the remote control is on. Starting the task
 * posts a first wait that is already due; each completed wait runs the pass and arms the next one.
 * The state after construction is touched on one strand, so stopping needs no lock. Pending
 * handlers hold the task alive, while the hub is held weakly and locked for each use.
 */
#include "remote/server/remote_auto_revoke_task.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <utility>

#include "remote/mod/remote_auto_revoke.hpp"

namespace qv {
namespace {

namespace asio = boost::asio;
using SteadyClock = std::chrono::steady_clock;

class AutoRevokeTask final : public RemoteServerHandle, public std::enable_shared_from_this<AutoRevokeTask> {
public:
    AutoRevokeTask(asio::io_context& io, std::weak_ptr<RemoteHub> hub, SteadyClock::duration period)
        : m_strand(asio::make_strand(io)),
          m_timer(m_strand),
          m_hub(std::move(hub)),
          m_period(period),
          m_first(SteadyClock::now()) {}

    void begin() {
        // Not done in the constructor, because shared_from_this needs the shared_ptr that
        // make_shared has yet to finish.
        asio::post(m_strand, [self = shared_from_this()] { self->wait(self->m_first); });
    }

    void stop() override {
        asio::post(m_strand, [self = shared_from_this()] {
            // The flag is needed beside the cancel: a timer that has already expired may have its
            // handler queued without an error, and that handler would arm another wait.
            self->m_stopped = true;
            self->m_timer.cancel();
        });
    }

private:
    void wait(SteadyClock::time_point tick) {
        auto hub = m_hub.lock();
        if (m_stopped || !hub || !hub->enabled()) return;
        m_timer.expires_at(tick);
        m_timer.async_wait([self = shared_from_this()](boost::system::error_code const& error) {
            if (error || self->m_stopped) return;
            if (auto hub = self->m_hub.lock()) revoke_and_announce_idle_devices(*hub);
            self->wait(next_auto_revoke_tick(self->m_first, self->m_period, SteadyClock::now()));
        });
    }

    asio::strand<asio::io_context::executor_type> m_strand;
    asio::steady_timer m_timer;
    std::weak_ptr<RemoteHub> m_hub;
    SteadyClock::duration const m_period;
    SteadyClock::time_point const m_first;
    bool m_stopped = false;  // on the strand
};

}  // namespace

SteadyClock::time_point next_auto_revoke_tick(SteadyClock::time_point first, SteadyClock::duration period,
                                              SteadyClock::time_point now) {
    if (now < first) return first + period;
    // Whole periods, rounded down. With first at 0 s and a period of 30 s, 65 s gives 2 and the
    // next tick is 90 s; exactly 60 s also gives 90 s. The period must not be zero.
    auto const passed = (now - first) / period;
    return first + period * (passed + 1);
}

std::shared_ptr<RemoteServerHandle> start_auto_revoke_task(asio::io_context& io, std::weak_ptr<RemoteHub> hub,
                                                           SteadyClock::duration period) {
    auto task = std::make_shared<AutoRevokeTask>(io, std::move(hub), period);
    task->begin();
    return task;
}

}  // namespace qv
