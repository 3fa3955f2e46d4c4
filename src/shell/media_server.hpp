// The loopback media server: WebKitGTK's media player loads video and audio only from http(s)
// and blob: addresses, not from the asset: scheme, so the audience windows play local files
// from here. It listens on 127.0.0.1 at a port the system picks, and every address carries a
// random token of this run ("http://127.0.0.1:<port>/<token>/<encoded path>"); it serves only
// what the asset scope serves, answers GET and HEAD with byte ranges, and streams files in
// chunks. Each connection answers one request and is bounded: the head's size and header
// count, the time to send the head, the time a write may make no progress, and the number of
// connections open at once, counted apart for those still waiting for their head (any local
// process can open those) and those sending a file (only a holder of the token gets one).
// A live stream (a phone camera's video) is sent the same way, part by part as it comes,
// until it ends or the reader goes.
//
// A connection: Waiting (accepted, head not in; the longest waiting is closed when one more
// arrives than the waiting cap allows) -> Answering (head in; a file answer takes a serving
// place or the connection is closed) -> Closed. The server: Running (from start) -> Stopped
// (stop or the destructor: the listener and every connection are closed and the server's
// threads joined). The connections share an atomic count and the list of waiting ones,
// whose lock is held only to change the list, never across a socket or file operation.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "shell/asset_scope.hpp"

namespace qv::shell {

struct MediaServerOptions {
    // From accepting a connection until its request head is in.
    std::chrono::milliseconds head_time_limit{10'000};
    // A write that sends nothing for this long ends the connection (a client that stopped
    // reading). A paused player reconnects with a range when it reads on.
    std::chrono::milliseconds stall_time_limit{60'000};
    // Connections sending a file; a request for one more is closed without an answer.
    std::size_t max_connections = 32;
    // Connections whose head is not in yet; one more closes the one that waited longest, so
    // idle sockets of another process never keep the windows' requests out.
    std::size_t max_waiting = 32;
    // Parts of a live stream queued for a reader that falls behind; past this the queue is
    // dropped, a key frame is asked for, and the reader resumes at it (a live picture skips,
    // never lags).
    std::size_t max_live_backlog = 60;
};

// One part of a live stream: the bytes to send as they are (null once the stream ended),
// and whether a reader may start at it (a key frame).
struct LivePart {
    std::shared_ptr<std::vector<std::uint8_t> const> bytes;
    bool keyframe = false;
};
using LiveSink = std::function<void(LivePart)>;
// One connection's reading of a live stream: holding `handle` keeps it; `want_keyframe` asks
// the source for a part a reader may start at (after the connection dropped parts).
struct LiveReading {
    std::shared_ptr<void> handle;
    std::function<void()> want_keyframe;
};
// Opens the live stream of that name for one connection: the sink gets its parts, from any
// thread, until the handle is dropped; a null handle when there is no such stream now. The
// sink only queues; it may be called while the stream's source holds a lock.
using LiveStreams = std::function<LiveReading(std::string const& name, LiveSink sink)>;

class MediaServer {
public:
    // Listens and starts serving from `scope`, which must outlive the server.
    static Result<std::unique_ptr<MediaServer>> start(AssetScope const& scope,
                                                      MediaServerOptions const& options = {});
    ~MediaServer();
    MediaServer(MediaServer const&) = delete;
    MediaServer& operator=(MediaServer const&) = delete;

    std::uint16_t port() const;
    // "http://127.0.0.1:<port>": what the content policy admits media from.
    std::string origin() const;
    // "http://127.0.0.1:<port>/<token>/": followed by an encoded absolute path.
    std::string base_url() const;

    // Where live streams come from; until set, a live address answers 404.
    void set_live_streams(LiveStreams streams);

    // Closes the listener and every connection and waits for the server's threads. Idempotent.
    void stop();

    struct Impl;

private:
    explicit MediaServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace qv::shell
