/*
 * Keeps one address per kind of traffic in a table filled from the build-time defaults on first
 * use. address and setAddress both run ensureDefaults first, so a late fill cannot overwrite an
 * address that was set. Built-in and given addresses alike pass checkAddress and then normalised
 * before they are stored.
 */
#include "shell/addresses.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "engine/platform.h"
#include "services/config.h"

namespace shell {

namespace {

std::string lower(std::string s) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

bool isBase(Address which) {
    return which != Address::Config;
}

std::string normalised(Address which, const std::string& url) {
    if (url.empty() || !isBase(which) || url.back() == '/') return url;
    return url + "/";
}

std::string_view defaultFor(Address which) {
    switch (which) {
        case Address::LevelServer:
            return services::config::levelServer;
        case Address::PhotoServer:
            return services::config::photoServer;
        case Address::Config:
            return services::config::configUrl;
    }
    return {};
}

const char* nameOf(Address which) {
    switch (which) {
        case Address::LevelServer:
            return "level server";
        case Address::PhotoServer:
            return "photo server";
        case Address::Config:
            return "remote configuration";
    }
    return "";
}

struct State {
    // Indexed by the enum's value, LevelServer 0 to Config 2. Another enumerator needs a larger
    // array and a place in the loop of ensureDefaults.
    std::array<std::string, 3> values;
    bool ready = false;
};

State& state() {
    static State s;
    return s;
}

// The build-time defaults pass the same check as the command line: a bad one is logged
// and that traffic stays off.
void ensureDefaults() {
    State& s = state();
    if (s.ready) return;
    s.ready = true;
    for (Address a : {Address::LevelServer, Address::PhotoServer, Address::Config}) {
        std::string url(defaultFor(a));
        std::string problem;
        if (!checkAddress(url, problem)) {
            eng::log(std::string("Built-in ") + nameOf(a) + " address refused: " + problem);
            url.clear();
        }
        s.values[static_cast<size_t>(a)] = normalised(a, url);
    }
}

}  // namespace

bool checkAddress(const std::string& url, std::string& problem) {
    if (url.empty()) return true;
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f) {
            problem = "the address holds a space or a control character";
            return false;
        }
    }
    const size_t colon = url.find("://");
    if (colon == std::string::npos) {
        problem = "not an address (scheme://host/...): " + url;
        return false;
    }
    const std::string scheme = lower(url.substr(0, colon));
    const size_t hostStart = colon + 3;
    const size_t hostEnd = url.find_first_of("/?#", hostStart);
    const std::string authority =
        url.substr(hostStart, hostEnd == std::string::npos ? hostEnd : hostEnd - hostStart);
    if (authority.find('@') != std::string::npos) {
        problem = "the address must not hold a user name or password";
        return false;
    }
    std::string host = authority;
    // A bracketed IPv6 host holds colons itself, so it is cut at the bracket and not at the first
    // colon: "[::1]:80" gives "[::1]". Without a closing bracket the host becomes empty and is
    // refused below.
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        host = close == std::string::npos ? std::string() : host.substr(0, close + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    host = lower(host);
    if (host.empty()) {
        problem = "the address names no host";
        return false;
    }
    if (scheme == "https") return true;
    if (scheme == "http") {
        if (host == "127.0.0.1" || host == "localhost" || host == "[::1]") return true;
        problem = "plain http is only for 127.0.0.1 or localhost; use https";
        return false;
    }
    problem = "only https addresses are used, not " + scheme;
    return false;
}

const std::string& address(Address which) {
    ensureDefaults();
    return state().values[static_cast<size_t>(which)];
}

// A refused address leaves the one in effect unchanged.
bool setAddress(Address which, const std::string& url, std::string& problem) {
    ensureDefaults();
    if (!checkAddress(url, problem)) return false;
    state().values[static_cast<size_t>(which)] = normalised(which, url);
    return true;
}

void resetAddresses() {
    state().ready = false;
    ensureDefaults();
}

}  // namespace shell
