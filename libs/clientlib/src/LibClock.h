#pragma once
// The wall clock of the class-room service: the local date and time that
// lesson times, entry windows and stamps are read from. Tests may start it
// at a date and time of their choosing; it then runs on from there. Any
// thread may read or set it.
#include <QDateTime>

namespace clientlib {

// The local date and time now.
QDateTime Now();
// From now on Now() runs on from `at`; an invalid `at` goes back to the
// system clock.
void StartClockAt(const QDateTime& at);

}  // namespace clientlib
