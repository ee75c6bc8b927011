#include "tests/media/StreamPublisher.h"

#include "ChildProcess.h"

#include "TestPaths.h"

#include <algorithm>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mediatest {

int spawnFfmpeg(const std::vector<std::string>& args, int stdoutFd)
{
    const std::string ffmpeg = testsupport::findProgram("ffmpeg");
    if (ffmpeg.empty())
        return -1;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(ffmpeg.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        testsupport::prepareChild(true);
        if (stdoutFd >= 0)
            dup2(stdoutFd, STDOUT_FILENO);
        execv(ffmpeg.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

std::vector<std::string> StreamPublisher::arguments(const std::string& url, const PublishOptions& o)
{
    std::vector<std::string> a = {"-hide_banner", "-loglevel", "error", "-nostdin", "-re"};
    if (!o.inputFile.empty()) {
        if (!o.inputFormat.empty())
            a.insert(a.end(), {"-f", o.inputFormat});
        // Sent as read: a stretch of one kind alone does not wait for the other.
        a.insert(a.end(), {"-i", o.inputFile, "-c", "copy", "-max_interleave_delta", "100000"});
    } else {
        const std::string size = std::to_string(o.width) + "x" + std::to_string(o.height);
        const std::string rate = std::to_string(o.audioRate);
        const std::vector<std::string> picture = {
            "-f", "lavfi", "-i",
            o.flashAndBeep ? "color=c=black:s=" + size + ":r=25,format=yuv420p,geq=lum='if(lt(mod(N\\,25)\\,2)\\,235\\,16)'" +
                                 (o.flashTinted ? ":cb=90:cr=200" : ":cb=128:cr=128")
                           : o.picture + (o.picture.find('=') == std::string::npos ? "=" : ":") + "size=" + size +
                                 ":rate=25"};
        const std::vector<std::string> sound = {
            "-f", "lavfi", "-i",
            !o.sound.empty() ? o.sound
            // Blocks of 10 ms: the beep's first block begins on the second
            // itself (blocks of the default 1024 samples would begin it up to
            // 21 ms after, by an amount that changes every second).
            : o.flashAndBeep ? "sine=f=1000:r=" + rate + ":samples_per_frame=" + std::to_string(std::max(1, o.audioRate / 100)) +
                                   ",volume=volume='if(lt(mod(t\\,1)\\,0.08)\\,1\\,0)':eval=frame"
                             : "sine=frequency=1000:sample_rate=" + rate};
        if (o.video && o.audio && o.videoDelay > 0) {
            // Sound from the start, pictures later, each paced on its own and
            // sent without waiting for the other.
            a.insert(a.end(), sound.begin(), sound.end());
            a.insert(a.end(), {"-itsoffset", std::to_string(o.videoDelay), "-re"});
            a.insert(a.end(), picture.begin(), picture.end());
            a.insert(a.end(), {"-map", "1:v", "-map", "0:a", "-max_interleave_delta", "100000"});
        } else {
            if (o.video)
                a.insert(a.end(), picture.begin(), picture.end());
            if (o.audio)
                a.insert(a.end(), sound.begin(), sound.end());
        }
        std::string videoFilter;
        if (!o.keepPictures.empty())
            videoFilter = "select='" + o.keepPictures + "'";
        if (o.timeJumpAt > 0) {
            const std::string shift =
                "PTS+gte(T\\," + std::to_string(o.timeJumpAt) + ")*" + std::to_string(o.timeJump) + "/TB";
            videoFilter += (videoFilter.empty() ? "" : ",") + std::string("setpts=") + shift;
            if (o.audio)
                a.insert(a.end(), {"-af", "asetpts=" + shift});
        }
        if (o.video && !videoFilter.empty())
            a.insert(a.end(), {"-vf", videoFilter});
        if (o.video && !o.keepPictures.empty()) {
            // The gaps stay gaps, and the sound goes out without waiting for them.
            a.insert(a.end(), {"-vsync", "vfr", "-max_interleave_delta", "100000"});
        }
        if (o.seconds > 0)
            a.insert(a.end(), {"-t", std::to_string(o.seconds)});
        if (o.video)
            a.insert(a.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g",
                               std::to_string(o.gop), "-pix_fmt", "yuv420p"});
        else
            a.push_back("-vn");
        if (o.audio)
            a.insert(a.end(), {"-c:a", "aac", "-ac", std::to_string(o.audioChannels)});
        else
            a.push_back("-an");
    }
    a.insert(a.end(), {"-f", "flv", url});
    return a;
}

bool StreamPublisher::writeFile(const std::string& path, const PublishOptions& options)
{
    std::vector<std::string> args = arguments(path, options);
    args.erase(std::find(args.begin(), args.end(), "-re"));
    args.insert(args.begin(), "-y");
    return runFfmpeg(args);
}

bool StreamPublisher::start(const std::string& url, const PublishOptions& options)
{
    stop();
    const int pid = spawnFfmpeg(arguments(url, options));
    if (pid <= 0)
        return false;
    m_pid = pid;
    return true;
}

void StreamPublisher::kill()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = 0;
}

void StreamPublisher::finish()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    // It closes its output and exits; a publisher that hangs is killed.
    for (int i = 0; i < 500 && waitpid(m_pid, nullptr, WNOHANG) == 0; ++i)
        usleep(10000);
    if (waitpid(m_pid, nullptr, WNOHANG) == 0)
        kill();
    m_pid = 0;
}

void StreamPublisher::stop() { kill(); }

void StreamPublisher::hold()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGSTOP);
}

void StreamPublisher::resume()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGCONT);
}

std::string StreamPublisher::describe()
{
    if (m_pid <= 0)
        return "not started or ended by the test";
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid)
        return "running";
    m_pid = 0;
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exited with status " + std::to_string(WEXITSTATUS(status));
}

bool runFfmpeg(const std::vector<std::string>& args)
{
    const int pid = spawnFfmpeg(args);
    if (pid <= 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace mediatest
