// Every GStreamer object lives on the endpoint's thread or inside the pipeline; what
// GStreamer's own threads call back into holds a reference to the core, so a late promise
// or candidate never reaches freed memory. Callbacks are made under one recursive mutex
// beside the stopped flag: once stop() has taken it, nothing more is delivered.
#include "media_engine/phone_camera/phone_camera_answerer.hpp"

#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "media_engine/phone_camera/certificate_fingerprint.hpp"
#include "media_engine/phone_camera/local_network_address.hpp"
#include "media_engine/phone_camera/phone_camera_errors.hpp"
#include "media_engine/phone_camera/session_description.hpp"
#include "media_engine/thread_name.hpp"

namespace qv::phone_camera {

namespace errors = phone_camera_errors;

namespace {

// Frames waiting in the appsink when the consumer is slow: a live picture drops the old ones.
constexpr unsigned MAX_QUEUED_FRAMES = 4;
// Frames held while the phone's certificate is checked (a second at 30 frames per second):
// the first of them is the key frame a decoder needs.
constexpr std::size_t MAX_UNVERIFIED_FRAMES = 30;
constexpr std::size_t MAX_PENDING_TASKS = 256;
constexpr std::size_t MAX_STUN_SERVER_BYTES = 256;
constexpr int VP8_CLOCK_RATE = 90000;
// What receiving needs: the peer connection, its ICE transport (gstreamer1.0-nice), DTLS-SRTP,
// the VP8 depayloader and the hand-over to our code.
constexpr std::array REQUIRED_ELEMENTS = {"webrtcbin", "nicesrc", "dtlssrtpdec", "rtpvp8depay", "appsink"};

struct GstreamerStart {
    bool ready = false;
    std::string detail;
};

// The static local runs the initialisation once, even when several threads arrive together, and
// later callers get the same result. A failure is therefore kept for the life of the process and
// not retried.
GstreamerStart const& start_gstreamer() {
    static GstreamerStart const start = [] {
        GstreamerStart result;
        GError* error = nullptr;
        result.ready = gst_init_check(nullptr, nullptr, &error) != FALSE;
        if (error != nullptr) {
            result.detail = error->message;
            g_error_free(error);
        }
        return result;
    }();
    return start;
}

std::string take_error_text(GError* error, char const* fallback) {
    if (error == nullptr) return fallback;
    std::string text = error->message != nullptr ? error->message : fallback;
    g_error_free(error);
    return text;
}

using DescriptionPointer = std::shared_ptr<GstWebRTCSessionDescription>;

// Shared ownership, because the description travels inside tasks held by std::function, which must
// be copyable. The custom deleter calls GStreamer's own free function, and null is accepted.
DescriptionPointer share_description(GstWebRTCSessionDescription* description) {
    return DescriptionPointer(description, [](GstWebRTCSessionDescription* held) {
        if (held != nullptr) gst_webrtc_session_description_free(held);
    });
}

// What a webrtcbin promise came back with.
struct PromiseOutcome {
    bool replied = false;
    std::string error;
    DescriptionPointer answer;
};

// Runs inside the promise's change function, when the promise has already left its pending state,
// so the wait returns at once. The reply belongs to the promise; gst_structure_get hands out
// copies of the error and the answer, which outlive it. An empty or absent reply still counts as
// replied.
PromiseOutcome read_promise(GstPromise* promise) {
    PromiseOutcome outcome;
    outcome.replied = gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED;
    if (!outcome.replied) return outcome;
    GstStructure const* reply = gst_promise_get_reply(promise);
    if (reply == nullptr) return outcome;
    if (gst_structure_has_field(reply, "error")) {
        GError* error = nullptr;
        gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
        outcome.error = take_error_text(error, "webrtcbin refused the description");
    }
    if (gst_structure_has_field(reply, "answer")) {
        GstWebRTCSessionDescription* answer = nullptr;
        gst_structure_get(reply, "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer, nullptr);
        outcome.answer = share_description(answer);
    }
    return outcome;
}

// The packets in unbroken order after which the jitter buffer passes the first ones on.
constexpr guint JITTER_FAST_START_PACKETS = 3;

// Guards properties that depend on the installed GStreamer: setting a name the class lacks would
// only log a warning and change nothing.
bool has_property(gpointer object, char const* name) {
    return g_object_class_find_property(G_OBJECT_GET_CLASS(object), name) != nullptr;
}

// Negotiated caps are preferred; before negotiation the pad is asked what it could carry. Only the
// first structure is read, and empty or ANY caps have none, so they count as not VP8.
bool is_vp8_pad(GstPad* pad) {
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (caps == nullptr) caps = gst_pad_query_caps(pad, nullptr);
    bool vp8 = false;
    if (caps != nullptr && gst_caps_get_size(caps) > 0) {
        char const* encoding = gst_structure_get_string(gst_caps_get_structure(caps, 0), "encoding-name");
        vp8 = encoding != nullptr && g_ascii_strcasecmp(encoding, "VP8") == 0;
    }
    if (caps != nullptr) gst_caps_unref(caps);
    return vp8;
}

}  // namespace

bool is_valid_stun_server(std::string_view server) {
    constexpr std::string_view SCHEME = "stun://";
    if (server.size() > MAX_STUN_SERVER_BYTES || !server.starts_with(SCHEME)) return false;
    server.remove_prefix(SCHEME.size());
    // The last colon separates the port, because an IPv6 host contains colons itself: "[::1]:3478"
    // splits into "[::1]" and "3478".
    auto const colon = server.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == server.size()) return false;
    auto const host = server.substr(0, colon);
    auto const port = server.substr(colon + 1);
    bool const host_ok = std::all_of(host.begin(), host.end(), [](char character) {
        return g_ascii_isalnum(character) || character == '.' || character == '-' || character == '[' ||
               character == ']' || character == ':';
    });
    bool const port_ok = port.size() <= 5 && std::all_of(port.begin(), port.end(), [](char character) {
                             return g_ascii_isdigit(character);
                         });
    // The digit and length tests have to come first: std::stoi throws on text without digits or on
    // a value too large for int, while five digits reach at most 99999, which the comparison then
    // rejects.
    return host_ok && port_ok && std::stoi(std::string(port)) <= 65535;
}

// Does the work behind PhoneCameraAnswerer. One thread in run() owns the pipeline and takes tasks
// from a queue; an offer passes through answer, after_remote_description, after_answer_created and
// after_local_description, the last three started by webrtcbin's replies, which make_promise posts
// to the queue. The pipeline's handlers hold references to the core while the core holds the
// pipeline, so tear_down must run to break that circle. Instances need a shared_ptr owner, because
// shared_from_this is used.
class PhoneCameraAnswerer::Core : public std::enable_shared_from_this<Core> {
public:
    Core(PhoneCameraAnswererOptions options, PhoneCameraCallbacks callbacks)
        : m_options(std::move(options)),
          m_callbacks(std::move(callbacks)),
          m_stun(m_options.stun_server.empty() ? StunServer::None : StunServer::Configured) {}

