// Sound effects on SDL2_mixer. Without a device (headless runs, CI) the same calls
// succeed silently, so the game never has to ask whether sound works.
#include <SDL.h>
#include <SDL_mixer.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/internal.h"
#include "engine/platform.h"

namespace eng {
namespace {

constexpr int kChannels = 32;

struct Sound {
    std::string path;
    Mix_Chunk* chunk = nullptr;  // null while silent
};

struct AudioState {
    bool headless = false;
    bool device = false;  // a device is open and chunks are decoded
    bool silentLogged = false;
    float master = 1.0f;
    int lastChannel = 0;
    std::vector<Sound> sounds;  // SoundId - 1
    std::unordered_map<std::string, SoundId> byPath;
};

AudioState audio;

float clampVolume(float v) {
    if (!(v >= 0.0f)) return 0.0f;  // also NaN
    return std::min(v, 1.0f);
}

int mixVolume(float v) {
    return static_cast<int>(std::lround(clampVolume(v) * MIX_MAX_VOLUME));
}

void goSilent() {
    audio.device = false;
    if (!audio.silentLogged) {
        audio.silentLogged = true;
        log("Audio: no device, sound is off");
    }
}

// Sound drivers (ALSA above all) print a wall of lines on standard error when there is
// no device; the game says it once itself. Standard error is parked on /dev/null while a
// device is looked for.
class QuietStderr {
  public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = ::dup(2);
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, 2);
            ::close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_ = -1;
};

std::string resolve(const std::string& file) {
    if (!file.empty() && file.front() == '/') return file;
    return pathFor(file, BaseDir::Resource);
}

}  // namespace

namespace detail {

bool servicesHeadless() {
    return audio.headless;
}

bool initAudio(bool headless) {
    shutdownAudio();
    audio.headless = headless;
    if (headless) {
        goSilent();
        return false;
    }
    bool opened = false;
    {
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
            opened = Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) == 0;
            if (!opened) {
                Mix_Quit();
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
            }
        }
    }
    if (!opened) {
        goSilent();
        return false;
    }
    Mix_AllocateChannels(kChannels);
    Mix_MasterVolume(mixVolume(audio.master));
    audio.device = true;
    return true;
}

void shutdownAudio() {
    if (audio.device) Mix_HaltChannel(-1);
    for (auto& s : audio.sounds) {
        if (s.chunk) Mix_FreeChunk(s.chunk);
        s.chunk = nullptr;
    }
    audio.sounds.clear();
    audio.byPath.clear();
    audio.lastChannel = 0;
    if (audio.device) {
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audio.device = false;
    }
}

}  // namespace detail

SoundId loadSound(const std::string& resourceFile) {
    std::string path = resolve(resourceFile);
    if (path.empty()) return 0;
    auto it = audio.byPath.find(path);
    if (it != audio.byPath.end()) return it->second;

    Sound s;
    s.path = path;
    if (!fileExists(path)) {
        // Even silent, a missing file is reported, so a typo does not go unnoticed in CI.
        log("Sound not loaded: " + resourceFile);
        return 0;
    }
    if (audio.device) {
        s.chunk = Mix_LoadWAV(path.c_str());
        if (!s.chunk) {
            log("Sound not loaded: " + resourceFile + " (" + Mix_GetError() + ")");
            return 0;
        }
    }
    audio.sounds.push_back(std::move(s));
    SoundId id = static_cast<SoundId>(audio.sounds.size());
    audio.byPath[path] = id;
    return id;
}

int playSound(SoundId sound, int channel) {
    if (sound < 1 || sound > static_cast<int>(audio.sounds.size())) return 0;
    if (channel < 0 || channel > kChannels) return 0;
    int used = 0;
    if (audio.device) {
        int got = Mix_PlayChannel(channel - 1, audio.sounds[static_cast<size_t>(sound - 1)].chunk, 0);
        if (got < 0) return 0;  // every channel busy
        used = got + 1;
    } else {
        // Silent effects end at once, so the first channel is always free.
        used = channel == 0 ? 1 : channel;
    }
    audio.lastChannel = used;
    return used;
}

void setChannelVolume(int channel, float volume) {
    if (channel < 0 || channel > kChannels || !audio.device) return;
    // Channel 0 means every channel.
    Mix_Volume(channel - 1, mixVolume(volume));
}

void setMasterVolume(float volume) {
    audio.master = clampVolume(volume);
    if (audio.device) Mix_MasterVolume(mixVolume(audio.master));
}

float masterVolume() {
    return audio.master;
}

int lastPlayedChannel() {
    return audio.lastChannel;
}

}  // namespace eng
