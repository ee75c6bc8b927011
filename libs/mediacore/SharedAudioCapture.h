#pragma once
// One capture per sound device: the captures of one device in one format
// (sample rate, channels) read a single running capture of it. The first
// one opens the device; a later one joins the running capture at once; the
// device is closed when the last one stops. Each one gets every block in
// its own copy (a sink may change its samples), and its sink and log are
// called only between its start and its stop.
#include "libs/mediacore/CaptureSource.h"

#include <functional>
#include <memory>

namespace mediacore {

// Makes the capture that really reads the device, handing its blocks and
// log lines to the given sinks.
using AudioOpener = std::function<std::unique_ptr<CaptureSource>(AudioSink sink, LogSink log)>;

// A capture of input that shares the running capture of the same device and
// format, or opens one through open.
std::unique_ptr<CaptureSource> makeSharedAudioCapture(const DeviceInput& input, int sampleRate, int channels,
                                                      AudioSink sink, LogSink log, AudioOpener open);

}  // namespace mediacore
