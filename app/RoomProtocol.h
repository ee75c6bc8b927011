#pragma once
// The room's protocol values, named once for the sender and the receiver:
// the live mode (which is also the type of a shared or played stream and the
// display widget's play state), the control commands that the tool panels
// send to the main window, and the room layout of the live configuration.
// The numbers are the ones the client library and the live configuration
// carry; tools/check-protocol-values.py checks that no other file writes
// them as bare numbers or names them again.
#include <QMetaType>

// The live mode (`CData::GetLiveMode`). A stream carries the mode it was
// started in, so the room's share type and play type and the display's play
// state take the same values; `None` is "no stream".
enum class LiveMode : int {
    None = 0,
    Audio = 1,          // audio only
    Camera = 2,         // camera video
    Desktop = 3,        // desktop sharing through the broadcast settings window
    HdCamera = 4,       // the HD camera's big video (an external encoder's stream plays as this too)
    Mp4Recording = 10,  // a room recorded as an MP4 file (set at room entry)
};

// The control commands of the tool panels to the main window
// (`sgControlCmd` to `MainWindow::onControlCmd`).
enum class ControlCmd : int {
    Question = 1,           // the palette's quiz button: the set-up or statistics panel
    QuestionPublished = 2,  // a question was published: the statistics panel starts
    QuestionFolded = 3,     // the quiz statistics folded (true) or unfolded (student side)
    Lottery = 4,            // the palette's lottery button: the set-up or result panel
    LotteryStarted = 5,     // a draw started: the result panel
    Countdown = 6,          // the palette's countdown button
    Advert = 7,             // the palette's advert button: the second product panel
};

// The room layout of the live configuration (`CData::GetLayout`).
enum class RoomLayout : int {
    Board = 1,    // the display widget floats over the whiteboard, in its corner or whole
    DockTop = 2,  // the display widget sits at the top of the right dock
};

// Signals and spies carry them.
Q_DECLARE_METATYPE(LiveMode)
Q_DECLARE_METATYPE(ControlCmd)