    Result<void> accept_offer(std::string_view sdp);
    Result<void> add_remote_candidate(IceCandidate const& candidate);
    void request_keyframe();
    void stop();
    bool wait_until_stopped(std::chrono::milliseconds limit);
    void run();

private:
    using CoreRef = std::shared_ptr<Core>;
    // Puts a counted reference on the heap so that a C callback can carry it as a plain pointer.
    // Each box must be paired with one unbox, which GLib or GStreamer calls as the destroy
    // notification when the handler goes away.
    static gpointer box(CoreRef const& core) { return std::make_unique<CoreRef>(core).release(); }
    static void unbox(gpointer data) { std::unique_ptr<CoreRef>(static_cast<CoreRef*>(data)).reset(); }
    static Core& from(gpointer data) { return **static_cast<CoreRef*>(data); }

    // On the endpoint's thread.
    bool post(std::function<void()> task);
    void answer(OfferSummary const& offer);
    bool build_pipeline(std::uint32_t vp8_payload_type);
    bool restrict_ice_agent();
    void after_remote_description(PromiseOutcome const& outcome);
    void after_answer_created(PromiseOutcome const& outcome);
    void after_local_description(PromiseOutcome const& outcome, DescriptionPointer const& answer);
    bool watch_peer_certificate();
    void add_candidate_to_agent(IceCandidate const& candidate);
    void tear_down();

    // On GStreamer's threads.
    void on_local_candidate(guint m_line_index, char const* candidate);
    void on_pad_added(GstElement* webrtc, GstPad* pad);
    GstFlowReturn on_new_sample(GstAppSink* sink);
    void on_bus_message(GstMessage* message);
    void on_connection_state(GstElement* webrtc);
    void on_peer_certificate(GObject* transport);

    // Any thread.
    void deliver_answer(std::string text);
    void fail(std::string sentence, std::string detail);
    template <class Promised>
    GstPromise* make_promise(Promised promised);

    // Constant after construction, so any thread reads the options without a lock. m_stun is
    // computed from m_options and must stay declared after it, since members are initialised in
    // declaration order.
    PhoneCameraAnswererOptions const m_options;
    PhoneCameraCallbacks const m_callbacks;
    StunServer const m_stun;

    // Guards the task queue and the offer's progress.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    bool m_finished = false;
    bool m_offer_taken = false;
    // Decides where a remote candidate goes: into m_pending_remote while false, into the task
    // queue once true.
    bool m_remote_set = false;
    std::size_t m_offer_media_count = 0;
    std::vector<IceCandidate> m_pending_remote;

    // Guards delivery: recursive so that a callback may call stop().
    std::recursive_mutex m_callback_mutex;
    bool m_stopped = false;
    bool m_failed = false;
    bool m_answer_sent = false;
    std::vector<std::string> m_answer_media_ids;
    std::vector<IceCandidate> m_pending_local;
    // Media is delivered only once the phone's certificate matches its offer's fingerprint.
    CertificateFingerprint m_expected_fingerprint;
    // At most one of this flag and m_peer_rejected becomes true, and neither is reset, so the
    // first certificate read settles the matter.
    bool m_peer_verified = false;
    bool m_peer_rejected = false;
    std::vector<EncodedVideoFrame> m_unverified_frames;

