#include "device/DeviceListWorker.h"

#include <mutex>
#include <optional>
#include <pthread.h>
#include <thread>

// What the worker and its listing's thread share: the thread leaves its
// lists here and wakes the worker, only while the worker is there.
struct DeviceListWorker::Link {
    std::mutex lock;
    DeviceListWorker* owner = nullptr;  // guarded by lock: null once the worker has gone
    std::optional<DeviceLists> lists;   // guarded by lock: the ended listing's, not yet taken
};

DeviceListWorker::DeviceListWorker(QObject* parent) : QObject(parent), m_link(std::make_shared<Link>())
{
    m_link->owner = this;
}

DeviceListWorker::~DeviceListWorker()
{
    // A listing still running finds no worker when it ends. A hand-off it
    // posted already dies with this object's posted events.
    std::lock_guard<std::mutex> lk(m_link->lock);
    m_link->owner = nullptr;
}

void DeviceListWorker::request(int kinds, DeviceLister lister)
{
    if (!lister || kinds == 0)
        return;
    if (m_busy) {
        m_pendingKinds |= kinds;
        m_pendingLister = std::move(lister);
        return;
    }
    run(kinds, std::move(lister));
}

void DeviceListWorker::run(int kinds, DeviceLister lister)
{
    m_busy = true;
    std::thread([link = m_link, kinds, lister = std::move(lister)] {
        pthread_setname_np(pthread_self(), "DeviceList");
        DeviceLists lists = lister(kinds);
        std::lock_guard<std::mutex> lk(link->lock);
        if (DeviceListWorker* owner = link->owner) {
            // Left under the lock; the worker is only woken: nothing of the
            // listing travels in Qt's queue.
            link->lists = std::move(lists);
            QMetaObject::invokeMethod(owner, "takeListed", Qt::QueuedConnection);
        }
    }).detach();
}

void DeviceListWorker::takeListed()
{
    std::optional<DeviceLists> taken;
    {
        std::lock_guard<std::mutex> lk(m_link->lock);
        taken.swap(m_link->lists);
    }
    if (taken)
        finished(*taken);
}

void DeviceListWorker::finished(const DeviceLists& lists)
{
    m_busy = false;
    if (m_pendingKinds != 0) {
        const int kinds = m_pendingKinds;
        m_pendingKinds = 0;
        run(kinds, std::move(m_pendingLister));
        m_pendingLister = nullptr;
    }
    emit listed(lists);
}
