#pragma once

// The two ways a test talks to a browser's driver on this machine: a
// WebSocket (Firefox's WebDriver BiDi) and plain HTTP with JSON (WebKit's
// WebDriver). Both only ever reach 127.0.0.1 and carry text, so each is the
// small part of its protocol that this needs (RFC 6455 text frames without
// extensions, HTTP/1.1 one request a connection), rather than a library that
// would bring a general networking stack into the tests.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

class WebSocket {
public:
    // Opens ws://127.0.0.1:port/path. Throws EBrowserError when it cannot.
    WebSocket(uint16_t port, const std::string& path);
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;
    ~WebSocket();

    // Sends one text message. Throws EBrowserError when the other side has gone.
    void Send(const std::string& text);
    // The next text message, waiting up to the timeout; nothing after the
    // timeout. Throws EBrowserError once the other side has gone.
    std::optional<std::string> Receive(std::chrono::milliseconds timeout);

private:
    // Makes sure `count` bytes are buffered; false after the timeout.
    bool Fill(std::size_t count, std::chrono::steady_clock::time_point until);
    void SendFrame(int opcode, const std::string& payload);

    int m_socket { -1 };
    std::string m_buffer;
    std::string m_message;
};

struct HttpReply {
    int Status { 0 };
    nlohmann::json Body;
};

// One request to http://127.0.0.1:port/path with a JSON body (none when null).
// Throws EBrowserError when nothing answers within the timeout.
HttpReply HttpJson(uint16_t port, const std::string& method, const std::string& path, const nlohmann::json& body,
    std::chrono::milliseconds timeout);

// A port that was free a moment ago, for a server that must be told its port.
uint16_t FreeLoopbackPort();
