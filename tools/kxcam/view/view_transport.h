// view_transport.h - the viewer's HTTP connections on Boost.Beast: bounded in number, in time and in size.
#ifndef KXCAM_VIEW_TRANSPORT_H
#define KXCAM_VIEW_TRANSPORT_H

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "view/view_limits.h"

namespace kxcam {

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;

// One answer. The body is shared, not copied: a frame sent to many
// clients, or a page file, is held once however many connections write it.
struct HttpReply {
    unsigned status = 200;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
    std::shared_ptr<const std::string> owner;  // keeps data alive while it is written; null for static data
    const char *data = nullptr;
    size_t size = 0;
    bool close = false;  // close the connection once written

    void SetText(std::string text, std::string type);
    void SetStatic(const void *bytes, size_t count, std::string type);
    void SetShared(std::shared_ptr<const std::string> text, std::string type);
};

class HttpConnection;

// Where one request's answer goes. Any thread may Send, once; an answer to
// a connection closed meanwhile is dropped.
class HttpResponder {
public:
    HttpResponder(boost::asio::io_context& io, std::weak_ptr<HttpConnection> connection, uint64_t request);
    void Send(HttpReply reply);
    // The answer waits for something other than the client or the camera
    // (a new frame): under pressure on the connection bounds such a
    // connection makes room before one whose answer is being made or sent
    // (io thread only).
    void Park();
    // Whether the connection still waits for this answer (io thread only).
    bool Waiting() const;

private:
    boost::asio::io_context& io_;
    std::weak_ptr<HttpConnection> connection_;
    uint64_t request_;  // which of the connection's requests this answers
};

// Accepts on one address and reads requests, on the thread that runs io.
// screen sees each request's line and headers before its body is read: a
// reply it returns is sent at once and the connection closed, so a refused
// client costs one short answer. handle gets the whole request and answers
// through the responder, now or later, from any thread.
class HttpTransport {
public:
    using Screen = std::function<bool(const HttpRequest& head, HttpReply& refusal)>;
    using Handle = std::function<void(const HttpRequest& request, std::shared_ptr<HttpResponder> responder)>;

    HttpTransport(boost::asio::io_context& io, const ViewLimits& limits, Screen screen, Handle handle);
    ~HttpTransport();
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    // Binds and listens; port 0 takes any free port. Returns the port, or
    // 0 when the address cannot be served.
    int Bind(const std::string& address, int port);
    // Starts accepting (io thread or before io runs).
    void Start();
    // Stops accepting and closes every connection (io thread only).
    void Close();

private:
    friend class HttpConnection;
    void Accept();
    void Admit(boost::asio::ip::tcp::socket socket);
    // Closes one connection from address (from anyone when address is
    // empty), the one that has held its slot to least purpose.
    void Evict(const std::string& address);

    boost::asio::io_context& io_;
    const ViewLimits limits_;
    Screen screen_;
    Handle handle_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer acceptPause_;  // after a failed accept
    // Every open connection, io thread only; a connection leaves it when it closes.
    std::list<std::shared_ptr<HttpConnection>> open_;
};

}  // namespace kxcam

#endif
