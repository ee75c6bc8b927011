// test-labels: xvfb
// test-sources: ../rtmppush/StreamProbe.cpp BroadcastTestSupport.cpp
// The broadcast engine's canvas on a real X display (1600x1000): visual
// sources drawn in their order where they are placed, the area source
// capturing the part of the screen under its rectangle, a recording on a
// slow encoder holding its pictures and sound up to its stop, and views that
// end with their engine.
#include "libs/broadcast/BroadcastEngine.h"
#include "libs/broadcast/IBroadcastEngine.h"
#include "libs/broadcast/ISourceProperty.h"
#include "libs/broadcast/SceneViewImpl.h"
#include "tests/libs/broadcast/BroadcastTestSupport.h"

#include "QtWait.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace broadcasttest;
using testsupport::waitUntil;

namespace {

const char* const kDesktop = "桌面捕获";
const char* const kCamera = "摄像头";
const char* const kArea = "区域捕获";
constexpr uint32_t kTeal = 0x5dc0ba;
constexpr uint32_t kBrick = 0xc04030;

// A frameless window of one colour on the screen.
std::unique_ptr<QWidget> backdrop(const QRect& where, uint32_t colour)
{
    auto w = std::make_unique<QWidget>();
    w->setWindowFlags(Qt::FramelessWindowHint);
    w->setStyleSheet(QString("background-color: #%1;").arg(colour, 6, 16, QChar('0')));
    w->setGeometry(where);
    w->show();
    waitUntil([&] { return w->isVisible(); });
    QCoreApplication::processEvents();
    return w;
}

bool sameRect(const SceneRect& a, const SceneRect& b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

std::string text(const SceneRect& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h);
}

// A capture opens in its own time, late on a busy machine, and the canvas's
// first picture of it may take seconds to draw: recordings are made, of
// 1.5 s and each one twice as long as the one before up to 6 s, until the
// last picture of one shows what done looks for (60 s at most). That
// picture; an empty one, with a failure, when a recording or its picture
// could not be made.
RgbPicture recordUntil(Engine& e, const std::string& folder, const std::function<bool(const RgbPicture&)>& done)
{
    QElapsedTimer waited;
    waited.start();
    for (int ms = 1500;; ms = std::min(2 * ms, 6000)) {
        const std::string file = e.record(folder, ms);
        if (file.empty()) {
            ADD_FAILURE() << "no recording: " << e.observer.log.text();
            return {};
        }
        RgbPicture p = pictureOf(file, 480, 270);
        if (p.empty()) {
            ADD_FAILURE() << "no picture in " << file;
            return {};
        }
        if (done(p) || waited.elapsed() >= 60000)
            return p;
    }
}

// The time stamp of a file's first sound, in seconds (-1: none).
double firstSoundAt(const std::string& file)
{
    const std::string out = mediatest::runCapture({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                                   "packet=pts_time", "-of", "csv=p=0", "-read_intervals", "%+#1",
                                                   file});
    try {
        return std::stod(out);
    } catch (...) {
        return -1;
    }
}

}  // namespace

