/*
 * Describes to the JSON layer how the phone-camera events and payloads map to their fields, cleans
 * the ids and names phones send, and keeps the table of cameras on offer. A camera id is
 * normalised and prefixed first and then serves as the key for storing, looking up and removing a
 * record. Each record names its owner, which decides who may replace it and which records leave
 * together. Removal hands the records back, so a caller can act on them after the lock is
 * released. Signal counts and the answerer are independent of the records and are not touched when
 * a camera goes.
 */
#include "remote/mod/phone_cameras.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "remote/mod/remote_errors.hpp"
#include "remote/mod/remote_sanitize.hpp"

namespace qv {

namespace {

// Takes a decoded code point, not a byte: 0x80 to 0x9f also occur as continuation bytes in UTF-8,
// so a byte test would reject ordinary letters such as "À" (C3 80).
bool is_control(std::uint32_t code_point) {
    return code_point <= 0x1f || (code_point >= 0x7f && code_point <= 0x9f);
}

}  // namespace

// The table is a function-local static, built once on the first call even when threads race for
// it, so the returned reference stays valid for the callers. The tag parameter only selects the
// overload.
json::TypeOps const& json_ops(json::Tag<PhoneCameraInfo>) {
    static json::TypeOps const ops = json::record<PhoneCameraInfo>(
        "PhoneCameraInfo", {
                               json::field("device_id", &PhoneCameraInfo::device_id),
                               json::field("device_name", &PhoneCameraInfo::device_name),
                               json::field("orientation", &PhoneCameraInfo::orientation),
                           });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<PhoneCamerasChanged>) {
    static json::TypeOps const ops = json::record<PhoneCamerasChanged>(
        "PhoneCamerasChanged", {json::field("cameras", &PhoneCamerasChanged::cameras)});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<PhoneCameraStopped>) {
    static json::TypeOps const ops = json::record<PhoneCameraStopped>(
        "PhoneCameraStopped", {json::field("device_id", &PhoneCameraStopped::device_id)});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<PhoneCameraOffer>) {
    static json::TypeOps const ops = json::record<PhoneCameraOffer>(
        "PhoneCameraOffer", {
                                json::field("device_id", &PhoneCameraOffer::device_id),
                                json::field("sdp", &PhoneCameraOffer::sdp),
                                json::field("target", &PhoneCameraOffer::target),
                            });
    return ops;
}

// Byte order puts sdp_m_line_index before sdp_mid, because "_" (0x5f) sorts below "i" (0x69).
json::TypeOps const& json_ops(json::Tag<PhoneCameraIce>) {
    static json::TypeOps const ops = json::record<PhoneCameraIce>(
        "PhoneCameraIce", {
                              json::field("candidate", &PhoneCameraIce::candidate),
                              json::field("device_id", &PhoneCameraIce::device_id),
                              json::field("sdp_m_line_index", &PhoneCameraIce::sdp_m_line_index),
                              json::field("sdp_mid", &PhoneCameraIce::sdp_mid),
                              json::field("target", &PhoneCameraIce::target),
                          });
    return ops;
}

// Payloads may arrive as arrays of values in field order, so reordering this list changes what
// such an array means.
json::TypeOps const& json_ops(json::Tag<RemoteCameraStartPayload>) {
    static json::TypeOps const ops = json::record<RemoteCameraStartPayload>(
        "RemoteCameraStartPayload", {
                                        json::field("device_id", &RemoteCameraStartPayload::device_id),
                                        json::field("device_name", &RemoteCameraStartPayload::device_name),
                                        json::field("facing_mode", &RemoteCameraStartPayload::facing_mode),
                                        json::field("orientation", &RemoteCameraStartPayload::orientation),
                                    });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<RemoteCameraStartResult>) {
    static json::TypeOps const ops = json::record<RemoteCameraStartResult>(
        "RemoteCameraStartResult", {json::field("device_id", &RemoteCameraStartResult::device_id)});
    return ops;
}

// A phone may leave out the target, which then reads as "operator". The order here, sdp before
// device_id, differs from the console's offer event.
json::TypeOps const& json_ops(json::Tag<RemoteCameraOfferPayload>) {
    static json::TypeOps const ops = json::record<RemoteCameraOfferPayload>(
        "RemoteCameraOfferPayload",
        {
            json::field("sdp", &RemoteCameraOfferPayload::sdp),
            json::field("device_id", &RemoteCameraOfferPayload::device_id),
            json::field("target", &RemoteCameraOfferPayload::target).or_default(std::string("operator")),
        });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<RemoteCameraStopPayload>) {
    static json::TypeOps const ops = json::record<RemoteCameraStopPayload>(
        "RemoteCameraStopPayload", {json::field("device_id", &RemoteCameraStopPayload::device_id)});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<RemoteCameraIcePayload>) {
    static json::TypeOps const ops = json::record<RemoteCameraIcePayload>(
        "RemoteCameraIcePayload",
        {
            json::field("candidate", &RemoteCameraIcePayload::candidate),
            json::field("sdp_mid", &RemoteCameraIcePayload::sdp_mid),
            json::field("sdp_m_line_index", &RemoteCameraIcePayload::sdp_m_line_index),
            json::field("device_id", &RemoteCameraIcePayload::device_id),
            json::field("target", &RemoteCameraIcePayload::target).or_default(std::string("operator")),
        });
    return ops;
}

Result<std::string> normalize_camera_device_id(std::string_view phone_id) {
    auto const trimmed = trim_white_space(phone_id);
    if (trimmed.empty()) return Error::invalid(remote_errors::MISSING_CAMERA_DEVICE_ID);
    // Measured after trimming and before the prefix, so the finished id has at most 13 + 128 = 141
    // bytes.
    if (trimmed.size() > CAMERA_ID_MAX_BYTES) return Error::invalid(remote_errors::CAMERA_DEVICE_ID_TOO_LONG);
    for (std::size_t at = 0; at < trimmed.size();) {
        auto const [code_point, length] = utf8::decode_at(trimmed, at);
        if (is_control(code_point)) return Error::invalid(remote_errors::CAMERA_DEVICE_ID_INVALID);
        at += length;
    }
    // Prefixing without exception keeps different phone ids apart: "x" and "phone-camera-x" would
    // otherwise share one key.
    return std::string(CAMERA_DEVICE_ID_PREFIX) + std::string(trimmed);
}

std::string without_control_characters(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        auto const [code_point, length] = utf8::decode_at(text, at);
        // Copies the original bytes of the character instead of encoding the code point again.
        if (!is_control(code_point)) kept.append(text.substr(at, length));
        at += length;
    }
    return kept;
}

