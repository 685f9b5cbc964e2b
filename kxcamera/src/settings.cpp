// settings.cpp - the settings exports: to and from text, and files replaced atomically.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <new>
#include <fstream>
#include <system_error>

#include "last_error.h"
#include "new_file.h"
#include "settings_apply.h"
#include "settings_text.h"
#include "text_out.h"

using namespace kxcamera;

namespace {

namespace fs = std::filesystem;

// A path that is no valid file name answers KXC_FILE_ERROR, not an internal error.
template <typename Body>
kxc_status FileGuard(const char *path, Body&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        return Fail(KXC_FILE_ERROR, std::string(path) + ": " + e.what());
    }
}

kxc_status ReadFile(const char *path, std::string& text) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    if (!in) return Fail(KXC_FILE_ERROR, std::string("cannot open ") + path);
    // One byte past the bound tells a file that is too large without reading all of it.
    text.assign(kMaxSettingsBytes + 1, '\0');
    in.read(&text[0], static_cast<std::streamsize>(text.size()));
    if (in.bad()) return Fail(KXC_FILE_ERROR, std::string("cannot read ") + path);
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxSettingsBytes)
        return Fail(KXC_BAD_FILE, std::string(path) + " is larger than " + std::to_string(kMaxSettingsBytes) + " bytes");
    return KXC_OK;
}

// Written into a new file of its own beside the target and renamed over
// it, so that a reader never sees half a file, a failed save leaves the old
// one, two saves at once do not share a file, and nothing planted beside
// the target (a link) is written through.
kxc_status WriteFileAtomically(const char *path, const std::string& text) {
    static std::atomic<uint32_t> saves{0};
    const fs::path target = fs::u8path(path);
    fs::path temporary;
    std::string why;
    bool written = false;
    for (int attempt = 0; attempt < 8 && !written; ++attempt) {
        temporary = target;
        temporary += "." + std::to_string(ProcessId()) + "-" + std::to_string(saves.fetch_add(1)) + ".tmp";
        written = WriteNewFile(temporary, text, why);
    }
    if (!written) return Fail(KXC_FILE_ERROR, "cannot write " + temporary.u8string() + ": " + why);
    std::error_code ec;
    fs::rename(temporary, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return Fail(KXC_FILE_ERROR, std::string("cannot replace ") + path + ": " + ec.message());
    }
    return KXC_OK;
}

kxc_status Apply(kxc_camera *camera, const std::string& text, char *report, size_t report_capacity) {
    std::string lines;
    const kxc_status rc = ApplySettings(camera, text, lines);
    CopyCut(lines, report, report_capacity);
    return rc;
}

}  // namespace

extern "C" {

KXC_EXPORT kxc_status KXC_API kxc_settings_save(kxc_camera *camera, const char *path) {
    return Guard([&]() -> kxc_status {
        if (camera == nullptr || path == nullptr) return Fail(KXC_INVALID_ARGUMENT, "camera or path is null");
        std::string text;
        const kxc_status rc = GatherSettings(camera, text);
        return rc != KXC_OK ? rc : FileGuard(path, [&] { return WriteFileAtomically(path, text); });
    });
}

KXC_EXPORT kxc_status KXC_API kxc_settings_load(kxc_camera *camera, const char *path, char *report,
                                                size_t report_capacity) {
    CopyCut("", report, report_capacity);
    return Guard([&]() -> kxc_status {
        if (camera == nullptr || path == nullptr) return Fail(KXC_INVALID_ARGUMENT, "camera or path is null");
        std::string text;
        const kxc_status rc = FileGuard(path, [&] { return ReadFile(path, text); });
        return rc != KXC_OK ? rc : Apply(camera, text, report, report_capacity);
    });
}

KXC_EXPORT kxc_status KXC_API kxc_settings_to_text(kxc_camera *camera, char *buffer, size_t capacity,
                                                   size_t *needed) {
    return Guard([&]() -> kxc_status {
        if (camera == nullptr) return Fail(KXC_INVALID_ARGUMENT, "camera is null");
        std::string text;
        const kxc_status rc = GatherSettings(camera, text);
        return rc != KXC_OK ? rc : CopyText(text, buffer, capacity, needed);
    });
}

KXC_EXPORT kxc_status KXC_API kxc_settings_from_text(kxc_camera *camera, const char *text, char *report,
                                                     size_t report_capacity) {
    CopyCut("", report, report_capacity);
    return Guard([&]() -> kxc_status {
        if (camera == nullptr || text == nullptr) return Fail(KXC_INVALID_ARGUMENT, "camera or text is null");
        return Apply(camera, text, report, report_capacity);
    });
}

}  // extern "C"
