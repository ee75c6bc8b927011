#pragma once
// The vertical volume pop-up of the room's microphone and speaker buttons:
// one instance drives the speaker's system volume, another the microphone's
// recording level. A new value is applied when the slider moves, when the
// pop-up loses activation or closes, and on a click on its icon (mute, or
// back to the level before muting). It opens above its button and closes on
// any click outside it, with or without a window manager; a click on its
// own button only closes it. The application losing the activation while
// it is open does not close it (the next press anywhere does). The system
// volume is read and set by a worker thread (VolumeWorker): a sound server
// that stalls never holds the pop-up. GUI thread only.
#include <QWidget>

class QTimer;
class VolumeWorker;

namespace Ui {
class VerSliderWidget;
}

class VerSliderWidget : public QWidget {
    Q_OBJECT
public:
    explicit VerSliderWidget(QWidget* parent = nullptr);
    ~VerSliderWidget() override;

    // true: speaker; false: microphone. Asks for the system value anew; the
    // slider shows it when it comes, unless the slider was moved meanwhile.
    void SetMode(bool speaker);
    bool IsSpeakerMode() const { return m_speakerMode; }
    // The last value applied, or read from the system.
    int Value() const { return m_value; }
    // Opens with its bottom just above button, centred on it, and remembers
    // the button: a press on it while open closes the pop-up and goes no
    // further (the button would open it again).
    void ShowAbove(QWidget* button);

signals:
    // A value applied, or a new one read from the system.
    void sgValueChange(int value);

public slots:
    // The apply step: a slider value that differs from the last applied one
    // goes to the system and is announced.
    void onUpdateTimer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void ReleaseButton();
    // A volume read by the worker: shown when it is this mode's.
    void OnVolumeRead(int kind, int volume);
    int Kind() const;

    Ui::VerSliderWidget* ui;     // GUI thread only, like every member
    QTimer* m_timer = nullptr;   // runs the apply step when someone starts it
    VolumeWorker* m_volumes = nullptr;  // reads and sets the system volume off this thread
    QWidget* m_button = nullptr;  // the button it opened from; not owned
    bool m_pressing = false;      // in mousePressEvent: a close there is the press's
    bool m_speakerMode = true;
    int m_value = 30;
};
