// view_session.h - the camera the viewer shows: opening, streaming, settings, unplug and replug.
#ifndef KXCAM_VIEW_SESSION_H
#define KXCAM_VIEW_SESSION_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "camera.h"
#include "view/frame_exchange.h"

namespace kxcam {

// A refusal as the page shows it: the driver's status name and code where
// the driver refused, and a one-line reason.
struct Refusal {
    std::string call;     // the driver call, or "" for a value refused before it
    std::string status;   // e.g. "STATUS_PARAMETER_OUT_OF_BOUND", or "invalid value"
    int32_t code = 0;     // the driver's status code, 0 when the driver was not asked
    std::string reason;
    nlohmann::json ToJson() const;
};

// Owns the open camera and its stream, a newest-only stream of the camera
// layer, which the exchange's readers wait on. Every method may be called
// from any HTTP thread; camera calls are serialised by one mutex. Nothing of
// the viewer runs on the driver's delivery thread: the layer counts the
// frames (delivered, failed, skipped by the page, dropped).
class ViewSession {
public:
    explicit ViewSession(const CameraSelection& selection);
    ~ViewSession();
    ViewSession(const ViewSession&) = delete;
    ViewSession& operator=(const ViewSession&) = delete;

    // Everything the page shows besides frames: camera, counters, controls
    // with their ranges and current values, offered formats, cameras.
    nlohmann::json State();
    // The part of State that asks the camera nothing (counters, connection),
    // cheap enough to poll; generation changes when the controls must be
    // read again (camera reopened or changed).
    nlohmann::json Status();
    nlohmann::json Cameras();

    // Each returns nothing on success and the refusal otherwise.
    std::optional<Refusal> Set(const std::string& name, const std::string& value);
    std::optional<Refusal> Start();
    std::optional<Refusal> Stop();
    std::optional<Refusal> Trigger();
    std::optional<Refusal> SelectCamera(int32_t position);
    // The camera's settings as the layer's settings text, and back: a
    // settings text applied stops the stream around it (the frame's layout
    // may change) and starts it again.
    std::optional<Refusal> SaveSettings(std::string& text);
    std::optional<Refusal> LoadSettings(const std::string& text);

    // Test hooks on the simulated camera (unplug and replug the camera shown).
    std::optional<Refusal> SimUnplug();
    std::optional<Refusal> SimReplug();
    // Fails the simulated camera's next frame with status (one that does not
    // mean the camera is gone: the counters count it as failed).
    std::optional<Refusal> SimFailNext(int32_t status);

    FrameExchange& frames() { return exchange_; }
    // Stops the watcher and the stream, closes the camera.
    void Shutdown();

private:
    // With mutex_ held.
    CameraSelection Resolve(const CameraSelection& selection);
    void OpenLocked();
    void StartLocked();
    void StopLocked();
    void RestartLocked(std::optional<Refusal>& refusal);  // StartLocked, its failure kept as the refusal
    void LoseCameraLocked(const std::string& reason);
    kxc_stream_stats StatsLocked() const;  // the stream's counts and those of the streams before it
    void WatchLoop();

    CameraSelection selection_;
    std::mutex mutex_;                   // guards every member below up to the atomics
    std::unique_ptr<Camera> camera_;     // null while unplugged
    bool wantStreaming_ = true;          // what the user asked for; kept across an unplug
    bool streaming_ = false;
    kxc_stream *stream_ = nullptr;       // open while streaming
    kxc_stream_stats before_{};          // counts of the streams closed so far
    bool triggered_ = false;             // a trigger mode: frames come only when triggered
    FrameGeometry geometry_;
    std::string lostReason_;             // why the camera is not shown, "" while it is
    int32_t position_ = 0;               // enumeration position (of the serial's camera when chosen by serial), 0 when unknown
    int32_t simId_ = 0;                  // the simulated camera's id, 0 when unknown
    std::string name_;                   // the camera's model name and sensor, read at open
    std::string sensor_;
    std::atomic<uint64_t> generation_{0};

    FrameExchange exchange_;
    int32_t lastFailure_ = STATUS_OK;    // the status of the last failed frame
    uint64_t failedSeen_ = 0;            // failed frames the watcher has looked at

    // Frames per second over the last second, and when a good frame last
    // came (a trigger mode without triggers shows it is waiting).
    std::chrono::steady_clock::time_point rateSince_;
    uint64_t rateFrames_ = 0;
    double rate_ = 0;
    uint64_t goodSeen_ = 0;
    std::chrono::steady_clock::time_point lastGoodAt_;
    std::chrono::steady_clock::time_point startedAt_;

    std::atomic<bool> stop_{false};
    std::thread watcher_;
};

}  // namespace kxcam

#endif
