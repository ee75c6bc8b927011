#pragma once
// Tells a function each time a widget is shown or hidden, whoever shows or
// hides it (its own close button, a lost activation, a reset, its owner).
// The watch is the widget's child and goes with it. GUI thread only.
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <functional>
#include <utility>

class VisibilityWatch : public QObject {
public:
    // changed(shown) runs after each show and hide of w.
    static void Watch(QWidget* w, std::function<void(bool shown)> changed)
    {
        w->installEventFilter(new VisibilityWatch(w, std::move(changed)));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
            m_changed(static_cast<QWidget*>(watched)->isVisible());
        return false;
    }

private:
    VisibilityWatch(QWidget* w, std::function<void(bool)> changed) : QObject(w), m_changed(std::move(changed)) {}

    std::function<void(bool)> m_changed;
};
