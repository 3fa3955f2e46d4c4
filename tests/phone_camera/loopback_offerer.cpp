/*
 * Builds a GStreamer pipeline from a live test source through a VP8 encoder to a webrtcbin, and
 * turns webrtcbin's signals into the caller's callbacks. Starting the pipeline makes webrtcbin ask
 * for negotiation; that creates an offer, which is set as the local description and then handed
 * out as text. The caller passes the answer and the remote candidates back in through the two
 * setters. Signal handlers, the pad probe and the promise all reach one heap-allocated State by
 * raw pointer, so it must outlive the running pipeline.
 */
#include "loopback_offerer.hpp"

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <cstdio>

namespace qv::testing {

// Both element pointers are owned references, released in the destructor. GStreamer holds this
// object's address as callback data, so it must not move in memory.
struct LoopbackOfferer::State {
    LoopbackOffererCallbacks callbacks;
    GstElement* pipeline = nullptr;
    GstElement* webrtc = nullptr;
};

namespace {

// Runs when webrtcbin settles the promise of create-offer. The reply is null if the promise was
// interrupted or expired, and offer then stays null and is reported.
void on_offer_created(GstPromise* promise, gpointer data) {
    auto& state = *static_cast<LoopbackOfferer::State*>(data);
    GstWebRTCSessionDescription* offer = nullptr;
    GstStructure const* reply = gst_promise_get_reply(promise);
    if (reply != nullptr)
        gst_structure_get(reply, "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer, nullptr);
    // gst_structure_get copied the boxed description out of the reply, so offer outlives the
    // promise and has to be freed separately below.
    gst_promise_unref(promise);
    if (offer == nullptr) {
        std::fputs("loopback offerer: webrtcbin gave no offer\n", stderr);
        return;
    }
    // Setting the local description also starts ICE gathering, so candidates may reach
    // on_candidate before or after on_offer delivers the text.
    g_signal_emit_by_name(state.webrtc, "set-local-description", offer, nullptr);
    gchar* text = gst_sdp_message_as_text(offer->sdp);
    std::string sdp = text;
    g_free(text);
    gst_webrtc_session_description_free(offer);
    if (state.callbacks.on_offer) state.callbacks.on_offer(std::move(sdp));
}

}  // namespace

std::unique_ptr<LoopbackOfferer> LoopbackOfferer::start(LoopbackOffererOptions options,
                                                        LoopbackOffererCallbacks callbacks) {
    // Calls after the first have no effect, so several offerers can be started in one process.
    gst_init(nullptr, nullptr);
    auto state = std::make_unique<State>();
    state->callbacks = std::move(callbacks);
    // The element names "encoder" and "send" are looked up again below and must match. With the
    // default options the caps read width=320,height=240,framerate=30/1. The source is live, so
    // frames come at real-time pace, and deadline=1 makes the encoder favour speed.
    std::string const description =
        "videotestsrc is-live=true " + options.picture +
        " ! video/x-raw,width=" + std::to_string(options.width) +
        ",height=" + std::to_string(options.height) +
        ",framerate=" + std::to_string(options.frames_per_second) +
        "/1 ! vp8enc name=encoder deadline=1 target-bitrate=" + std::to_string(options.bits_per_second) +
        " keyframe-max-dist=" + std::to_string(options.keyframe_interval) +
        " ! rtpvp8pay ! "
        "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000 ! "
        "webrtcbin name=send bundle-policy=max-bundle";
    GError* error = nullptr;
    state->pipeline = gst_parse_launch(description.c_str(), &error);
    // gst_parse_launch can set an error and still return a partly built pipeline, so both are
    // released here.
    if (error != nullptr) {
        std::fprintf(stderr, "loopback offerer: %s\n", error->message);
        g_error_free(error);
        if (state->pipeline != nullptr) gst_object_unref(state->pipeline);
        return nullptr;
    }
    state->webrtc = gst_bin_get_by_name(GST_BIN(state->pipeline), "send");
    GstObject* ice = nullptr;
    // Reading the property yields a reference of our own, which is dropped once the address is
    // set. The address has to be given before the pipeline starts and gathering begins.
    g_object_get(state->webrtc, "ice-agent", &ice, nullptr);
    gboolean added = FALSE;
    g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &added);
    gst_object_unref(ice);
    // The probe is installed only when there is a callback, so its body can call it without a
    // check.
    if (state->callbacks.on_encoded_frame) {
        GstElement* encoder = gst_bin_get_by_name(GST_BIN(state->pipeline), "encoder");
        GstPad* encoded = gst_element_get_static_pad(encoder, "src");
        gst_pad_add_probe(
            encoded, GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad*, GstPadProbeInfo* info, gpointer data) {
                auto& held = *static_cast<State*>(data);
                held.callbacks.on_encoded_frame(gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info)));
                return GST_PAD_PROBE_OK;
            },
            state.get(), nullptr);
        gst_object_unref(encoded);
        gst_object_unref(encoder);
    }
    // The handlers are connected before the pipeline plays; otherwise the first negotiation
    // request could be missed and no offer would come. The plus sign turns the lambda into the
    // plain function pointer that G_CALLBACK can cast.
    g_signal_connect(
        state->webrtc, "on-negotiation-needed", G_CALLBACK(+[](GstElement* webrtc, gpointer data) {
            g_signal_emit_by_name(webrtc, "create-offer", nullptr,
                                  gst_promise_new_with_change_func(on_offer_created, data, nullptr));
        }),
        state.get());
    g_signal_connect(state->webrtc, "on-ice-candidate",
                     G_CALLBACK(+[](GstElement*, guint m_line_index, char* candidate, gpointer data) {
                         auto& held = *static_cast<State*>(data);
                         if (held.callbacks.on_candidate)
                             held.callbacks.on_candidate(m_line_index, candidate);
                     }),
                     state.get());
    if (gst_element_set_state(state->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        std::fputs("loopback offerer: the pipeline did not start\n", stderr);
        gst_object_unref(state->webrtc);
        gst_object_unref(state->pipeline);
        return nullptr;
    }
    return std::unique_ptr<LoopbackOfferer>(new LoopbackOfferer(std::move(state)));
}