    // The endpoint's thread only.
    GstElement* m_pipeline = nullptr;
    GstElement* m_webrtc = nullptr;
    GstWebRTCRTPTransceiver* m_transceiver = nullptr;
};

// Checks the offer on the caller's thread so that a bad one is reported at once; a rejected offer
// does not use up the single attempt. Success says nothing about the connection yet: failures
// found while answering arrive through on_failure.
Result<void> PhoneCameraAnswerer::Core::accept_offer(std::string_view sdp) {
    auto const& label = m_options.label;
    if (sdp.empty()) return Error::invalid(errors::offer_empty(label));
    if (sdp.size() > MAX_OFFER_BYTES) return Error::invalid(errors::offer_too_large(label, MAX_OFFER_BYTES));
    auto reading = read_offer(sdp, m_stun);
    if (!reading.ok) {
        switch (reading.problem) {
            case OfferProblem::NoVideo:
                return Error::invalid(errors::offer_without_video(label));
            case OfferProblem::NoVp8:
                return Error::invalid(errors::offer_without_vp8(label));
            case OfferProblem::NoFingerprint:
                return Error::invalid(errors::offer_without_fingerprint(label));
            case OfferProblem::Unreadable:
                break;
        }
        return Error::invalid(errors::offer_unreadable(label));
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) return Error::invalid(errors::camera_stopped(label));
        if (m_offer_taken) return Error::invalid(errors::offer_already_answered(label));
        m_offer_taken = true;
        m_offer_media_count = media_ids(reading.summary.sdp).size();
    }
    post([this, offer = std::move(reading.summary)] { answer(offer); });
    return {};
}

// A candidate that is_allowed_candidate turns down is dropped and still reported as success, so a
// phone's mDNS or public candidates cause no error. Size limits, a stop and a full list are
// reported.
Result<void> PhoneCameraAnswerer::Core::add_remote_candidate(IceCandidate const& candidate) {
    auto const& label = m_options.label;
    if (candidate.candidate.size() > MAX_CANDIDATE_BYTES || candidate.sdp_mid.size() > MAX_CANDIDATE_BYTES) {
        return Error::invalid(errors::candidate_too_large(label, MAX_CANDIDATE_BYTES));
    }
    std::lock_guard lock(m_mutex);
    if (m_stopping) return Error::invalid(errors::camera_stopped(label));
    // Only a readable candidate on the local network reaches the ICE agent.
    if (!is_allowed_candidate(candidate.candidate, m_stun)) return {};
    IceCandidate bare{std::string(bare_candidate_line(candidate.candidate)), candidate.sdp_mid,
                      candidate.sdp_m_line_index};
    // Tested under the same lock with which after_remote_description sets the flag and empties the
    // list, so a candidate cannot land in the list after it was emptied.
    if (!m_remote_set) {
        if (m_pending_remote.size() >= MAX_PENDING_CANDIDATES) {
            return Error::invalid(errors::too_many_candidates(label));
        }
        m_pending_remote.push_back(std::move(bare));
        return {};
    }
    if (m_tasks.size() >= MAX_PENDING_TASKS) return Error::busy(errors::too_many_candidates(label));
    // Queued directly, since post() would lock m_mutex again and it is not recursive. The task
    // runs after the current one, so candidates held earlier reach the agent first.
    m_tasks.push_back([this, bare = std::move(bare)] { add_candidate_to_agent(bare); });
    m_changed.notify_all();
    return {};
}

// Posted because m_pipeline belongs to the endpoint's thread. The request is silently dropped when
// the queue refuses it, and does nothing before a pipeline exists or before a VP8 pad has brought
// an appsink.
void PhoneCameraAnswerer::Core::request_keyframe() {
    post([this] {
        if (m_pipeline == nullptr) return;
        GstIterator* sinks = gst_bin_iterate_all_by_element_factory_name(GST_BIN(m_pipeline), "appsink");
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(sinks, &item) == GST_ITERATOR_OK) {
            auto* sink = GST_ELEMENT(g_value_get_object(&item));
            // The upstream event the depayloader's own loss handling sends: the RTP session
            // turns it into a picture loss indication to the phone.
            GstStructure* request =
                gst_structure_new("GstForceKeyUnit", "running-time", G_TYPE_UINT64, GST_CLOCK_TIME_NONE,
                                  "all-headers", G_TYPE_BOOLEAN, TRUE, "count", G_TYPE_UINT, 0u, nullptr);
            gst_element_send_event(sink, gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM, request));
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(sinks);
    });
}

// Asks for the end without waiting for the teardown; it may be called repeatedly. Taking
// m_callback_mutex waits for a callback running on another thread, so none starts after this
// returns. A callback that calls stop() takes m_mutex while holding m_callback_mutex;
// m_callback_mutex must therefore never be requested while m_mutex is held.
void PhoneCameraAnswerer::Core::stop() {
    {
        std::lock_guard guard(m_callback_mutex);
        m_stopped = true;
    }
    // Declared outside the lock so that the dropped tasks, and the descriptions they hold, are
    // destroyed after m_mutex is released.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_tasks);
    }
    m_changed.notify_all();
}

// Waits only and does not ask for the stop. False means that the limit passed first; true means
// that the pipeline has been released, because run() sets m_finished after tear_down.
bool PhoneCameraAnswerer::Core::wait_until_stopped(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [this] { return m_finished; });
}

// Returns false and discards the task after a stop or when the queue is full; it may be called
// from any thread, but not with m_mutex held.
bool PhoneCameraAnswerer::Core::post(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping || m_tasks.size() >= MAX_PENDING_TASKS) return false;
        m_tasks.push_back(std::move(task));
    }
    m_changed.notify_all();
    return true;
}

