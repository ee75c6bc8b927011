#include "LoopSleep.h"

#include "ThreadClock.h"

#include <glib.h>

#include <mutex>

namespace testsupport {
namespace {

// The context whose polls are measured (the first thread's to ask; another
// thread's loop is not measured and its count stays 0), and the poll they
// went through before: set once, under s_install, before the measured poll
// runs.
std::mutex s_install;
GMainContext* s_context = nullptr;
GPollFunc s_innerPoll = nullptr;

// The polling thread's own count (the context is polled by its owner).
thread_local int64_t t_sleptNs = 0;

gint MeasuredPoll(GPollFD* fds, guint count, gint timeoutMs)
{
    const ThreadTimes before = readThreadTimes();
    const gint ready = s_innerPoll(fds, count, timeoutMs);
    const ThreadTimes after = readThreadTimes();
    if (before.known && after.known) {
        const int64_t slept = (after.wallNs - before.wallNs) - (after.ranNs - before.ranNs) -
                              (after.queuedNs - before.queuedNs);
        if (slept > 0)
            t_sleptNs += slept;
    }
    return ready;
}

}  // namespace

int64_t loopSleptNs()
{
    GMainContext* context = g_main_context_get_thread_default();
    if (!context)
        context = g_main_context_default();
    {
        std::lock_guard<std::mutex> lock(s_install);
        if (!s_context) {
            s_context = context;
            s_innerPoll = g_main_context_get_poll_func(context);
            g_main_context_set_poll_func(context, MeasuredPoll);
        }
    }
    return t_sleptNs;
}

}  // namespace testsupport
