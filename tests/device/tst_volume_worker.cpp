// The volumes of the room's device settings and of the device check, with an
// engine whose volumes are read and set on a worker and a sound server that
// does not answer (the engine's volume calls wait while it is held): the
// window opens at once and its sliders take the teacher's moves at once;
// once the server answers, a volume the teacher moved meanwhile keeps the
// teacher's last value (set once, the moves before it dropped) and the
// other shows what was read. A window that goes while a read hangs goes at
// once; the read ends later on its own.
// test-labels: tsan
#include "tests/device/DeviceCheckTestSupport.h"

#include "app/DeviceChoice.h"
#include "device/DeviceSettingDialog.h"

#include <QSlider>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace devicetest;

namespace {

// Volumes kept here, read and set through volumeAccess; each call waits
// while the engine is held.
class HeldVolumeEngine : public ScriptedEngine {
public:
    VolumeAccess volumeAccess() override
    {
        VolumeAccess access;
        access.get = [this](int kind) {
            std::unique_lock<std::mutex> lk(m_lock);
            m_wake.wait(lk, [this] { return !m_held; });
            return m_volume[kind];
        };
        access.set = [this](int kind, int volume) {
            std::unique_lock<std::mutex> lk(m_lock);
            m_wake.wait(lk, [this] { return !m_held; });
            m_volume[kind] = volume;
            m_sets << QString("%1=%2").arg(kind).arg(volume);
        };
        return access;
    }
    void hold(bool held)
    {
        {
            std::lock_guard<std::mutex> lk(m_lock);
            m_held = held;
        }
        m_wake.notify_all();
    }
    QStringList sets() const
    {
        std::lock_guard<std::mutex> lk(m_lock);
        return m_sets;
    }
    int volume(int kind) const
    {
        std::lock_guard<std::mutex> lk(m_lock);
        return m_volume[kind];
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_held = false;                  // guarded by m_lock
    int m_volume[3] = {45, 0, 72};        // guarded by m_lock: microphone, -, speaker
    QStringList m_sets;                   // guarded by m_lock: "kind=volume" in order
};

struct WindowCase {
    const char* name;
    std::function<std::unique_ptr<QWidget>(HeldVolumeEngine*)> open;
    const char* micSlider;
    const char* speakerSlider;
};

const WindowCase kWindows[] = {
    {"the room's device settings",
     [](HeldVolumeEngine* e) {
         auto d = std::make_unique<DeviceSettingDialog>(nullptr);
         d->SetEngineSource([e] { return e; });
         d->initDevice();
         d->showSetting();
         return std::unique_ptr<QWidget>(std::move(d));
     },
     "micVolumeSlider", "speakerVolumeSlider"},
    {"the device check",
     [](HeldVolumeEngine* e) {
         auto d = std::make_unique<DeviceCheckDialog>(nullptr, [e] { return e; });
         d->show();
         return std::unique_ptr<QWidget>(std::move(d));
     },
     "microhoneVolumeSlider", "speakerVolumeSlider"},
};

}  // namespace

TEST(VolumeWorker, AServerThatDoesNotAnswerHoldsNeitherTheWindowNorTheTeachersMoves)
{
    for (const WindowCase& c : kWindows) {
        SCOPED_TRACE(c.name);
        HeldVolumeEngine engine;
        standardDevices(engine);
        engine.hold(true);
        // Released by the test, or after 10 s whatever happens: a window
        // that waited for the volumes would open only then.
        std::mutex lock;
        std::condition_variable wake;
        bool go = false;                  // guarded by lock
        std::atomic<bool> released{false};
        std::thread release([&] {
            std::unique_lock<std::mutex> lk(lock);
            wake.wait_for(lk, std::chrono::seconds(10), [&] { return go; });
            released = true;
            engine.hold(false);
        });
        std::unique_ptr<QWidget> w = c.open(&engine);
        EXPECT_FALSE(released) << "the window waited for the volumes";
        auto* mic = child<QSlider>(w.get(), c.micSlider);
        auto* speaker = child<QSlider>(w.get(), c.speakerSlider);
        mic->setValue(20);
        mic->setValue(33);
        EXPECT_FALSE(released) << "the teacher's moves waited for the server";
        EXPECT_EQ(33, mic->value());
        {
            std::lock_guard<std::mutex> lk(lock);
            go = true;
        }
        wake.notify_all();

        EXPECT_TRUE(testsupport::waitUntil([&] { return engine.volume(DeviceChoice::kMicrophone) == 33; }, 20000));
        EXPECT_TRUE(testsupport::waitUntil([&] { return speaker->value() == 72; }, 20000)) << speaker->value();
        release.join();
        EXPECT_TRUE(testsupport::waitUntil([] { return threadsNamed("Volumes") == 0; }, 20000));
        QCoreApplication::processEvents();
        EXPECT_EQ(33, mic->value()) << "the volume read before the teacher's move came back over it";
        EXPECT_EQ(QStringList{"0=33"}, engine.sets()) << "only the teacher's last move is set";
    }
}

TEST(VolumeWorker, AWindowGoesAtOnceWhileAReadHangs)
{
    for (const WindowCase& c : kWindows) {
        SCOPED_TRACE(c.name);
        HeldVolumeEngine engine;
        standardDevices(engine);
        engine.hold(true);
        std::unique_ptr<QWidget> w = c.open(&engine);
        ASSERT_TRUE(testsupport::waitUntil([] { return threadsNamed("Volumes") == 1; }));
        w.reset();  // released only after: a window that waited for the read would never go
        engine.hold(false);
        EXPECT_TRUE(testsupport::waitUntil([] { return threadsNamed("Volumes") == 0; }, 20000));
        QCoreApplication::processEvents();  // the read is dropped: nothing reaches the gone window
        // The engine goes after the thread's last call into it (ordered by
        // the engine's lock).
        EXPECT_TRUE(engine.sets().isEmpty());
    }
}