void PhoneCameraAnswerer::Core::run() {
    name_current_thread("phone-cam-" + m_options.label);
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            // Checked before the queue: a stop skips whatever is still waiting.
            if (m_stopping) break;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // Called without m_mutex, because tasks themselves lock it, directly or through post().
        task();
    }
    // The pipeline is released on the thread that built it, and m_finished is set afterwards so
    // that a waiter never sees the end too early.
    tear_down();
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_changed.notify_all();
}

// Builds a promise whose reply is handled on the endpoint's thread. The change function runs on
// whichever thread settles the promise, copies the outcome and posts it; after a stop it is
// discarded. The caller releases the returned promise once the signal is emitted, since webrtcbin
// keeps its own reference until it replies.
template <class Promised>
GstPromise* PhoneCameraAnswerer::Core::make_promise(Promised promised) {
    struct Context {
        CoreRef core;
        Promised promised;
    };
    // Context holds a counted reference, so the core outlives a late reply; the last argument
    // below frees it with the promise.
    auto context = std::make_unique<Context>(Context{shared_from_this(), std::move(promised)});
    return gst_promise_new_with_change_func(
        [](GstPromise* promise, gpointer data) {
            auto& held = *static_cast<Context*>(data);
            auto outcome = read_promise(promise);
            // The task carries a plain pointer: a counted one inside the core's own queue would
            // make the core keep itself alive.
            held.core->post([core = held.core.get(), promised = held.promised, outcome = std::move(outcome)] {
                promised(*core, outcome);
            });
        },
        context.release(),
        [](gpointer data) { std::unique_ptr<Context>(static_cast<Context*>(data)).reset(); });
}

// First step of the exchange. Missing plugins are looked for before anything is built, so the
// failure can name the element. A fail() here leaves whatever has been built to tear_down, which
// runs after a stop.
void PhoneCameraAnswerer::Core::answer(OfferSummary const& offer) {
    auto const& label = m_options.label;
    auto const& gstreamer = start_gstreamer();
    if (!gstreamer.ready) return fail(errors::gstreamer_unavailable(label), gstreamer.detail);
    for (char const* element : REQUIRED_ELEMENTS) {
        GstElementFactory* factory = gst_element_factory_find(element);
        if (factory == nullptr) return fail(errors::element_missing(label, element), "");
        gst_object_unref(factory);
    }
    {
        // Stored before the pipeline exists, so the expected value is in place before a
        // certificate can be reported.
        std::lock_guard guard(m_callback_mutex);
        m_expected_fingerprint = offer.fingerprint;
    }
    if (!build_pipeline(offer.vp8_payload_type)) return;

    GstSDPMessage* message = nullptr;
    if (gst_sdp_message_new_from_text(offer.sdp.c_str(), &message) != GST_SDP_OK) {
        return fail(errors::offer_unreadable(label), "the SDP parser refused the offer");
    }
    // The description takes the message.
    auto description =
        share_description(gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_OFFER, message));
    GstPromise* promise = make_promise(
        [](Core& core, PromiseOutcome const& outcome) { core.after_remote_description(outcome); });
    g_signal_emit_by_name(m_webrtc, "set-remote-description", description.get(), promise);
    gst_promise_unref(promise);
}

