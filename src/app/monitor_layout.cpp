// MonitorInfo and the layout signature.
#include "app/monitor_layout.hpp"

namespace qv {

json::TypeOps const& json_ops(json::Tag<MonitorInfo>) {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid; the language lets only one thread build it.
    static json::TypeOps const ops =
        json::record<MonitorInfo>("MonitorInfo", {
                                                     json::field("name", &MonitorInfo::name),
                                                     json::field("width", &MonitorInfo::width),
                                                     json::field("height", &MonitorInfo::height),
                                                     json::field("x", &MonitorInfo::x),
                                                     json::field("y", &MonitorInfo::y),
                                                     json::field("is_primary", &MonitorInfo::is_primary),
                                                 });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<MonitorTestPayload>) {
    static json::TypeOps const ops = json::record<MonitorTestPayload>(
        "MonitorTestPayload", {
                                  json::field("active", &MonitorTestPayload::active),
                              });
    return ops;
}

std::vector<MonitorInfo> monitor_infos(MonitorLayout const& layout) {
    // An empty primary name counts as unknown; otherwise it would match every monitor without a
    // name. The flag also guards the dereference of the optional in the loop.
    bool const primary_known = layout.primary_name.has_value() && !layout.primary_name->empty();
    std::vector<MonitorInfo> infos;
    infos.reserve(layout.monitors.size());
    for (auto const& monitor : layout.monitors) {
        infos.push_back({
            .name = monitor.name,
            .width = monitor.width,
            .height = monitor.height,
            .x = monitor.x,
            .y = monitor.y,
            .is_primary = primary_known && monitor.name == *layout.primary_name,
        });
    }
    return infos;
}

// Two monitors give, for example, "A:1920x1080@0,0|B:1280x720@-1280,0", and no monitors an empty
// string. Names, sizes and positions alone go in, so a new primary monitor by itself leaves the
// signature unchanged, while the same monitors listed in another order change it.
std::string monitor_layout_signature(MonitorLayout const& layout) {
    std::string signature;
    for (std::size_t index = 0; index < layout.monitors.size(); ++index) {
        auto const& monitor = layout.monitors[index];
        if (index > 0) {
            signature += '|';
        }
        signature += monitor.name + ':' + std::to_string(monitor.width) + 'x' +
                     std::to_string(monitor.height) + '@' + std::to_string(monitor.x) + ',' +
                     std::to_string(monitor.y);
    }
    return signature;
}

}  // namespace qv
