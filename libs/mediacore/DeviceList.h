#pragma once
// Devices as the system lists them, never invented: V4L2 cameras from
// /dev/video*, PulseAudio sources (microphones) and sinks (speakers) from the
// sound server. An empty list when there is none or no sound server runs.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mediacore {

// Asked again and again while a question to the sound server (or a device's
// opening) waits for an answer: true gives the wait up, as one that had no
// answer (an owner that stopped waits for no server). Empty: never.
using GiveUp = std::function<bool()>;

struct DeviceInfo {
    std::string name;        // what a user reads: card name, device description
    std::string id;          // what capture opens: device path, PulseAudio name
    bool isDefault = false;  // the sound server's default source or sink
};

std::vector<DeviceInfo> listCameras();
// Microphones: sources that are not the monitor of a sink.
std::vector<DeviceInfo> listAudioSources();
// The same, or nothing when a sound server is there but does not answer in
// time (a hung server is not one whose microphones all went).
std::optional<std::vector<DeviceInfo>> listAudioSourcesAnswered(const GiveUp& giveUp = {});
std::vector<DeviceInfo> listAudioSinks();
// Speakers, or nothing when the sound server does not answer in time.
std::optional<std::vector<DeviceInfo>> listAudioSinksAnswered();

// The device whose name or id is wanted. When wanted is empty or matches
// none: the sound server's default device (what naming no device means to a
// desktop), or the first one of a list that has no default (cameras); an
// empty id when the list is empty.
DeviceInfo pickDevice(const std::vector<DeviceInfo>& devices, const std::string& wanted);

}  // namespace mediacore