// Order matters here: the ICE agent is restricted and the handlers and the transceiver are in
// place before the state changes to PLAYING, so nothing is gathered or signalled unobserved. On
// false, fail() has been called already, and the partly built pipeline stays in m_pipeline for
// tear_down.
bool PhoneCameraAnswerer::Core::build_pipeline(std::uint32_t vp8_payload_type) {
    auto const& label = m_options.label;
    m_pipeline = gst_pipeline_new(nullptr);
    m_webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (m_pipeline == nullptr || m_webrtc == nullptr) {
        if (m_webrtc != nullptr) gst_object_unref(m_webrtc);
        m_webrtc = nullptr;
        fail(errors::element_missing(label, "webrtcbin"), "");
        return false;
    }
    gst_bin_add(GST_BIN(m_pipeline), m_webrtc);
    // Phones bundle every stream on one transport; max-bundle gathers for that one only.
    g_object_set(m_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency",
                 static_cast<guint>(m_options.jitter_latency.count()), nullptr);
    if (!m_options.stun_server.empty())
        g_object_set(m_webrtc, "stun-server", m_options.stun_server.c_str(), nullptr);
    if (!restrict_ice_agent()) return false;
    // A jitter buffer starts by holding the first packet for its whole depth; told to start at a
    // short run of packets in order, it passes the phone's first key frame on as soon as it is
    // in, and still waits for a late packet afterwards.
    g_signal_connect(m_pipeline, "deep-element-added",
                     G_CALLBACK(+[](GstBin*, GstBin*, GstElement* element, gpointer) {
                         // The jitter buffer is created inside webrtcbin, out of direct reach, so
                         // it is recognised by its factory name as it is added at any depth.
                         GstElementFactory* factory = gst_element_get_factory(element);
                         if (factory == nullptr ||
                             std::string_view(gst_plugin_feature_get_name(factory)) != "rtpjitterbuffer" ||
                             !has_property(element, "faststart-min-packets"))
                             return;
                         g_object_set(element, "faststart-min-packets", JITTER_FAST_START_PACKETS, nullptr);
                     }),
                     nullptr);

    g_signal_connect_data(
        m_webrtc, "on-ice-candidate",
        G_CALLBACK(+[](GstElement*, guint m_line_index, char* candidate, gpointer data) {
            from(data).on_local_candidate(m_line_index, candidate);
        }),
        box(shared_from_this()), [](gpointer data, GClosure*) { unbox(data); }, GConnectFlags{});
    g_signal_connect_data(
        m_webrtc, "pad-added", G_CALLBACK(+[](GstElement* webrtc, GstPad* pad, gpointer data) {
            from(data).on_pad_added(webrtc, pad);
        }),
        box(shared_from_this()), [](gpointer data, GClosure*) { unbox(data); }, GConnectFlags{});
    for (char const* state : {"notify::ice-connection-state", "notify::connection-state"}) {
        g_signal_connect_data(
            m_webrtc, state, G_CALLBACK(+[](GstElement* webrtc, GParamSpec*, gpointer data) {
                from(data).on_connection_state(webrtc);
            }),
            box(shared_from_this()), [](gpointer data, GClosure*) { unbox(data); }, GConnectFlags{});
    }
    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(m_pipeline));
    // A synchronous handler runs on the thread that posts the message, so errors arrive without a
    // main loop. It stays set after the local bus reference is released, because the pipeline owns
    // the bus.
    gst_bus_set_sync_handler(
        bus,
        [](GstBus*, GstMessage* message, gpointer data) {
            from(data).on_bus_message(message);
            // Nobody pops this bus: every message ends here.
            return GST_BUS_DROP;
        },
        box(shared_from_this()), unbox);
    gst_object_unref(bus);

    // Without a receive-only transceiver that names the offer's VP8 payload type before the
    // offer is set, webrtcbin gives no answer.
    GstCaps* caps =
        gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "video", "encoding-name",
                            G_TYPE_STRING, "VP8", "payload", G_TYPE_INT, static_cast<int>(vp8_payload_type),
                            "clock-rate", G_TYPE_INT, VP8_CLOCK_RATE, nullptr);
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_signal_emit_by_name(m_webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps,
                          &transceiver);
    gst_caps_unref(caps);
    if (transceiver == nullptr) {
        fail(errors::answer_failed(label), "webrtcbin did not add the receiving transceiver");
        return false;
    }
    m_transceiver = transceiver;
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        fail(errors::answer_failed(label), "the receiving pipeline did not start");
        return false;
    }
    return true;
}

// Configured addresses that are not local are left out. If that leaves none, the machine's
// interfaces are not consulted instead: the fallback applies only to an empty setting, and the
// call ends in no_local_network.
bool PhoneCameraAnswerer::Core::restrict_ice_agent() {
    auto const& label = m_options.label;
    std::vector<std::string> addresses;
    for (auto const& address : m_options.local_addresses) {
        if (is_local_network_address(address)) addresses.push_back(address);
    }
    if (m_options.local_addresses.empty()) addresses = local_interface_addresses();
    GstObject* ice = nullptr;
    g_object_get(m_webrtc, "ice-agent", &ice, nullptr);
    if (ice == nullptr) {
        fail(errors::answer_failed(label), "webrtcbin has no ICE agent");
        return false;
    }
    // A port mapping on the router would give the camera a public address.
    if (has_property(ice, "agent")) {
        GObject* agent = nullptr;
        g_object_get(ice, "agent", &agent, nullptr);
        if (agent != nullptr && has_property(agent, "upnp")) g_object_set(agent, "upnp", FALSE, nullptr);
        if (agent != nullptr) g_object_unref(agent);
    }
    // An agent told no address gathers on every interface, public ones included, so at least
    // one local address must be accepted here.
    bool any_added = false;
    for (auto const& address : addresses) {
        gboolean added = FALSE;
        // The agent answers through the last argument; one refused address is tolerated as long as
        // another is accepted.
        g_signal_emit_by_name(ice, "add-local-ip-address", address.c_str(), &added);
        any_added = any_added || added != FALSE;
    }
    gst_object_unref(ice);
    if (!any_added) {
        fail(errors::no_local_network(label), "no private, link-local or loopback address was accepted");
        return false;
    }
    return true;
}

// From here the agent knows the offer's media, so the candidates held until now can be passed on.
void PhoneCameraAnswerer::Core::after_remote_description(PromiseOutcome const& outcome) {
    if (!outcome.replied || !outcome.error.empty()) {
        return fail(errors::offer_unreadable(m_options.label),
                    outcome.error.empty() ? "setting the offer was interrupted" : outcome.error);
    }
    std::vector<IceCandidate> pending;
    {
        std::lock_guard lock(m_mutex);
        m_remote_set = true;
        pending.swap(m_pending_remote);
    }
    for (auto const& candidate : pending) add_candidate_to_agent(candidate);
    GstPromise* promise =
        make_promise([](Core& core, PromiseOutcome const& created) { core.after_answer_created(created); });
    g_signal_emit_by_name(m_webrtc, "create-answer", nullptr, promise);
    gst_promise_unref(promise);
}

