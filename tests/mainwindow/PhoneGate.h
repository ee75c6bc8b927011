#pragma once
// A student's phone in place of its client's camera: the stream server's
// publish callback sends a publish of that student's camera stream
// (stu_<room>_<id>) without the phone's mark ("phone=1" in its address) to
// another name, so the stream under the name is the phone's; every other
// publish goes through. Notes when the server took each of the phone's
// publishes.
#include "HttpFixture.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace roomtest {

class PhoneGate {
public:
    using Clock = std::chrono::steady_clock;

    explicit PhoneGate(std::string student) : m_student(std::move(student)) {}

    bool start()
    {
        m_http.server().Post("/publish", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string name = req.get_param_value("name");
            const std::string tail = "_" + m_student;
            const bool camera =
                name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
            if (camera && req.get_param_value("phone") == "1") {
                std::lock_guard<std::mutex> lock(m_lock);
                m_phone.push_back(Clock::now());
            } else if (camera) {
                res.status = 302;
                res.set_header("Location", name + "_client");
                return;
            }
            res.status = 200;
        });
        return m_http.start();
    }
    // The lines for the RTMP application.
    std::string rtmpConf() const { return "      on_publish " + m_http.url("/publish") + ";"; }
    std::vector<Clock::time_point> phonePublishes() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_phone;
    }

private:
    const std::string m_student;             // set by the constructor; the server's threads read it
    testsupport::HttpFixture m_http;
    mutable std::mutex m_lock;
    std::vector<Clock::time_point> m_phone;  // guarded by m_lock
};

}  // namespace roomtest
