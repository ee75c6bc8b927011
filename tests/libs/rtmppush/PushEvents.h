#pragma once
// A push's events as a log: "ok", "reconnecting", "failed" and "closed" as
// they come, and the library's log lines as they are.
#include "libs/rtmppush/RTMPHoster.h"
#include "tests/libs/rtmppush/StreamProbe.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace mediatest {

class PushEvents : public RTMPHosterEvent {
public:
    void OnRtmpStreamOK() override { log.add("ok"); }
    void OnRtmpStreamReconnecting(int) override { log.add("reconnecting"); }
    void OnRtmpStreamStatus(int, int) override {}
    void OnRtmpStreamFailed(int) override { log.add("failed"); }
    void OnRtmpStreamClosed() override { log.add("closed"); }
    void OnAudioData(uint8_t*, int, int, int, int, bool) override {}
    void OnRtmpLog(const char* text, int length) override { log.add(std::string(text, size_t(length))); }
    EventLog log;  // written by the library's threads, guarded by its own lock
};

}  // namespace mediatest
