// The device check dialog's shell: construction, page switching, closing and
// the leave-early question, the help tip, the camera preview's start and
// stop, and watching the device lists while a device page is open.
#include "device/DeviceCheckDialog.h"

#include "app/Logger.h"
#include "app/DeviceChoice.h"
#include "device/DeviceListWorker.h"
#include "app/VolumeWorker.h"
#include "ui_CheckDeviceForm.h"
#include "ui_CheckReporForm.h"
#include "ui_CheckTipForm.h"
#include "widgets/MsgBox.h"
#include "widgets/NcFramelessHelper.h"
#include "widgets/Toast.h"
#include "widgets/StyledBackground.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QMenu>
#include <QSlider>
#include <QWidgetAction>

namespace {

constexpr int kNoticeMs = 3000;

}  // namespace

DeviceCheckDialog::DeviceCheckDialog(QWidget* parent) : DeviceCheckDialog(parent, nullptr) {}

DeviceCheckDialog::DeviceCheckDialog(QWidget* parent, std::function<IMediaEngine*()> engine)
    : ShadowDialogBase(parent), m_engine(std::move(engine)), ui(new Ui::CheckDeviceForm)
{
    playTimer.setObjectName(QStringLiteral("playTimer"));
    micTestTimer.setObjectName(QStringLiteral("micTestTimer"));
    deviceWatchTimer.setObjectName(QStringLiteral("deviceWatchTimer"));
    ui->setupUi(this);

    framelessHelper = new NcFramelessHelper(nullptr);
    framelessHelper->attachWidget(this);
    framelessHelper->setMovable(true);
    framelessHelper->setResizable(false);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

    volumeWorker = new VolumeWorker([this] { return this->engine(); }, this);
    connect(volumeWorker, &VolumeWorker::volumeRead, this, &DeviceCheckDialog::onVolumeRead);
    initCheckInfo();
    initSystemPage();
    initCameraPage();
    initSpeakerPage();
    initMicrophonePage();
    listWorker = new DeviceListWorker(this);
    connect(listWorker, &DeviceListWorker::listed, this, &DeviceCheckDialog::onDevicesListed);
    // An engine listed on the GUI thread fills the lists now; one with a
    // lister of its own is listed when a device page is shown.
    if (!this->engine()->deviceLister())
        requestDevices(kCameraDevices | kSpeakerDevices | kMicrophoneDevices);
    initPageButtons();
    initTipButtons();

    // Devices that come or go (or a sound server that answers again) are
    // heard from the device choice's listing too, sooner than the re-listing.
    connect(DeviceChoice::instance(), &DeviceChoice::listingChanged, this, &DeviceCheckDialog::onChoiceListed);
    deviceWatchTimer.setInterval(kDeviceWatchMs);
    connect(&deviceWatchTimer, &QTimer::timeout, this, &DeviceCheckDialog::watchDevices);
}

DeviceCheckDialog::~DeviceCheckDialog()
{
    // The list worker goes first, without waiting for a listing in progress:
    // no lists reach a dialog on its way out.
    delete listWorker;
    listWorker = nullptr;
    delete volumeWorker;
    volumeWorker = nullptr;
    stopPreview();
    monitorMicrophone(false);
    if (IMediaEngine* e = engine())
        e->stopAudioFile();
    framelessHelper->detachWidget(this);
    framelessHelper->deleteLater();
    delete audioGroup;
    delete reportForm;
    delete ui;
}

IMediaEngine* DeviceCheckDialog::engine() const { return m_engine ? m_engine() : IMediaEngine::instance(); }

void DeviceCheckDialog::initCheckInfo()
{
    struct Entry {
        int page;
        QSharedPointer<CheckBaseInfo> info;
        QWidget* widget;
        const char* name;
    };
    const Entry entries[] = {
        {kSystemPage, QSharedPointer<CheckSystemInfo>::create(), ui->systemPage, QT_TR_NOOP("系统检测")},
        {kCameraPage, QSharedPointer<CheckCameraInfo>::create(), ui->cameraPage, QT_TR_NOOP("摄像头检测")},
        {kSpeakerPage, QSharedPointer<CheckSpeakerInfo>::create(), ui->speakerPage, QT_TR_NOOP("扬声器检测")},
        {kMicrophonePage, QSharedPointer<CheckMicrophoneInfo>::create(), ui->microphonePage, QT_TR_NOOP("麦克风检测")},
    };
    for (const Entry& e : entries) {
        e.info->widget = e.widget;
        e.info->name = tr(e.name);
        e.widget->setProperty("page", e.page);
        checkInfos.insert(e.page, e.info);
    }
    // The system page asks nothing: it is answered from the start. Whether
    // the network passed waits for a measured delay.
    auto system = checker<CheckSystemInfo>(kSystemPage);
    system->checked = true;
    system->networkOk = false;
}

