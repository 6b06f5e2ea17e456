/*
 * Listens on a loopback port and answers GET requests with files from one folder, adding the
 * configured headers and, when a first script is set, a script tag in the HTML. The constructor
 * binds the socket and starts a thread running Serve, which gives each accepted connection its own
 * thread. There Answer repeats AnswerOne until the connection ends or the server stops. Those
 * threads share the request log under a mutex, and an atomic flag tells their polling loops to
 * finish.
 */
#include "PageServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// The types a static host gives the page's files by their names: a browser
// refuses a stylesheet of any other type.
std::string ContentType(const std::string& extension)
{
    if (extension == ".html")
        return "text/html; charset=utf-8";
    if (extension == ".js")
        return "text/javascript; charset=utf-8";
    if (extension == ".css")
        return "text/css; charset=utf-8";
    if (extension == ".png")
        return "image/png";
    if (extension == ".wasm")
        return "application/wasm";
    if (extension == ".webmanifest")
        return "application/manifest+json";
    return "application/octet-stream";
}

} // namespace

PageServer::PageServer(std::filesystem::path folder, Headers headers, Delays delays, std::string first)
    : m_folder(std::move(folder))
    , m_headers(std::move(headers))
    , m_delays(std::move(delays))
    , m_first(std::move(first))
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname below writes the chosen one back into
    // address, for Url to use.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(m_listener, 16) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the page server cannot listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
    // Started last, since Serve uses the listener at once. Connections made before its first
    // accept wait in the listen queue.
    m_thread = std::thread([this] { Serve(); });
}

PageServer::~PageServer()
{
    // The flag must be set before the join, or Serve would never leave its loop. The listener is
    // closed only after that, so Serve never polls a closed descriptor.
    m_stopping = true;
    m_thread.join();
    close(m_listener);
    // No answer starts after the listener's thread ends.
    for (std::thread& answer : m_answers)
        answer.join();
}

std::string PageServer::Url(const std::string& file) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + "/" + file;
}

void PageServer::Serve()
{
    while (!m_stopping) {
        pollfd ready { m_listener, POLLIN, 0 };
        // The 50 ms timeout bounds how long a stop goes unnoticed when nobody connects.
        if (poll(&ready, 1, 50) <= 0)
            continue;
        const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // A browser asks for a page's files at once, as a host answers them.
        std::lock_guard lock(m_mutex);
        // The lambda holds its own copy of the descriptor and closes it once Answer returns.
        m_answers.emplace_back([this, connection] {
            Answer(connection);
            close(connection);
        });
    }
}

void PageServer::Answer(int connection)
{
    // Requests one after another on the same connection, as a host keeps a
    // connection open for the page's next file; a browser that has to open
    // a connection for each file waits longer than it would for a real host.
    std::string pending;
    while (AnswerOne(connection, pending)) { }
}

bool PageServer::AnswerOne(int connection, std::string& pending)
{
    // The request line and headers; a GET has no body.
    char buffer[4096];
    // A browser may open a connection ahead of a request it never makes.
    while (pending.find("\r\n\r\n") == std::string::npos && pending.size() < 65536) {
        pollfd ready { connection, POLLIN, 0 };
        const int polled = poll(&ready, 1, 50);
        if (polled < 0 || m_stopping)
            return false;
        if (polled == 0)
            continue;
        const ssize_t length = recv(connection, buffer, sizeof buffer, 0);
        if (length <= 0)
            return false;
        pending.append(buffer, std::size_t(length));
    }
    const std::size_t end = pending.find("\r\n\r\n");
    if (end == std::string::npos)
        return false;
    const std::string request = pending.substr(0, end + 4);
    // Bytes past the blank line belong to the next request and stay in pending for the next call.
    pending.erase(0, end + 4);
    std::istringstream line(request.substr(0, request.find("\r\n")));
    std::string method, target;
    line >> method >> target;
    // Drops the leading slash and any query: in "/quillow.js?v=2" the mark is at 11, so 10
    // characters from 1 give "quillow.js". A bare "/" gives an empty name, and so a 404.
    const std::string name = target.substr(1, target.find('?') == std::string::npos ? std::string::npos : target.find('?') - 1);

    std::string status = "200 OK";
    std::string type = "text/html; charset=utf-8";
    std::string body;
    const std::filesystem::path file = m_folder / name;
    std::ifstream stream(file, std::ios::binary);
    if (!m_first.empty() && method == "GET" && name == FirstScriptName) {
        body = m_first;
        type = ContentType(".js");
    } else if (method != "GET" || name.empty() || name.find("..") != std::string::npos || !stream) {
        status = "404 Not Found";
        type = "text/plain";
        body = "not found\n";
    } else {
        body.assign(std::istreambuf_iterator<char>(stream), {});
        type = ContentType(file.extension().string());
        const std::size_t head = body.find("<head>");
        // The tag goes in right after the 6 characters of "<head>", before Content-Length is
        // worked out from the body.
        if (!m_first.empty() && file.extension() == ".html" && head != std::string::npos)
            body.insert(head + 6, std::string("\n<script src=\"") + FirstScriptName + "\"></script>");
    }
    {
        std::lock_guard lock(m_mutex);
        // Logged before the delay and the send, so a test can see a request whose answer is still
        // held back.
        m_requests.push_back(method + " " + target + " " + status.substr(0, 3));
    }
    // Sleeps without the mutex, so other connections carry on meanwhile.
    if (const auto delay = m_delays.find(name); delay != m_delays.end())
        std::this_thread::sleep_for(delay->second);
    // The connection stays open afterwards, so the browser needs the exact length to know where
    // this body ends.
    std::string answer = "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\n";
    for (const auto& [header, value] : m_headers)
        answer += header + ": " + value + "\r\n";
    answer += "\r\n" + body;
    for (std::size_t sent = 0; sent < answer.size();) {
        // One send may take only part of the answer, hence the loop. MSG_NOSIGNAL makes a
        // connection closed by the browser an error here instead of a SIGPIPE that would end the
        // process.
        const ssize_t length = send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (length <= 0)
            return false;
        sent += std::size_t(length);
    }
    return true;
}

std::vector<std::string> PageServer::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::string FileUrl(const std::filesystem::path& file)
{
    return "file://" + std::filesystem::absolute(file).lexically_normal().string();
}
