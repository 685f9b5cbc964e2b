// view_transport.cpp - accepting, reading, answering and evicting the viewer's connections.
#include "view/view_transport.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/span.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/http/write.hpp>

#include <chrono>
#include <optional>

namespace kxcam {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

void HttpReply::SetText(std::string text, std::string type) {
    SetShared(std::make_shared<const std::string>(std::move(text)), std::move(type));
}

void HttpReply::SetStatic(const void *bytes, size_t count, std::string type) {
    owner.reset();
    data = static_cast<const char *>(bytes);
    size = count;
    contentType = std::move(type);
}

void HttpReply::SetShared(std::shared_ptr<const std::string> text, std::string type) {
    data = text->data();
    size = text->size();
    owner = std::move(text);
    contentType = std::move(type);
}

// One client connection. Its steps, each with its own deadline:
//   reading   ready for a request until its headers (and body) are in: requestTime
//   handling  the request is with a handler (a frame request waits here): no deadline of its own
//   writing   the answer goes out: answerTime
// then reading again, or closed. Everything here runs on the io thread.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    HttpConnection(HttpTransport& transport, tcp::socket socket, std::string address)
        : transport_(transport), stream_(std::move(socket)), address_(std::move(address)) {}

    const std::string& address() const { return address_; }
    Clock::time_point stepStart() const { return stepStart_; }
    // Still without a whole request: idle, or a request that trickles in.
    bool reading() const { return reading_; }
    // Waiting for something else than the client or the camera (a frame).
    bool parked() const { return handling_ && parked_; }
    void Park(uint64_t request) {
        if (handling(request)) parked_ = true;
    }
    bool handling(uint64_t request) const { return !closed_ && handling_ && request == requests_; }

    void ReadHead() {
        handling_ = false;
        reading_ = true;
        stepStart_ = Clock::now();
        parser_.emplace();
        parser_->header_limit(static_cast<uint32_t>(transport_.limits_.headBytes));
        parser_->body_limit(transport_.limits_.bodyBytes);
        stream_.expires_after(transport_.limits_.requestTime);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](error_code ec, size_t) { self->OnHead(ec); });
    }

    void Answer(uint64_t request, HttpReply reply) {
        if (!handling(request)) return;
        handling_ = false;
        Write(std::move(reply));
    }

    void Close() {
        if (closed_) return;
        closed_ = true;
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.socket().close(ignored);
        transport_.open_.remove(shared_from_this());
    }

private:
    void OnHead(error_code ec) {
        if (closed_) return;
        if (ec) return Fail(ec);
        HttpReply refusal;
        if (!transport_.screen_(parser_->get(), refusal)) {
            refusal.close = true;
            return Write(std::move(refusal));
        }
        if (parser_->is_done()) return Handle();
        http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](error_code e, size_t) {
            if (self->closed_) return;
            if (e) return self->Fail(e);
            self->Handle();
        });
    }

    // A request the server cannot read gets a short answer where HTTP has
    // one; a client that went or ran out of time is simply closed.
    void Fail(error_code ec) {
        HttpReply reply;
        const bool malformed = &ec.category() == &http::make_error_code(http::error::bad_method).category() &&
                               ec != http::error::end_of_stream && ec != http::error::partial_message;
        if (ec == http::error::header_limit) reply.status = 431;
        else if (ec == http::error::body_limit) reply.status = 413;
        else if (malformed) reply.status = 400;
        else return Close();
        reply.SetText(R"({"error":"unreadable request"})", "application/json");
        reply.close = true;
        Write(std::move(reply));
    }

    void Handle() {
        reading_ = false;
        parked_ = false;
        handling_ = true;
        stepStart_ = Clock::now();
        stream_.expires_never();
        ++requests_;
        keepAlive_ = parser_->get().keep_alive();
        auto responder = std::make_shared<HttpResponder>(transport_.io_, weak_from_this(), requests_);
        transport_.handle_(parser_->get(), std::move(responder));
    }

    void Write(HttpReply reply) {
        reading_ = false;
        stepStart_ = Clock::now();
        const bool head = parser_ && parser_->get().method() == http::verb::head;
        response_.emplace(static_cast<http::status>(reply.status), 11);
        for (const auto& [name, value] : reply.headers) response_->set(name, value);
        if (!reply.contentType.empty()) response_->set(http::field::content_type, reply.contentType);
        response_->body() = beast::span<const char>(reply.data, reply.size);
        // Content-Length, except where HTTP forbids one (204).
        response_->prepare_payload();
        const bool keep = keepAlive_ && !reply.close;
        response_->keep_alive(keep);
        body_ = std::move(reply.owner);
        stream_.expires_after(transport_.limits_.answerTime);
        auto done = [self = shared_from_this(), keep](error_code ec, size_t) {
            self->headOnly_.reset();
            self->response_.reset();
            self->body_.reset();
            if (self->closed_) return;
            if (ec || !keep) return self->Close();
            self->ReadHead();
        };
        if (head) {
            headOnly_.emplace(*response_);
            http::async_write_header(stream_, *headOnly_, std::move(done));
        } else {
            http::async_write(stream_, *response_, std::move(done));
        }
        keepAlive_ = false;
    }

    HttpTransport& transport_;
    beast::tcp_stream stream_;
    const std::string address_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<http::response<http::span_body<const char>>> response_;
    std::optional<http::response_serializer<http::span_body<const char>>> headOnly_;
    std::shared_ptr<const std::string> body_;  // the answer's bytes while they are written
    Clock::time_point stepStart_ = Clock::now();
    uint64_t requests_ = 0;
    bool reading_ = false;
    bool parked_ = false;
    bool handling_ = false;
    bool keepAlive_ = false;
    bool closed_ = false;
};

