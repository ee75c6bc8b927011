#include "libs/mediacore/PulseClient.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace mediacore {

namespace {

constexpr const char* kConfigVariable = "PULSE_CLIENTCONFIG";

bool exists(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

std::string envOr(const char* name, const std::string& fallback)
{
    const char* v = getenv(name);
    return v && *v ? std::string(v) : fallback;
}

// The client file the sound server's library reads when nothing else is
// said: the user's, then the older per-user place, then the system's.
std::string usersClientFile()
{
    const std::string home = envOr("HOME", "");
    const std::string config = envOr("XDG_CONFIG_HOME", home.empty() ? std::string() : home + "/.config");
    for (const std::string& candidate :
         {config.empty() ? std::string() : config + "/pulse/client.conf",
          home.empty() ? std::string() : home + "/.pulse/client.conf", std::string("/etc/pulse/client.conf")}) {
        if (exists(candidate))
            return candidate;
    }
    return std::string();
}

bool writeWhole(const std::string& path, const std::string& text)
{
    const std::string part = path + "." + std::to_string(getpid()) + ".part";
    const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    // Renamed into place whole: another process of this user may read it now.
    if (!written || rename(part.c_str(), path.c_str()) != 0) {
        unlink(part.c_str());
        return false;
    }
    return true;
}

void prepare()
{
    std::string dir = envOr("XDG_RUNTIME_DIR", "");
    if (!exists(dir))
        dir = envOr("TMPDIR", "/tmp");
    // One file per included file: every process that includes the same one
    // writes the same text, so they can share it.
    dir += "/veltora-pulse-" + std::to_string(getuid());
    const char* named = getenv(kConfigVariable);
    if (named && std::string(named).rfind(dir + "/", 0) == 0 && exists(named))
        return;  // made by the process that started this one
    const std::string included = named && *named ? std::string(named) : usersClientFile();
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        fprintf(stderr, "mediacore: the sound server's client setting could not be made in %s\n", dir.c_str());
        return;
    }
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
        fprintf(stderr, "mediacore: %s is not this user's folder: the sound server's client setting is left\n",
                dir.c_str());
        return;
    }
    const std::string path = dir + "/client-" + std::to_string(std::hash<std::string>()(included)) + ".conf";
    std::string text = "# Made by Veltora: the user's client settings, without shared memory.\n";
    if (!included.empty())
        text += ".include " + included + "\n";
    text += "enable-shm = no\n";
    if (!writeWhole(path, text)) {
        fprintf(stderr, "mediacore: the sound server's client setting %s could not be written\n", path.c_str());
        return;
    }
    // The drop-in folder read beside a client file is the included one's.
    if (!included.empty() && exists(included + ".d") && !exists(path + ".d"))
        (void)!symlink((included + ".d").c_str(), (path + ".d").c_str());
    setenv(kConfigVariable, path.c_str(), 1);
}

std::once_flag g_prepared;

// Before main, while the process has a single thread: the environment is
// changed before anything reads it on another thread.
const bool g_preparedAtStart = [] {
    preparePulseClient();
    return true;
}();

}  // namespace

void preparePulseClient() { std::call_once(g_prepared, prepare); }

}  // namespace mediacore
