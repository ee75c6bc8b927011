#include "libs/avplayer/RtmpSession.h"

#include "libs/avplayer/AvLog.h"

#include <librtmp/amf.h>
#include <librtmp/log.h>
#include <librtmp/rtmp.h>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/error.h>
}

namespace avplayer {

namespace {

// How often a wait looks at the abort and the time-out.
constexpr int kPollMs = 50;
// A message whose first bytes came is read whole within this; a server
// that stops in the middle of one is gone.
constexpr int kMessageSeconds = 10;

constexpr uint8_t kFlvAudio = 8;
constexpr uint8_t kFlvVideo = 9;
constexpr uint8_t kFlvScript = 18;
constexpr uint8_t kAggregate = 0x16;
constexpr uint16_t kStreamBegin = 0;
constexpr uint16_t kStreamEof = 1;

// librtmp's own lines (warnings and errors only) go to the player's log.
void librtmpLog(int level, const char* format, va_list args)
{
    if (level > RTMP_LOGWARNING)
        return;
    char text[512];
    vsnprintf(text, sizeof(text), format, args);
    log(AvLogWarn, "avplayer::RtmpSession::librtmp", "%s", text);
}

std::once_flag g_logOnce;

// librtmp writes to its socket without keeping SIGPIPE away, and a server
// that closed the connection (or an abort that shut it down) would end the
// program with it: while one of its calls runs, this thread holds SIGPIPE
// back, and one it raised is taken before the thread lets it through again.
class PipeSignalHeld {
public:
    PipeSignalHeld()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_before);
    }
    ~PipeSignalHeld()
    {
        sigset_t pending;
        sigemptyset(&pending);
        if (!sigismember(&m_before, SIGPIPE) && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
            const timespec now{0, 0};
            sigtimedwait(&m_pipe, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_before;
};

void putBe24(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 16);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v);
}

uint32_t be24(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }

void appendTag(uint8_t type, uint32_t timestamp, const uint8_t* body, size_t size, std::vector<uint8_t>* out)
{
    uint8_t header[11] = {type};
    putBe24(header + 1, uint32_t(size));
    putBe24(header + 4, timestamp & 0xffffff);
    header[7] = uint8_t(timestamp >> 24);
    out->insert(out->end(), header, header + sizeof(header));
    out->insert(out->end(), body, body + size);
    const uint32_t tagSize = uint32_t(size + sizeof(header));
    const uint8_t trailer[4] = {uint8_t(tagSize >> 24), uint8_t(tagSize >> 16), uint8_t(tagSize >> 8),
                                uint8_t(tagSize)};
    out->insert(out->end(), trailer, trailer + 4);
}

// Whether a metadata message names key with a number above 0 (AMF0: the
// key's length and text, the number marker, a big-endian double).
bool announcesNumber(const RTMPPacket* packet, const std::string& key)
{
    std::string pattern(2, '\0');
    pattern[1] = char(key.size());
    pattern += key;
    pattern += '\0';
    const std::string body(packet->m_body, packet->m_nBodySize);
    const size_t at = body.find(pattern);
    if (at == std::string::npos || at + pattern.size() + 8 > body.size())
        return false;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = bits << 8 | uint8_t(body[at + pattern.size() + size_t(i)]);
    double value = 0;
    memcpy(&value, &bits, sizeof(value));
    return value > 0;
}

bool isMedia(int type) { return type == kFlvAudio || type == kFlvVideo || type == kFlvScript || type == kAggregate; }

// The code of an onStatus command ("NetStream.Play.Stop" ...), else empty.
std::string statusCode(const RTMPPacket* packet)
{
    AMFObject command;
    if (AMF_Decode(&command, packet->m_body, int(packet->m_nBodySize), FALSE) < 0)
        return std::string();
    std::string code;
    AVal name{};
    AMFProp_GetString(AMF_GetProp(&command, nullptr, 0), &name);
    if (name.av_len == 8 && memcmp(name.av_val, "onStatus", 8) == 0) {
        AMFObject info;
        AMFProp_GetObject(AMF_GetProp(&command, nullptr, 3), &info);
        AVal key{const_cast<char*>("code"), 4};
        AVal value{};
        AMFProp_GetString(AMF_GetProp(&info, &key, -1), &value);
        if (value.av_val && value.av_len > 0)
            code.assign(value.av_val, size_t(value.av_len));
    }
    AMF_Reset(&command);
    return code;
}

// A TCP connection to host:port that abort and the time-out can cut short:
// 0 and the socket in *fd, or a negative AVERROR.
int connectTo(const std::string& host, int port, const RtmpSession::Hooks& hooks, int* fd)
{
    const auto aborted = [&hooks] { return hooks.aborted && hooks.aborted(); };
    const auto timedOut = [&hooks] { return hooks.timedOut && hooks.timedOut(); };
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return AVERROR(EHOSTUNREACH);
    int result = AVERROR(ECONNREFUSED);
    for (addrinfo* a = found; a && result < 0; a = a->ai_next) {
        const int s = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0)
            continue;
        int ret = connect(s, a->ai_addr, a->ai_addrlen);
        if (ret < 0 && errno == EINPROGRESS) {
            pollfd p{s, POLLOUT, 0};
            while ((ret = poll(&p, 1, kPollMs)) == 0 && !aborted() && !timedOut()) {
            }
            int error = 0;
            socklen_t length = sizeof(error);
            ret = ret > 0 && getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0 ? 0 : -1;
        }
        if (ret == 0 && !aborted()) {
            fcntl(s, F_SETFL, fcntl(s, F_GETFL) & ~O_NONBLOCK);
            *fd = s;
            result = 0;
        } else {
            ::close(s);
            if (aborted())
                result = AVERROR_EXIT;
            else if (timedOut())
                result = AVERROR(ETIMEDOUT);
        }
        if (result == AVERROR_EXIT || result == AVERROR(ETIMEDOUT))
            break;
    }
    freeaddrinfo(found);
    return result;
}

}  // namespace

