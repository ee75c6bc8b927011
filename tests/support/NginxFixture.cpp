#include "NginxFixture.h"

#include "ChildProcess.h"
#include "TestPaths.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {

namespace {

bool portAnswers(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);
    return ok;
}

// Whether process pid itself holds the socket listening on 127.0.0.1:port
// (nginx runs without a master process here): a port that answers may be
// another test's server, which took it between our choice and nginx's bind.
bool listensOn(int pid, int port)
{
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::string inode;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, state, queues, timer, retransmits, uid, timeout, node;
        fields >> slot >> address >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> node;
        if (address == local && state == "0A") {
            inode = node;
            break;
        }
    }
    if (inode.empty())
        return false;
    const std::string wanted = "socket:[" + inode + "]";
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
        std::error_code readError;
        if (std::filesystem::read_symlink(entry.path(), readError).string() == wanted)
            return true;
    }
    return false;
}

std::string rtmpModulePath()
{
    for (const char* p : {"/usr/lib/nginx/modules/ngx_rtmp_module.so", "/usr/share/nginx/modules/ngx_rtmp_module.so"})
        if (access(p, R_OK) == 0)
            return p;
    return {};
}

}  // namespace

NginxFixture::NginxFixture() : NginxFixture(Options()) {}

NginxFixture::NginxFixture(Options options) : m_options(std::move(options)) {}

NginxFixture::~NginxFixture() { stop(); }

bool NginxFixture::start()
{
    std::string nginx = findProgram("nginx");
    if (nginx.empty()) {
        m_error = "nginx is not installed";
        return false;
    }
    std::string module;
    if (m_options.rtmp) {
        module = rtmpModulePath();
        if (module.empty()) {
            m_error = "the nginx rtmp module is not installed";
            return false;
        }
    }
    m_prefix.file("html/.keep");
    m_prefix.file("logs/.keep");
    m_prefix.file("tmp/.keep");
    // Ports chosen here may be taken by another process before nginx binds
    // them: then nginx gives up, and new ones are chosen. Ports kept from an
    // earlier start (a restart) are not changed.
    const bool choose = m_httpPort == 0 && m_rtmpPort == 0;
    for (int attempt = 1;; ++attempt) {
        if (choose) {
            m_httpPort = m_options.http ? freeTcpPort() : 0;
            m_rtmpPort = m_options.rtmp ? freeTcpPort() : 0;
        }
        if (launch(nginx, module))
            return true;
        if (!choose || attempt == 3 || errorLog().find("Address already in use") == std::string::npos)
            return false;
    }
}

bool NginxFixture::launch(const std::string& nginx, const std::string& module)
{
    std::string conf;
    if (m_options.rtmp)
        conf += "load_module " + module + ";\n";
    const std::string p = m_prefix.path();
    std::ofstream(p + "/logs/error.log", std::ios::trunc);
    conf += "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + p + "/nginx.pid;\n";
    conf += "error_log " + p + "/logs/error.log warn;\n";
    conf += "events { worker_connections 256; }\n";
    if (m_options.http) {
        if (!m_httpPort)
            m_httpPort = freeTcpPort();
        conf += "http {\n  access_log " + p + "/logs/access.log;\n"
                "  client_body_temp_path " + p + "/tmp/body;\n  proxy_temp_path " + p + "/tmp/proxy;\n"
                "  fastcgi_temp_path " + p + "/tmp/fcgi;\n  uwsgi_temp_path " + p + "/tmp/uwsgi;\n"
                "  scgi_temp_path " + p + "/tmp/scgi;\n"
                "  types { application/json json; text/html html; application/octet-stream bin; }\n"
                "  default_type application/octet-stream;\n  sendfile on;\n"
                "  server {\n    listen 127.0.0.1:" + std::to_string(m_httpPort) + ";\n"
                "    root " + p + "/html;\n" + m_options.extraHttpServerConf + "\n  }\n}\n";
    }
    if (m_options.rtmp) {
        if (!m_rtmpPort)
            m_rtmpPort = freeTcpPort();
        conf += "rtmp {\n  server {\n    listen 127.0.0.1:" + std::to_string(m_rtmpPort) + ";\n"
                "    chunk_size 4096;\n    application " + m_options.rtmpApp + " {\n      live on;\n      record off;\n" +
                (m_options.rtmpStatusNotices ? "      publish_notify on;\n      play_restart on;\n" : "") +
                "      wait_key on;\n      wait_video off;\n" + m_options.extraRtmpAppConf + "\n    }\n  }\n}\n";
    }
    {
        std::ofstream out(p + "/nginx.conf");
        out << conf;
    }
    // Made before the fork: the child of a process with threads allocates nothing.
    const std::string confFile = p + "/nginx.conf";
    const std::string errorFile = p + "/logs/error.log";
    pid_t pid = fork();
    if (pid == 0) {
        // Keep the child's output out of the test log; errors go to error.log.
        prepareChild();
        execl(nginx.c_str(), nginx.c_str(), "-p", p.c_str(), "-c", confFile.c_str(), "-e", errorFile.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) {
        m_error = "fork failed";
        return false;
    }
    m_pid = pid;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // Up when our nginx holds its ports and answers on them.
        bool up = (!m_options.http || (listensOn(m_pid, m_httpPort) && portAnswers(m_httpPort))) &&
                  (!m_options.rtmp || (listensOn(m_pid, m_rtmpPort) && portAnswers(m_rtmpPort)));
        if (up)
            return true;
        if (childEnded(m_pid)) {
            m_error = "nginx exited: " + errorLog();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_error = "nginx did not come up: " + errorLog();
    stop();
    return false;
}

void NginxFixture::stop() { stopChild(m_pid, 2000); }

std::string NginxFixture::httpUrl(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_httpPort) + path;
}

std::string NginxFixture::rtmpUrl(const std::string& stream) const
{
    return rtmpAppUrl() + "/" + stream;
}

std::string NginxFixture::rtmpAppUrl() const
{
    return "rtmp://127.0.0.1:" + std::to_string(m_rtmpPort) + "/" + m_options.rtmpApp;
}

NginxFixture::Options NginxFixture::Options::rtmpOnly(const std::string& recordPath)
{
    Options options;
    options.http = false;
    options.rtmp = true;
    if (!recordPath.empty())
        options.extraRtmpAppConf =
            "      recorder all {\n        record all;\n        record_path " + recordPath + ";\n      }\n";
    return options;
}

std::string NginxFixture::errorLog() const { return readFile(m_prefix.path() + "/logs/error.log"); }

}  // namespace testsupport
