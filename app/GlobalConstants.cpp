#include "app/GlobalConstants.h"

namespace vt {

const char* const kCameraKey = "SelectCamera/DeviceName";
const char* const kMicrophoneKey = "SelectMicropone/DeviceName";
const char* const kSpeakerKey = "SelectSpeaker/DeviceName";

const char* const kTranslationChinese = "veltora_ch.qm";
const char* const kTranslationOther = "veltora_en.qm";

const char* const kFormAccount = "account";
const char* const kFormEven = "even";
const char* const kFormOdd = "odd";
const char* const kColorFail = "#ff0000";
const char* const kColorSuccess = "#00ff00";

const char* const kLunarDayNames[31] = {
    "*",    "初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八", "初九", "初十",
    "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十",
    "廿一", "廿二", "廿三", "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十"};
const char* const kLunarMonthNames[13] = {"*",    "正月", "二月", "三月", "四月", "五月", "六月",
                                          "七月", "八月", "九月", "十月", "冬月", "腊月"};

const char* const kPhoneAreaCode = "86";
const char* const kPasswordKey = "tamblor592";

}  // namespace vt