void DeviceCheckDialog::initPageButtons()
{
    if (!pageGroup)
        pageGroup = new QButtonGroup(this);
    pageGroup->addButton(ui->systemPageBtn, kSystemPage);
    pageGroup->addButton(ui->cameraPageBtn, kCameraPage);
    pageGroup->addButton(ui->speakerPageBtn, kSpeakerPage);
    pageGroup->addButton(ui->micPageBtn, kMicrophonePage);
    connect(pageGroup, &QButtonGroup::idClicked, this, &DeviceCheckDialog::onPageButtonClicked, Qt::UniqueConnection);
    goToPage(kSystemPage);
}

void DeviceCheckDialog::initTipButtons()
{
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(ui->badNetworkHelpBtn),
                               static_cast<QAbstractButton*>(ui->camerExceptHelpBtn),
                               static_cast<QAbstractButton*>(ui->btnNoCamTip),
                               static_cast<QAbstractButton*>(ui->microphoneExceptHelpBtn),
                               static_cast<QAbstractButton*>(ui->speakerExceptHelpBtn)})
        connect(b, &QAbstractButton::clicked, this, &DeviceCheckDialog::slotShowTipMenu);
    ui->badNetworkHelpBtn->hide();
    ui->camerExceptHelpBtn->hide();
    ui->microphoneExceptHelpBtn->hide();
    ui->speakerExceptHelpBtn->hide();
}

void DeviceCheckDialog::goToPage(int page)
{
    if (QAbstractButton* b = pageGroup->button(page)) {
        b->setChecked(true);
        emit pageGroup->idClicked(page);
    }
}

void DeviceCheckDialog::onPageButtonClicked(int id)
{
    const int cur = ui->rightStackedWidget->currentWidget()->property("page").toInt();
    if (cur == id)
        return;
    auto target = checkInfos.value(id);
    if (!target || !target->widget)
        return;
    ui->rightStackedWidget->setCurrentWidget(target->widget);

    IMediaEngine* e = engine();
    switch (cur) {
    case kCameraPage:
        stopPreview();
        ui->previewWidget->setUpdatesEnabled(true);
        ui->previewWidget->update();
        break;
    case kSpeakerPage:
        e->stopAudioFile();
        if (playTimer.isActive())
            playTimer.stop();
        break;
    case kMicrophonePage:
        if (micTestTimer.isActive())
            micTestTimer.stop();
        monitorMicrophone(false);
        break;
    default:
        break;
    }

    switch (id) {
    case kCameraPage:
        recheckCameras();
        break;
    case kSpeakerPage:
        recheckSpeakers();
        resetSpeakerTest();
        break;
    case kMicrophonePage:
        monitorMicrophone(true);
        recheckMicrophones();
        resetMicrophoneInfo();
        refreshMicrophonePage();
        break;
    default:
        break;
    }
    if (id == kSystemPage)
        deviceWatchTimer.stop();
    else
        deviceWatchTimer.start();
}

bool DeviceCheckDialog::isAllChecked() const
{
    for (const auto& info : checkInfos) {
        if (info && !info->checked)
            return false;
    }
    return true;
}

void DeviceCheckDialog::on_closeBtn_clicked()
{
    if (isAllChecked()) {
        close();
        return;
    }
    // One question box per dialog, kept with it: a second dialog or the end
    // of the program never reaches a box another dialog made.
    if (!leaveBox) {
        leaveBox = new MsgBox(this, false, 0);
        leaveBox->setObjectName(QStringLiteral("leaveCheckBox"));
    }
    leaveBox->SetMsgText(tr("设备检测尚未完成，您确定要离开吗？"), QString());
    leaveBox->SetButtonText(true, tr("确定"), tr("取消"));
    leaveBox->ShowMsg(
        [](bool ok, void* dialog) {
            if (ok)
                static_cast<DeviceCheckDialog*>(dialog)->close();
        },
        this);
}