std::string sanitize_camera_device_name(std::string_view name) {
    auto const kept = without_control_characters(trim_white_space(name));
    std::size_t end = 0;
    // Counts characters but advances in bytes, so the cut never splits a character: 70 times "é"
    // is 140 bytes, and the loop stops at byte 128.
    for (std::size_t count = 0; end < kept.size() && count < CAMERA_NAME_MAX_CHARACTERS; ++count)
        end += utf8::decode_at(kept, end).second;
    if (end == 0) return std::string(CAMERA_DEFAULT_NAME);
    return kept.substr(0, end);
}

// The exclusive lock spans the checks and the insertion; otherwise two simultaneous starts could
// both see three cameras and end with five.
PhoneCameraRegistry::StartOutcome PhoneCameraRegistry::start(PhoneCameraRecord record) {
    std::unique_lock lock(m_mutex);
    auto const found = m_cameras.find(record.device_id);
    if (found != m_cameras.end()) {
        // An existing id is settled before the limit is looked at, so a device with four cameras
        // can still restart one of them with a new name or orientation.
        if (found->second.owner_device_id != record.owner_device_id) return StartOutcome::OwnedByAnother;
        found->second = std::move(record);
        return StartOutcome::Stored;
    }
    // The map is keyed by camera id, so finding one owner's cameras takes a walk over the whole
    // map.
    auto const owned = std::count_if(m_cameras.begin(), m_cameras.end(), [&](auto const& entry) {
        return entry.second.owner_device_id == record.owner_device_id;
    });
    if (static_cast<std::size_t>(owned) >= CAMERAS_PER_DEVICE) return StartOutcome::TooMany;
    // Copied out first, so the key does not depend on the record still holding its id while it is
    // being moved into the map.
    auto key = record.device_id;
    m_cameras.emplace(std::move(key), std::move(record));
    return StartOutcome::Stored;
}

