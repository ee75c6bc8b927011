#include "PulseFixture.h"

#include "ChildProcess.h"
#include "TestPaths.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <cstring>
#include <thread>
#include <vector>

namespace testsupport {

namespace {

bool socketAnswers(const std::string& path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);
    return ok;
}

}  // namespace

PulseFixture::~PulseFixture() { stop(); }

bool PulseFixture::installed() const { return !findProgram("pulseaudio").empty(); }

bool PulseFixture::start()
{
    const std::string pulse = findProgram("pulseaudio");
    if (pulse.empty()) {
        m_error = "pulseaudio is not installed";
        return false;
    }
    const std::string d = m_dir.path();
    m_dir.file("runtime/.keep");
    m_dir.file("home/.keep");
    const std::string sink = std::string("module-null-sink sink_name=") + kSink;
    const std::string source = std::string("module-null-source source_name=") + kSource;
    const std::string native = "module-native-protocol-unix auth-anonymous=1 socket=" + socketPath();
    const std::string logFile = d + "/pulse.log";

    // Everything the daemon keeps (cookie, runtime files) lives in the
    // temporary folder; as root it needs an explicit non-system mode.
    ChildEnvironment env({"HOME=" + d + "/home", "XDG_RUNTIME_DIR=" + d + "/runtime",
                          "PULSE_RUNTIME_PATH=" + d + "/runtime", "XDG_CONFIG_HOME=" + d + "/home",
                          "DBUS_SESSION_BUS_ADDRESS", "DISPLAY"});
    const std::string logTarget = "--log-target=file:" + logFile;
    pid_t pid = fork();
    if (pid == 0) {
        prepareChild();
        execle(pulse.c_str(), pulse.c_str(), "-n", "--daemonize=no", "--system=false", "--exit-idle-time=-1",
               "--disallow-exit", "--use-pid-file=false", logTarget.c_str(), "-L", sink.c_str(), "-L",
               source.c_str(), "-L", native.c_str(), static_cast<char*>(nullptr), env.get());
        _exit(127);
    }
    if (pid < 0) {
        m_error = "fork failed";
        return false;
    }
    m_pid = pid;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        if (socketAnswers(socketPath()))
            return true;
        if (childEnded(m_pid)) {
            m_error = "pulseaudio exited: " + readFile(logFile);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_error = "pulseaudio did not come up: " + readFile(logFile);
    stop();
    return false;
}

void PulseFixture::stop() { stopChild(m_pid, 3000); }

std::string PulseFixture::addSinkMicrophone(const std::string& sourceName, const std::string& description) const
{
    const std::string out = commandOutput("pactl --server=" + server() +
                                          " load-module module-remap-source master=" + kSink +
                                          ".monitor source_name=" + sourceName +
                                          " source_properties=device.description=" + description);
    return out.substr(0, out.find_last_not_of(" \n") + 1);
}

std::string PulseFixture::addPipeMicrophone(const std::string& sourceName, const std::string& description,
                                            const std::string& fifoPath, int rate, int channels) const
{
    const std::string out = commandOutput("pactl --server=" + server() + " load-module module-pipe-source file=" +
                                          fifoPath + " format=s16le rate=" + std::to_string(rate) +
                                          " channels=" + std::to_string(channels) + " source_name=" +
                                          sourceName + " source_properties=device.description=" + description);
    return out.substr(0, out.find_last_not_of(" \n") + 1);
}

namespace {

// The command that plays the lavfi source tone in real time for length
// seconds into sink (as stream name); with bufferMs, the server holds no
// more than that of it. Made before the fork: a child of a process with
// threads runs no allocation before it runs the player.
class TonePlayer {
public:
    TonePlayer(const std::string& tone, const std::string& length, const std::string& where,
               const std::string& sink, const char* name, int bufferMs)
        : m_args{"ffmpeg", "-v", "error", "-re", "-f", "lavfi", "-i", tone, "-t", length,
                 "-f", "pulse", "-server", where, "-device", sink}
    {
        if (bufferMs > 0)
            m_args.insert(m_args.end(), {"-buffer_duration", std::to_string(bufferMs)});
        m_args.push_back(name);
        for (std::string& a : m_args)
            m_argv.push_back(a.data());
        m_argv.push_back(nullptr);
    }
    // In the forked child; never returns.
    [[noreturn]] void exec() const
    {
        execvp("ffmpeg", m_argv.data());
        _exit(127);
    }

private:
    std::vector<std::string> m_args;
    std::vector<char*> m_argv;
};

}  // namespace

int PulseFixture::addToneMicrophone(const std::string& sourceName, int hz, int seconds, const PulseProbe* probe) const
{
    // A sink of its own that only the tone is played into, heard back as
    // the microphone.
    const std::string pactl = "pactl --server=" + server();
    const std::string voice = sourceName + "_voice";
    if (commandOutput(pactl + " load-module module-null-sink sink_name=" + voice).empty() ||
        commandOutput(pactl + " load-module module-remap-source master=" + voice + ".monitor source_name=" +
                      sourceName)
            .empty())
        return -1;
    commandOutput(pactl + " unload-module module-null-source");
    commandOutput(pactl + " set-default-source " + sourceName);
    commandOutput(pactl + " set-default-sink " + kSink);
    const std::string tone = probe ? "aevalsrc=0.125*sin(2*PI*" + std::to_string(hz) + "*t)+" + probe->expression() +
                                         ":s=48000"
                                   : "sine=frequency=" + std::to_string(hz) + ":sample_rate=48000";
    const std::string length = std::to_string(seconds);
    const std::string where = server();
    const TonePlayer player(tone, length, where, voice, "voice", m_playerBufferMs);
    const int pid = fork();
    if (pid == 0) {
        prepareChild();
        player.exec();
    }
    return pid;
}

PulseFixture::HeadsetAndBuiltin PulseFixture::addHeadsetAndBuiltin(int builtinHz, int seconds, bool headsetFirst) const
{
    HeadsetAndBuiltin mics;
    if (headsetFirst)
        mics.headset = addSinkMicrophone(kHeadsetSource, "Headset");
    mics.builtinTone = addToneMicrophone(kBuiltinSource, builtinHz, seconds);
    if (!headsetFirst)
        mics.headset = addSinkMicrophone(kHeadsetSource, "Headset");
    return mics;
}

std::string PulseFixture::addSineMicrophone(const std::string& sourceName, int hz) const
{
    const std::string out = commandOutput("pactl --server=" + server() + " load-module module-sine-source source_name=" +
                                          sourceName + " frequency=" + std::to_string(hz));
    return out.substr(0, out.find_last_not_of(" \n") + 1);
}

int PulseFixture::playTone(int seconds, int hz) const
{
    const std::string length = std::to_string(seconds);
    const std::string where = server();
    const std::string tone = "sine=frequency=" + std::to_string(hz) + ":sample_rate=48000";
    const TonePlayer player(tone, length, where, kSink, "tone", m_playerBufferMs);
    const int pid = fork();
    if (pid == 0) {
        prepareChild();
        player.exec();
    }
    return pid;
}

int PulseFixture::clientCaptures(const std::string& source) const
{
    const std::string pactl = "pactl --server=" + server() + " list short ";
    std::string index;
    if (!source.empty()) {
        std::istringstream sources(commandOutput(pactl + "sources"));
        for (std::string line; std::getline(sources, line);) {
            std::istringstream columns(line);
            std::string i, name;
            if (columns >> i >> name && name == source)
                index = i;
        }
        if (index.empty())
            return -1;
    }
    int n = 0;
    std::istringstream outputs(commandOutput(pactl + "source-outputs"));
    for (std::string line; std::getline(outputs, line);) {
        std::istringstream columns(line);
        std::string i, src, client;
        if (columns >> i >> src >> client && client != "-" && (index.empty() || src == index))
            ++n;
    }
    return n;
}

}  // namespace testsupport
