#include "media/LivePictureSlots.h"

#include "media/PooledImage.h"

uint8_t* LivePictureSlots::lend(int width, int height, int* stride)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_lent = nullptr;
    // The slot not filled last, unless the screen still holds it; then the
    // other one.
    for (int i = 0; i < 2 && !m_lent; ++i)
        pick(i, width, height);
    if (!m_lent && !m_pending.isNull()) {
        // The screen has not taken the picture filled last yet and will only
        // ever show the newest: this one takes its place.
        m_pending = QImage();
        for (int i = 0; i < 2 && !m_lent; ++i)
            pick(i, width, height);
    }
    if (!m_lent) {
        // Both held elsewhere, or the size changed: a new picture.
        m_lent = &m_slot[m_next];
        m_next = (m_next + 1) % 2;
        *m_lent = QImage();  // the old pixels go before the new ones come
        *m_lent = PooledImage(m_pictures, width, height, QImage::Format_ARGB32);
        if (m_lent->isNull()) {
            m_lent = nullptr;
            return nullptr;
        }
    }
    *stride = m_lent->bytesPerLine();
    return m_lent->bits();  // detached: no copy
}

void LivePictureSlots::filled()
{
    bool notify = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_lent)
            return;
        m_pending = *m_lent;
        m_lent = nullptr;
        notify = !m_notified;
        m_notified = true;
    }
    if (notify && m_notify)
        m_notify(shared_from_this());
}

QImage LivePictureSlots::take()
{
    std::lock_guard<std::mutex> lock(m_lock);
    QImage picture = m_pending;
    m_pending = QImage();
    m_notified = false;
    return picture;
}

void LivePictureSlots::pick(int i, int width, int height)
{
    QImage& candidate = m_slot[(m_next + i) % 2];
    if (candidate.isDetached() && candidate.width() == width && candidate.height() == height) {
        m_lent = &candidate;
        m_next = (m_next + i + 1) % 2;
    }
}
