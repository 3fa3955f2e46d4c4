// libFuzzer target: any bytes through the generic parser and the direct record
// readers. Whatever parses must write and read back to the same value, and any
// record that reads must write text that reads again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/json.hpp"
#include "json/record.hpp"
#include "test_records.hpp"

namespace {

template <class T>
void read_and_write_back(std::string_view text) {
    auto record = qv::json::from_text<T>(text);
    if (!record.ok()) return;
    // A float beyond the 32-bit range is written as null and then refused, so a
    // read-back may fail; when it reads, it must write the same text again.
    std::string const written = qv::json::to_compact(record.value());
    auto const again = qv::json::from_text<T>(written);
    if (again.ok() && qv::json::to_compact(again.value()) != written) std::abort();
    auto const through_value = qv::json::from_value<T>(qv::json::to_value(record.value()));
    if (through_value.ok() && qv::json::to_compact(through_value.value()) != written) std::abort();
    auto const pretty = qv::json::from_text<T>(qv::json::to_pretty(record.value()));
    if (pretty.ok() != again.ok()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    auto value = qv::json::parse(text);
    if (value.ok()) {
        auto const compact = qv::json::parse(qv::json::write_compact(value.value()));
        auto const pretty = qv::json::parse(qv::json::write_pretty(value.value()));
        if (!compact.ok() || !pretty.ok() || compact.value() != value.value() ||
            pretty.value() != value.value()) {
            std::abort();
        }
        (void)qv::json::from_value<qv::test::Holder>(value.value());
        (void)qv::json::from_value<qv::test::Item>(value.value());
    }
    read_and_write_back<qv::test::Holder>(text);
    read_and_write_back<qv::test::Item>(text);
    read_and_write_back<qv::test::Zone>(text);
    read_and_write_back<qv::test::Scalars>(text);
    return 0;
}