// Answers a copy, which stays usable after the record is removed but may be out of date by then.
std::optional<std::string> PhoneCameraRegistry::owner(std::string_view camera_id) const {
    std::shared_lock lock(m_mutex);
    auto const found = m_cameras.find(camera_id);
    if (found == m_cameras.end()) return std::nullopt;
    return found->second.owner_device_id;
}

// Both ids are read under one hold, so they belong to the same record even if the camera is
// restarted meanwhile.
std::optional<PhoneCameraRoute> PhoneCameraRegistry::lookup(std::string_view camera_id) const {
    std::shared_lock lock(m_mutex);
    auto const found = m_cameras.find(camera_id);
    if (found == m_cameras.end()) return std::nullopt;
    return PhoneCameraRoute{found->second.phone_device_id, found->second.owner_device_id};
}

std::optional<PhoneCameraRecord> PhoneCameraRegistry::remove(std::string_view camera_id) {
    std::unique_lock lock(m_mutex);
    auto const found = m_cameras.find(camera_id);
    if (found == m_cameras.end()) return std::nullopt;
    // Moved out before the erase, which destroys the map's element.
    auto record = std::move(found->second);
    m_cameras.erase(found);
    return record;
}

std::vector<PhoneCameraRecord> PhoneCameraRegistry::remove_cameras_of(std::string_view owner_device_id) {
    std::vector<PhoneCameraRecord> removed;
    std::unique_lock lock(m_mutex);
    for (auto it = m_cameras.begin(); it != m_cameras.end();) {
        if (it->second.owner_device_id == owner_device_id) {
            removed.push_back(std::move(it->second));
            // Erasing invalidates the iterator, so the walk goes on from the one erase returns.
            it = m_cameras.erase(it);
        } else {
            ++it;
        }
    }
    return removed;
}

std::vector<PhoneCameraRecord> PhoneCameraRegistry::remove_all() {
    std::vector<PhoneCameraRecord> removed;
    std::unique_lock lock(m_mutex);
    // Leaves emptied records in the map until the clear below; the exclusive lock keeps readers
    // from seeing them.
    for (auto& [id, record] : m_cameras) removed.push_back(std::move(record));
    m_cameras.clear();
    return removed;
}

std::vector<PhoneCameraInfo> PhoneCameraRegistry::list() const {
    std::vector<PhoneCameraInfo> cameras;
    {
        std::shared_lock lock(m_mutex);
        cameras.reserve(m_cameras.size());
        for (auto const& [id, record] : m_cameras)
            cameras.push_back({record.device_id, record.device_name, record.orientation});
    }
    // Sorts the copies after the lock is released. Being stable, it leaves cameras of the same
    // name in the map's order, by camera id, so the list does not shuffle between calls.
    std::stable_sort(cameras.begin(), cameras.end(), [](PhoneCameraInfo const& a, PhoneCameraInfo const& b) {
        return a.device_name < b.device_name;
    });
    return cameras;
}

// A sliding window per device: times older than the window are dropped from the front, then the
// rest are counted. A signal at second 100 still counts at 159 and is gone at 160.
bool PhoneCameraRegistry::admit_signal(std::string_view device_id, std::uint64_t now_secs) {
    std::lock_guard lock(m_signals_mutex);
    auto found = m_signals.find(device_id);
    if (found == m_signals.end())
        found = m_signals.emplace(std::string(device_id), std::deque<std::uint64_t>{}).first;
    auto& times = found->second;
    while (!times.empty() && times.front() + 60 <= now_secs) times.pop_front();
    // With 300 times left the signal is refused and not recorded, so a phone that keeps sending is
    // admitted again once its oldest admitted signal ages out.
    if (times.size() >= CAMERA_SIGNALS_PER_MINUTE) return false;
    times.push_back(now_secs);
    return true;
}

// A null pointer uninstalls the current answerer.
void PhoneCameraRegistry::set_answerer(std::shared_ptr<PhoneCameraAnswerer> answerer) {
    std::lock_guard lock(m_answerer_mutex);
    m_answerer = std::move(answerer);
}

// Null when none is installed. The returned pointer shares ownership, so the answerer stays alive
// through a call made after the lock is released, even if another is installed meanwhile.
std::shared_ptr<PhoneCameraAnswerer> PhoneCameraRegistry::answerer() const {
    std::lock_guard lock(m_answerer_mutex);
    return m_answerer;
}

}  // namespace qv
