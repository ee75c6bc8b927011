// test-labels: tsan
// test-sources: ../rtmppush/StreamProbe.cpp BroadcastTestSupport.cpp
// A recording's stop, as the windows make it from the GUI thread: it returns
// at once, also while a picture's encode is under way; the file is finished
// apart and its stop reported once it is complete (and plays to its end,
// and every first part of it plays up to where it ends); a new
// recording may start while the last one is being finished; stopping the
// engine (the program closing) waits for a file being finished; either stop
// keeps the sound up to it. Pictures come from the engine's generated camera
// picture: no display is needed.
#include "libs/broadcast/BroadcastEngine.h"
#include "libs/broadcast/FileRecorder.h"
#include "libs/broadcast/IBroadcastEngine.h"
#include "libs/broadcast/ISourceProperty.h"
#include "tests/libs/broadcast/BroadcastTestSupport.h"

#include "GuiStall.h"
#include "Mp4Boxes.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

using namespace broadcasttest;
using mediatest::probe;

namespace {

// Test-only engine switches, put back however a test ends.
struct EngineSwitches {
    ~EngineSwitches()
    {
        broadcast::BroadcastEngine::slowVideoEncodeForTests(0);
        broadcast::BroadcastEngine::slowComposeForTests(0);
        broadcast::BroadcastEngine::holdRecordingFinishForTests(false);
    }
};

// Starts a recording in format and waits until its file holds a picture a
// player reads; the file's path ("" when it did not come to that).
std::string startRecording(SmallEngine& e, const char* format)
{
    e.engine->SetRecordFormat(format);
    if (!e.engine->StartRecording() || !e.waitFor("recording", ++e.recordings, 30000))
        return "";
    const std::string file = e.engine->GetRecordPath();
    if (!mediatest::waitFor([&] { return probe(file, 5000).videoPackets > 0; }, 60000))
        return "";
    return file;
}

// The first bytes of a file, as a copy of them.
std::string prefixCopy(const std::string& file, int64_t bytes, const std::string& copy)
{
    std::ifstream in(file, std::ios::binary);
    std::string data(size_t(bytes), '\0');
    in.read(&data[0], bytes);
    std::ofstream(copy, std::ios::binary).write(data.data(), bytes);
    return copy;
}

}  // namespace

TEST(RecordingStop, ReturnsAtOnceWhileThePictureUnderWayIsEncoded)
{
    // Every picture's encode, or its compose, takes 1.5 s, as on a machine
    // far too busy: the tick is always behind, so a picture is under way at
    // any moment. (A stop that came while a picture was composed took the
    // picture for one taken after it, and the file ended a picture early.)
    struct Case {
        const char* name;
        int encodeMs, composeMs;
    };
    for (const Case& c : {Case{"slow encode", 1500, 0}, Case{"slow compose", 0, 1500}}) {
        SCOPED_TRACE(c.name);
        EngineSwitches switches;
        testsupport::TempDir dir;
        SmallEngine e;
        e.engine->SetRecordPath(dir.path().c_str());
        broadcast::BroadcastEngine::slowVideoEncodeForTests(c.encodeMs);
        broadcast::BroadcastEngine::slowComposeForTests(c.composeMs);
        const std::string file = startRecording(e, "flv");
        ASSERT_FALSE(file.empty()) << e.observer.log.text();
        const int picturesBefore = probe(file, 5000).videoPackets;

        const double stopMs = testsupport::timeCallMs([&] { e.engine->StopRecording(); });
        EXPECT_LT(stopMs, 50) << "the stop waited for the picture under way";
        ASSERT_TRUE(e.waitFor("stopRecord:0", 1, 30000)) << e.observer.log.text();
        // The picture under way at the stop is in the file all the same.
        EXPECT_GT(probe(file, 5000).videoPackets, picturesBefore) << "the picture under way at the stop is missing";
        EXPECT_TRUE(showsColourBars(pictureOf(file, 320, 180, true))) << "the last picture does not decode";
    }
}

