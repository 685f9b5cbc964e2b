// view_server.cpp - routes, request checks and frame delivery of the viewer.
#include "view/view_server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <charconv>
#include <map>

#include "status.h"
#include "view/frame_feed.h"
#include "view/page_files.h"
#include "view/view_limits.h"
#include "view/view_security.h"
#include "view/view_transport.h"

namespace kxcam {
namespace {

using json = nlohmann::json;
namespace http = boost::beast::http;

// A browser attaches no such header by itself, unlike a cookie, so a request has it only when a
// script put it there.
const char kTokenHeader[] = "X-Kxcam-Token";

// The camera's name, sensor and serial number are its own bytes, not
// necessarily UTF-8, and dump() throws on such text: invalid bytes become
// U+FFFD so the page still gets its state.
std::string JsonText(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

void Headers(HttpReply& res) {
    res.headers = {
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        // The page's address carries the token: never hand it on.
        {"Referrer-Policy", "no-referrer"},
        {"Content-Security-Policy",
         "default-src 'self'; img-src 'self' blob: data:; frame-ancestors 'none'; form-action 'none'"},
    };
}

HttpReply Refuse(unsigned status, const std::string& why) {
    HttpReply res;
    Headers(res);
    res.status = status;
    res.SetText(JsonText(json{{"error", why}}), "application/json");
    return res;
}

HttpReply Answer(const std::optional<Refusal>& refusal) {
    HttpReply res;
    Headers(res);
    if (refusal) {
        res.status = 422;
        res.SetText(JsonText(json{{"refused", refusal->ToJson()}}), "application/json");
    } else {
        res.SetText(R"({"ok":true})", "application/json");
    }
    return res;
}

HttpReply JsonReply(const json& value) {
    HttpReply res;
    Headers(res);
    res.SetText(JsonText(value), "application/json");
    return res;
}

// The JSON object of a POST body, or null when it is none.
json Body(const HttpRequest& req) {
    json body = json::parse(req.body(), nullptr, false);
    return body.is_object() ? body : json(nullptr);
}

std::string Header(const HttpRequest& req, const char *name) {
    auto it = req.find(name);
    return it == req.end() ? std::string() : std::string(it->value());
}

// The target's path and the value of one query parameter ("" when absent).
std::string PathOf(const HttpRequest& req) {
    const auto target = req.target();
    return std::string(target.substr(0, target.find('?')));
}

std::string QueryValue(const HttpRequest& req, const std::string& name) {
    const auto target = req.target();
    const size_t mark = target.find('?');
    if (mark == target.npos) return "";
    const std::string query(target.substr(mark + 1));
    size_t at = 0;
    while (at <= query.size()) {
        size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(at, end - at);
        if (pair.compare(0, name.size() + 1, name + "=") == 0) return pair.substr(name.size() + 1);
        at = end + 1;
    }
    return "";
}

}  // namespace

// One thread runs io: it accepts, reads, screens, routes and writes for
// every connection, and never waits for a client or the camera. Requests
// that call the camera run on handlers; frame requests wait in the feed.
struct ViewServer::Impl {
    boost::asio::io_context io{1};
    boost::asio::thread_pool handlers{kViewLimits.handlerThreads};
    std::unique_ptr<HttpTransport> transport;
    std::unique_ptr<FrameFeed> feed;
    std::vector<std::string> hosts;  // the Host values a request may name (set at Bind)
    using Route = std::function<void(const HttpRequest&, std::shared_ptr<HttpResponder>)>;
    std::map<std::string, Route> gets;
    std::map<std::string, Route> posts;

