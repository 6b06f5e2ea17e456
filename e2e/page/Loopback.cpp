/*
 * Blocking loopback TCP for two small clients, a WebSocket and a one-shot HTTP request, both built
 * on the same connect, send and read helpers. Whatever the WebSocket reads goes into one buffer
 * that outlives each call; the constructor strips the handshake reply from it, and Receive then
 * cuts frames off its front and joins their payloads into messages. Waits for incoming data are
 * measured against a fixed deadline on the steady clock, so interrupted or partial reads do not
 * extend them. Failures in the socket calls that connect, send or read surface as EBrowserError.
 */
#include "Loopback.h"

#include "BrowserPage.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <random>

namespace {

// Returns a connected blocking socket that the caller must close. SOCK_CLOEXEC keeps it from
// leaking into programs this process executes.
int Connect(uint16_t port)
{
    const int connection = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connection < 0 || connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (connection >= 0)
            close(connection);
        throw EBrowserError("nothing listens on 127.0.0.1:" + std::to_string(port));
    }
    return connection;
}

// send may take only part of the bytes: if 60 of 100 go, the next turn offers the 40 from offset
// 60. An empty string sends nothing.
void SendAll(int connection, const std::string& bytes)
{
    for (std::size_t sent = 0; sent < bytes.size();) {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE
        // and by default end the process, instead of giving an error to throw.
        const ssize_t length = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            throw EBrowserError("the browser's driver has gone");
        sent += std::size_t(length);
    }
}

// Some means "try again", not that bytes arrived: an interrupted call also gives it, with the
// buffer unchanged, so callers loop and check the buffer themselves.
enum class Read { Some, TimedOut, Closed };

// Reads what is there into `buffer`, waiting up to `until`.
Read ReadSome(int connection, std::string& buffer, std::chrono::steady_clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd ready { connection, POLLIN, 0 };
    // A negative timeout would make poll wait forever, so a deadline already past becomes 0, which
    // still picks up data that is waiting.
    const int polled = poll(&ready, 1, int(std::max<int64_t>(0, left.count())));
    if (polled < 0 && errno == EINTR)
        return Read::Some;
    if (polled <= 0)
        return Read::TimedOut;
    char chunk[65536];
    const ssize_t length = recv(connection, chunk, sizeof chunk, 0);
    if (length < 0 && errno == EINTR)
        return Read::Some;
    // Zero is the peer's orderly close; an error such as a reset counts as closed too.
    if (length <= 0)
        return Read::Closed;
    buffer.append(chunk, std::size_t(length));
    return Read::Some;
}

// Reads into the buffer, or throws when the other side has closed; false after the time.
bool ReadOrThrow(int connection, std::string& buffer, std::chrono::steady_clock::time_point until)
{
    const Read read = ReadSome(connection, buffer, until);
    if (read == Read::Closed)
        throw EBrowserError("the browser's driver closed the connection");
    return read == Read::Some;
}

} // namespace

WebSocket::WebSocket(uint16_t port, const std::string& path)
    : m_socket(Connect(port))
{
    // The key only proves to the server that this is a WebSocket client; a
    // browser of our own needs no proof back.
    SendAll(m_socket,
        "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
            + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: cXVpbGxvdy10ZXN0cy1rZXk=\r\n"
              "Sec-WebSocket-Version: 13\r\n\r\n");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::size_t end;
    while ((end = m_buffer.find("\r\n\r\n")) == std::string::npos)
        if (!ReadOrThrow(m_socket, m_buffer, until))
            throw EBrowserError("no WebSocket handshake from the browser");
    if (m_buffer.compare(0, 12, "HTTP/1.1 101") != 0)
        throw EBrowserError("the browser refused the WebSocket: " + m_buffer.substr(0, m_buffer.find("\r\n")));
    // Only the reply's headers go, with their blank line. Frames the server sent right behind them
    // may be in the buffer already and stay for Receive.
    m_buffer.erase(0, end + 4);
}

WebSocket::~WebSocket() { close(m_socket); }