// A reply alone is not enough here: without an answer in it there is nothing to set or to send.
// The description is captured by the next task, because its text is delivered only once webrtcbin
// has accepted it as local.
void PhoneCameraAnswerer::Core::after_answer_created(PromiseOutcome const& outcome) {
    if (!outcome.replied || !outcome.error.empty() || outcome.answer == nullptr) {
        return fail(errors::answer_failed(m_options.label),
                    outcome.error.empty() ? "webrtcbin gave no answer" : outcome.error);
    }
    GstPromise* promise = make_promise([answer = outcome.answer](Core& core, PromiseOutcome const& set) {
        core.after_local_description(set, answer);
    });
    g_signal_emit_by_name(m_webrtc, "set-local-description", outcome.answer.get(), promise);
    gst_promise_unref(promise);
}

// The last step. The certificate watch is set before the answer is delivered, so it is in place
// before the phone can learn of the answer; without a transport to watch, no answer is sent at
// all.
void PhoneCameraAnswerer::Core::after_local_description(PromiseOutcome const& outcome,
                                                        DescriptionPointer const& answer) {
    if (!outcome.replied || !outcome.error.empty()) {
        return fail(errors::answer_failed(m_options.label),
                    outcome.error.empty() ? "setting the answer was interrupted" : outcome.error);
    }
    if (!watch_peer_certificate()) return;
    gchar* text = gst_sdp_message_as_text(answer->sdp);
    std::string answer_text = text != nullptr ? text : "";
    g_free(text);
    deliver_answer(std::move(answer_text));
}

bool PhoneCameraAnswerer::Core::watch_peer_certificate() {
    // webrtcbin checks no certificate against the offer's fingerprint: the DTLS transport
    // reports the certificate the phone presented, and it is compared here.
    GstObject* receiver = nullptr;
    GstObject* transport = nullptr;
    g_object_get(m_transceiver, "receiver", &receiver, nullptr);
    if (receiver != nullptr) g_object_get(receiver, "transport", &transport, nullptr);
    if (receiver != nullptr) gst_object_unref(receiver);
    if (transport == nullptr) {
        fail(errors::answer_failed(m_options.label),
             "the answer has no DTLS transport whose certificate can be checked");
        return false;
    }
    // Either change may be the one after which the certificate can be read, and repeated calls
    // change nothing, since on_peer_certificate decides once.
    for (char const* property : {"notify::remote-certificate", "notify::state"}) {
        g_signal_connect_data(
            transport, property, G_CALLBACK(+[](GObject* watched, GParamSpec*, gpointer data) {
                from(data).on_peer_certificate(watched);
            }),
            box(shared_from_this()), [](gpointer data, GClosure*) { unbox(data); }, GConnectFlags{});
    }
    // Called once by hand in case the certificate was set before the handlers were connected; with
    // none yet it simply returns.
    on_peer_certificate(G_OBJECT(transport));
    gst_object_unref(transport);
    return true;
}

// Runs on the endpoint's thread after the offer was set. With two media descriptions, indexes 0
// and 1 pass and 2 is ignored without an error.
void PhoneCameraAnswerer::Core::add_candidate_to_agent(IceCandidate const& candidate) {
    // An index past the offer's descriptions names no transport.
    if (candidate.sdp_m_line_index >= m_offer_media_count) return;
    g_signal_emit_by_name(m_webrtc, "add-ice-candidate", static_cast<guint>(candidate.sdp_m_line_index),
                          candidate.candidate.c_str());
}

// Also runs when no pipeline was ever built. Going to NULL stops the streaming threads, and the
// callbacks they are in may need either mutex, so neither is held here. Releasing the pipeline
// lets go of the boxed references to the core.
void PhoneCameraAnswerer::Core::tear_down() {
    if (m_transceiver != nullptr) gst_object_unref(m_transceiver);
    m_transceiver = nullptr;
    if (m_pipeline == nullptr) return;
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
    m_webrtc = nullptr;
}

// Candidates may turn up before the answer is delivered, so they are held without sdp_mid and
// completed in deliver_answer. Beyond MAX_PENDING_CANDIDATES they are dropped.
void PhoneCameraAnswerer::Core::on_local_candidate(guint m_line_index, char const* candidate) {
    if (candidate == nullptr || !is_allowed_candidate(candidate, m_stun)) return;
    IceCandidate local{std::string(bare_candidate_line(candidate)), "", m_line_index};
    std::lock_guard guard(m_callback_mutex);
    if (m_stopped) return;
    if (!m_answer_sent) {
        if (m_pending_local.size() < MAX_PENDING_CANDIDATES) m_pending_local.push_back(std::move(local));
        return;
    }
    // An index the answer does not have leaves sdp_mid empty; the index itself still travels with
    // the candidate.
    if (m_line_index < m_answer_media_ids.size()) local.sdp_mid = m_answer_media_ids[m_line_index];
    if (m_callbacks.on_local_candidate) m_callbacks.on_local_candidate(std::move(local));
}

// The mutex stays held throughout, so a candidate found meanwhile on another thread waits and is
// delivered after the answer and after those held back.
void PhoneCameraAnswerer::Core::deliver_answer(std::string text) {
    std::lock_guard guard(m_callback_mutex);
    if (m_stopped) return;
    m_answer_media_ids = media_ids(text);
    m_answer_sent = true;
    if (m_callbacks.on_answer) m_callbacks.on_answer(std::move(text));
    auto pending = std::move(m_pending_local);
    m_pending_local.clear();
    for (auto& candidate : pending) {
        // on_answer or an earlier on_local_candidate may have called stop() on this thread; the
        // recursive mutex lets it through, so the flag is read again each time.
        if (m_stopped) return;
        if (candidate.sdp_m_line_index < m_answer_media_ids.size()) {
            candidate.sdp_mid = m_answer_media_ids[candidate.sdp_m_line_index];
        }
        if (m_callbacks.on_local_candidate) m_callbacks.on_local_candidate(std::move(candidate));
    }
}

