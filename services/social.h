// The social network as the game sees it: start, a ready query, the current access
// token, a login asking for permissions, and graph requests with an attached image.
// A phone port puts its SDK behind this; the desktop keeps the session and an outbox
// of posts in the data folder.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace services {

// What a post to the social network shows: the level's screenshot with the game's
// logo line, or the game itself.
enum class PostType { Logo, About };

// type "session" (phase "login", "loginCancelled", "loginFailed"), "request" (the
// outcome of a post; isError and the response) or "dialog".
struct SocialEvent {
    std::string type;
    std::string phase;
    bool isError = false;
    std::string response;
};
using SocialListener = std::function<void(const SocialEvent&)>;

struct GraphRequest {
    std::string path;    // "me/feed", "me/photos"
    std::string method;  // "POST"
    std::vector<std::pair<std::string, std::string>> fields;
    std::string attachment;  // an image file sent with the request; empty for none
};

class SocialClient {
  public:
    virtual ~SocialClient() = default;
    // False when the client can run without the social app id (the desktop).
    virtual bool needsAppId() const = 0;
    // Events arrive later, one at a time, on the main thread.
    virtual void init(const std::string& appId, SocialListener listener) = 0;
    virtual bool isActive() const = 0;
    // Empty when nobody is logged in.
    virtual std::string accessToken() const = 0;
    virtual void login(const std::vector<std::string>& permissions) = 0;
    virtual void request(const GraphRequest& request) = 0;
};

// Asks for consent in a dialog, keeps the session (no secret in it) in the data
// folder and writes each post with a copy of its image to the outbox folder there.
std::unique_ptr<SocialClient> makeDesktopSocial();

// Where the desktop client keeps its files, under the documents folder.
inline constexpr const char* kSocialSessionFile = "social/session.json";
inline constexpr const char* kSocialOutboxDir = "social/outbox";

}  // namespace services
