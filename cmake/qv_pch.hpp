// The precompiled header every target of the tree shares: the JSON library and the
// standard headers that nearly every file includes. Parsing nlohmann/json once per
// build instead of once per file is most of what a clean build costs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>
