// view_server.cpp - routes, request checks and frame delivery of the viewer, on cpp-httplib.
#include "view/view_server.h"

#include <httplib.h>

#include <charconv>
#include <cstring>

#include "status.h"
#include "view/page_files.h"
#include "view/view_security.h"

namespace kxcam {
namespace {

using json = nlohmann::json;

// How long a frame request waits for a newer frame before answering 204.
constexpr auto kFrameWait = std::chrono::milliseconds(2000);
// No request the page makes has a body near this.
constexpr size_t kMaxBody = 4096;
// Threads serving connections: a browser keeps up to six open per host,
// and a waiting frame request holds one.
constexpr size_t kServerThreads = 16;

// A browser attaches no such header by itself, unlike a cookie, so a request has it only when a
// script put it there.
const char kTokenHeader[] = "X-Kxcam-Token";

// The camera's name, sensor and serial number are its own bytes, not
// necessarily UTF-8, and dump() throws on such text: invalid bytes become
// U+FFFD so the page still gets its state.
// A regular expression that matches exactly text.
std::string LiteralPattern(const std::string& text) {
    std::string pattern;
    for (char c : text) {
        // "/viewer.js" becomes "/viewer\.js".
        if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

std::string JsonText(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

void Headers(httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("X-Frame-Options", "DENY");
    // The page's address carries the token: never hand it on.
    res.set_header("Referrer-Policy", "no-referrer");
    // default-src 'self' also bars inline scripts and styles, so the page's script and style have
    // to be files of their own in kPageFiles. The blob: and data: sources let the page show images
    // it builds itself.
    res.set_header("Content-Security-Policy",
                   "default-src 'self'; img-src 'self' blob: data:; frame-ancestors 'none'; form-action 'none'");
}

void Refuse(httplib::Response& res, int status, const std::string& why) {
    Headers(res);
    res.status = status;
    res.set_content(JsonText(json{{"error", why}}), "application/json");
}

// Status 422 with "refused" means the request was understood but turned down, while Refuse sends
// "error" for requests that fail the server's own checks. On success no status is set, and httplib
// then sends 200.
void Answer(httplib::Response& res, const std::optional<Refusal>& refusal) {
    Headers(res);
    if (refusal) {
        res.status = 422;
        res.set_content(JsonText(json{{"refused", refusal->ToJson()}}), "application/json");
    } else {
        res.set_content(R"({"ok":true})", "application/json");
    }
}

// The JSON object of a POST body, or null when it is none.
json Body(const httplib::Request& req) {
    // With false as its last argument, parse returns a discarded value instead of throwing. That
    // is not an object, so malformed text ends up as null, just as arrays and bare numbers do.
    json body = json::parse(req.body, nullptr, false);
    return body.is_object() ? body : json(nullptr);
}

}  // namespace

struct ViewServer::Impl {
    httplib::Server server;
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

// Has to run once before Run. The limits are set before the port is opened, and the allowed hosts
// are computed after it, because with port 0 the system picks the number that Host and Origin must
// then name.
void ViewServer::Bind() {
    httplib::Server& s = impl_->server;
    s.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    s.set_payload_max_length(kMaxBody);
    // An open connection occupies one pool thread, so idle ones are closed after two seconds to
    // free it.
    s.set_keep_alive_timeout(2);
    if (options_.port == 0) port_ = s.bind_to_any_port(options_.address);
    else port_ = s.bind_to_port(options_.address, options_.port) ? options_.port : -1;
    if (port_ <= 0) throw ToolError("cannot listen on " + options_.address + ":" + std::to_string(options_.port));

    const std::vector<std::string> hosts = AllowedHosts(options_.address, port_);
    const std::string token = token_;
    // Runs before any route, so a new route gets these checks without code of its own. Host is
    // tested for every request, Origin for every method but GET, and the token for paths under
    // /api/. The page's own files need no token, so nothing secret belongs in them.
    s.set_pre_routing_handler([hosts, token](const httplib::Request& req, httplib::Response& res) {
        if (!HostAllowed(hosts, req.get_header_value("Host"))) {
            Refuse(res, 403, "Host does not name the address served");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.method != "GET" && !OriginAllowed(hosts, req.get_header_value("Origin"))) {
            Refuse(res, 403, "Origin is not this viewer's");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.path.compare(0, 5, "/api/") == 0 && !SameToken(token, req.get_header_value(kTokenHeader))) {
            Refuse(res, 403, "missing or wrong token");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // The exception's text is kept out of the answer, so the page sees only a general 500.
    s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        Refuse(res, 500, "internal error");
    });

    // The server takes each path as a regular expression: the dot in
    // "/viewer.js" would also match "/viewerXjs".
    for (const PageFile *f = kPageFiles; f->path != nullptr; ++f) {
        s.Get(LiteralPattern(f->path), [f](const httplib::Request&, httplib::Response& res) {
            Headers(res);
            res.set_content(reinterpret_cast<const char *>(f->data), f->size, f->contentType);
        });
    }

    ViewSession& session = session_;
    // The handler holds its own copy of make, since it is called long after Bind has returned.
    auto getJson = [&s](const char *path, std::function<json()> make) {
        s.Get(path, [make](const httplib::Request&, httplib::Response& res) {
            Headers(res);
            res.set_content(JsonText(make()), "application/json");
        });
    };
    getJson("/api/state", [&session] { return session.State(); });
    getJson("/api/status", [&session] { return session.Status(); });
    getJson("/api/cameras", [&session] { return session.Cameras(); });

    // A long poll: the page passes the sequence of the last frame it has and gets the newest one
    // above it, or 204 when none came within kFrameWait. Without "after" the value stays 0, which
    // is below every frame's sequence, so any frame noted will do. Each waiting request holds one
    // server thread.
    s.Get("/api/frame", [&session](const httplib::Request& req, httplib::Response& res) {
        Headers(res);
        uint64_t after = 0;
        const std::string text = req.get_param_value("after");
        // Digits only, and no more than 64 bits hold (20 digits may not).
        if (text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos ||
            (!text.empty() && std::from_chars(text.data(), text.data() + text.size(), after).ec != std::errc())) {
            Refuse(res, 400, "after must be a frame number");
            return;
        }
        FrameHeader header;
        std::string body;
        if (!session.frames().Take(after, kFrameWait, header, body)) {
            res.status = 204;
            return;
        }
        // The frame's description travels in headers so that the body can be the raw bytes alone.
        res.set_header("X-Frame-Sequence", std::to_string(header.sequence));
        res.set_header("X-Frame-Width", std::to_string(header.width));
        res.set_header("X-Frame-Height", std::to_string(header.height));
        res.set_header("X-Frame-Format", header.format);
        res.set_header("X-Frame-Time", std::to_string(header.callbackMs));
        res.set_content(std::move(body), "application/octet-stream");
    });

    // Every POST needs a JSON object, even where act ignores it: start, stop and trigger take {}
    // but answer 400 to an empty body.
    auto post = [&s](const char *path, std::function<std::optional<Refusal>(const json&)> act) {
        s.Post(path, [act](const httplib::Request& req, httplib::Response& res) {
            json body = Body(req);
            if (body.is_null()) {
                Refuse(res, 400, "expected a JSON object");
                return;
            }
            Answer(res, act(body));
        });
    };
    // The types are tested before get(), which would throw on a mismatch and turn a bad request
    // into a 500. The value is text even for numbers, such as "12.5".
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
        // The test is made on 64 bits, before the cast to int32_t, so a huge number cannot wrap
        // round to a valid position.
        if (position < 1 || position > 1024) return Refusal{"", "invalid value", 0, "no camera at that position"};
        return session.SelectCamera(static_cast<int32_t>(position));
    });
    // Without this option the two paths are not registered at all and answer 404.
    if (options_.testHooks) {
        post("/api/test/unplug", [&session](const json&) { return session.SimUnplug(); });
        post("/api/test/replug", [&session](const json&) { return session.SimReplug(); });
    }
}

// Blocks the calling thread until Stop is called or the server fails, and needs a successful Bind
// first.
void ViewServer::Run() {
    if (!impl_->server.listen_after_bind()) throw ToolError("the viewer's server stopped with an error");
}

// Has to come from another thread than the one inside Run. A frame request still waiting in Take
// can delay Run's return by up to kFrameWait, unless the waiting readers are woken.
void ViewServer::Stop() { impl_->server.stop(); }

}  // namespace kxcam