RtmpSession::RtmpSession(Hooks hooks) : m_hooks(std::move(hooks))
{
    std::call_once(g_logOnce, [] { RTMP_LogSetCallback(&librtmpLog); });
}

RtmpSession::~RtmpSession() { close(); }

void RtmpSession::appendFlvTags(int type, uint32_t timestamp, const uint8_t* body, size_t size,
                                std::vector<uint8_t>* out)
{
    if (type != kAggregate) {
        if (type == kFlvAudio || type == kFlvVideo || type == kFlvScript)
            appendTag(uint8_t(type), timestamp, body, size, out);
        return;
    }
    // Whole tags, each followed by its size; the first one's time is the
    // message's.
    size_t at = 0;
    bool first = true;
    uint32_t shift = 0;
    while (at + 11 <= size) {
        const uint8_t* tag = body + at;
        const size_t length = be24(tag + 1);
        const uint32_t time = be24(tag + 4) | uint32_t(tag[7]) << 24;
        if (at + 11 + length > size)
            break;
        if (first)
            shift = timestamp - time;
        first = false;
        if (tag[0] == kFlvAudio || tag[0] == kFlvVideo || tag[0] == kFlvScript)
            appendTag(tag[0], time + shift, tag + 11, length, out);
        at += 11 + length + 4;
    }
}

