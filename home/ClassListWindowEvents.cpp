// The home window's own window behaviour: closing ends the program, the
// rounded shape, dragging by the title band, the style-sheet background and
// a show after a class that paints in turns.
#include "home/ClassListWidget.h"
#include "ui_ClassListWidget.h"

#include "app/CData.h"
#include "home/CalendarWdg.h"
#include "widgets/RoundedMask.h"
#include "widgets/StyledBackground.h"

#include <QCloseEvent>
#include <QHideEvent>
#include <QShowEvent>
#include <QTimer>

namespace {

// The top band (window coordinates) that drags the frameless window.
constexpr int kDragBand = 66;
constexpr qreal kCornerRadius = 4.0;
// A pane shown after the window waits for the window's (or the last pane's)
// paint, looked for this often, this many times at most.
constexpr int kPaneLookMs = 2;
constexpr int kPaneLooks = 50;

}  // namespace

void ClassListWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    shownBefore = true;
    if (!pendingPanes.empty() && !panesComing) {
        panesComing = true;
        paintsAtPane = paints;
        paneWaits = 0;
        QTimer::singleShot(kPaneLookMs, this, &ClassListWidget::showNextPane);
    }
}

void ClassListWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || !shownBefore)
        return;
    // Shown again (after a class), a window is laid out and painted whole in
    // one turn of the event loop: every widget of its style sheets at once,
    // tens of milliseconds on a busy machine, with nothing else handled
    // meanwhile. Its two largest panes, the month's days and the day's
    // classes, are hidden while the window is, so that its show lays out
    // and paints the rest alone; each comes in a paint of its own after
    // that, one after another, keeping its place in the layout meanwhile.
    for (QWidget* pane : {static_cast<QWidget*>(calendar), static_cast<QWidget*>(ui->stackClassList)}) {
        if (!pane || pane->isHidden())
            continue;  // hidden by the program, or still waiting for its turn
        QSizePolicy policy = pane->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        pane->setSizePolicy(policy);
        pane->hide();
        pendingPanes.emplace_back(pane);
    }
}

void ClassListWidget::showNextPane()
{
    if (pendingPanes.empty() || !isVisible()) {
        panesComing = false;  // the next show brings the rest
        return;
    }
    // The window (or the last pane) has not been painted yet: the next pane
    // waits for that paint, a short while at most.
    if (paints == paintsAtPane && ++paneWaits < kPaneLooks) {
        QTimer::singleShot(kPaneLookMs, this, &ClassListWidget::showNextPane);
        return;
    }
    QPointer<QWidget> pane = pendingPanes.front();
    pendingPanes.erase(pendingPanes.begin());
    paintsAtPane = paints;
    paneWaits = 0;
    if (pane)
        pane->show();
    if (!pendingPanes.empty())
        QTimer::singleShot(kPaneLookMs, this, &ClassListWidget::showNextPane);
    else
        panesComing = false;
}

void ClassListWidget::closeEvent(QCloseEvent* event)
{
    // The first close of the home, login or room window during one exit wins.
    if (!CData::instance()->IsAppExiting()) {
        CData::instance()->SetAppExiting(true);
        emit exitApp();
    }
    QWidget::closeEvent(event);
}

void ClassListWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    SetRoundedMask(this, kCornerRadius);
}

void ClassListWidget::mousePressEvent(QMouseEvent* event)
{
    m_drag.Press(this, event, kDragBand);
    QWidget::mousePressEvent(event);
}

void ClassListWidget::mouseMoveEvent(QMouseEvent* event)
{
    m_drag.Move(this, event);
    QWidget::mouseMoveEvent(event);
}

void ClassListWidget::mouseReleaseEvent(QMouseEvent* event)
{
    m_drag.Release(event);
    QWidget::mouseReleaseEvent(event);
}

void ClassListWidget::paintEvent(QPaintEvent* event)
{
    ++paints;
    PaintStyledBackground(this);
    QWidget::paintEvent(event);
}
