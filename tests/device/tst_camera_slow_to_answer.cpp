// test-labels: e2e
// The device windows never wait for a camera. Through the room's media path
// (engine -> client library -> media core) the generated camera stands for
// the teacher's camera, made to answer at once, to open only after 1.5 s, to
// never answer while the window is open, or to hang while it closes. The
// device check's camera page and the room's device settings are opened and
// closed with each camera, in one run: neither the opening nor the closing
// holds the window, or stands it still, 50 ms longer than with the camera
// that answers at once. A camera that answers shows its moving picture (not
// a black or plain one); one that opens late shows it then; and every thread
// the preview started ends once its camera lets it go.
#include "tests/device/DeviceCheckTestSupport.h"

#include "app/CData.h"
#include "app/DeviceChoice.h"
#include "app/Room.h"
#include "device/DeviceSettingDialog.h"
#include "libs/mediacore/CaptureSource.h"

#include "GuiStall.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace devicetest;
using testsupport::waitUntil;

namespace {

// The data set's generated cameras stand for the machine's.
[[maybe_unused]] const bool kGeneratedCameras = qputenv("VELTORA_GENERATED_CAMERAS", "1");

// How long the slow camera takes to open, and how long a step is watched
// after the window's call when no picture is awaited.
constexpr int kSlowOpenMs = 1500;
constexpr int kWatchedMs = 1500;

// A gate a camera that does not answer waits at; it gives up after
// kGiveUpMs, so that a window that does wait for it fails, not hangs.
constexpr int kGiveUpMs = 8000;
class Gate {
public:
    void freeze(bool on)
    {
        {
            std::lock_guard<std::mutex> lk(m_lock);
            m_frozen = on;
        }
        m_thaw.notify_all();
    }
    void pass()
    {
        std::unique_lock<std::mutex> lk(m_lock);
        m_thaw.wait_for(lk, std::chrono::milliseconds(kGiveUpMs), [&] { return !m_frozen; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_thaw;  // with m_lock
    bool m_frozen = false;           // guarded by m_lock
};

// The camera the generated captures pass (on the preview's threads): it may
// wait before it opens (delay, then the open gate) and before it closes
// (the close gate).
struct Camera {
    std::atomic<int> openDelayMs{0};
    Gate opening;
    Gate closing;
    Camera()
    {
        mediacore::setGeneratedCameraHook([this](mediacore::CameraStep step) {
            if (step == mediacore::CameraStep::kOpening) {
                std::this_thread::sleep_for(std::chrono::milliseconds(openDelayMs.load()));
                opening.pass();
            } else {
                closing.pass();
            }
        });
    }
    ~Camera()
    {
        answer();
        mediacore::setGeneratedCameraHook(nullptr);
    }
    void answer()
    {
        openDelayMs = 0;
        opening.freeze(false);
        closing.freeze(false);
    }
};

QString threadName(const QString& task)
{
    QFile f("/proc/self/task/" + task + "/comm");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().trimmed()) : QString();
}

// The process's plain threads (named as the main thread, as a thread the
// program starts itself is); Qt's and the libraries' carry names.
int threadCount()
{
    const QString main = threadName(QString::number(getpid()));
    int n = 0;
    for (const QString& t : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        n += threadName(t) == main ? 1 : 0;
    return n;
}

// The room's client library and engine with its cameras listed; the class
// data's own tick (its fetches) stays out of the windows' measures.
void enterRoom()
{
    CData::instance()->StopTimer();
    qRegisterMetaType<quintptr>("quintptr");
    static QWidget board;
    if (!Room::instance()->GetClientLib())
        Room::instance()->InitLib(&board);
    IMediaEngine::selectEngine(kMediaEngineClientLib);
    ASSERT_TRUE(waitUntil([] { return DeviceChoice::instance()->libraryList(DeviceChoice::kCamera); }, 20000));
    ASSERT_TRUE(waitUntil([] { return IMediaEngine::instance()->canPreviewVideo() == 1; }, 20000));
}

enum class Window { Check, Settings };
enum class Behaviour { Answers, SlowToOpen, NeverAnswers, HangsAtClose };

// A window made, shown once and hidden again (its first painting is the
// toolkit's work, not the camera's), with how a teacher opens and closes
// its camera preview.
struct Opened {
    std::unique_ptr<QWidget> window;
    QWidget* picture = nullptr;
    std::function<void()> open;
    std::function<void()> close;
};

Opened make(Window which)
{
    Opened o;
    if (which == Window::Check) {
        auto* check = new DeviceCheckDialog(nullptr);
        o.window.reset(check);
        o.picture = child<QWidget>(check, "previewWidget");
        o.open = [check] {
            check->show();
            QTest::mouseClick(child<QAbstractButton>(check, "cameraPageBtn"), Qt::LeftButton);
        };
        o.close = [check] { QTest::mouseClick(child<QAbstractButton>(check, "speakerPageBtn"), Qt::LeftButton); };
    } else {
        auto* settings = new DeviceSettingDialog(nullptr);
        o.window.reset(settings);
        o.picture = child<QWidget>(settings, "previewWidget");
        o.open = [settings] {
            settings->initDevice();
            settings->showSetting();
        };
        o.close = [settings] { QTest::mouseClick(child<QAbstractButton>(settings, "closeBtn"), Qt::LeftButton); };
    }
    QWidget* w = o.window.get();
    w->QWidget::show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
    if (which == Window::Check) {
        // The camera page laid out and painted once, by the stack alone (the
        // dialog is hidden before its preview would start).
        auto* pages = child<QStackedWidget>(w, "rightStackedWidget");
        QWidget* first = pages->currentWidget();
        pages->setCurrentWidget(child<QWidget>(w, "cameraPage"));
        QCoreApplication::processEvents();
        pages->setCurrentWidget(first);
    }
    w->QWidget::hide();
    QCoreApplication::processEvents();
    return o;
}

// How many colours a sample of the picture shows: a black or a plain
// picture shows one or two.
int colours(const QImage& image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 6)
        for (int x = 0; x < image.width(); x += 6)
            seen.insert(image.pixel(x, y));
    return seen.size();
}

struct Steps {
    testsupport::Stall open;
    testsupport::Stall close;
    bool pictured = false;  // a picture was drawn while the window was open
    int colours = 0;        // in the picture as drawn
};

// The window opened and, after its picture (or the watched time when none
// comes), closed; each step watched until its picture shows or kWatchedMs
// passed.
Steps openAndClose(Window which, Behaviour behaviour, Camera& camera, const char* shot)
{
    Steps r;
    Opened o = make(which);
    QSignalSpy drawn(IMediaEngine::instance(), &IMediaEngine::sigPreviewPictureArrived);
    camera.openDelayMs = behaviour == Behaviour::SlowToOpen ? kSlowOpenMs : 0;
    camera.opening.freeze(behaviour == Behaviour::NeverAnswers);
    const bool awaitPicture = behaviour != Behaviour::NeverAnswers;
    QElapsedTimer since;
    r.open = testsupport::measureStall([&] { since.start(); o.open(); },
                                       [&] { return awaitPicture ? drawn.count() > 0 : since.elapsed() >= kWatchedMs; },
                                       30000, true);
    r.pictured = drawn.count() > 0;
    if (r.pictured) {
        QCoreApplication::processEvents();
        const QImage picture = o.picture->grab().toImage();
        r.colours = colours(picture);
        o.window->grab().save(QString::fromStdString(testsupport::screenshotPath(shot)));
    }
    camera.closing.freeze(behaviour == Behaviour::HangsAtClose);
    r.close = testsupport::measureStall([&] { since.start(); o.close(); },
                                        [&] { return since.elapsed() >= kWatchedMs; }, 30000, true);
    o.window.reset();
    camera.answer();
    return r;
}

struct Case {
    const char* name;
    Window window;
};

class CameraSlowToAnswer : public ::testing::TestWithParam<Case> {};

INSTANTIATE_TEST_SUITE_P(Windows, CameraSlowToAnswer,
                         ::testing::Values(Case{"CheckCameraPage", Window::Check},
                                           Case{"RoomSettings", Window::Settings}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace

TEST_P(CameraSlowToAnswer, TheWindowNeverWaitsForTheCamera)
{
    const Case& c = GetParam();
    enterRoom();
    if (HasFatalFailure())
        return;
    Camera camera;
    const int before = threadCount();
    const std::string name = c.name;
    // Once unmeasured: the first preview of the process loads what later
    // ones find loaded.
    openAndClose(c.window, Behaviour::Answers, camera, ("camera_slow_" + name + "_first.png").c_str());
    const Steps answers = openAndClose(c.window, Behaviour::Answers, camera, ("camera_slow_" + name + "_answers.png").c_str());
    ASSERT_TRUE(answers.pictured) << "the camera that answers shows no picture";
    EXPECT_GT(answers.colours, 6) << "the camera's picture is black or plain";

    struct Slow {
        const char* name;
        Behaviour behaviour;
    };
    const Slow slows[] = {{"is slow to open", Behaviour::SlowToOpen},
                          {"never answers", Behaviour::NeverAnswers},
                          {"hangs as it closes", Behaviour::HangsAtClose}};
    for (const Slow& s : slows) {
        SCOPED_TRACE(s.name);
        const Steps slow = openAndClose(c.window, s.behaviour, camera,
                                      ("camera_slow_" + name + "_" + std::to_string(int(s.behaviour)) + ".png").c_str());
        if (s.behaviour != Behaviour::NeverAnswers) {
            EXPECT_TRUE(slow.pictured) << "the camera's picture never came";
            EXPECT_GT(slow.colours, 6) << "the camera's picture is black or plain";
        }
        std::printf("%s, a camera that %s: the open held the window %.1f ms at most (stood still %.1f ms), the "
                    "close %.1f ms (%.1f ms); with the camera answering %.1f (%.1f) and %.1f (%.1f)\n",
                    c.name, s.name, slow.open.longestHeldMs(), slow.open.longestOwnMs(), slow.close.longestHeldMs(),
                    slow.close.longestOwnMs(), answers.open.longestHeldMs(), answers.open.longestOwnMs(),
                    answers.close.longestHeldMs(), answers.close.longestOwnMs());
        const std::pair<const char*, std::pair<const testsupport::Stall*, const testsupport::Stall*>> steps[] = {
            {"the open", {&slow.open, &answers.open}}, {"the close", {&slow.close, &answers.close}}};
        for (const auto& step : steps) {
            const testsupport::Stall& late = *step.second.first;
            const testsupport::Stall& prompt = *step.second.second;
            EXPECT_LT(late.longestHeldMs(), prompt.longestHeldMs() + 50.0)
                << step.first << " waited for the camera:" << late.describeGaps()
                << "; answering:" << prompt.describeGaps();
            EXPECT_LT(late.longestOwnMs(), prompt.longestOwnMs() + 50.0)
                << step.first << " stood the window still longer than with the camera answering:"
                << late.describeGaps() << "; answering:" << prompt.describeGaps();
        }
    }
    // Every preview's thread ends once its camera lets it go.
    EXPECT_TRUE(waitUntil([&] { return threadCount() <= before; }, 10000)) << threadCount() << " / " << before;
    IMediaEngine::selectEngine(kMediaEngineNone);
}
