// view_security.h - who may talk to the viewer: the token, and the Host and Origin checks.
#ifndef KXCAM_VIEW_SECURITY_H
#define KXCAM_VIEW_SECURITY_H

#include <string>
#include <vector>

namespace kxcam {

// A fresh 128-bit token as 32 hex digits, from the operating system's
// random source (getrandom; RtlGenRandom on Windows).
// Throws ToolError when the source fails: a guessable token is worse than
// no viewer.
std::string NewToken();

// Compares in time that depends on the lengths only, so the answer time
// tells nothing about how much of a guess was right.
bool SameToken(const std::string& expected, const std::string& given);

// The Host values a request may carry: the address served with its port,
// and localhost with the port when that address is 127.0.0.1 (on port 80
// also without it, as browsers send them there). A page reached
// through any other name (DNS rebinding) is refused: its origin is not ours.
std::vector<std::string> AllowedHosts(const std::string& address, int port);

bool HostAllowed(const std::vector<std::string>& allowed, const std::string& host);
// Origin must be "http://" + an allowed host. An absent Origin is refused:
// browsers send one with every state-changing request.
bool OriginAllowed(const std::vector<std::string>& allowed, const std::string& origin);

}  // namespace kxcam

#endif
