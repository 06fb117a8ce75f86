// The game's folders and plain file access. Box files go through writeFileAtomic so
// that a crash or a full disk in the middle of a save never leaves half a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "engine/internal.h"
#include "engine/platform.h"

namespace fs = std::filesystem;

namespace eng {
namespace {

struct Paths {
    bool configured = false;
    std::string resource, documents, temporary, caches;
};

std::mutex pathsMutex;
Paths paths;

std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : fallback;
}

std::string absoluteOf(const std::string& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(fs::path(p), ec);
    if (ec) return p;
    std::string s = abs.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

void ensureDir(const std::string& dir) {
    if (!makeDir(dir)) log("Cannot create folder " + dir);
}

Paths computePaths(const std::string& resourceDir, const std::string& dataDir) {
    Paths p;
    p.configured = true;
    p.resource = absoluteOf(resourceDir.empty() ? std::string("assets") : resourceDir);
    const std::string home = envOr("HOME", "");
    if (!dataDir.empty()) {
        // Everything of one run stays inside the given folder, so a test's data folder
        // is all it touches.
        p.documents = absoluteOf(dataDir);
        p.temporary = p.documents + "/tmp";
        p.caches = p.documents + "/caches";
    } else {
        std::error_code ec;
        std::string sysTmp = fs::temp_directory_path(ec).string();
        if (ec || sysTmp.empty()) sysTmp = "/tmp";
        std::string dataHome = envOr("XDG_DATA_HOME", home.empty() ? "" : home + "/.local/share");
        std::string cacheHome = envOr("XDG_CACHE_HOME", home.empty() ? "" : home + "/.cache");
        p.documents = absoluteOf(dataHome.empty() ? sysTmp + "/vizbo-data" : dataHome + "/vizbo");
        p.caches = absoluteOf(cacheHome.empty() ? p.documents + "/caches" : cacheHome + "/vizbo");
        // Under the per-user cache rather than a shared, guessable name in the system folder.
        p.temporary = p.caches + "/tmp";
    }
    return p;
}

Paths currentPaths() {
    {
        std::lock_guard<std::mutex> lock(pathsMutex);
        if (paths.configured) return paths;
    }
    detail::configurePaths("", "");
    std::lock_guard<std::mutex> lock(pathsMutex);
    return paths;
}

// A relative name that climbs out of its base folder, or is absolute, could reach any
// file of the player's; names from the level server end up here.
bool safeRelative(const std::string& file) {
    if (file.empty() || file.front() == '/') return false;
    for (char c : file)
        if (c == '\0') return false;
    for (const auto& part : fs::path(file))
        if (part == "..") return false;
    return true;
}

bool writeAll(int fd, std::string_view data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

namespace detail {
void configurePaths(const std::string& resourceDir, const std::string& dataDir) {
    Paths p = computePaths(resourceDir, dataDir);
    {
        std::lock_guard<std::mutex> lock(pathsMutex);
        paths = p;
    }
    ensureDir(p.documents);
    ensureDir(p.temporary);
    ensureDir(p.caches);
}
}  // namespace detail

void useFolders(const std::string& resourceDir, const std::string& dataDir) {
    detail::configurePaths(resourceDir, dataDir);
}

std::string baseDirPath(BaseDir dir) {
    Paths p = currentPaths();
    switch (dir) {
        case BaseDir::Resource:
            return p.resource;
        case BaseDir::Documents:
            return p.documents;
        case BaseDir::Temporary:
            return p.temporary;
        case BaseDir::Caches:
            return p.caches;
    }
    return p.documents;
}

std::string pathFor(const std::string& file, BaseDir dir) {
    if (!safeRelative(file)) {
        std::string shown;
        for (unsigned char c : file) shown.push_back(c < 0x20 ? '?' : static_cast<char>(c));
        log("Refused file name " + shown);
        return "";
    }
    return baseDirPath(dir) + "/" + file;
}

bool readFile(const std::string& path, std::string& out) {
    if (path.empty()) return false;
    std::error_code ec;
    if (fs::is_directory(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    out = std::move(data);
    return true;
}

bool writeFile(const std::string& path, std::string_view data) {
    if (path.empty()) return false;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = writeAll(fd, data);
    if (::close(fd) != 0) ok = false;
    return ok;
}

bool writeFileAtomic(const std::string& path, std::string_view data) {
    if (path.empty()) return false;
    fs::path target(path);
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : std::string(".");
    const std::string name = target.filename().string();
    if (name.empty()) return false;

    std::string temp = folder;
    temp.append("/.").append(name).append(".tmp-XXXXXX");
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    // errno stays that of the step that failed, for the caller to tell the player why.
    auto fail = [&]() {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        errno = err;
        return false;
    };

    // mkstemp makes the file private; keep the mode of the file being replaced, but
    // never lock its owner out of a file the game must read back.
    struct stat st {};
    mode_t mode = (::stat(path.c_str(), &st) == 0) ? ((st.st_mode & 07777) | S_IRUSR | S_IWUSR) : 0644;
    if (::fchmod(fd, mode) != 0) return fail();
    if (!writeAll(fd, data)) return fail();
    if (::fsync(fd) != 0) return fail();
    if (::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        errno = err;
        return false;
    }
    // The rename is only durable once the folder entry is on disk. Some file systems
    // cannot sync a folder; the new file is in place either way.
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool makeDir(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    fs::create_directories(path, ec);
    return fs::is_directory(path, ec);
}

bool removeFile(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path, ec))) return false;
    return fs::remove(path, ec) && !ec;
}

bool fileExists(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    return fs::exists(path, ec);
}

bool renameFile(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty()) return false;
    std::error_code ec;
    fs::rename(from, to, ec);
    return !ec;
}

}  // namespace eng
