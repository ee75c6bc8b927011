#include "device/CamDevSettingWidget.h"
#include "ui_CamDevSettingWidget.h"

#include "app/DeviceChoice.h"

CamDevSettingWidget::CamDevSettingWidget(QWidget* parent) : DeviceSettingBase(parent), ui(new Ui::CamDevSettingWidget)
{
    ui->setupUi(this);
    BindForm();
    ui->radioVideo1->setChecked(true);
}

CamDevSettingWidget::~CamDevSettingWidget() { delete ui; }

bool CamDevSettingWidget::MicrophoneDevices(DeviceList& out)
{
    // The system's capture devices as the device choice listed them last.
    DeviceChoice* choice = DeviceChoice::instance();
    out.clear();
    if (!choice->listed(DeviceChoice::kMicrophone))
        return false;
    for (const QString& name : choice->names(DeviceChoice::kMicrophone))
        out.append({name, name});
    return true;
}

void CamDevSettingWidget::OnClosing()
{
    int mode = 0;
    if (ui->radioVideo1->isChecked())
        mode = 1;
    else if (ui->radioVideo2->isChecked())
        mode = 2;
    else if (ui->radioVideo3->isChecked())
        mode = 3;
    if (mode != 0 && m_videoModeSink)
        m_videoModeSink(mode);
}