HttpResponder::HttpResponder(net::io_context& io, std::weak_ptr<HttpConnection> connection, uint64_t request)
    : io_(io), connection_(std::move(connection)), request_(request) {}

void HttpResponder::Send(HttpReply reply) {
    net::post(io_, [connection = connection_, request = request_, reply = std::move(reply)]() mutable {
        if (auto c = connection.lock()) c->Answer(request, std::move(reply));
    });
}

void HttpResponder::Park() {
    if (auto c = connection_.lock()) c->Park(request_);
}

bool HttpResponder::Waiting() const {
    auto c = connection_.lock();
    return c && c->handling(request_);
}

HttpTransport::HttpTransport(net::io_context& io, const ViewLimits& limits, Screen screen, Handle handle)
    : io_(io), limits_(limits), screen_(std::move(screen)), handle_(std::move(handle)), acceptor_(io),
      acceptPause_(io) {}

HttpTransport::~HttpTransport() = default;

int HttpTransport::Bind(const std::string& address, int port) {
    error_code ec;
    const net::ip::address ip = net::ip::make_address(address, ec);
    if (ec || port < 0 || port > 65535) return 0;
    const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
    acceptor_.open(endpoint.protocol(), ec);
#if !defined(_WIN32)
    // On Windows this option would let another program take the port too.
    if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
#endif
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        error_code ignored;
        acceptor_.close(ignored);
        return 0;
    }
    return acceptor_.local_endpoint().port();
}

void HttpTransport::Start() { Accept(); }

void HttpTransport::Accept() {
    acceptor_.async_accept([this](error_code ec, tcp::socket socket) {
        if (!acceptor_.is_open()) return;
        if (!ec) {
            Admit(std::move(socket));
            return Accept();
        }
        // Out of descriptors or memory: accepting again at once would only
        // spin, so the next try waits a moment.
        acceptPause_.expires_after(std::chrono::milliseconds(100));
        acceptPause_.async_wait([this](error_code e) {
            if (!e && acceptor_.is_open()) Accept();
        });
    });
}

void HttpTransport::Admit(tcp::socket socket) {
    error_code ec;
    const tcp::endpoint peer = socket.remote_endpoint(ec);
    if (ec) return;
    const std::string address = peer.address().to_string();
    size_t fromAddress = 0;
    for (const auto& c : open_)
        if (c->address() == address) ++fromAddress;
    if (fromAddress >= limits_.connectionsPerAddress) Evict(address);
    if (open_.size() >= limits_.connections) Evict("");
    auto connection = std::make_shared<HttpConnection>(*this, std::move(socket), address);
    open_.push_back(connection);
    connection->ReadHead();
}

void HttpTransport::Evict(const std::string& address) {
    // Which goes, in this order: a connection longer in its step than a
    // client that asks and reads at once ever is (idle, trickling a request
    // in, an answer not read, a long frame wait), the one longest at it
    // first; else one waiting for a frame; else one still reading a
    // request; else the oldest. So a burst of new connections closes a
    // request being answered only when nothing else holds a slot.
    const Clock::time_point now = Clock::now();
    auto rank = [&](const HttpConnection& c) {
        if (now - c.stepStart() > limits_.stepGrace) return 0;
        if (c.parked()) return 1;
        return c.reading() ? 2 : 3;
    };
    auto before = [&](const HttpConnection& a, const HttpConnection& b) {
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        return a.stepStart() < b.stepStart();
    };
    std::shared_ptr<HttpConnection> victim;
    for (const auto& c : open_)
        if ((address.empty() || c->address() == address) && (!victim || before(*c, *victim))) victim = c;
    if (victim) victim->Close();
}

void HttpTransport::Close() {
    error_code ignored;
    acceptor_.close(ignored);
    acceptPause_.cancel();
    while (!open_.empty()) {
        std::shared_ptr<HttpConnection> c = open_.front();
        c->Close();
    }
}

}  // namespace kxcam
