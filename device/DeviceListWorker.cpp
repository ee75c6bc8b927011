#include "device/DeviceListWorker.h"

DeviceListWorker::DeviceListWorker(QObject* parent) : QObject(parent), m_context(std::make_unique<QObject>())
{
    m_thread.setObjectName(QStringLiteral("DeviceList"));
    m_context->moveToThread(&m_thread);
}

DeviceListWorker::~DeviceListWorker()
{
    m_thread.quit();
    m_thread.wait();
    // The thread has ended: its object can go from here.
    m_context.reset();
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
    if (!m_thread.isRunning())
        m_thread.start();
    m_busy = true;
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, kinds, lister] {
            const DeviceLists lists = lister(kinds);
            // Dropped unread when this object goes first: it waits for the
            // thread, and the posted call dies with it.
            QMetaObject::invokeMethod(this, [this, lists] { finished(lists); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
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
