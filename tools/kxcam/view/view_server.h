// view_server.h - the viewer's HTTP server: the page's files and the camera's endpoints.
#ifndef KXCAM_VIEW_SERVER_H
#define KXCAM_VIEW_SERVER_H

#include <memory>
#include <string>

#include "view/view_session.h"

namespace kxcam {

struct ViewServerOptions {
    std::string address = "127.0.0.1";  // the one address served
    int port = 0;                        // 0: any free port
    bool testHooks = false;              // /api/test/unplug and /replug (KXCAM_VIEW_TEST_HOOKS=1)
};

// Serves the embedded page and the JSON and frame endpoints of one session
// (docs/viewer.md lists them). Every request must name the address served
// in Host; every /api/ request must carry the token; every POST must come
// from the page's own origin. Anything else is 403, unknown paths are 404.
class ViewServer {
public:
    ViewServer(ViewSession& session, const ViewServerOptions& options);
    ~ViewServer();
    ViewServer(const ViewServer&) = delete;
    ViewServer& operator=(const ViewServer&) = delete;

    // Binds (throws ToolError when it cannot); port() is known afterwards.
    void Bind();
    int port() const { return port_; }
    const std::string& token() const { return token_; }
    std::string Url() const;

    // Serves until Stop (from any thread).
    void Run();
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    ViewSession& session_;
    ViewServerOptions options_;
    std::string token_;
    int port_ = 0;
};

}  // namespace kxcam

#endif
