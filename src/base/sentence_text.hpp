// Small pieces the error-sentence files build their words with.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace qv::text {

// The pieces one after another: concat({"GET ", address, " failed"}).
std::string concat(std::initializer_list<std::string_view> pieces);

template <typename... Pieces>
std::string concat(Pieces const&... pieces) {
    return concat({std::string_view(pieces)...});
}

// The text in double quotes, as it stands: "\"/tmp/a b\"".
std::string quoted(std::string_view text);

}  // namespace qv::text