// Gives an incoming stream its consumer on the GStreamer thread that announces it: VP8 goes
// through the depayloader to the appsink and on_new_sample, other media to a fakesink.
void PhoneCameraAnswerer::Core::on_pad_added(GstElement* webrtc, GstPad* pad) {
    // The pipeline is read through the element: m_pipeline belongs to the endpoint's thread.
    GstObject* parent = GST_OBJECT_PARENT(webrtc);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC || parent == nullptr || !GST_IS_BIN(parent)) return;
    GstBin* bin = GST_BIN(parent);
    GstElement* first = nullptr;
    if (is_vp8_pad(pad)) {
        GstElement* depay = gst_element_factory_make("rtpvp8depay", nullptr);
        GstElement* sink = gst_element_factory_make("appsink", nullptr);
        if (depay == nullptr || sink == nullptr) {
            if (depay != nullptr) gst_object_unref(depay);
            if (sink != nullptr) gst_object_unref(sink);
            return fail(
                errors::element_missing(m_options.label, depay == nullptr ? "rtpvp8depay" : "appsink"), "");
        }
        // A decoder can start only at a key frame, and asks the phone for one after a loss.
        if (has_property(depay, "wait-for-keyframe")) g_object_set(depay, "wait-for-keyframe", TRUE, nullptr);
        if (has_property(depay, "request-keyframe")) g_object_set(depay, "request-keyframe", TRUE, nullptr);
        GstCaps* caps = gst_caps_new_empty_simple("video/x-vp8");
        // With sync off, frames are handed over on arrival and not at their clock time; with drop
        // on, a full queue loses its oldest frame and does not block the streaming thread.
        g_object_set(sink, "caps", caps, "sync", FALSE, "max-buffers", MAX_QUEUED_FRAMES, "drop", TRUE,
                     "emit-signals", FALSE, nullptr);
        gst_caps_unref(caps);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = [](GstAppSink* appsink, gpointer data) {
            return from(data).on_new_sample(appsink);
        };
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, box(shared_from_this()), unbox);
        gst_bin_add_many(bin, depay, sink, nullptr);
        gst_element_link(depay, sink);
        // The sink is started before the element feeding it, and both before the phone's pad is
        // linked below, so no buffer meets an inactive element.
        gst_element_sync_state_with_parent(sink);
        gst_element_sync_state_with_parent(depay);
        first = depay;
    } else {
        // Whatever else the phone sends (audio) is received and dropped.
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        if (sink == nullptr) return;
        g_object_set(sink, "sync", FALSE, nullptr);
        gst_bin_add(bin, sink);
        gst_element_sync_state_with_parent(sink);
        first = sink;
    }
    GstPad* sink_pad = gst_element_get_static_pad(first, "sink");
    if (gst_pad_link(pad, sink_pad) != GST_PAD_LINK_OK) {
        fail(errors::stream_failed(m_options.label), "the phone's stream could not be linked");
    }
    gst_object_unref(sink_pad);
}

// Copies the frame out and releases the sample before taking the mutex, so no sample is held while
// waiting for a callback elsewhere. A null sample means end of stream or a stopped sink. Empty or
// unreadable buffers are skipped, and after a stop or a rejection GST_FLOW_OK is still returned,
// so the stream drains quietly.
GstFlowReturn PhoneCameraAnswerer::Core::on_new_sample(GstAppSink* sink) {
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (sample == nullptr) return GST_FLOW_EOS;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    EncodedVideoFrame frame;
    GstMapInfo map{};
    if (buffer != nullptr && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        frame.data.assign(map.data, map.data + map.size);
        gst_buffer_unmap(buffer, &map);
        if (GST_BUFFER_PTS_IS_VALID(buffer)) {
            // From nanoseconds to whole microseconds: 33,333,333 ns becomes 33,333 µs.
            frame.timestamp = std::chrono::microseconds(GST_BUFFER_PTS(buffer) / GST_USECOND);
        }
        frame.keyframe = !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    }
    gst_sample_unref(sample);
    if (frame.data.empty()) return GST_FLOW_OK;
    std::lock_guard guard(m_callback_mutex);
    if (m_stopped || m_peer_rejected) return GST_FLOW_OK;
    if (!m_peer_verified) {
        // Once the list is full, new frames are dropped and not the oldest, which would lose the
        // key frame the others build on.
        if (m_unverified_frames.size() < MAX_UNVERIFIED_FRAMES)
            m_unverified_frames.push_back(std::move(frame));
        return GST_FLOW_OK;
    }
    if (m_callbacks.on_frame) m_callbacks.on_frame(std::move(frame));
    return GST_FLOW_OK;
}

