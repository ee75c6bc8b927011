#pragma once
// Publishes a generated stream the ffmpeg CLI cannot send: time stamps that
// jump, forward or backward (its muxer makes them increase), or a camera
// turned on and off again within one publish of sound (its muxer announces
// every stream it has from the start). The CLI writes FLV into a pipe, and a
// relay thread here rewrites each tag's time stamp, leaves out what is not
// to be sent, and sends the tags on through FFmpeg's RTMP output as they
// come.
#include "tests/media/StreamPublisher.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

struct AVIOContext;

namespace mediatest {

struct StampStep {
    int64_t atMs;     // from this original time stamp on...
    int64_t shiftMs;  // ...this is added (replacing the earlier step's shift)
};

// The shifted time stamp of a tag whose original stamp is ms (steps in
// increasing atMs); never below 0.
int64_t shiftedStamp(int64_t ms, const std::vector<StampStep>& steps);

class StampShiftPublisher {
public:
    StampShiftPublisher() = default;
    ~StampShiftPublisher() { stop(); }
    StampShiftPublisher(const StampShiftPublisher&) = delete;
    StampShiftPublisher& operator=(const StampShiftPublisher&) = delete;

    bool start(const std::string& url, const PublishOptions& options, std::vector<StampStep> steps);
    // Before start: from everyMs on and every everyMs after, an onMetaData
    // of about bytes is sent between the media (an encoder that repeats its
    // metadata, with a large field).
    void setMetadata(int64_t everyMs, size_t bytes)
    {
        m_metaEveryMs = everyMs;
        m_metaBytes = bytes;
    }
    int64_t metadataSent() const { return m_metaSent.load(); }
    // Before start: the publish carries sound alone, and pictures only while
    // its camera is on (setCamera, off at first), as a student's phone whose
    // camera is turned on and off sends them: nothing announces pictures (no
    // metadata is sent), and each time the camera comes on the pictures'
    // codec header goes out just before their first key frame.
    void setCameraSwitched() { m_cameraSwitched = true; }
    // Any thread.
    void setCamera(bool on) { m_cameraOn = on; }
    // Pictures sent so far, and when the first went out (any thread).
    int64_t picturesSent() const { return m_pictures.load(); }
    std::chrono::steady_clock::time_point firstPictureSent() const
    {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(m_firstPicture.load()));
    }
    void stop();
    // Tags sent so far, and the original stamp of the newest (any thread).
    int64_t tagsSent() const { return m_tags.load(); }
    int64_t lastOriginalMs() const { return m_lastMs.load(); }

private:
    void relay();
    // With the camera switched: whether this tag goes out (the relay
    // thread); the pictures' codec header goes out before their first key
    // frame each time the camera comes on.
    bool sendWithCamera(const uint8_t* tag, size_t total, int64_t stamp, AVIOContext* out,
                        std::vector<uint8_t>* videoHeader, bool* picturesOn);

    std::string m_url;                  // set by start before the relay runs
    std::vector<StampStep> m_steps;     // likewise
    int m_pid = 0;                      // owner's thread
    int m_pipe = -1;                    // read end; the relay thread while it runs
    std::thread m_thread;               // owner's thread
    std::atomic<bool> m_stop{false};    // atomic
    std::atomic<int64_t> m_tags{0};     // atomic
    std::atomic<int64_t> m_lastMs{-1};  // atomic
    int64_t m_metaEveryMs = 0;          // set before start
    size_t m_metaBytes = 0;             // set before start
    std::atomic<int64_t> m_metaSent{0}; // atomic
    bool m_cameraSwitched = false;      // set before start (false: every tag is sent)
    std::atomic<bool> m_cameraOn{false};     // atomic
    std::atomic<int64_t> m_pictures{0};      // atomic
    std::atomic<int64_t> m_firstPicture{0};  // atomic: the steady clock's count when the first picture went out
};

}  // namespace mediatest