    ~Impl() {
        handlers.join();
        if (feed) feed->Stop();
    }
};

// The token is made once and holds for the life of this server. The handlers keep a reference to
// session, so it must outlive the server.
ViewServer::ViewServer(ViewSession& session, const ViewServerOptions& options)
    : impl_(std::make_unique<Impl>()), session_(session), options_(options), token_(NewToken()) {}

// Defined here because unique_ptr needs the complete Impl to destroy it.
ViewServer::~ViewServer() = default;

// Meaningful only after Bind, which sets port_ to the port really in use. The result contains the
// token, so treat it as a secret.
std::string ViewServer::Url() const {
    return "http://" + options_.address + ":" + std::to_string(port_) + "/?token=" + token_;
}

void ViewServer::Bind() {
    Impl& impl = *impl_;
    const std::string token = token_;
    // Everything a refusal needs is in the request's head, so a client
    // without the token never gets its body read or a handler's time.
    auto screen = [&impl, token](const HttpRequest& req, HttpReply& refusal) {
        if (!HostAllowed(impl.hosts, Header(req, "Host"))) {
            refusal = Refuse(403, "Host does not name the address served");
            return false;
        }
        if (req.method() != http::verb::get && !OriginAllowed(impl.hosts, Header(req, "Origin"))) {
            refusal = Refuse(403, "Origin is not this viewer's");
            return false;
        }
        if (PathOf(req).compare(0, 5, "/api/") == 0 && !SameToken(token, Header(req, kTokenHeader))) {
            refusal = Refuse(403, "missing or wrong token");
            return false;
        }
        return true;
    };
    auto handle = [&impl](const HttpRequest& req, std::shared_ptr<HttpResponder> responder) {
        const bool post = req.method() == http::verb::post;
        const bool get = req.method() == http::verb::get || req.method() == http::verb::head;
        const auto& routes = post ? impl.posts : impl.gets;
        auto route = routes.find(PathOf(req));
        if ((!post && !get) || route == routes.end()) return responder->Send(Refuse(404, "no such path"));
        route->second(req, std::move(responder));
    };
    impl.transport = std::make_unique<HttpTransport>(impl.io, kViewLimits, screen, handle);
    port_ = impl.transport->Bind(options_.address, options_.port);
    if (port_ <= 0) throw ToolError("cannot listen on " + options_.address + ":" + std::to_string(options_.port));
    impl.hosts = AllowedHosts(options_.address, port_);

    for (const PageFile *f = kPageFiles; f->path != nullptr; ++f) {
        impl.gets[f->path] = [f](const HttpRequest&, std::shared_ptr<HttpResponder> responder) {
            HttpReply res;
            Headers(res);
            res.SetStatic(f->data, f->size, f->contentType);
            responder->Send(std::move(res));
        };
    }

    ViewSession& session = session_;
    // Calls into the session may wait for the camera: they run on the
    // handler threads, never on the thread that serves the connections.
    auto onHandler = [&impl](std::function<HttpReply(const HttpRequest&)> make) -> Impl::Route {
        return [&impl, make](const HttpRequest& req, std::shared_ptr<HttpResponder> responder) {
            boost::asio::post(impl.handlers, [make, req, responder] {
                HttpReply reply;
                try {
                    reply = make(req);
                } catch (...) {
                    reply = Refuse(500, "internal error");
                }
                responder->Send(std::move(reply));
            });
        };
    };
    auto getJson = [&](const char *path, std::function<json()> make) {
        impl.gets[path] = onHandler([make](const HttpRequest&) { return JsonReply(make()); });
    };
    getJson("/api/state", [&session] { return session.State(); });
    getJson("/api/status", [&session] { return session.Status(); });
    getJson("/api/cameras", [&session] { return session.Cameras(); });

    impl.feed = std::make_unique<FrameFeed>(
        impl.io, kViewLimits.frameWait,
        [&session](uint64_t after, std::chrono::milliseconds timeout, FrameHeader& header,
                   std::shared_ptr<const std::string>& out) {
            return session.frames().Take(after, timeout, header, out);
        },
        [&session] { session.frames().WakeAll(); });
    impl.gets["/api/frame"] = [&impl](const HttpRequest& req, std::shared_ptr<HttpResponder> responder) {
        uint64_t after = 0;
        const std::string text = QueryValue(req, "after");
        // Digits only, and no more than 64 bits hold (20 digits may not).
        if (text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos ||
            (!text.empty() && std::from_chars(text.data(), text.data() + text.size(), after).ec != std::errc()))
            return responder->Send(Refuse(400, "after must be a frame number"));
        responder->Park();
        impl.feed->Wait(
            after,
            [responder](const FeedFrame *frame) {
                HttpReply res;
                Headers(res);
                if (frame == nullptr) {
                    res.status = 204;
                    return responder->Send(std::move(res));
                }
                const FrameHeader& header = frame->header;
                res.headers.emplace_back("X-Frame-Sequence", std::to_string(header.sequence));
                res.headers.emplace_back("X-Frame-Width", std::to_string(header.width));
                res.headers.emplace_back("X-Frame-Height", std::to_string(header.height));
                res.headers.emplace_back("X-Frame-Format", header.format);
                res.headers.emplace_back("X-Frame-Time", std::to_string(header.callbackMs));
                res.SetShared(frame->bytes, "application/octet-stream");
                responder->Send(std::move(res));
            },
            [responder] { return responder->Waiting(); });
    };

    auto post = [&](const char *path, std::function<std::optional<Refusal>(const json&)> act) {
        impl.posts[path] = onHandler([act](const HttpRequest& req) {
            json body = Body(req);
            if (body.is_null()) return Refuse(400, "expected a JSON object");
            return Answer(act(body));
        });
    };
    post("/api/set", [&session](const json& body) -> std::optional<Refusal> {
        if (!body.contains("name") || !body["name"].is_string() || !body.contains("value") ||
            !body["value"].is_string())
            return Refusal{"", "invalid value", 0, "expected {\"name\": text, \"value\": text}"};
        return session.Set(body["name"].get<std::string>(), body["value"].get<std::string>());
    });
    post("/api/start", [&session](const json&) { return session.Start(); });
    post("/api/stop", [&session](const json&) { return session.Stop(); });
    post("/api/trigger", [&session](const json&) { return session.Trigger(); });
    post("/api/camera", [&session](const json& body) -> std::optional<Refusal> {
        if (!body.contains("position") || !body["position"].is_number_integer())
            return Refusal{"", "invalid value", 0, "expected {\"position\": number}"};
        int64_t position = body["position"].get<int64_t>();
        if (position < 1 || position > 1024) return Refusal{"", "invalid value", 0, "no camera at that position"};
        return session.SelectCamera(static_cast<int32_t>(position));
    });
    // The camera's settings through the layer: the text to save, and a text to apply.
    impl.gets["/api/settings"] = onHandler([&session](const HttpRequest&) {
        std::string text;
        const std::optional<Refusal> refusal = session.SaveSettings(text);
        if (refusal) return Answer(refusal);
        HttpReply res;
        Headers(res);
        res.SetText(std::move(text), "application/json");
        return res;
    });
    post("/api/settings", [&session](const json& body) { return session.LoadSettings(body.dump()); });
    if (options_.testHooks) {
        post("/api/test/unplug", [&session](const json&) { return session.SimUnplug(); });
        post("/api/test/replug", [&session](const json&) { return session.SimReplug(); });
        post("/api/test/fail-next", [&session](const json&) { return session.SimFailNext(STATUS_HW_IO_TIMEOUT); });
    }
    impl.transport->Start();
}

void ViewServer::Run() {
    // A failure while serving one request (out of memory, say) ends that
    // request, not the viewer.
    for (;;) {
        try {
            impl_->io.run();
            break;
        } catch (const std::exception&) {
        }
    }
    // The handlers' answers go nowhere once io stopped; their calls into
    // the session end before the session does.
    impl_->handlers.join();
}

void ViewServer::Stop() {
    Impl& impl = *impl_;
    boost::asio::post(impl.io, [&impl] {
        if (impl.feed) impl.feed->Stop();
        if (impl.transport) impl.transport->Close();
        impl.io.stop();
    });
}

}  // namespace kxcam