TEST(RecordingStop, IsReportedOnceTheFileIsCompleteAndEveryPartWrittenPlays)
{
    testsupport::TempDir dir;
    SmallEngine e;
    e.engine->SetRecordPath(dir.path().c_str());
    RemoteTone voice(8000);
    struct Finished {
        std::string file;
        int64_t sizeAtReport = -1;
        bool indexAtReport = false;
    };
    std::vector<Finished> finished;
    std::mutex finishedLock;
    std::string stopping;  // the file whose stop is reported next; guarded by finishedLock
    e.observer.atStopRecord = [&] {
        std::lock_guard<std::mutex> lock(finishedLock);
        finished.push_back({stopping, fileSize(stopping), endsWithIndex(stopping)});
    };
    for (const char* format : {"flv", "mp4", "mkv", "ts"}) {
        SCOPED_TRACE(format);
        const std::string file = startRecording(e, format);
        ASSERT_FALSE(file.empty()) << e.observer.log.text();
        // Three seconds and more of it on the disk.
        ASSERT_TRUE(mediatest::waitFor([&] { return playsToMs(file) >= 3000; }, 60000));
        {
            std::lock_guard<std::mutex> lock(finishedLock);
            stopping = file;
        }
        e.engine->StopRecording();
        ASSERT_TRUE(e.waitFor("stopRecord:0", e.recordings, 30000)) << e.observer.log.text();
    }
    e.engine->Stop();  // nothing of the engine writes any more

    testsupport::TempDir parts;
    ASSERT_EQ(4u, finished.size());
    for (const Finished& f : finished) {
        SCOPED_TRACE(f.file);
        EXPECT_EQ(fileSize(f.file), f.sizeAtReport) << "written after its stop was reported";
        const bool indexed = f.file.find(".mp4") != std::string::npos || f.file.find(".mkv") != std::string::npos;
        EXPECT_EQ(indexed, f.indexAtReport) << "the index is written at the end of the file before the report";
        // It plays to its end: the length players read is where its last
        // packet is, and its last picture and last second of sound decode.
        const int64_t lastMs = playsToMs(f.file);
        ASSERT_GE(lastMs, 3000);
        EXPECT_NEAR(double(lastMs) / 1000, mediatest::ffprobeDuration(f.file), 0.2);
        EXPECT_TRUE(showsColourBars(pictureOf(f.file, 320, 180, true))) << "the last picture";
        const std::vector<int16_t> sound = soundOf(f.file);
        ASSERT_GT(sound.size(), size_t(kRate)) << "no sound";
        int peak = 0;
        for (size_t i = sound.size() - kRate; i < sound.size() - kRate / 10; ++i)
            peak = std::max(peak, std::abs(int(sound[i])));
        EXPECT_GT(peak, 2000) << "the last second's sound is silent";

        // Killed at any point while it was written, the file would have been
        // its first part: every part plays up to about where it ends (the
        // media lie in the file in the order of their time; a format keeps
        // at most a second in memory), an MP4 once the next start mended it.
        const int64_t size = fileSize(f.file);
        const std::string ext = f.file.substr(f.file.rfind('.'));
        std::vector<int64_t> cuts = {size / 4, size / 3, size / 2, size * 2 / 3, size * 3 / 4, size - 2000,
                                     size - 200, size - 16};
        if (ext == ".mp4") {  // also inside the header of a fragment (set aside at the finish)
            // A regular MP4: one index, at the end, and no fragment left.
            const std::vector<std::string> boxes = testsupport::mp4Boxes(f.file);
            EXPECT_EQ(1, std::count(boxes.begin(), boxes.end(), "moov"));
            EXPECT_EQ("moov", boxes.back());
            EXPECT_EQ(0, std::count(boxes.begin(), boxes.end(), "moof"));
            EXPECT_EQ(0, std::count(boxes.begin(), boxes.end(), "mfra"));
            std::ifstream in(f.file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const size_t type = bytes.find("mfhd", bytes.size() / 2);
            ASSERT_TRUE(type != std::string::npos && type >= 12) << "not written in fragments";
            const size_t start = type - 12;
            const auto byte = [&](size_t i) { return uint32_t(uint8_t(bytes[start + i])); };
            const uint32_t boxSize = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
            for (uint32_t share : {3, 5, 8})  // tenths of its sample tables
                cuts.push_back(int64_t(start + boxSize * share / 10));
        }
        int n = 0;
        for (int64_t cut : cuts) {
            const std::string part = prefixCopy(f.file, cut, parts.path() + "/" + std::to_string(++n) + ext);
            if (ext == ".mp4")
                std::ofstream(broadcast::FileRecorder::markerOf(part));
            broadcast::FileRecorder::mendUnfinished(parts.path());
            EXPECT_FALSE(std::ifstream(broadcast::FileRecorder::markerOf(part))) << "the marker stays";
            const int64_t partMs = playsToMs(part);
            EXPECT_GE(partMs, int64_t(double(lastMs) * double(cut) / double(size)) - 1500)
                << "the first " << cut << " of " << size << " bytes";
        }
    }
}

TEST(RecordingStop, ANewRecordingStartsWhileTheLastIsFinished)
{
    EngineSwitches switches;
    testsupport::TempDir dir;
    SmallEngine e;
    e.engine->SetRecordPath(dir.path().c_str());
    ASSERT_TRUE(e.engine->SetRecordFormat("mp4"));
    ASSERT_FALSE(startRecording(e, "mp4").empty()) << "the encoders are up: the next starts are quick";
    e.engine->StopRecording();
    ASSERT_TRUE(e.waitFor("stopRecord:0", 1, 30000)) << e.observer.log.text();
    // The first file stays unfinished until the second recording is made;
    // both start within one second of the clock (file names are made of it).
    broadcast::BroadcastEngine::holdRecordingFinishForTests(true);
    const std::time_t now = std::time(nullptr);
    ASSERT_TRUE(mediatest::waitFor([&] { return std::time(nullptr) != now; }, 5000));
    ASSERT_TRUE(e.engine->StartRecording());
    const std::string first = e.engine->GetRecordPath();
    e.engine->StopRecording();
    ASSERT_TRUE(e.engine->StartRecording()) << "a recording starts while the last one is finished";
    const std::string second = e.engine->GetRecordPath();
    EXPECT_NE(first, second) << "the second recording writes over the first";
    ASSERT_TRUE(e.waitFor("recording", 3, 30000)) << e.observer.log.text();
    ASSERT_TRUE(mediatest::waitFor([&] { return playsToMs(second) >= 2000; }, 60000));
    e.engine->StopRecording();
    EXPECT_EQ(1, e.observer.log.count("stopRecord:0")) << "reported before its file was finished";
    broadcast::BroadcastEngine::holdRecordingFinishForTests(false);
    ASSERT_TRUE(e.waitFor("stopRecord:0", 3, 30000)) << e.observer.log.text();
    EXPECT_EQ(dir.path(), e.engine->GetRecordPath()) << "no recording is made";
    // Each file complete and its own: the first holds its first picture (it
    // was stopped before one came), the second its seconds.
    for (const std::string& file : {first, second}) {
        EXPECT_TRUE(endsWithIndex(file)) << file;
        EXPECT_TRUE(showsColourBars(pictureOf(file, 320, 180, true))) << file;
    }
    EXPECT_LT(playsToMs(first), 1000) << first;
    EXPECT_GE(playsToMs(second), 2000) << second;
}

TEST(RecordingStop, StoppingTheEngineFinishesTheFileFirst)
{
    EngineSwitches switches;
    testsupport::TempDir dir;
    std::string file;
    {
        SmallEngine e;
        e.engine->SetRecordPath(dir.path().c_str());
        file = startRecording(e, "mp4");
        ASSERT_FALSE(file.empty()) << e.observer.log.text();
        // The file is finished once the picture under way comes, seconds
        // after the stop; the engine is stopped and released (the program
        // closes) meanwhile.
        broadcast::BroadcastEngine::slowVideoEncodeForTests(3000);
        ASSERT_TRUE(mediatest::waitFor([&] { return playsToMs(file) >= 1500; }, 60000));
        e.engine->StopRecording();
        e.engine->Stop();
        EXPECT_EQ(1, e.observer.log.count("stopRecord:0")) << "the stop is reported before the engine stops";
        EXPECT_TRUE(endsWithIndex(file)) << "the file is finished before the engine stops";
    }
    EXPECT_GE(playsToMs(file), 1000);
    EXPECT_TRUE(showsColourBars(pictureOf(file, 320, 180, true)));
}

TEST(RecordingStop, KeepsTheSoundUpToTheStop)
{
    // A remote user's voice changes its pitch (440 Hz, then 1500 Hz) and the
    // recording is stopped while the second sounds: the file holds all of the
    // second pitch pushed before the stop, by its sound (the mix's latency and
    // the sound encoder's last frames are not lost). Stopping the engine (the
    // program closing) keeps it as stopping the recording does, and so does
    // a stop just after the voice stalled for 300 ms and then delivered what
    // it held in one burst (laid after the stall, by its count, ahead of the
    // clock).
    constexpr int kBefore = 440, kAfter = 1500;
    enum class Stop { Engine, Recording, AfterABurst };
    for (const Stop stop : {Stop::Engine, Stop::Recording, Stop::AfterABurst}) {
        const char* name = stop == Stop::Engine      ? "engine stop"
                           : stop == Stop::Recording ? "recording stop"
                                                     : "recording stop after a burst";
        SCOPED_TRACE(name);
        testsupport::TempDir dir;
        std::string file;
        std::atomic<bool> switched{false}, done{false}, stoppedByVoice{false};
        std::atomic<int64_t> afterMs{0};  // of the second pitch pushed
        int64_t pushedBeforeStopMs = 0;
        {
            SmallEngine e;
            e.engine->SetRecordPath(dir.path().c_str());
            std::thread voice([&] {
                auto remote = IMulAudioSourceProperty::create(Engine::kRemote);
                int64_t n = 0;
                auto next = std::chrono::steady_clock::now();
                auto push = [&] {
                    const bool after = switched;
                    const std::vector<int16_t> block = tone(8000, n, kRate / 100, after ? kAfter : kBefore);
                    n += int64_t(block.size());
                    remote->PushAudioData(9001, block.data(), 16, kRate, 1, int(block.size()), 0, 0);
                    if (after)
                        afterMs += 10;
                    next += std::chrono::milliseconds(10);
                };
                while (!done) {
                    if (stop == Stop::AfterABurst && afterMs == 300 && !stoppedByVoice) {
                        // Quiet for 300 ms, then all of it at once, and the stop.
                        std::this_thread::sleep_for(std::chrono::milliseconds(300));
                        for (int i = 0; i < 30; ++i)
                            push();
                        pushedBeforeStopMs = afterMs;
                        e.engine->StopRecording();
                        stoppedByVoice = true;
                    }
                    push();
                    std::this_thread::sleep_until(next);
                }
            });
            file = startRecording(e, "mkv");
            if (!file.empty()) {
                switched = true;
                if (stop == Stop::AfterABurst) {
                    mediatest::waitFor([&] { return bool(stoppedByVoice); }, 30000);
                    e.waitFor("stopRecord:0", 1, 30000);
                } else {
                    mediatest::waitFor([&] { return afterMs >= 600; }, 30000);
                    pushedBeforeStopMs = afterMs;
                    if (stop == Stop::Engine) {
                        e.engine->Stop();
                    } else {
                        e.engine->StopRecording();
                        e.waitFor("stopRecord:0", 1, 30000);
                    }
                }
            }
            done = true;
            voice.join();
            ASSERT_FALSE(file.empty()) << e.observer.log.text();
        }
        const std::vector<double> levels = pitchLevels(soundOf(file), kAfter);
        ASSERT_FALSE(levels.empty()) << "no sound recorded";
        const double loudest = *std::max_element(levels.begin(), levels.end());
        const auto heardMs = std::count_if(levels.begin(), levels.end(), [&](double l) { return l > loudest - 12; });
        // The windows' 5 ms at the file's end and a block under way at the
        // stop are all the measure may miss.
        EXPECT_GE(heardMs, pushedBeforeStopMs - 25) << "ms of the second pitch in the file; " << pushedBeforeStopMs
                                                    << " ms of it were pushed before the stop";
        EXPECT_LE(heardMs, pushedBeforeStopMs + 200) << "ms of the second pitch in the file";
        std::printf("%s: %lld ms of the second pitch pushed before the stop, %lld ms recorded\n", name,
                    static_cast<long long>(pushedBeforeStopMs), static_cast<long long>(heardMs));
    }
}

TEST(RecordingStop, ASlowlyEncodedLastPictureDecodesFromTheFilesEnd)
{
    // Every picture's encode takes 2.5 s from a moment on, as on a machine
    // far too busy: the picture under way at the stop shows what was seen
    // seconds before it, and comes long after it. The file's pictures reach
    // its stop all the same, whether the engine goes on or stops at once
    // (the program closes), its last one whole, found where a player seeking
    // to the file's end looks for it.
    EngineSwitches switches;
    struct Case {
        const char* format;
        bool engineStops;
    };
    for (const Case& c : {Case{"mp4", false}, Case{"mkv", false}, Case{"mp4", true}}) {
        SCOPED_TRACE(std::string(c.format) + (c.engineStops ? ", the engine stopped at once" : ""));
        testsupport::TempDir dir;
        SmallEngine e;
        e.engine->SetRecordPath(dir.path().c_str());
        RemoteTone voice(8000);
        broadcast::BroadcastEngine::slowVideoEncodeForTests(0);
        const std::string file = startRecording(e, c.format);
        ASSERT_FALSE(file.empty()) << e.observer.log.text();
        ASSERT_TRUE(mediatest::waitFor([&] { return playsToMs(file) >= 2500; }, 60000));
        broadcast::BroadcastEngine::slowVideoEncodeForTests(2500);
        // The stop comes a while after the encoder slowed down, as after a
        // long leave of a room on a busy machine.
        std::this_thread::sleep_for(std::chrono::milliseconds(2200));
        e.engine->StopRecording();
        if (c.engineStops)
            e.engine->Stop();
        ASSERT_TRUE(e.waitFor("stopRecord:0", e.recordings, 30000)) << e.observer.log.text();
        const mediatest::ProbeResult r = probe(file, 20000);
        ASSERT_TRUE(r.error.empty()) << r.error;
        ASSERT_FALSE(r.pictureMs.empty());
        std::cout << c.format << ": the last picture at " << r.pictureMs.back() << " ms, the file's end at "
                  << r.lastMs << " ms" << std::endl;
        EXPECT_LT(r.lastMs - r.pictureMs.back(), 250) << "the pictures end seconds before the sound";
        EXPECT_TRUE(showsColourBars(pictureOf(file, 320, 180, true, 2))) << "no whole picture at the file's end";
        EXPECT_TRUE(showsColourBars(pictureOf(file, 320, 180, true))) << "its last picture does not decode";
    }
}
