// The values scenes publish for a script's `dump`. They live apart from the script
// runner so that the loop can clear them with the world without reaching up into it.
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "engine/core.h"
#include "engine/platform.h"

namespace eng {

namespace {

std::map<std::string, std::variant<std::string, double>>& published() {
    static std::map<std::string, std::variant<std::string, double>> m;
    return m;
}

}  // namespace

void publishState(const std::string& key, const std::string& value) {
    published()[key] = value;
}
void publishState(const std::string& key, double value) {
    published()[key] = value;
}

namespace detail {

std::string publishedStateJson() {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (auto& [k, v] : published()) {
        if (std::holds_alternative<double>(v))
            j[k] = std::get<double>(v);
        else
            j[k] = std::get<std::string>(v);
    }
    return j.dump();
}

void resetPublishedState() {
    published().clear();
}

}  // namespace detail

}  // namespace eng