// Called by the transport's notifications and once from watch_peer_certificate, possibly before a
// certificate exists. The first one read is hashed with the offer's algorithm: a match releases
// the held frames, anything else, unreadable text included, rejects the peer for good.
void PhoneCameraAnswerer::Core::on_peer_certificate(GObject* transport) {
    gchar* pem = nullptr;
    g_object_get(transport, "remote-certificate", &pem, nullptr);
    if (pem == nullptr) return;
    std::string const certificate = pem;
    g_free(pem);
    std::lock_guard guard(m_callback_mutex);
    if (m_stopped || m_peer_verified || m_peer_rejected) return;
    auto const presented = fingerprint_of_pem(certificate, m_expected_fingerprint.algorithm);
    if (!presented || *presented != m_expected_fingerprint) {
        // Set apart from fail(), which reports but does not hold back media; this flag makes
        // on_new_sample discard further frames.
        m_peer_rejected = true;
        m_unverified_frames.clear();
        return fail(errors::certificate_mismatch(m_options.label),
                    "the offer named " + m_expected_fingerprint.algorithm + " " + m_expected_fingerprint.hex +
                        ", the connection presented " +
                        (presented ? presented->hex : "an unreadable certificate"));
    }
    // The held frames go out under the same lock, so frames arriving meanwhile wait in
    // on_new_sample and keep their order.
    m_peer_verified = true;
    auto held = std::move(m_unverified_frames);
    m_unverified_frames.clear();
    for (auto& frame : held) {
        if (m_stopped) return;
        if (m_callbacks.on_frame) m_callbacks.on_frame(std::move(frame));
    }
}

// Runs on the thread that posted the message. Both parsed values are owned here: take_error_text
// frees the error, g_free the debug text.
void PhoneCameraAnswerer::Core::on_bus_message(GstMessage* message) {
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR) return;
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    std::string detail = take_error_text(error, "GStreamer reported an error");
    if (debug != nullptr) detail += std::string(" (") + debug + ")";
    g_free(debug);
    fail(errors::stream_failed(m_options.label), std::move(detail));
}

// Reads both states whichever one changed. ICE is tested first, so if both have failed, the ICE
// failure is the one named.
void PhoneCameraAnswerer::Core::on_connection_state(GstElement* webrtc) {
    GstWebRTCICEConnectionState ice_state = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
    GstWebRTCPeerConnectionState peer_state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "ice-connection-state", &ice_state, "connection-state", &peer_state, nullptr);
    if (ice_state == GST_WEBRTC_ICE_CONNECTION_STATE_FAILED) {
        fail(errors::connection_failed(m_options.label), "ICE found no working pair of candidates");
    } else if (peer_state == GST_WEBRTC_PEER_CONNECTION_STATE_FAILED) {
        fail(errors::connection_failed(m_options.label), "the secure connection (DTLS) failed");
    }
}

// Reports the first failure and then keeps quiet; it may be called with m_callback_mutex already
// held, as on_peer_certificate does. It tears nothing down: the pipeline stays until stop() is
// called, which on_failure may do itself.
void PhoneCameraAnswerer::Core::fail(std::string sentence, std::string detail) {
    std::lock_guard guard(m_callback_mutex);
    if (m_stopped || m_failed) return;
    m_failed = true;
    if (m_callbacks.on_failure) m_callbacks.on_failure({std::move(sentence), std::move(detail)});
}

// The setting is checked before a core or a thread exists, so a refused one leaves nothing to
// undo.
Result<std::unique_ptr<PhoneCameraAnswerer>> PhoneCameraAnswerer::start(PhoneCameraAnswererOptions options,
                                                                        PhoneCameraCallbacks callbacks) {
    if (!options.stun_server.empty() && !is_valid_stun_server(options.stun_server)) {
        return Error::invalid(errors::stun_server_invalid(options.stun_server));
    }
    auto core = std::make_shared<Core>(std::move(options), std::move(callbacks));
    return std::unique_ptr<PhoneCameraAnswerer>(new PhoneCameraAnswerer(std::move(core)));
}

// The thread holds its own reference, so the core lives until run() returns. m_core is read while
// m_thread is initialised and has to be declared before it.
PhoneCameraAnswerer::PhoneCameraAnswerer(std::shared_ptr<Core> core)
    : m_core(std::move(core)), m_thread([core = m_core] { core->run(); }) {}

// Joining waits for the teardown, so the object must not be destroyed from inside a callback: the
// thread would wait for itself or for a streaming thread that is held up here.
PhoneCameraAnswerer::~PhoneCameraAnswerer() {
    m_core->stop();
    if (m_thread.joinable()) m_thread.join();
}

Result<void> PhoneCameraAnswerer::accept_offer(std::string_view sdp) { return m_core->accept_offer(sdp); }

Result<void> PhoneCameraAnswerer::add_remote_candidate(IceCandidate const& candidate) {
    return m_core->add_remote_candidate(candidate);
}

void PhoneCameraAnswerer::request_keyframe() { m_core->request_keyframe(); }

// Creating and releasing one element of each kind loads its plugin ahead of the first offer, which
// then need not wait for it. Repeated calls do nothing. Missing elements are passed over here and
// reported by answer().
void prepare_phone_cameras() {
    static std::once_flag prepared;
    std::call_once(prepared, [] {
        if (!start_gstreamer().ready) return;
        for (char const* name : REQUIRED_ELEMENTS) {
            if (GstElement* element = gst_element_factory_make(name, nullptr)) gst_object_unref(element);
        }
    });
}

void PhoneCameraAnswerer::stop() { m_core->stop(); }

bool PhoneCameraAnswerer::wait_until_stopped(std::chrono::milliseconds limit) {
    return m_core->wait_until_stopped(limit);
}

}  // namespace qv::phone_camera