TEST(EngineCanvas, VisualSourcesAreDrawnInTheirOrderWhereTheyArePlaced)
{
    ASSERT_EQ(QSize(1600, 1000), QGuiApplication::primaryScreen()->size());
    auto screen = backdrop(QRect(0, 0, 1600, 1000), kTeal);
    testsupport::TempDir dir;
    Engine e(Broadcast::kSourceDesktop, kDesktop, {Engine::kRemote});
    // Unplaced, the desktop fills the canvas keeping the screen's aspect.
    SceneRect desk;
    ASSERT_TRUE(waitUntil([&] { return e.engine->GetSourceRect(kDesktop, &desk) && desk.x == 96; }))
        << text(desk);
    EXPECT_TRUE(sameRect(SceneRect{96, 0, 1728, 1080}, desk)) << text(desk);

    ASSERT_TRUE(e.engine->AddSource(Broadcast::kSourceCamera, kCamera, Engine::kScene));
    ASSERT_TRUE(e.engine->SetSourceOrder(kCamera, 20));
    ASSERT_TRUE(e.engine->SetSourceRect(kCamera, SceneRect{1280, 720, 640, 360}));
    SceneRect cam;
    ASSERT_TRUE(e.engine->GetSourceRect(kCamera, &cam));
    EXPECT_TRUE(sameRect(SceneRect{1280, 720, 640, 360}, cam)) << text(cam);
    EXPECT_FALSE(e.engine->SetSourceRect("no such source", cam));
    EXPECT_FALSE(e.engine->SetSourceRect(Engine::kRemote, cam)) << "not a visual source";

    // Pictures at a quarter of the canvas: the camera (a real one or the
    // generated bars) sits over the desktop's lower right corner.
    struct Case {
        int cameraOrder;
        uint32_t cornerColour;  // 0: not the desktop's
    };
    for (const Case& c : {Case{20, 0}, Case{5, kTeal}}) {
        ASSERT_TRUE(e.engine->SetSourceOrder(kCamera, c.cameraOrder));
        const auto cameraOnTop = [](const RgbPicture& p) {
            int away = 0;
            for (int x = 330; x < 450; x += 10)
                away += p.distance(x, 225, kTeal) > 40;
            return away > 8;
        };
        // The desktop's picture is waited for, and on top the camera's (each
        // opens late on a busy machine).
        const RgbPicture p = recordUntil(e, dir.path(), [&](const RgbPicture& r) {
            return r.distance(100, 100, kTeal) < 24 && (c.cornerColour || cameraOnTop(r));
        });
        ASSERT_FALSE(p.empty());
        EXPECT_LT(p.distance(100, 100, kTeal), 24) << std::hex << p.at(100, 100);
        EXPECT_LT(p.distance(10, 100, 0x000000), 24) << "black beside the screen " << std::hex << p.at(10, 100);
        EXPECT_LT(p.distance(470, 100, 0x000000), 24) << std::hex << p.at(470, 100);
        if (c.cornerColour) {
            EXPECT_LT(p.distance(400, 225, c.cornerColour), 24) << "order " << c.cameraOrder;
        } else {
            EXPECT_TRUE(cameraOnTop(p)) << "order " << c.cameraOrder << ": the camera's picture is not drawn";
        }
        EXPECT_LT(p.distance(300, 225, kTeal), 24) << "left of the camera";
    }
}

