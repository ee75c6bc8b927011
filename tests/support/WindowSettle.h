#pragma once
// Placing a window on a real X server for a test. The server answers moves
// and resizes in its own time, and answers to earlier requests that come in
// late move the window back to where those put it: r is set again until the
// window has held it for 300 ms without a move or resize (a minute at most),
// so that a position read or a click aimed from it afterwards holds.
#include "QtWait.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QRect>
#include <QWidget>

namespace testsupport {

inline bool settleWindowAt(QWidget* w, const QRect& r, int maxMs = 60000)
{
    struct Watch : QObject {
        QElapsedTimer quiet;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Move || e->type() == QEvent::Resize)
                quiet.restart();
            return false;
        }
    } watch;
    watch.quiet.start();
    w->installEventFilter(&watch);
    w->setGeometry(r);
    const bool held = waitUntil(
        [&] {
            if (w->geometry() != r) {
                w->setGeometry(r);
                watch.quiet.restart();
            }
            return watch.quiet.elapsed() >= 300;
        },
        maxMs);
    w->removeEventFilter(&watch);
    return held;
}

}  // namespace testsupport