int RtmpSession::open(const std::string& url, EventCallback onEvent)
{
    close();
    m_onEvent = std::move(onEvent);
    m_address = url;
    m_url = url;  // librtmp keeps pointers into it: not changed until close
    m_rtmp = RTMP_Alloc();
    if (!m_rtmp)
        return AVERROR(ENOMEM);
    RTMP_Init(m_rtmp);
    if (!RTMP_SetupURL(m_rtmp, &m_url[0])) {
        log(AvLogWarn, "avplayer::RtmpSession::open", "not an rtmp address: %s", url.c_str());
        return AVERROR(EINVAL);
    }
    m_rtmp->Link.lFlags |= RTMP_LF_LIVE;
    m_rtmp->Link.timeout = kMessageSeconds;
    const std::string host(m_rtmp->Link.hostname.av_val, size_t(m_rtmp->Link.hostname.av_len));
    int fd = -1;
    int ret = connectTo(host, m_rtmp->Link.port ? m_rtmp->Link.port : 1935, m_hooks, &fd);
    if (ret < 0)
        return ret;
    {
        std::lock_guard<std::mutex> lock(m_socketLock);
        m_socket = fd;
    }
    timeval wait{kMessageSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    m_rtmp->m_sb.sb_socket = fd;
    m_rtmp->m_bSendCounter = 1;  // acknowledge what is read, as the server's window asks
    if (m_hooks.aborted())
        return AVERROR_EXIT;
    PipeSignalHeld held;
    if (!RTMP_Connect1(m_rtmp, nullptr))
        return m_hooks.aborted() ? AVERROR_EXIT : AVERROR(ECONNREFUSED);
    // The FLV header, then wait for the first tag: a stream nobody
    // publishes fails the open by the time-out.
    static const uint8_t header[13] = {'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0};
    m_pending.assign(header, header + sizeof(header));
    m_pendingAt = 0;
    while (m_pending.size() == sizeof(header)) {
        if (!readMessage())
            return m_error;
    }
    return 0;
}

int RtmpSession::read(uint8_t* buf, int size)
{
    while (m_pendingAt >= m_pending.size()) {
        if (!m_rtmp)
            return AVERROR(EINVAL);
        // What was read stays for a while, for a step back; the last
        // message always (now and then trimmed, so that little is moved).
        if (m_pending.size() > 2 * kKeepBehind) {
            const int64_t keepFrom =
                std::min<int64_t>(m_pendingStart + int64_t(m_pendingAt - kKeepBehind), m_messageStart);
            const size_t cut = size_t(std::max<int64_t>(0, keepFrom - m_pendingStart));
            m_pending.erase(m_pending.begin(), m_pending.begin() + long(cut));
            m_pendingStart += int64_t(cut);
            m_pendingAt -= cut;
        }
        m_messageStart = m_pendingStart + int64_t(m_pending.size());
        if (!readMessage())
            return m_error;
    }
    const size_t n = std::min(size_t(size), m_pending.size() - m_pendingAt);
    memcpy(buf, m_pending.data() + m_pendingAt, n);
    m_pendingAt += n;
    return int(n);
}

int64_t RtmpSession::seek(int64_t offset, int whence)
{
    const int64_t end = m_pendingStart + int64_t(m_pending.size());
    if (whence == SEEK_CUR)
        offset += m_pendingStart + int64_t(m_pendingAt);
    else if (whence != SEEK_SET)
        return AVERROR(ENOSYS);  // AVSEEK_SIZE, SEEK_END: a live stream has no size
    if (offset < m_pendingStart || offset > end) {
        log(AvLogWarn, "avplayer::RtmpSession::seek", "cannot seek to %lld (held: %lld..%lld)",
            static_cast<long long>(offset), static_cast<long long>(m_pendingStart), static_cast<long long>(end));
        return AVERROR(ESPIPE);
    }
    m_pendingAt = size_t(offset - m_pendingStart);
    return offset;
}

void RtmpSession::abort()
{
    std::lock_guard<std::mutex> lock(m_socketLock);
    if (m_socket >= 0)
        shutdown(m_socket, SHUT_RDWR);
}

void RtmpSession::close()
{
    {
        std::lock_guard<std::mutex> lock(m_socketLock);
        m_socket = -1;
    }
    if (m_rtmp) {
        PipeSignalHeld held;
        // A connection cut short by abort is shut down: no farewell to send.
        if (m_hooks.aborted())
            m_rtmp->m_stream_id = 0;
        RTMP_Close(m_rtmp);
        RTMP_Free(m_rtmp);
        m_rtmp = nullptr;
    }
    m_pending.clear();
    m_pendingAt = 0;
    m_pendingStart = 0;
    m_messageStart = 0;
    m_ended = false;
    m_videoAnnounced = false;
    m_error = 0;
}

bool RtmpSession::waitForData()
{
    for (;;) {
        if (m_hooks.aborted()) {
            m_error = AVERROR_EXIT;
            return false;
        }
        if (!RTMP_IsConnected(m_rtmp)) {
            m_error = AVERROR_EOF;
            return false;
        }
        if (m_rtmp->m_sb.sb_size > 0)
            return true;
        pollfd p{m_rtmp->m_sb.sb_socket, POLLIN, 0};
        const int ret = poll(&p, 1, kPollMs);
        if (ret > 0)
            return true;  // data, or the peer is gone: the read tells
        if (ret < 0 && errno != EINTR) {
            m_error = AVERROR(errno);
            return false;
        }
        // The server's word that the stream ended: waiting for its next
        // publish is not a stall.
        if (!m_ended && m_hooks.timedOut && m_hooks.timedOut()) {
            m_error = AVERROR(ETIMEDOUT);
            return false;
        }
    }
}

bool RtmpSession::readMessage()
{
    PipeSignalHeld held;  // reading sends acknowledgements, handling answers
    RTMPPacket packet{};
    for (;;) {
        if (!waitForData()) {
            RTMPPacket_Free(&packet);
            return false;
        }
        if (!RTMP_ReadPacket(m_rtmp, &packet)) {
            RTMPPacket_Free(&packet);
            m_error = m_hooks.aborted() ? AVERROR_EXIT : RTMP_IsConnected(m_rtmp) ? AVERROR(EIO) : AVERROR_EOF;
            return false;
        }
        if (RTMPPacket_IsReady(&packet))
            break;
    }
    if (packet.m_nBodySize > 0)
        handle(&packet);
    RTMPPacket_Free(&packet);
    return true;
}

RtmpSession::Signal RtmpSession::signalOf(const RTMPPacket* packet)
{
    if (packet->m_packetType == RTMP_PACKET_TYPE_CONTROL && packet->m_nBodySize >= 2) {
        const auto* body = reinterpret_cast<const uint8_t*>(packet->m_body);
        const uint16_t event = uint16_t(body[0] << 8 | body[1]);
        return event == kStreamEof ? Signal::End : event == kStreamBegin ? Signal::Begin : Signal::None;
    }
    if (packet->m_packetType == RTMP_PACKET_TYPE_INVOKE) {
        const std::string code = statusCode(packet);
        if (code == "NetStream.Play.Stop" || code == "NetStream.Play.UnpublishNotify")
            return Signal::End;
        if (code == "NetStream.Play.Start" || code == "NetStream.Play.Reset" || code == "NetStream.Play.PublishNotify")
            return Signal::Begin;
    }
    return Signal::None;
}

void RtmpSession::handle(RTMPPacket* packet)
{
    if (isMedia(packet->m_packetType)) {
        if (packet->m_packetType == kFlvScript &&
            (announcesNumber(packet, "videocodecid") || announcesNumber(packet, "width")))
            m_videoAnnounced = true;
        // Tags after an end without a notice: a new publish all the same.
        if (m_ended)
            setEnded(false);
        appendFlvTags(packet->m_packetType, packet->m_nTimeStamp, reinterpret_cast<const uint8_t*>(packet->m_body),
                      packet->m_nBodySize, &m_pending);
        return;
    }
    switch (signalOf(packet)) {
    case Signal::End:
        if (!m_ended)
            setEnded(true);
        // Not handed on: librtmp closes the connection at a stop status,
        // and the stream may be published again on it.
        if (packet->m_packetType == RTMP_PACKET_TYPE_INVOKE)
            return;
        break;
    case Signal::Begin:
        if (m_ended)
            setEnded(false);
        break;
    case Signal::None:
        break;
    }
    RTMP_ClientPacket(m_rtmp, packet);  // the connection's own business: chunk size, pings, answers
}

void RtmpSession::setEnded(bool ended)
{
    m_ended = ended;
    // The wait for the stream's next tags is timed from now, not from the
    // read that began before the end.
    if (!ended && m_hooks.renew)
        m_hooks.renew();
    log(AvLogInfo, "avplayer::RtmpSession::setEnded", "%s %s",
        ended ? "the server ended the stream" : "published again:", m_address.c_str());
    if (m_onEvent)
        m_onEvent(ended ? Event::Ended : Event::Resumed);
}

}  // namespace avplayer
