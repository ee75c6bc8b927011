#include "mainwindow/popups/VerSliderWidget.h"
#include "ui_VerSliderWidget.h"

#include "app/DeviceChoice.h"
#include "app/VolumeWorker.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTimer>

VerSliderWidget::VerSliderWidget(QWidget* parent) : QWidget(parent), ui(new Ui::VerSliderWidget)
{
    ui->setupUi(this);
    // A pop-up: a click anywhere else closes it, also where no window
    // manager sends activation changes.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(24, 126);
    setStyleSheet("QWidget{ border-image: url(:/main/res/main/volumebkslider.png); }");
    installEventFilter(this);
    ui->labDev->installEventFilter(this);
    m_volumes = new VolumeWorker(this);
    connect(m_volumes, &VolumeWorker::volumeRead, this, &VerSliderWidget::OnVolumeRead);
    SetMode(true);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &VerSliderWidget::onUpdateTimer);
}

VerSliderWidget::~VerSliderWidget() { delete ui; }

void VerSliderWidget::SetMode(bool speaker)
{
    m_speakerMode = speaker;
    ui->labDev->setStyleSheet(speaker ? "border-image: url(:/main/res/main/volume2.png);"
                                      : "border-image: url(:/main/res/main/mic2.png);");
    ui->verticalSlider->setRange(0, 100);
    // The last value known stands until the system's comes.
    ui->verticalSlider->setValue(m_value);
    m_volumes->read(Kind());
    connect(ui->verticalSlider, &QSlider::valueChanged, this, &VerSliderWidget::onUpdateTimer,
            Qt::UniqueConnection);
}

int VerSliderWidget::Kind() const { return m_speakerMode ? DeviceChoice::kSpeaker : DeviceChoice::kMicrophone; }

void VerSliderWidget::OnVolumeRead(int kind, int volume)
{
    if (kind != Kind())
        return;
    // Known before the slider moves to it: nothing is applied back. The
    // room's button shows what the system has (muted or not).
    const int read = qBound(0, volume, 100);
    if (read == m_value && ui->verticalSlider->value() == read)
        return;
    m_value = read;
    ui->verticalSlider->setValue(m_value);
    emit sgValueChange(m_value);
}

void VerSliderWidget::onUpdateTimer()
{
    const int slider = ui->verticalSlider->value();
    if (slider == m_value)
        return;
    m_value = slider;
    m_volumes->set(Kind(), m_value);
    emit sgValueChange(m_value);
}

bool VerSliderWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->labDev && event->type() == QEvent::MouseButtonRelease) {
        if (ui->verticalSlider->value() < 2) {
            ui->verticalSlider->setValue(qMax(property("preValue").toInt(), 5));
        } else {
            setProperty("preValue", ui->verticalSlider->value());
            ui->verticalSlider->setValue(0);
        }
        onUpdateTimer();
    } else if (watched == this && event->type() == QEvent::Show) {
        SetMode(m_speakerMode);
        raise();
    } else if (watched == this && event->type() == QEvent::WindowDeactivate) {
        onUpdateTimer();
        hide();
    } else if (watched == this && event->type() == QEvent::Hide) {
        onUpdateTimer();
        ReleaseButton();
    }
    return QWidget::eventFilter(watched, event);
}

void VerSliderWidget::ReleaseButton()
{
    if (!m_button)
        return;
    // The press on the button opened the pop-up, which then took the
    // release: the button would stay drawn pressed, into the next room,
    // however the pop-up closed (by that button, elsewhere, by leaving).
    if (auto* button = qobject_cast<QAbstractButton*>(m_button); button && button->isDown())
        button->setDown(false);
    // The pop-up had the pointer while it was open, so its button never
    // heard that the pointer left: it would keep its hover look, into the
    // next room, until the pointer crossed it again.
    if (!m_button->testAttribute(Qt::WA_UnderMouse)
        || m_button->rect().contains(m_button->mapFromGlobal(QCursor::pos())))
        return;
    m_button->setAttribute(Qt::WA_UnderMouse, false);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(m_button, &leave);
    m_button->update();
}

void VerSliderWidget::ShowAbove(QWidget* button)
{
    m_button = button;
    const QPoint at = button->mapToGlobal(QPoint(button->width() / 2, 0));
    move(at.x() - width() / 2, at.y() - height() - 2);
    show();
}

void VerSliderWidget::closeEvent(QCloseEvent* event)
{
    // The application closes every pop-up when it loses the activation. A
    // press on the room window while another window has the activation
    // (the room window just shown again, another program) hands it over in
    // steps, and on a busy machine a step with no active window at all can
    // come after the pop-up that very press opened: it would close at once
    // and the click would be lost. The pop-up holds the pointer, so the
    // next press anywhere still closes it.
    if (!m_pressing && QGuiApplication::applicationState() != Qt::ApplicationActive) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void VerSliderWidget::mousePressEvent(QMouseEvent* event)
{
    // A press outside a pop-up reaches the pop-up first and closes it; on its
    // own button it must not be handed on, or the button opens it again.
    if (m_button && !rect().contains(event->pos())
        && m_button->rect().contains(m_button->mapFromGlobal(event->globalPos())))
        setAttribute(Qt::WA_NoMouseReplay);
    // A press outside closes the pop-up, whatever window has the activation.
    m_pressing = true;
    QWidget::mousePressEvent(event);
    m_pressing = false;
}
