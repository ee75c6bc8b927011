#pragma once
// Process-wide constants that many parts of the program read: settings keys,
// translation files, device-check form values and colours, lunar calendar
// names and fixed strings.

namespace vt {

// Settings keys of the chosen devices.
extern const char* const kCameraKey;      // "SelectCamera/DeviceName"
extern const char* const kMicrophoneKey;  // "SelectMicropone/DeviceName"
extern const char* const kSpeakerKey;     // "SelectSpeaker/DeviceName"

// Translation files beside the program.
extern const char* const kTranslationChinese;  // "veltora_ch.qm"
extern const char* const kTranslationOther;    // "veltora_en.qm"

// Device-check form values and report colours.
extern const char* const kFormAccount;
extern const char* const kFormEven;
extern const char* const kFormOdd;
extern const char* const kColorFail;     // "#ff0000"
extern const char* const kColorSuccess;  // "#00ff00"

// Lunar calendar names: index 0 is "*".
extern const char* const kLunarDayNames[31];
extern const char* const kLunarMonthNames[13];

extern const char* const kPhoneAreaCode;  // "86"
// Key handed to the client library to encrypt the remembered password and
// session id.
extern const char* const kPasswordKey;

}  // namespace vt
