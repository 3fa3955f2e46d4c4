/*
 * Ties the payload structs to their JSON form. Each json_ops overload builds one json::record that
 * pairs every JSON key with a pointer to the member holding its value. Callers pick an overload
 * through the type of the json::Tag they pass, so the choice is made at compile time. The record
 * sits in a function-local static, built on the first call and handed out by reference afterwards.
 * Keys, field order and defaults are part of the protocol with the devices, so an edit here
 * changes what both ends must agree on.
 */
#include "remote/mod/remote_payloads.hpp"

namespace qv {

// active_service is optional while entries is a plain vector, so the payload can hold a list of
// entries with no active service, and an empty list is a value of its own.
json::TypeOps const& json_ops(json::Tag<ScheduleChangedPayload>) {
    // The language initialises a static local once, even when several threads make the first call,
    // and keeps it until the program exits. The returned reference therefore outlives its callers,
    // and none of them owns it.
    static json::TypeOps const ops = json::record<ScheduleChangedPayload>(
        "ScheduleChangedPayload", {
                                      json::field("active_service", &ScheduleChangedPayload::active_service),
                                      json::field("entries", &ScheduleChangedPayload::entries),
                                  });
    return ops;
}

// The key is a string of its own, not derived from the member's name. Renaming the member leaves
// the JSON unchanged, while changing the string changes the protocol even though everything still
// compiles.
json::TypeOps const& json_ops(json::Tag<CaptureChangedPayload>) {
    static json::TypeOps const ops = json::record<CaptureChangedPayload>(
        "CaptureChangedPayload", {json::field("capture_active", &CaptureChangedPayload::capture_active)});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<BlackoutChangedPayload>) {
    static json::TypeOps const ops = json::record<BlackoutChangedPayload>(
        "BlackoutChangedPayload", {json::field("blackout", &BlackoutChangedPayload::blackout)});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<LogoChangedPayload>) {
    static json::TypeOps const ops = json::record<LogoChangedPayload>(
        "LogoChangedPayload", {json::field("logo", &LogoChangedPayload::logo)});
    return ops;
}

// RequestControlResult is an alias of this struct, so this record also describes the answer to
// "remote.request_control". A field added for the event appears in that answer too.
json::TypeOps const& json_ops(json::Tag<ControllerChangedPayload>) {
    static json::TypeOps const ops = json::record<ControllerChangedPayload>(
        "ControllerChangedPayload",
        {json::field("controller_state", &ControllerChangedPayload::controller_state)});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<OperatorNoticePayload>) {
    static json::TypeOps const ops = json::record<OperatorNoticePayload>(
        "OperatorNoticePayload", {json::field("message", &OperatorNoticePayload::message)});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<CameraAnswerPayload>) {
    static json::TypeOps const ops = json::record<CameraAnswerPayload>(
        "CameraAnswerPayload", {
                                   json::field("device_id", &CameraAnswerPayload::device_id),
                                   json::field("sdp", &CameraAnswerPayload::sdp),
                                   json::field("target", &CameraAnswerPayload::target),
                               });
    return ops;
}

// sdp_mid and sdp_m_line_index are optional because their empty-looking values mean something:
// line index 0 is a real index and must stay distinct from no index at all.
json::TypeOps const& json_ops(json::Tag<CameraIcePayload>) {
    static json::TypeOps const ops = json::record<CameraIcePayload>(
        "CameraIcePayload", {
                                json::field("device_id", &CameraIcePayload::device_id),
                                json::field("candidate", &CameraIcePayload::candidate),
                                json::field("sdp_mid", &CameraIcePayload::sdp_mid),
                                json::field("sdp_m_line_index", &CameraIcePayload::sdp_m_line_index),
                                json::field("target", &CameraIcePayload::target),
                            });
    return ops;
}

// presentation is held as raw Json, so this record fixes only the outer two keys and says nothing
// about the shape inside.
json::TypeOps const& json_ops(json::Tag<CameraPresentationPayload>) {
    static json::TypeOps const ops = json::record<CameraPresentationPayload>(
        "CameraPresentationPayload",
        {
            json::field("device_id", &CameraPresentationPayload::device_id),
            json::field("presentation", &CameraPresentationPayload::presentation),
        });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<RenewLeaseResult>) {
    static json::TypeOps const ops = json::record<RenewLeaseResult>(
        "RenewLeaseResult", {json::field("renewed", &RenewLeaseResult::renewed)});
    return ops;
}

// Field order matters here as much as the keys, since the payload may also arrive as an array.
// ["John", 3, 16, "KJV"] gives chapter 3 and verse 16; swapping the two number fields would still
// accept that array but point to another verse.
json::TypeOps const& json_ops(json::Tag<RemoteVerseRef>) {
    static json::TypeOps const ops =
        json::record<RemoteVerseRef>("RemoteVerseRef", {
                                                           json::field("book", &RemoteVerseRef::book),
                                                           json::field("chapter", &RemoteVerseRef::chapter),
                                                           json::field("verse", &RemoteVerseRef::verse),
                                                           json::field("version", &RemoteVerseRef::version),
                                                       });
    return ops;
}

// Both fields are strings, so in the array form only their position tells the query from the
// version. Keep the query first.
json::TypeOps const& json_ops(json::Tag<RemoteBibleSearch>) {
    static json::TypeOps const ops = json::record<RemoteBibleSearch>(
        "RemoteBibleSearch", {
                                 json::field("query", &RemoteBibleSearch::query),
                                 json::field("version", &RemoteBibleSearch::version),
                             });
    return ops;
}

// The array form has three places, with the version third, where RemoteVerseRef has the verse.
// ["John", 3, "KJV"] fits this record and not that one.
json::TypeOps const& json_ops(json::Tag<RemoteBibleChapterRequest>) {
    static json::TypeOps const ops = json::record<RemoteBibleChapterRequest>(
        "RemoteBibleChapterRequest", {
                                         json::field("book", &RemoteBibleChapterRequest::book),
                                         json::field("chapter", &RemoteBibleChapterRequest::chapter),
                                         json::field("version", &RemoteBibleChapterRequest::version),
                                     });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<RemoteBibleBooksRequest>) {
    static json::TypeOps const ops = json::record<RemoteBibleBooksRequest>(
        "RemoteBibleBooksRequest", {json::field("version", &RemoteBibleBooksRequest::version)});
    return ops;
}

// The book comes before the version, the same relative order as in RemoteBibleChapterRequest.
json::TypeOps const& json_ops(json::Tag<RemoteBibleChaptersRequest>) {
    static json::TypeOps const ops = json::record<RemoteBibleChaptersRequest>(
        "RemoteBibleChaptersRequest", {
                                          json::field("book", &RemoteBibleChaptersRequest::book),
                                          json::field("version", &RemoteBibleChaptersRequest::version),
                                      });
    return ops;
}

// The default of true equals the member's own initialiser and the handler's reading of a missing
// key. The three have to change together, or the described payload and the actual behaviour drift
// apart.
json::TypeOps const& json_ops(json::Tag<RemoteBlackoutPayload>) {
    static json::TypeOps const ops = json::record<RemoteBlackoutPayload>(
        "RemoteBlackoutPayload", {json::field("on", &RemoteBlackoutPayload::on).or_default(true)});
    return ops;
}

// duration_secs and label are optional members, so a duration of 0 and an empty label remain
// distinct from none given. Unlike the optional fields of RemoteSongControl, they carry no
// none_by_default.
json::TypeOps const& json_ops(json::Tag<RemoteTimerPayload>) {
    static json::TypeOps const ops = json::record<RemoteTimerPayload>(
        "RemoteTimerPayload", {
                                  json::field("timer_type", &RemoteTimerPayload::timer_type),
                                  json::field("duration_secs", &RemoteTimerPayload::duration_secs),
                                  json::field("label", &RemoteTimerPayload::label),
                              });
    return ops;
}

// include_hymns may be left out and then counts as false, so a search sent with a query alone does
// not ask for hymns. The query has no such default.
json::TypeOps const& json_ops(json::Tag<RemoteSongSearch>) {
    static json::TypeOps const ops = json::record<RemoteSongSearch>(
        "RemoteSongSearch",
        {
            json::field("query", &RemoteSongSearch::query),
            json::field("include_hymns", &RemoteSongSearch::include_hymns).or_default(false),
        });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<RemoteSongLinesRequest>) {
    static json::TypeOps const ops = json::record<RemoteSongLinesRequest>(
        "RemoteSongLinesRequest", {
                                      json::field("song_id", &RemoteSongLinesRequest::song_id),
                                  });
    return ops;
}

// Only song_id has to be given; section_index and style are empty when their keys are missing.
// Section 0 is a valid index, so code using this record must test whether section_index is set,
// not whether it is zero.
json::TypeOps const& json_ops(json::Tag<RemoteSongControl>) {
    static json::TypeOps const ops = json::record<RemoteSongControl>(
        "RemoteSongControl",
        {
            json::field("song_id", &RemoteSongControl::song_id),
            json::field("section_index", &RemoteSongControl::section_index).none_by_default(),
            json::field("style", &RemoteSongControl::style).none_by_default(),
        });
    return ops;
}

// slide_index defaults to 0 in the struct, but the field has no default here. The record also sets
// no upper bound, so whether the slide exists can only be decided where the presentation is known.
json::TypeOps const& json_ops(json::Tag<RemoteStudioSlidePayload>) {
    static json::TypeOps const ops = json::record<RemoteStudioSlidePayload>(
        "RemoteStudioSlidePayload",
        {
            json::field("presentation_id", &RemoteStudioSlidePayload::presentation_id),
            json::field("slide_index", &RemoteStudioSlidePayload::slide_index),
        });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<RemoteLtScroll>) {
    static json::TypeOps const ops = json::record<RemoteLtScroll>(
        "RemoteLtScroll", {
                              json::field("enabled", &RemoteLtScroll::enabled),
                              json::field("direction", &RemoteLtScroll::direction),
                              json::field("count", &RemoteLtScroll::count),
                          });
    return ops;
}

// The JSON key is "template", which is a reserved word in C++, hence the member name lt_template.
// sanitize_lower_third_template looks up the same key by its text. kind and data carry no default,
// while the three fields after them may be missing.
json::TypeOps const& json_ops(json::Tag<RemoteLowerThirdPayload>) {
    static json::TypeOps const ops = json::record<RemoteLowerThirdPayload>(
        "RemoteLowerThirdPayload",
        {
            json::field("kind", &RemoteLowerThirdPayload::kind),
            json::field("data", &RemoteLowerThirdPayload::data),
            json::field("template", &RemoteLowerThirdPayload::lt_template).none_by_default(),
            json::field("template_id", &RemoteLowerThirdPayload::template_id).none_by_default(),
            json::field("scroll", &RemoteLowerThirdPayload::scroll).none_by_default(),
        });
    return ops;
}

// device_token goes out as text in the clear, so a value written through this record should not be
// logged or stored as it stands. permissions and role are converted by the JSON support of their
// own types.
json::TypeOps const& json_ops(json::Tag<RemotePairResult>) {
    static json::TypeOps const ops = json::record<RemotePairResult>(
        "RemotePairResult", {
                                json::field("device_id", &RemotePairResult::device_id),
                                json::field("device_token", &RemotePairResult::device_token),
                                json::field("permissions", &RemotePairResult::permissions),
                                json::field("role", &RemotePairResult::role),
                            });
    return ops;
}

// section_label is a plain string, not an optional, so a line without a section carries "" and its
// key keeps the same type in every line.
json::TypeOps const& json_ops(json::Tag<RemoteSongLine>) {
    static json::TypeOps const ops = json::record<RemoteSongLine>(
        "RemoteSongLine", {
                              json::field("section_label", &RemoteSongLine::section_label),
                              json::field("text", &RemoteSongLine::text),
                          });
    return ops;
}

}  // namespace qv