void DeviceCheckDialog::slotShowTipMenu()
{
    auto* source = qobject_cast<QWidget*>(sender());
    if (!source)
        return;
    QMenu menu;
    menu.setObjectName(QStringLiteral("tipMenu"));
    menu.setAttribute(Qt::WA_TranslucentBackground);
    menu.setWindowFlags(menu.windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    menu.setStyleSheet(QStringLiteral("QWidget{background:rgba(0,0,0,100);color:white;}QLabel{background:transparent;}"));
    auto* tip = new QWidget(&menu);
    Ui::Form tipForm;
    tipForm.setupUi(tip);
    auto* action = new QWidgetAction(&menu);
    action->setDefaultWidget(tip);
    menu.addAction(action);
    menu.exec(source->mapToGlobal(QPoint(0, -tip->height())));
}

bool DeviceCheckDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->previewWidget && event->type() == QEvent::Show) {
        QTimer::singleShot(1, this, [this] {
            if (ui->previewWidget->isVisible() && engine()->canPreviewVideo() != 0)
                startPreview();
        });
    }
    return ShadowDialogBase::eventFilter(watched, event);
}

void DeviceCheckDialog::paintEvent(QPaintEvent*)
{
    PaintStyledBackground(this);
}

void DeviceCheckDialog::hideEvent(QHideEvent* event)
{
    // A hidden dialog keeps no camera open; showing the camera page again
    // restarts the preview through its show event.
    stopPreview();
    deviceWatchTimer.stop();
    // Nor a microphone or a test sound. A playback window cut short proves
    // nothing: the speaker test waits for a new press of play.
    monitorMicrophone(false);
    engine()->stopAudioFile();
    if (playTimer.isActive()) {
        playTimer.stop();
        ui->playBtn->setProperty("status", "start");
        refreshSpeakerButtons();
    }
    ShadowDialogBase::hideEvent(event);
}

void DeviceCheckDialog::showEvent(QShowEvent* event)
{
    ShadowDialogBase::showEvent(event);
    if (reportShown())
        return;  // shown again on the report: no device to read or watch
    switch (currentPage()) {
    case kCameraPage:
        recheckCameras();
        break;
    case kSpeakerPage:
        recheckSpeakers();
        break;
    case kMicrophonePage:
        // Shown again on the microphone page: its level bar moves again.
        monitorMicrophone(true);
        recheckMicrophones();
        break;
    default:
        return;
    }
    deviceWatchTimer.start();
}

int DeviceCheckDialog::currentPage() const
{
    return ui->rightStackedWidget->currentWidget()->property("page").toInt();
}

bool DeviceCheckDialog::reportShown() const { return reportWidget && !reportWidget->isHidden(); }

bool DeviceCheckDialog::microphonePageOnScreen() const
{
    return isVisible() && currentPage() == kMicrophonePage && !reportShown();
}

void DeviceCheckDialog::monitorMicrophone(bool on)
{
    if (micMonitorOn == on)
        return;
    micMonitorOn = on;
    engine()->enableMicrophoneMonitor(on);
}

void DeviceCheckDialog::requestDevices(int kinds)
{
    IMediaEngine* e = engine();
    if (DeviceLister lister = e->deviceLister()) {
        listWorker->request(kinds, std::move(lister));
        return;
    }
    DeviceLists lists;
    lists.kinds = kinds;
    if (kinds & kCameraDevices)
        e->getVideoDevices(lists.cameras);
    if (kinds & kSpeakerDevices)
        e->getOutputAudioDevices(lists.speakers);
    if (kinds & kMicrophoneDevices)
        e->getInputAudioDevices(lists.mics);
    onDevicesListed(lists);
}

void DeviceCheckDialog::onDevicesListed(const DeviceLists& lists)
{
    if (lists.kinds & kCameraDevices)
        applyCameras(lists.cameras);
    if (lists.kinds & kSpeakerDevices)
        applySpeakers(lists.speakers);
    if (lists.kinds & kMicrophoneDevices)
        applyMicrophones(lists.mics);
}

void DeviceCheckDialog::onVolumeRead(int kind, int volume)
{
    const bool speaker = kind == DeviceChoice::kSpeaker;
    QSlider* slider = speaker ? ui->speakerVolumeSlider : ui->microhoneVolumeSlider;
    volume = qBound(0, volume, 100);
    {
        const QSignalBlocker blocker(slider);
        slider->setValue(volume);
    }
    (speaker ? ui->speakerLevelLabel : ui->micVolumeLevelLabel)->setText(QString::number(volume));
}

