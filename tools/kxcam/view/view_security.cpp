// view_security.cpp - token generation and the request checks of the viewer.
#include "view_security.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

#include "status.h"

#if defined(_WIN32)
#include <windows.h>
#define SECURITY_WIN32
#include <ntsecapi.h>
#else
#include <sys/random.h>
#endif

namespace kxcam {
namespace {

// Makes the viewer's secret token and decides whether a request's token, Host and Origin are
// acceptable. NewToken turns random bytes into hex text, which SameToken later compares with what
// a request brings. AllowedHosts builds one lower-case list from the served address and port;
// HostAllowed looks a Host up in it, and OriginAllowed strips the scheme and uses the same lookup.
void RandomBytes(uint8_t *data, size_t size) {
#if defined(_WIN32)
    // RtlGenRandom (advapi32's SystemFunction036): the system's CSPRNG, in
    // a DLL every Windows has loaded anyway.
    if (!RtlGenRandom(data, static_cast<ULONG>(size))) throw ToolError("the system's random source failed");
#else
    size_t filled = 0;
    while (filled < size) {
        // getrandom may deliver fewer bytes than asked for, so the loop goes on from where it
        // stopped.
        ssize_t got = getrandom(data + filled, size - filled, 0);
        if (got <= 0) throw ToolError("the system's random source failed");
        filled += static_cast<size_t>(got);
    }
#endif
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string NewToken() {
    uint8_t bytes[16];
    RandomBytes(bytes, sizeof bytes);
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (uint8_t b : bytes) {
        // The high half comes first: 0xa7 gives "a7", and 16 bytes give 32 characters.
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return token;
}

bool SameToken(const std::string& expected, const std::string& given) {
    // The loop runs over the whole expected token whatever was given, and differences only
    // accumulate. A shorter guess is padded with zeros and has already failed on its length. An
    // empty expected token matches nothing.
    unsigned char difference = expected.size() == given.size() ? 0 : 1;
    for (size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i] ^ (i < given.size() ? given[i] : 0));
    return difference == 0 && !expected.empty();
}

std::vector<std::string> AllowedHosts(const std::string& address, int port) {
    const std::string suffix = ":" + std::to_string(port);
    std::vector<std::string> names{Lower(address)};
    if (address == "127.0.0.1") names.push_back("localhost");
    std::vector<std::string> hosts;
    for (const std::string& name : names) {
        hosts.push_back(name + suffix);
        // A browser leaves HTTP's default port out of Host and Origin.
        if (port == 80) hosts.push_back(name);
    }
    return hosts;
}

bool HostAllowed(const std::vector<std::string>& allowed, const std::string& host) {
    const std::string given = Lower(host);
    for (const std::string& h : allowed)
        if (given == h) return true;
    return false;
}

bool OriginAllowed(const std::vector<std::string>& allowed, const std::string& origin) {
    const std::string scheme = "http://";
    const std::string given = Lower(origin);
    // compare() copes with an origin shorter than the scheme, so an empty or "null" origin ends
    // here, as does https.
    if (given.compare(0, scheme.size(), scheme) != 0) return false;
    return HostAllowed(allowed, given.substr(scheme.size()));
}

}  // namespace kxcam