void WebSocket::SendFrame(int opcode, const std::string& payload)
{
    // A client masks every frame it sends.
    static thread_local std::mt19937 random { std::random_device {}() };
    const uint32_t maskWord = uint32_t(random());
    const uint8_t mask[4] = { uint8_t(maskWord), uint8_t(maskWord >> 8), uint8_t(maskWord >> 16), uint8_t(maskWord >> 24) };
    std::string frame;
    // 0x80 marks the final frame, so each message goes out whole in one: text, opcode 1, starts
    // with 0x81.
    frame.push_back(char(0x80 | opcode));
    const uint64_t length = payload.size();
    if (length < 126) {
        frame.push_back(char(0x80 | length));
    } else if (length < 65536) {
        // Lengths from 126 to 65535 take two more bytes, high byte first: 300 is sent as 126, 1,
        // 44, the first with the mask bit set.
        frame.push_back(char(0x80 | 126));
        frame.push_back(char(length >> 8));
        frame.push_back(char(length));
    } else {
        frame.push_back(char(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.push_back(char(length >> shift));
    }
    frame.append(reinterpret_cast<const char*>(mask), 4);
    for (std::size_t i = 0; i < payload.size(); ++i)
        frame.push_back(char(payload[i] ^ mask[i % 4]));
    SendAll(m_socket, frame);
}

void WebSocket::Send(const std::string& text) { SendFrame(1, text); }

// Returns at once when enough is buffered, and may read past count; the surplus is the start of
// later frames.
bool WebSocket::Fill(std::size_t count, std::chrono::steady_clock::time_point until)
{
    while (m_buffer.size() < count)
        if (!ReadOrThrow(m_socket, m_buffer, until))
            return false;
    return true;
}

std::optional<std::string> WebSocket::Receive(std::chrono::milliseconds timeout)
{
    // One deadline covers the whole message, so pings and fragments arriving meanwhile do not
    // prolong the wait.
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // A frame stays in the buffer until it is whole, so a timeout in
        // the middle of one loses nothing.
        if (!Fill(2, until))
            return std::nullopt;
        // Looks into m_buffer afresh on each call, so it stays valid when Fill grows the buffer
        // and its storage moves.
        const auto byte = [&](std::size_t i) { return uint8_t(m_buffer[i]); };
        const bool final = byte(0) & 0x80;
        const int opcode = byte(0) & 0x0F;
        uint64_t length = byte(1) & 0x7F;
        std::size_t header = 2;
        if (length == 126) {
            if (!Fill(4, until))
                return std::nullopt;
            // The inverse of SendFrame's encoding: bytes 1 and 44 give 1 * 256 + 44 = 300, and
            // with the 4 header bytes the frame is whole at 304.
            length = uint64_t(byte(2)) << 8 | byte(3);
            header = 4;
        } else if (length == 127) {
            if (!Fill(10, until))
                return std::nullopt;
            length = 0;
            for (std::size_t i = 2; i < 10; ++i)
                length = length << 8 | byte(i);
            header = 10;
        }
        // A server never masks its frames.
        if (!Fill(header + length, until))
            return std::nullopt;
        std::string payload = m_buffer.substr(header, length);
        m_buffer.erase(0, header + length);
        switch (opcode) {
        case 0: // the rest of a message
        case 1: // text
        case 2: // binary, which no driver sends
            // Fragments gather in a member, so a message begun before a timeout is finished by a
            // later Receive. Control frames between fragments leave it untouched.
            m_message += payload;
            if (final) {
                std::string message = std::move(m_message);
                // A moved-from string has an unspecified value, so it is cleared before the next
                // message is appended.
                m_message.clear();
                return message;
            }
            break;
        case 8: throw EBrowserError("the browser closed the WebSocket");
        case 9: SendFrame(10, payload); break; // ping: pong
        default: break;
        }
    }
}

HttpReply HttpJson(uint16_t port, const std::string& method, const std::string& path, const nlohmann::json& body,
    std::chrono::milliseconds timeout)
{
    const int connection = Connect(port);
    // A null body must become no bytes at all; dump() would send the text "null".
    const std::string text = body.is_null() ? std::string() : body.dump();
    std::string received;
    Read read = Read::Some;
    try {
        SendAll(connection,
            method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
                + "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " + std::to_string(text.size())
                + "\r\nConnection: close\r\n\r\n" + text);
        // The answer ends where the server closes the connection.
        const auto until = std::chrono::steady_clock::now() + timeout;
        while ((read = ReadSome(connection, received, until)) == Read::Some) { }
    } catch (...) {
        close(connection);
        throw;
    }
    close(connection);
    // A timeout fails the request even if part of an answer arrived, since only the close shows
    // that it is complete.
    if (read == Read::TimedOut || received.find("\r\n\r\n") == std::string::npos)
        throw EBrowserError("no answer to " + method + " " + path);

    const std::size_t headersEnd = received.find("\r\n\r\n");
    std::string headers = received.substr(0, headersEnd);
    std::string content = received.substr(headersEnd + 4);
    // Header names are case-insensitive, so they are lowered for the search below; the content is
    // already split off and keeps its case.
    for (char& c : headers)
        c = char(std::tolower(uint8_t(c)));
    if (headers.find("transfer-encoding: chunked") != std::string::npos) {
        std::string whole;
        std::size_t at = 0;
        for (;;) {
            const std::size_t lineEnd = content.find("\r\n", at);
            if (lineEnd == std::string::npos)
                break;
            // The size is hexadecimal, and stoul stops at the first other character, so an
            // extension after the size is ignored.
            const std::size_t size = std::stoul(content.substr(at, lineEnd - at), nullptr, 16);
            if (size == 0)
                break;
            whole += content.substr(lineEnd + 2, size);
            // Skips the data and the line break after it: in "5\r\nhello\r\n0\r\n\r\n" lineEnd is
            // 1, so at becomes 1 + 2 + 5 + 2 = 10, the "0" that ends the loop.
            at = lineEnd + 2 + size + 2;
        }
        content = std::move(whole);
    }
    HttpReply reply;
    // The three characters after the first space: "http/1.1 200 ok" gives 200.
    reply.Status = std::stoi(headers.substr(headers.find(' ') + 1, 3));
    // With exceptions off, content that is not JSON, an empty body included, gives a discarded
    // value instead of throwing.
    reply.Body = nlohmann::json::parse(content, nullptr, false);
    return reply;
}

// Binding with port 0 lets the kernel pick a free port, and getsockname reads back which one.
// Nothing holds the port after the close.
uint16_t FreeLoopbackPort()
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0)
            close(listener);
        throw EBrowserError("no free port on 127.0.0.1");
    }
    close(listener);
    return ntohs(address.sin_port);
}