// Moving the unique_ptr leaves the State at the same address, so the pointers already given to
// GStreamer stay valid.
LoopbackOfferer::LoopbackOfferer(std::unique_ptr<State> state) : m_state(std::move(state)) {}

// The order matters: the signal handlers go first, then the NULL state ends streaming and with it
// the encoder probe, and only then are the elements and finally the State released.
LoopbackOfferer::~LoopbackOfferer() {
    g_signal_handlers_disconnect_by_data(m_state->webrtc, m_state.get());
    gst_element_set_state(m_state->pipeline, GST_STATE_NULL);
    gst_object_unref(m_state->webrtc);
    gst_object_unref(m_state->pipeline);
}

void LoopbackOfferer::set_answer(std::string const& sdp) {
    GstSDPMessage* message = nullptr;
    // Text that does not parse is dropped silently; a test notices it by frames that never arrive.
    if (gst_sdp_message_new_from_text(sdp.c_str(), &message) != GST_SDP_OK) return;
    GstWebRTCSessionDescription* answer =
        gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, message);
    g_signal_emit_by_name(m_state->webrtc, "set-remote-description", answer, nullptr);
    // The description took ownership of the parsed message, so this one call frees both.
    gst_webrtc_session_description_free(answer);
}

void LoopbackOfferer::add_candidate(std::uint32_t m_line_index, std::string const& candidate) {
    // The signal call takes variable arguments without type checks, so the index must be passed as
    // exactly the guint the signal expects.
    g_signal_emit_by_name(m_state->webrtc, "add-ice-candidate", static_cast<guint>(m_line_index),
                          candidate.c_str());
}

}  // namespace qv::testing
