#pragma once
// A camera for tests on machines without one. Qt's GStreamer camera backend
// takes its camera source and its video source from the environment; this
// registers a camera source of our own that the backend lists as two
// cameras ("primary", "secondary") without any /dev/video device, and
// names GStreamer's test pattern (videotestsrc, whose noise corner moves in
// every frame) as the picture. Everything else is GStreamer's own camera
// path (camerabin, wrappercamerabinsrc, conversion and the viewfinder), so
// the test needs the same plugins a real camera does.

namespace testsupport {

// Registers the source and sets the environment; call before the first
// QCamera or QCameraInfo of the process. False (with a message on stderr)
// when GStreamer's camera plugins are missing.
bool UseTestCamera();

}  // namespace testsupport
