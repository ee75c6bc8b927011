// test-sources: ../rtmppush/StreamProbe.cpp
// A disk that takes nothing for a while (a busy machine writing back, a
// drive waking up) holds a recording's writer up, and the recording goes on
// once the disk takes again: every picture is in the file and the recording
// ends without an error. (A write that waited longer than a server is given
// to answer failed the recording, and everything after it was let go.)
#include "libs/broadcast/FileRecorder.h"
#include "libs/mediacore/VideoEncoder.h"
#include "tests/libs/rtmppush/StreamProbe.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

TEST(RecordingSlowDisk, ADiskThatTakesNothingForSecondsLosesNoPicture)
{
    constexpr int kPictures = 30;
    constexpr int kDiskAsleepMs = 6500;  // longer than any network wait
    testsupport::TempDir dir;
    // The "disk": a pipe its reader leaves unread at first, then drains.
    const std::string disk = dir.path() + "/slow.mkv";
    ASSERT_EQ(0, mkfifo(disk.c_str(), 0600));
    std::string written;  // the reader's until it is joined
    std::thread reader([&] {
        const int fd = ::open(disk.c_str(), O_RDONLY);
        if (fd < 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(kDiskAsleepMs));
        char buffer[65536];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            written.append(buffer, size_t(n));
        ::close(fd);
    });
    // However the test ends, the reader ends: a recording that never opened
    // the pipe leaves it waiting for a writer (opening a pipe for reading
    // and writing at once never waits).
    struct Joined {
        std::thread& reader;
        std::string path;
        ~Joined()
        {
            if (!reader.joinable())
                return;
            const int fd = ::open(path.c_str(), O_RDWR);
            if (fd >= 0)
                ::close(fd);
            reader.join();
        }
    } joined{reader, disk};
    struct Unpadded {
        ~Unpadded() { broadcast::FileRecorder::padPicturesForTests(0, 0); }
    } unpadded;
    // Pictures of a quarter megabyte: the pipe is full after the first.
    broadcast::FileRecorder::padPicturesForTests(256 << 10, int64_t(kPictures) << 18);

    std::string error;
    mediacore::VideoSettings settings;
    settings.width = 320;
    settings.height = 180;
    mediacore::VideoEncoder video;
    ASSERT_TRUE(video.open(settings, &error)) << error;
    broadcast::FileRecorder recorder;
    ASSERT_EQ(0, recorder.open(disk, "mkv", video.context(), nullptr));
    int packets = 0;
    const mediacore::PacketSink sink = [&](AVPacket* packet) {
        recorder.write(packet, true, mediacore::VideoEncoder::kTimeBase);
        ++packets;
    };
    mediacore::FramePtr picture = mediacore::makeFrame();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = settings.width;
    picture->height = settings.height;
    ASSERT_EQ(0, av_frame_get_buffer(picture.get(), 0));
    for (int i = 0; i < kPictures; ++i) {
        ASSERT_EQ(0, av_frame_make_writable(picture.get()));
        for (int plane = 0; plane < 3; ++plane)
            for (int y = 0; y < (plane ? settings.height / 2 : settings.height); ++y)
                std::memset(picture->data[plane] + y * picture->linesize[plane], (i * 8 + plane * 60) & 0xff,
                            size_t(plane ? settings.width / 2 : settings.width));
        video.encode(picture.get(), i * 1000 / settings.fps, sink);
    }
    video.flush(sink);
    EXPECT_EQ(0, recorder.writeError()) << "a write failed while the disk was asleep";
    EXPECT_EQ(0, recorder.close()) << "the recording ends with an error";
    reader.join();  // the pipe drained to its end

    const std::string file = dir.path() + "/read.mkv";
    std::ofstream(file, std::ios::binary) << written;
    const mediatest::ProbeResult probed = mediatest::probe(file, 30000);
    ASSERT_TRUE(probed.error.empty()) << probed.error;
    EXPECT_EQ(kPictures, packets);
    EXPECT_EQ(packets, probed.videoPackets) << "pictures lost while the disk was asleep";
}
