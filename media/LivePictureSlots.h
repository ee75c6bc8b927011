#pragma once
// The pictures a live player's render thread converts into, in turn: one the
// screen may still hold, one being filled; the GUI thread takes the newest
// filled one when it gets to it. A picture is filled again only once no copy
// of it is left elsewhere, so that playing allocates nothing per picture and
// keeps no picture buffer besides these two.
#include "common/BlockPool.h"
#include "libs/avplayer/H264Decoder.h"

#include <QImage>

#include <functional>
#include <memory>
#include <mutex>

class LivePictureSlots : public avplayer::PictureSink, public std::enable_shared_from_this<LivePictureSlots> {
public:
    // notify runs on the render thread when a picture is ready and no notice
    // is on its way yet; it passes the slots on to the GUI thread, which
    // calls take() there. One notice at a time: the screen takes whatever is
    // newest when it gets to it, so a busy GUI thread never piles up pictures.
    using Notify = std::function<void(std::shared_ptr<LivePictureSlots>)>;
    explicit LivePictureSlots(Notify notify) : m_notify(std::move(notify)) {}

    uint8_t* lend(int width, int height, int* stride) override;
    void filled() override;
    // The picture filled last, if the screen has not taken it yet (GUI thread).
    QImage take();

private:
    // Lends slot (m_next + i) when nobody else holds it. With m_lock.
    void pick(int i, int width, int height);

    const Notify m_notify;               // set by the constructor; called on the render thread
    common::BlockPool m_pictures;        // any thread (its own lock): the slots' pixels, kept while the slots live
    QImage m_slot[2];                    // render thread only (their pixels: shared, atomically counted)
    int m_next = 0;                      // render thread only
    QImage* m_lent = nullptr;            // render thread only: the slot lend gave out
    std::mutex m_lock;                   // guards the two below
    QImage m_pending;                    // guarded by m_lock: filled, not yet taken by the GUI thread
    bool m_notified = false;             // guarded by m_lock: a notice to take m_pending is on its way
};
