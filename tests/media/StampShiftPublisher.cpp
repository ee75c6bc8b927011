#include "tests/media/StampShiftPublisher.h"

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
}

namespace mediatest {

namespace {
constexpr size_t kFlvHeader = 13;  // file header and the first "previous tag size"
constexpr size_t kTagHeader = 11;
constexpr size_t kTagTrailer = 4;  // the tag's "previous tag size"
constexpr uint8_t kVideoTag = 9;
constexpr uint8_t kScriptTag = 18;
constexpr uint8_t kAvcCodec = 7;
constexpr uint8_t kKeyFrame = 1;

uint32_t be24(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }

void putBe(std::vector<uint8_t>* out, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out->push_back(uint8_t(v >> (8 * i)));
}

void amfString(std::vector<uint8_t>* out, const std::string& text)
{
    putBe(out, text.size(), 2);
    out->insert(out->end(), text.begin(), text.end());
}

// An FLV script tag at stamp whose onMetaData holds about bytes of text in
// many short fields (each one the demuxer reads as it goes).
std::vector<uint8_t> metadataTag(int64_t stamp, size_t bytes)
{
    std::vector<uint8_t> body;
    body.push_back(0x02);
    amfString(&body, "onMetaData");
    const size_t fields = bytes / 210 + 1;
    body.push_back(0x08);
    putBe(&body, fields + 1, 4);
    amfString(&body, "duration");
    body.push_back(0x00);
    putBe(&body, 0, 8);
    for (size_t i = 0; i < fields; ++i) {
        amfString(&body, "note" + std::to_string(i));
        body.push_back(0x02);
        amfString(&body, std::string(200, char('a' + i % 26)));
    }
    putBe(&body, 9, 3);  // the array's end
    std::vector<uint8_t> tag;
    tag.push_back(18);
    putBe(&tag, body.size(), 3);
    putBe(&tag, uint64_t(stamp) & 0xffffff, 3);
    tag.push_back(uint8_t(stamp >> 24));
    putBe(&tag, 0, 3);
    tag.insert(tag.end(), body.begin(), body.end());
    putBe(&tag, body.size() + 11, 4);
    return tag;
}
}  // namespace

int64_t shiftedStamp(int64_t ms, const std::vector<StampStep>& steps)
{
    int64_t shift = 0;
    for (const StampStep& step : steps)
        if (ms >= step.atMs)
            shift = step.shiftMs;
    return std::max<int64_t>(0, ms + shift);
}

bool StampShiftPublisher::start(const std::string& url, const PublishOptions& options, std::vector<StampStep> steps)
{
    stop();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)  // the CLI gets the write end as its standard output only
        return false;
    std::vector<std::string> args = StreamPublisher::arguments(url, options);
    args.back() = "pipe:1";  // FLV into the pipe instead of the server
    m_pid = spawnFfmpeg(args, fds[1]);
    close(fds[1]);
    if (m_pid <= 0) {
        close(fds[0]);
        m_pid = 0;
        return false;
    }
    m_pipe = fds[0];
    m_url = url;
    m_steps = std::move(steps);
    m_stop = false;
    m_thread = std::thread(&StampShiftPublisher::relay, this);
    return true;
}

void StampShiftPublisher::stop()
{
    m_stop = true;
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_pipe >= 0) {
        close(m_pipe);
        m_pipe = -1;
    }
}

bool StampShiftPublisher::sendWithCamera(const uint8_t* tag, size_t total, int64_t stamp, AVIOContext* out,
                                         std::vector<uint8_t>* videoHeader, bool* picturesOn)
{
    const uint8_t type = tag[0] & 0x1f;
    if (type == kScriptTag)
        return false;  // its metadata would announce the pictures
    if (type != kVideoTag)
        return true;
    const uint8_t* body = tag + kTagHeader;
    const size_t size = be24(tag + 1);
    if (size >= 2 && (body[0] & 0x0f) == kAvcCodec && body[1] == 0) {
        videoHeader->assign(tag, tag + total);
        return false;
    }
    const bool key = size >= 1 && (body[0] >> 4) == kKeyFrame;
    const bool cameraOn = m_cameraOn.load();
    if (!cameraOn)
        *picturesOn = false;
    if (!*picturesOn && !(cameraOn && key))
        return false;
    if (!*picturesOn) {
        *picturesOn = true;
        if (!videoHeader->empty()) {
            std::vector<uint8_t> header = *videoHeader;
            header[4] = uint8_t(stamp >> 16);
            header[5] = uint8_t(stamp >> 8);
            header[6] = uint8_t(stamp);
            header[7] = uint8_t(stamp >> 24);
            avio_write(out, header.data(), int(header.size()));
        }
        if (m_firstPicture.load() == 0)
            m_firstPicture = std::chrono::steady_clock::now().time_since_epoch().count();
    }
    ++m_pictures;
    return true;
}

void StampShiftPublisher::relay()
{
    avformat_network_init();
    AVIOContext* out = nullptr;
    if (avio_open2(&out, m_url.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr) < 0) {
        fprintf(stderr, "stamp relay: cannot publish to %s\n", m_url.c_str());
        avformat_network_deinit();
        return;
    }
    std::vector<uint8_t> pending;
    std::vector<uint8_t> videoHeader;  // the pictures' codec header, held until their first key frame
    bool picturesOn = false;
    bool headerSent = false;
    int64_t nextMetaMs = m_metaEveryMs;
    uint8_t buffer[65536];
    while (!m_stop) {
        pollfd in{m_pipe, POLLIN, 0};
        if (poll(&in, 1, 100) <= 0)
            continue;
        const ssize_t n = read(m_pipe, buffer, sizeof buffer);
        if (n <= 0)
            break;  // the CLI ended
        pending.insert(pending.end(), buffer, buffer + n);
        size_t at = 0;
        if (!headerSent && pending.size() >= kFlvHeader) {
            avio_write(out, pending.data(), int(kFlvHeader));
            at = kFlvHeader;
            headerSent = true;
        }
        while (headerSent && pending.size() - at >= kTagHeader) {
            uint8_t* tag = pending.data() + at;
            const size_t total = kTagHeader + be24(tag + 1) + kTagTrailer;
            if (pending.size() - at < total)
                break;
            const int64_t original = int64_t(be24(tag + 4)) | int64_t(tag[7]) << 24;
            const int64_t stamp = shiftedStamp(original, m_steps);
            if (m_cameraSwitched && !sendWithCamera(tag, total, stamp, out, &videoHeader, &picturesOn)) {
                at += total;
                m_lastMs = original;
                continue;
            }
            if (m_metaEveryMs > 0 && original >= nextMetaMs) {
                const std::vector<uint8_t> meta = metadataTag(stamp, m_metaBytes);
                avio_write(out, meta.data(), int(meta.size()));
                nextMetaMs += m_metaEveryMs;
                ++m_metaSent;
            }
            tag[4] = uint8_t(stamp >> 16);
            tag[5] = uint8_t(stamp >> 8);
            tag[6] = uint8_t(stamp);
            tag[7] = uint8_t(stamp >> 24);
            avio_write(out, tag, int(total));
            avio_flush(out);
            at += total;
            m_lastMs = original;
            ++m_tags;
        }
        pending.erase(pending.begin(), pending.begin() + long(at));
    }
    avio_closep(&out);
    avformat_network_deinit();
}

}  // namespace mediatest
