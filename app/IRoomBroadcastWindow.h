#pragma once
// The broadcast settings window as a desktop share uses it (GUI thread). The
// window hands itself to the room when it is made and takes itself back when
// it goes; the room does not own it.
#include <QString>

class IRoomBroadcastWindow {
public:
    virtual bool StartWork() = 0;  // false: it cannot start now
    virtual bool StopWork() = 0;
    virtual QString GetStreamKey() const = 0;
    virtual QString GetServerAddress() const = 0;  // with "/" appended
    virtual void ToggleShown() = 0;                // shown when hidden, hidden when shown

protected:
    ~IRoomBroadcastWindow() = default;
};
