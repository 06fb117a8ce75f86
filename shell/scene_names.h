// The scenes the game registers. Their texts are what the scene manager, the dumps and
// the scripts name them by.
#pragma once

#include <optional>
#include <string_view>

namespace shell {

enum class SceneName { Start, App, App2, Shop, Gameover, Downloading };

constexpr const char* sceneName(SceneName scene) {
    switch (scene) {
        case SceneName::Start:
            return "start";
        case SceneName::App:
            return "app";
        case SceneName::App2:
            return "app2";
        case SceneName::Shop:
            return "shop";
        case SceneName::Gameover:
            return "gameover";
        case SceneName::Downloading:
            return "downloading";
    }
    return "";
}

// The scene a text names; nothing for a text that names none.
constexpr std::optional<SceneName> sceneNamed(std::string_view text) {
    for (SceneName s : {SceneName::Start, SceneName::App, SceneName::App2, SceneName::Shop,
                        SceneName::Gameover, SceneName::Downloading})
        if (text == sceneName(s)) return s;
    return std::nullopt;
}

}  // namespace shell
