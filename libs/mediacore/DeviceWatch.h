#pragma once
// Hears devices come and go, without listing them: the sound server's
// microphones and speakers (its events over a connection of the watch's
// own, made again when the server goes and comes back, and as soon as one
// starts where none ran) and the system's cameras (video nodes made, removed
// or given their rights in the device folder). Each change calls changed()
// with the kinds it may concern, on the watch's own thread; a burst of
// events calls it several times. The watch tells only that something
// changed: whoever lists the devices lists them again.
//
// Nothing of it waits for the sound server: a server that stands still
// sends no events, and the watch ends at once all the same.
#include "libs/mediacore/MediaLog.h"

#include <functional>
#include <memory>
#include <string>

namespace mediacore {

class DeviceWatch {
public:
    enum Kinds : unsigned { kMicrophones = 1, kCameras = 2, kSpeakers = 4 };
    using Changed = std::function<void(unsigned kinds)>;

    // Starts hearing; what it could not hear, and the sound server heard,
    // lost and heard again, go to log. cameraFolder is where the video
    // nodes are made.
    explicit DeviceWatch(Changed changed, LogSink log = {}, const std::string& cameraFolder = "/dev");
    ~DeviceWatch();
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

    // The sound server's events are heard now (for tests and the log).
    bool hearsSoundServer() const;

private:
    struct Loop;
    std::unique_ptr<Loop> m_loop;
};

}  // namespace mediacore
