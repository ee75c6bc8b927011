// The device check's lists of an engine that lists on a worker thread: the
// window never waits for a listing, a listing that hangs is not joined by
// more (the requests meanwhile make one listing after it), the first lists
// select the engine's devices without changing any, and a dialog closed on
// a listing that hangs goes at once, its listing ending later on its own.
// test-labels: tsan
#include "tests/device/DeviceCheckTestSupport.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <future>
#include <thread>

using namespace devicetest;

namespace {

// Lists a copy of its devices, taken when asked, on the caller's thread;
// each listing waits while the engine is held.
class WorkerListedEngine : public ScriptedEngine {
public:
    std::atomic<int> listings{0};

    DeviceLister deviceLister() override
    {
        DeviceLists all;
        all.cameras = cameras;
        all.mics = mics;
        all.speakers = speakers;
        return [this, all](int kinds) {
            ++listings;
            std::unique_lock<std::mutex> lk(m_lock);
            m_wake.wait(lk, [this] { return !m_held; });
            DeviceLists out;
            out.kinds = kinds;
            if (kinds & kCameraDevices)
                out.cameras = all.cameras;
            if (kinds & kMicrophoneDevices)
                out.mics = all.mics;
            if (kinds & kSpeakerDevices)
                out.speakers = all.speakers;
            return out;
        };
    }
    void hold(bool held)
    {
        {
            std::lock_guard<std::mutex> lk(m_lock);
            m_held = held;
        }
        m_wake.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_held = false;  // guarded by m_lock
};

}  // namespace

TEST(DeviceCheckLists, AHangingListingHoldsNeitherTheWindowNorMoreListings)
{
    WorkerListedEngine engine;
    standardDevices(engine);
    auto dialog = std::make_unique<DeviceCheckDialog>(nullptr, [&] { return &engine; });
    // Nothing is listed before the dialog is shown.
    auto* mics = child<QComboBox>(dialog.get(), "microphoneDevicesCombox");
    EXPECT_EQ(mics->count(), 0);
    EXPECT_EQ(engine.listings, 0);
    EXPECT_EQ(threadsNamed("DeviceList"), 0);

    engine.hold(true);
    dialog->show();
    child<QAbstractButton>(dialog.get(), "micPageBtn")->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return engine.listings == 1; }));
    // The page's re-listing and the pages' entries while the first listing
    // hangs: the window goes on, and no listing starts.
    QTimer* watch = dialog->findChild<QTimer*>("deviceWatchTimer");
    for (int i = 0; i < 5; ++i) {
        QMetaObject::invokeMethod(watch, "timeout");
        child<QAbstractButton>(dialog.get(), i % 2 ? "micPageBtn" : "speakerPageBtn")->click();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(engine.listings, 1);
    EXPECT_EQ(mics->count(), 0);

    // Let go: the lists arrive, then the requests made meanwhile as one
    // listing. The first lists select the engine's devices, changing none.
    engine.hold(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return mics->count() == 2; }));
    EXPECT_EQ(mics->currentData().toString(), "mic1");
    ASSERT_TRUE(testsupport::waitUntil([&] { return engine.listings == 2; }));
    auto* speakers = child<QComboBox>(dialog.get(), "speakerDevicesCombox");
    ASSERT_TRUE(testsupport::waitUntil([&] { return speakers->count() == 2; }));
    EXPECT_EQ(speakers->currentData().toString(), "spk1");
    EXPECT_FALSE(engine.hasPrefix("setMic:"));
    EXPECT_FALSE(engine.hasPrefix("setSpeaker:"));

    dialog.reset();
    EXPECT_TRUE(testsupport::waitUntil([] { return threadsNamed("DeviceList") == 0; }));
}

TEST(DeviceCheckLists, ADialogGoesAtOnceOnAHangingListingWhoseListsAreDropped)
{
    WorkerListedEngine engine;
    standardDevices(engine);
    auto dialog = std::make_unique<DeviceCheckDialog>(nullptr, [&] { return &engine; });
    engine.hold(true);
    dialog->show();
    child<QAbstractButton>(dialog.get(), "micPageBtn")->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return engine.listings == 1; }));

    // Should the dialog wait for the listing, the hold is let go only after
    // a minute, and the dialog is found to have gone after it.
    std::promise<void> gone;
    std::thread release([&, goneSeen = gone.get_future()] {
        goneSeen.wait_for(std::chrono::minutes(1));
        engine.hold(false);
    });
    dialog.reset();
    const bool heldWhenGone = threadsNamed("DeviceList") == 1;
    gone.set_value();
    release.join();
    EXPECT_TRUE(heldWhenGone) << "the dialog waited for its listing";

    // The listing ends on its own; its lists reach nothing (a hand-off to the
    // freed dialog is what the sanitizers' pass would catch), and nothing
    // more is listed.
    EXPECT_TRUE(testsupport::waitUntil([] { return threadsNamed("DeviceList") == 0; }));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(engine.listings, 1);
}