void DeviceCheckDialog::startPreview()
{
    IMediaEngine* e = engine();
    previewPictureArrived = false;
    connect(e, &IMediaEngine::sigPreviewPictureArrived, this, &DeviceCheckDialog::onPreviewPicture,
            Qt::UniqueConnection);
    connect(e, &IMediaEngine::sigLocalDeviceLost, this, &DeviceCheckDialog::noticeDeviceLost, Qt::UniqueConnection);
    e->previewVideo(reinterpret_cast<quintptr>(ui->previewWidget), true);
    previewRunning = true;
    refreshCameraAnswers();
}

void DeviceCheckDialog::stopPreview()
{
    if (!previewRunning)
        return;
    previewRunning = false;
    previewPictureArrived = false;
    engine()->previewVideo(reinterpret_cast<quintptr>(this), false);
    refreshCameraAnswers();
}

void DeviceCheckDialog::watchDevices()
{
    if (!isVisible() || reportShown()) {
        deviceWatchTimer.stop();
        return;
    }
    const int page = currentPage();
    if (page == kCameraPage)
        recheckCameras();
    else if (page == kSpeakerPage)
        recheckSpeakers();
    else if (page == kMicrophonePage)
        recheckMicrophones();
}

void DeviceCheckDialog::onChoiceListed(int kind)
{
    if (!deviceWatchTimer.isActive())
        return;  // no device page on screen
    const int page = currentPage();
    if (page == kCameraPage && kind == DeviceChoice::kCamera)
        recheckCameras();
    else if (page == kSpeakerPage && kind == DeviceChoice::kSpeaker)
        recheckSpeakers();
    else if (page == kMicrophonePage && kind == DeviceChoice::kMicrophone)
        recheckMicrophones();
}

void DeviceCheckDialog::noticeDeviceLost(const QString& text)
{
    Logger::instance()->Log(LOG_WARN, "DeviceCheckDialog::noticeDeviceLost", "%s", text.toUtf8().constData());
    Toast::ShowToast(text, this, kNoticeMs);
}

QStringList DeviceCheckDialog::fillDeviceCombo(QComboBox* box, int kind, const QList<DevicePair>& devices,
                                               const QString& current, const QString& placeholder)
{
    const QSignalBlocker blocker(box);
    box->clear();
    QStringList ids;
    if (devices.isEmpty()) {
        box->addItem(placeholder, QVariant());
        return ids;
    }
    for (const DevicePair& d : devices) {
        ids << d.first;
        box->addItem(QIcon(), d.second, d.first);
    }
    box->setCurrentIndex(ids.lastIndexOf(DeviceChoice::instance()->among(DeviceChoice::Kind(kind), ids, current)));
    return ids;
}

DeviceCheckDialog::Relisted DeviceCheckDialog::relistDevices(QComboBox* box, int kind, QStringList& shown,
                                                             const QList<DevicePair>& devices,
                                                             const QString& current, const QString& placeholder,
                                                             const QString& allGone,
                                                             const QString& replaced)
{
    QStringList ids;
    for (const DevicePair& d : devices)
        ids << d.first;
    if (ids == shown)
        return Relisted::kSame;
    const QString chosen = box->currentData().toString();
    shown = fillDeviceCombo(box, kind, devices, ids.contains(chosen) ? chosen : current, placeholder);
    if (chosen.isEmpty())
        return ids.isEmpty() ? Relisted::kSame : Relisted::kAppeared;
    if (ids.contains(chosen))
        return Relisted::kSame;
    noticeDeviceLost(ids.isEmpty() ? allGone : replaced);
    return Relisted::kLost;
}

void DeviceCheckDialog::setStepImage(QPushButton* button, const QString& picture)
{
    const QString url = QStringLiteral("border-image: url(:/setting/res/setting/%1);").arg(picture);
    button->setStyleSheet(QStringLiteral("QPushButton\n{\n    min-width:82px;\n    min-height:82px;\n\tmax-height:82px;\n"
                                         "\tbackground:transparent;\n\t%1\n}\nQPushButton::hover\n{\n"
                                         "\tbackground:transparent;\n\t%1\n}\nQPushButton::pressed\n{\n"
                                         "\tbackground:transparent;\n\t%1\n}")
                              .arg(url));
}