TEST(EngineCanvas, AnAreaCapturesTheScreenUnderItsRectangleAndKeepsIt)
{
    auto left = backdrop(QRect(0, 0, 800, 1000), kTeal);
    auto right = backdrop(QRect(800, 0, 800, 1000), kBrick);
    testsupport::TempDir dir;
    Engine e(Broadcast::kSourceArea, kArea, {Engine::kRemote});
    auto area = IMonitorCaptureSourceProperty::create(kArea, true);
    SceneRect region;
    ASSERT_TRUE(waitUntil([&] { return area->GetCaptureRegion(&region) && region.w == 1600; })) << text(region);
    EXPECT_TRUE(sameRect(SceneRect{0, 0, 1600, 1000}, region)) << "unplaced: the whole screen";

    // The screen stands on the canvas at 96,0 1728x1080 (a scale of 1.08).
    struct Case {
        SceneRect set;
        SceneRect placed;
        SceneRect region;
    };
    const Case cases[] = {
        {{960, 0, 864, 540}, {960, 0, 864, 540}, {800, 0, 800, 500}},
        {{1800, 900, 864, 540}, {960, 540, 864, 540}, {800, 500, 800, 500}},  // kept on the screen
        {{0, 0, 4000, 4000}, {96, 0, 1728, 1080}, {0, 0, 1600, 1000}},
        {{960, 0, 864, 540}, {960, 0, 864, 540}, {800, 0, 800, 500}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(e.engine->SetSourceRect(kArea, c.set));
        SceneRect placed;
        ASSERT_TRUE(e.engine->GetSourceRect(kArea, &placed));
        EXPECT_TRUE(sameRect(c.placed, placed)) << text(c.set) << " -> " << text(placed);
        ASSERT_TRUE(area->GetCaptureRegion(&region));
        EXPECT_TRUE(sameRect(c.region, region)) << text(c.set) << " -> " << text(region);
    }

    // What is recorded: the right half's colour inside the rectangle, black
    // beside it.
    const RgbPicture p =
        recordUntil(e, dir.path(), [](const RgbPicture& r) { return r.distance(350, 60, kBrick) < 24; });
    ASSERT_FALSE(p.empty());
    EXPECT_LT(p.distance(350, 60, kBrick), 24) << std::hex << p.at(350, 60);
    EXPECT_LT(p.distance(250, 120, kBrick), 24) << std::hex << p.at(250, 120);
    EXPECT_LT(p.distance(100, 60, 0x000000), 24) << std::hex << p.at(100, 60);
    EXPECT_LT(p.distance(350, 200, 0x000000), 24) << std::hex << p.at(350, 200);

    // Kept for the next time the source is added, and over a restart.
    ASSERT_TRUE(e.engine->RemoveSource(kArea));
    EXPECT_FALSE(area->GetCaptureRegion(&region));
    ASSERT_TRUE(e.engine->AddSource(Broadcast::kSourceArea, kArea, Engine::kScene));
    e.engine->Stop();
    e.engine->Start();
    SceneRect placed;
    ASSERT_TRUE(e.engine->GetSourceRect(kArea, &placed));
    EXPECT_TRUE(sameRect(SceneRect{960, 0, 864, 540}, placed)) << text(placed);
    ASSERT_TRUE(area->GetCaptureRegion(&region));
    EXPECT_TRUE(sameRect(SceneRect{800, 0, 800, 500}, region)) << text(region);
}

TEST(EngineCanvas, ARecordingOnASlowEncoderHoldsItsPicturesAndSoundUpToItsStop)
{
    auto screen = backdrop(QRect(0, 0, 1600, 1000), kTeal);
    // A preview on screen keeps the desktop captured from one recording to
    // the next (it stands in the screen's lower right corner, away from
    // what is read).
    QWidget preview;
    preview.setAttribute(Qt::WA_NativeWindow);
    preview.setUpdatesEnabled(false);
    preview.setWindowFlags(Qt::FramelessWindowHint);
    preview.setGeometry(1280, 820, 320, 180);
    preview.show();
    ASSERT_TRUE(waitUntil([&] { return preview.isVisible(); }));
    testsupport::TempDir dir;
    Engine e(Broadcast::kSourceDesktop, kDesktop, {Engine::kRemote});
    auto scenes = e.engine->GetScenes();
    ISceneView* view = scenes->CreateView(uint64_t(preview.winId()));
    ASSERT_NE(nullptr, view);
    view->Start();
    const auto desktopShown = [](const RgbPicture& r) { return r.distance(100, 100, kTeal) < 24; };
    ASSERT_TRUE(desktopShown(recordUntil(e, dir.path(), desktopShown)));

    // An encoder that takes seconds a picture, as one on a busy machine may.
    struct Unslowed {
        ~Unslowed() { broadcast::BroadcastEngine::slowVideoEncodeForTests(0); }
    } unslowed;
    struct Case {
        const char* what;
        int slowMs;
        bool afterFirstPicture;  // stopped once the file holds its first picture (and the
                                 // sound from its time on), else at once
        int pictures;            // the file holds at least these
    };
    for (const Case& c : {Case{"stopped while its first picture is encoded", 2000, false, 1},
                          Case{"stopped while its second picture is encoded", 2500, true, 2}}) {
        broadcast::BroadcastEngine::slowVideoEncodeForTests(c.slowMs);
        // FLV: each packet is in the file once written (a Matroska cluster
        // waits for the next key frame).
        ASSERT_TRUE(e.engine->SetRecordFormat("flv"));
        QElapsedTimer asked;
        asked.start();
        ASSERT_TRUE(e.engine->StartRecording()) << c.what;
        const std::string file = e.engine->GetRecordPath();
        ASSERT_TRUE(e.waitFor("recording", ++e.recordings)) << c.what;
        if (c.afterFirstPicture)
            ASSERT_TRUE(mediatest::waitFor([&] { return mediatest::probe(file, 2000).videoPackets > 0; }, 30000))
                << c.what << ": no picture came";
        else
            QThread::msleep(300);
        const double stopAsked = double(asked.elapsed()) / 1000;
        e.engine->StopRecording();
        broadcast::BroadcastEngine::slowVideoEncodeForTests(0);
        ASSERT_TRUE(e.waitFor("stopRecord:0", e.recordings)) << c.what << ": " << e.observer.log.text();
        EXPECT_GE(mediatest::probe(file, 10000).videoPackets, c.pictures) << c.what;
        for (bool last : {false, true}) {
            const RgbPicture p = pictureOf(file, 480, 270, last);
            ASSERT_FALSE(p.empty()) << c.what << ": no picture in " << file;
            EXPECT_LT(p.distance(100, 100, kTeal), 24) << c.what << std::hex << " " << p.at(100, 100);
            EXPECT_LT(p.distance(10, 100, 0x000000), 24) << c.what << ": black beside the screen";
        }
        // The sound that came while the stop waited for the picture is not
        // in it: the recording ends where it was stopped.
        EXPECT_LE(mediatest::ffprobeDuration(file), stopAsked + 0.5) << c.what;
        // The sound heard while the first picture was encoded is.
        if (c.afterFirstPicture) {
            const double sound = firstSoundAt(file);
            EXPECT_GE(sound, 0) << c.what << ": no sound";
            EXPECT_LT(sound, 0.5) << c.what << ": the sound starts late";
        }
    }
    scenes->DestroyView(view);
}

TEST(EngineCanvas, SwappingTheOnlyPictureSourceShowsNoBlackWhileTheNewOneOpens)
{
    // The settings window swaps its one capture for another (the area for
    // the desktop): the recording shows the last picture until the new
    // source's first one comes, not black, as at a recording's start.
    auto screen = backdrop(QRect(0, 0, 1600, 1000), kTeal);
    struct Unslowed {
        ~Unslowed() { broadcast::BroadcastEngine::slowPictureOpenForTests(0); }
    } unslowed;
    testsupport::TempDir dir;
    Engine e(Broadcast::kSourceArea, kArea, {Engine::kRemote});
    auto* engine = static_cast<broadcast::BroadcastEngine*>(e.engine);
    e.engine->SetRecordPath(dir.path().c_str());
    ASSERT_TRUE(e.engine->SetRecordFormat("flv"));
    ASSERT_TRUE(e.engine->StartRecording());
    ASSERT_TRUE(e.waitFor("recording"));
    const std::string file = e.engine->GetRecordPath();
    // The recording holds the area's picture (its canvas was composed).
    const auto composed = [&] {
        int w = 0, h = 0;
        mediacore::FramePtr canvas(engine->previewPicture(&w, &h));
        return canvas != nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return hasPicture(e.engine, kArea) && composed(); }, 20000))
        << "the area shows no picture";

    // The desktop's grab opens 600 ms late (a busy display).
    broadcast::BroadcastEngine::slowPictureOpenForTests(600);
    ASSERT_TRUE(e.engine->RemoveSource(kArea));
    ASSERT_TRUE(e.engine->AddSource(Broadcast::kSourceDesktop, kDesktop, Engine::kScene));
    ASSERT_TRUE(waitUntil([&] { return hasPicture(e.engine, kDesktop); }, 20000)) << "the desktop shows no picture";
    // A second of the desktop in the file, then the stop.
    const int before = mediatest::probe(file, 2000).videoPackets;
    ASSERT_TRUE(mediatest::waitFor([&] { return mediatest::probe(file, 2000).videoPackets >= before + 15; }, 30000));
    e.engine->StopRecording();
    ASSERT_TRUE(e.waitFor("stopRecord:0")) << e.observer.log.text();

    // Every picture, at 16x9 in grey: the teal screen is about 160, black
    // about 16. From the first picture of the screen on, none is black.
    const std::string grey = mediatest::runCapture({"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-an", "-vf",
                                                    "scale=16:9,format=gray", "-f", "rawvideo", "-"});
    constexpr size_t kSize = 16 * 9;
    int shown = -1, black = 0, firstBlack = -1;
    std::string looks;  // one letter a picture: s the screen, b black
    for (size_t f = 0; f + kSize <= grey.size(); f += kSize) {
        int sum = 0;
        for (size_t i = 0; i < kSize; ++i)
            sum += uint8_t(grey[f + i]);
        const bool dark = sum / int(kSize) < 60;
        const int index = int(f / kSize);
        looks += dark ? 'b' : 's';
        if (!dark && shown < 0)
            shown = index;
        if (dark && shown >= 0 && ++black == 1)
            firstBlack = index;
    }
    EXPECT_GE(shown, 0) << "the screen is never shown in " << file;
    EXPECT_EQ(0, black) << "black pictures after the screen was shown, the first at picture " << firstBlack << " of "
                        << grey.size() / kSize << ": " << looks;
}

TEST(EngineCanvas, ViewsEndWithTheirEngine)
{
    QWidget window;
    window.setAttribute(Qt::WA_NativeWindow);
    window.resize(320, 180);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
    const int before = broadcast::SceneViewImpl::liveViews();
    {
        RecordingObserver observer;
        IBroadcastEngine* engine = IBroadcastEngine::create(&observer);
        engine->Start();
        auto scenes = engine->GetScenes();
        ISceneView* kept = scenes->CreateView(uint64_t(window.winId()));
        ISceneView* returned = scenes->CreateView(uint64_t(window.winId()));
        ASSERT_NE(nullptr, kept);
        ASSERT_NE(nullptr, returned);
        kept->Start();
        returned->Start();
        EXPECT_EQ(before + 2, broadcast::SceneViewImpl::liveViews());
        scenes->DestroyView(returned);
        scenes->DestroyView(nullptr);
        EXPECT_EQ(before + 1, broadcast::SceneViewImpl::liveViews());
        EXPECT_EQ(nullptr, scenes->CreateView(0)) << "no window";
        // The maker never returns the other view: the engine ends it.
        engine->Stop();
        IBroadcastEngine::release(engine);
    }
    EXPECT_EQ(before, broadcast::SceneViewImpl::liveViews());
}
