/*
 * Computes score, clock, hint-menu and completion results from the arguments and the header's
 * constants alone, keeping no state between calls. Row ids, character positions and lines count
 * from 1, so lookups into arrays subtract 1. Callers apply the results themselves: nothing here
 * spends coins, removes tiles or changes scene.
 */
#include "level/flow_rules.h"

#include <algorithm>
#include <cstdio>

namespace level {

long long clampScore(long long score) {
    return std::max<long long>(0, score);
}

std::string formatLevelTime(long long seconds) {
    const long long t = std::max<long long>(0, seconds);
    const long long h = t / 3600;
    const long long m = (t - 3600 * h) / 60;
    // For 3675 seconds, h is 1, m is 75 / 60 = 1 and s is 3675 - 60 - 3600 = 15, giving "1:01:15".
    const long long s = t - 60 * m - 3600 * h;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", h, m, s);
    return buf;
}

int hintCost(int rowId) {
    // The range check guards the array read; an id outside 1..5 costs 0, like the cancel row.
    return rowId >= 1 && rowId <= 5 ? kHintCosts[rowId - 1] : 0;
}

bool canAfford(long long coins, int cost) {
    return coins >= cost;
}

int fillersToRemove(int fillerCount, long long removed) {
    const long long left = fillerCount - removed;
    if (left <= 0) return 0;
    return left == 1 ? 1 : 2;
}

bool canRevealLetter(int letterCount, int filledLetters) {
    return filledLetters < letterCount - 1;
}

bool clueRowDimmed(long long category) {
    return category == 1;
}

bool bombRowDimmed(int letterCount, long long removed, int boardSize) {
    // Equality means the tiles removed so far account for all those beyond the answer's letters: 5
    // letters and 9 removed on a board of 14.
    return letterCount + removed == boardSize;
}

bool revealRowDimmed(int letterCount, int filledLetters) {
    return letterCount - filledLetters == 1;
}

std::vector<SolvedPlace> solvedLayout(const std::vector<std::string>& chars, int firstBreak) {
    const int n = static_cast<int>(chars.size());
    const bool broke = firstBreak >= 1 && firstBreak <= n;
    // Characters per line, the break space not counted.
    const int line1 = broke ? firstBreak - 1 : n;
    const int line2 = broke ? n - firstBreak : 0;
    std::vector<SolvedPlace> out(static_cast<size_t>(n));
    int p = 0;
    for (int i = 1; i <= n; ++i) {
        SolvedPlace& s = out[static_cast<size_t>(i - 1)];
        if (broke && i == firstBreak) {
            s.drawn = false;
            s.line = 1;
            p = 1;
            s.wave = p;
            continue;
        }
        ++p;
        if (!broke || i < firstBreak) {
            s.line = 1;
            // Centres the line on 0: three characters land at -19, 0 and 19.
            s.x = (static_cast<float>(i - 1) - static_cast<float>(line1 - 1) / 2.0f) * kSolvedPitch;
        } else {
            s.line = 2;
            const int k = i - firstBreak - 1;  // 0-based place on line 2
            s.x = (static_cast<float>(k) - static_cast<float>(line2 - 1) / 2.0f) * kSolvedPitch;
        }
        // Without a break p simply counts positions from 1.
        s.wave = p;
    }
    return out;
}

shell::SceneName sceneAfter(long long currentLevel, long long gotLevels, shell::SceneName currentScene) {
    using shell::SceneName;
    if (currentLevel > gotLevels) return SceneName::Gameover;
    return currentScene == SceneName::App ? SceneName::App2 : SceneName::App;
}

}  // namespace level
