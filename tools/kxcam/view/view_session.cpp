// view_session.cpp - the viewer's camera: its stream into the frame exchange, its settings, and
// picking it up again after an unplug.
#include "view/view_session.h"

#include <algorithm>
#include <cstring>

#include "parameters.h"
#include "sim_control.h"
#include "status.h"
#include "view/view_controls.h"

namespace kxcam {
namespace {

using json = nlohmann::json;

// Frames of the stream's pool: the newest, one a reader is copying, and
// room for the delivery thread to fill the next meanwhile.
constexpr uint32_t kPoolFrames = 4;
constexpr uint32_t kRingBuffers = 4;
// In a trigger mode, no frame for this long means the camera waits for a trigger.
constexpr auto kTriggerQuiet = std::chrono::milliseconds(1000);
// How often the watcher looks at the camera (and tries to open it again
// while it is gone).
constexpr auto kWatchPeriod = std::chrono::milliseconds(250);
constexpr auto kProbePeriod = std::chrono::milliseconds(1000);
// A register every camera model has; reading it tells whether the camera is still there.
constexpr uint32_t kProbeRegister = 0x29C;

bool MeansGone(StatusCode status) {
    return status == STATUS_HW_IO_ERROR || status == STATUS_NO_DEVICE_FOUND || status == STATUS_DEVICE_HANDLE_INVALID;
}

Refusal FromDriverError(const DriverError& e) {
    std::string what = e.what();
    // A refusal of the camera layer names the limit broken and the driver's
    // status in its own words, as kxcam set says them: shown whole.
    if (e.status() <= KXC_TIMEOUT) {
        const std::string suffix = ": " + StatusName(e.status());
        const size_t at = what.rfind(suffix);
        if (at != std::string::npos) what = what.substr(0, at);
        return Refusal{"", StatusName(e.status()), e.status(), what};
    }
    return Refusal{what.substr(0, what.find(": ")), StatusName(e.status()), e.status(), StatusReason(e.status())};
}

Refusal FromStatus(const std::string& call, StatusCode status) {
    return Refusal{call, StatusName(status), status, StatusReason(status)};
}

Refusal Invalid(const std::string& reason) { return Refusal{"", "invalid value", 0, reason}; }

Refusal Unplugged() {
    return Refusal{"", "unplugged", 0, "the camera is gone; the viewer opens it again as soon as it is back"};
}

void CheckLayer(kxc_status rc, const char *call) {
    if (rc != KXC_OK) throw DriverError(std::string(call) + ": " + LayerError(), rc);
}

std::string InfoText(const Camera& camera, uint32_t type) {
    try {
        std::vector<uint8_t> block = camera.DeviceInfo(type);
        std::string text(block.begin(), block.end());
        return text.substr(0, text.find('\0'));
    } catch (const std::exception&) {
        return "";
    }
}

}  // namespace

json Refusal::ToJson() const {
    return json{{"call", call}, {"status", status}, {"code", code}, {"reason", reason}};
}

// A camera chosen by position is followed by its serial number from then
// on: after an unplug the position may belong to another camera. One chosen
// by serial number is at the position the driver opens for it: once it is
// open here, enumeration can no longer read its serial number, so the
// camera list knows it only by that position.
CameraSelection ViewSession::Resolve(const CameraSelection& selection) {
    const bool bySerial = !selection.serial.empty();
    position_ = bySerial ? 0 : selection.index;
    CameraSelection resolved = selection;
    try {
        for (const CameraEntry& entry : ListCameras()) {
            if (!bySerial && entry.position == selection.index) resolved.serial = entry.serial;
            if (bySerial && entry.serial == selection.serial && entry.serialOpens != 0) position_ = entry.serialOpens;
        }
    } catch (const std::exception&) {
        // Counting failed: keep the position (or know none).
    }
    const SimControl& sim = Sim();
    simId_ = position_ != 0 && sim.cameraId != nullptr ? sim.cameraId(position_) : 0;
    return resolved;
}

ViewSession::ViewSession(const CameraSelection& selection) {
    std::lock_guard<std::mutex> lock(mutex_);
    selection_ = Resolve(selection);
    camera_ = std::make_unique<Camera>(selection_);
    OpenLocked();
    StartLocked();
    rateSince_ = std::chrono::steady_clock::now();
    watcher_ = std::thread([this] { WatchLoop(); });
}

ViewSession::~ViewSession() { Shutdown(); }

void ViewSession::Shutdown() {
    stop_.store(true, std::memory_order_release);
    if (watcher_.joinable()) watcher_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    StopLocked();
    camera_.reset();
    exchange_.WakeAll();
}

void ViewSession::OpenLocked() {
    lostReason_.clear();
    name_ = InfoText(*camera_, 7);
    sensor_ = InfoText(*camera_, 12);
    generation_.fetch_add(1, std::memory_order_acq_rel);
}

void ViewSession::StartLocked() {
    if (!camera_ || streaming_) return;
    geometry_ = camera_->Geometry();
    FrameBufferBytes(geometry_.bytes);  // refuses a size no buffer can hold
    char mode[32] = "";
    triggered_ = kxc_feature_get_text(camera_->layer(), "TriggerMode", mode, sizeof mode, nullptr) == KXC_OK &&
                 std::strcmp(mode, "Off") != 0;
    kxc_stream_config config{};
    config.mode = KXC_STREAM_NEWEST;
    config.pool_frames = kPoolFrames;
    config.ring_buffers = kRingBuffers;
    CheckLayer(kxc_stream_open(camera_->layer(), &config, &stream_), "kxc_stream_open");
    const kxc_status rc = kxc_stream_start(stream_);
    if (rc != KXC_OK) {
        const std::string why = LayerError();
        kxc_stream_close(stream_);
        stream_ = nullptr;
        throw DriverError("kxc_stream_start: " + why, rc);
    }
    exchange_.Attach(StreamSource(stream_));
    streaming_ = true;
    startedAt_ = std::chrono::steady_clock::now();
}

kxc_stream_stats ViewSession::StatsLocked() const {
    kxc_stream_stats now{};
    if (stream_ != nullptr) kxc_stream_stats_get(stream_, &now);
    now.delivered += before_.delivered;
    now.failed += before_.failed;
    now.dropped += before_.dropped;
    now.skipped += before_.skipped;
    now.handed += before_.handed;
    return now;
}

// The frame's layout may change while it is stopped (format, window, snap
// mode): the stream is closed, and opened again for the new layout.
void ViewSession::StopLocked() {
    if (stream_ == nullptr) return;
    exchange_.Detach();
    before_ = StatsLocked();
    kxc_stream_close(stream_);
    stream_ = nullptr;
    streaming_ = false;
}

void ViewSession::LoseCameraLocked(const std::string& reason) {
    StopLocked();
    camera_.reset();
    lostReason_ = reason;
    generation_.fetch_add(1, std::memory_order_acq_rel);
    exchange_.WakeAll();
}

void ViewSession::WatchLoop() {
    auto lastProbe = std::chrono::steady_clock::now();
    while (!stop_.load(std::memory_order_acquire)) {
        std::this_thread::sleep_for(kWatchPeriod);
        std::lock_guard<std::mutex> lock(mutex_);
        auto now = std::chrono::steady_clock::now();
        double window = std::chrono::duration<double>(now - rateSince_).count();
        const kxc_stream_stats stats = StatsLocked();
        const uint64_t good = stats.delivered - stats.failed;
        if (good != goodSeen_) {
            goodSeen_ = good;
            lastGoodAt_ = now;
        }
        if (window >= 1.0) {
            rate_ = static_cast<double>(good - rateFrames_) / window;
            rateFrames_ = good;
            rateSince_ = now;
        }
        if (camera_) {
            if (stats.failed != failedSeen_) {
                // A frame failed since the last look: the status it failed with
                // says whether the camera is gone.
                failedSeen_ = stats.failed;
                // The driver's status of its latest frame, else that of the
                // failed frame a page request met (a good frame came since).
                const StatusCode met = exchange_.TakeFailure();
                const StatusCode latest = camera_->LastFrameStatus();
                const StatusCode last = latest != STATUS_OK ? latest : met;
                lastFailure_ = last != STATUS_OK ? last : lastFailure_;
                if (MeansGone(lastFailure_)) {
                    LoseCameraLocked("unplugged: the last frame failed with " + StatusName(lastFailure_));
                    continue;
                }
            }
            if (now - lastProbe < kProbePeriod) continue;
            lastProbe = now;
            uint8_t bytes[4];
            uint32_t returned = 0;
            StatusCode rc = KXGetFunction(camera_->handle(), kProbeRegister, bytes, 4, &returned);
            if (MeansGone(rc)) LoseCameraLocked("unplugged: the camera answers " + StatusName(rc));
            continue;
        }
        // Gone: open it again as soon as it is back, and stream if the user
        // had it streaming.
        try {
            camera_ = std::make_unique<Camera>(selection_);
        } catch (const std::exception&) {
            continue;
        }
        OpenLocked();
        if (wantStreaming_) {
            try {
                StartLocked();
            } catch (const std::exception& e) {
                lostReason_ = std::string("reopened, but streaming failed: ") + e.what();
            }
        }
    }
}

json ViewSession::Status() {
    std::lock_guard<std::mutex> lock(mutex_);
    const kxc_stream_stats stats = StatsLocked();
    // What the picture is: live frames, a camera waiting for its trigger
    // (the picture is the last frame triggered), stopped, or gone.
    const char *state = "streaming";
    if (!camera_) {
        state = "unplugged";
    } else if (!streaming_) {
        state = "stopped";
    } else if (triggered_) {
        const auto since = std::max(startedAt_, lastGoodAt_);
        if (std::chrono::steady_clock::now() - since >= kTriggerQuiet || lastGoodAt_ < startedAt_)
            state = "waiting for trigger";
    }
    json status{{"connected", camera_ != nullptr},
                {"lost", lostReason_},
                {"generation", generation_.load(std::memory_order_acquire)},
                {"streaming", streaming_},
                {"state", state},
                {"trigger", triggered_},
                // The camera's frames: good ones and failed ones; then what
                // the viewer did not show: skipped (a newer frame came before
                // the page asked) and dropped (no room in the stream's pool).
                {"delivered", stats.delivered - stats.failed},
                {"failed", stats.failed},
                {"skipped", stats.skipped},
                {"dropped", stats.dropped},
                {"fps", rate_}};
    status["lastFailure"] = lastFailure_ == STATUS_OK ? json(nullptr) : json(StatusName(lastFailure_));
    return status;
}

json ViewSession::State() {
    json state = Status();
    std::lock_guard<std::mutex> lock(mutex_);
    state["camera"] = {{"position", position_ != 0 ? json(position_) : json(nullptr)},
                       {"serial", camera_ ? json(camera_->serial()) : json(selection_.serial)},
                       {"name", name_},
                       {"sensor", sensor_}};
    if (!camera_) return state;
    state["frame"] = {{"width", geometry_.width},
                      {"height", geometry_.height},
                      {"format", geometry_.format ? geometry_.format->name : "unknown"},
                      {"bytes", geometry_.bytes}};
    try {
        state["controls"] = DescribeControls(*camera_);
    } catch (const std::exception& e) {
        state["controls"] = json::array();
        state["controlsError"] = e.what();
    }
    return state;
}

json ViewSession::Cameras() {
    std::lock_guard<std::mutex> lock(mutex_);
    json list = json::array();
    try {
        for (const CameraEntry& entry : ListCameras()) {
            // The camera shown is open here, so enumeration cannot read its
            // serial number: it is the open one at the position it was chosen at.
            bool shown = camera_ && ((!entry.serial.empty() && entry.serial == selection_.serial) ||
                                     (entry.openElsewhere && entry.position == position_));
            list.push_back({{"position", entry.position},
                            {"type", entry.type},
                            {"serial", shown ? selection_.serial : entry.serial},
                            {"shown", shown},
                            {"busy", entry.openElsewhere && !shown}});
        }
    } catch (const std::exception&) {
        // No camera can be counted: an empty list.
    }
    return list;
}

// Starts the stream again after a change that needed it stopped; a failure
// to start is the refusal unless the change itself was refused first.
void ViewSession::RestartLocked(std::optional<Refusal>& refusal) {
    try {
        StartLocked();
    } catch (const DriverError& e) {
        if (!refusal) refusal = FromDriverError(e);
    } catch (const std::exception& e) {
        if (!refusal) refusal = Invalid(e.what());
    }
}

std::optional<Refusal> ViewSession::Set(const std::string& name, const std::string& value) {
    const ViewControl *control = FindViewControl(name);
    if (control == nullptr) return Invalid("no such control");
    std::lock_guard<std::mutex> lock(mutex_);
    if (!camera_) return Unplugged();
    std::string problem = CheckValue(*control, value, ControlOptions(*control, *camera_));
    if (!problem.empty()) return Invalid(problem);
    const kxc_feature_info *info = kxc_feature_find(control->parameter);
    // The layer refuses a feature the frame's layout hangs on while the
    // stream runs: the stream stops and starts again around it.
    bool restart = info != nullptr && (info->access & KXC_ACCESS_LOCKED_STREAMING) != 0 && streaming_;
    if (restart) StopLocked();
    std::optional<Refusal> refusal;
    try {
        FindParameter(name).set(*camera_, value);
    } catch (const DriverError& e) {
        refusal = FromDriverError(e);
    } catch (const std::exception& e) {
        refusal = Invalid(e.what());
    }
    if (restart) RestartLocked(refusal);
    return refusal;
}

std::optional<Refusal> ViewSession::Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    wantStreaming_ = true;
    if (!camera_) return Unplugged();
    try {
        StartLocked();
    } catch (const DriverError& e) {
        return FromDriverError(e);
    } catch (const std::exception& e) {
        return Invalid(e.what());
    }
    return std::nullopt;
}

std::optional<Refusal> ViewSession::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    wantStreaming_ = false;
    StopLocked();
    return std::nullopt;
}

std::optional<Refusal> ViewSession::Trigger() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!camera_) return Unplugged();
    const kxc_status rc = kxc_trigger(camera_->layer());
    if (rc != KXC_OK) return FromStatus("KXTriggerShot", rc);
    return std::nullopt;
}

std::optional<Refusal> ViewSession::SelectCamera(int32_t position) {
    int32_t total = 0;
    if (KXGetDeviceTotal(&total) != STATUS_OK || position < 1 || position > total)
        return Invalid("no camera at that position");
    std::lock_guard<std::mutex> lock(mutex_);
    CameraSelection requested;
    requested.index = position;
    CameraSelection previous = selection_;
    int32_t previousPosition = position_, previousSimId = simId_;
    StopLocked();
    camera_.reset();
    CameraSelection next = Resolve(requested);
    std::unique_ptr<Camera> opened;
    try {
        opened = std::make_unique<Camera>(next);
    } catch (const DriverError& e) {
        // Back to the camera shown before, if it is still there.
        selection_ = previous;
        position_ = previousPosition;
        simId_ = previousSimId;
        try {
            camera_ = std::make_unique<Camera>(selection_);
            OpenLocked();
            if (wantStreaming_) StartLocked();
        } catch (const std::exception&) {
            LoseCameraLocked("could not be opened again");
        }
        return FromDriverError(e);
    }
    selection_ = next;
    camera_ = std::move(opened);
    OpenLocked();
    try {
        if (wantStreaming_) StartLocked();
    } catch (const DriverError& e) {
        return FromDriverError(e);
    } catch (const std::exception& e) {
        return Invalid(e.what());
    }
    return std::nullopt;
}

std::optional<Refusal> ViewSession::SaveSettings(std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!camera_) return Unplugged();
    size_t needed = 0;
    kxc_status rc = kxc_settings_to_text(camera_->layer(), nullptr, 0, &needed);
    if (rc != KXC_OK && rc != KXC_BUFFER_TOO_SMALL) return Refusal{"", StatusName(rc), rc, LayerError()};
    std::vector<char> buffer(needed + 1);
    rc = kxc_settings_to_text(camera_->layer(), buffer.data(), buffer.size(), &needed);
    if (rc != KXC_OK) return Refusal{"", StatusName(rc), rc, LayerError()};
    text = buffer.data();
    return std::nullopt;
}

std::optional<Refusal> ViewSession::LoadSettings(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!camera_) return Unplugged();
    const bool restart = streaming_;
    StopLocked();
    char report[2048] = "";
    const kxc_status rc = kxc_settings_from_text(camera_->layer(), text.c_str(), report, sizeof report);
    std::optional<Refusal> refusal;
    if (rc == KXC_PARTIAL) {
        // Applied but for the features named, one a line.
        std::string lines = report;
        while (!lines.empty() && lines.back() == '\n') lines.pop_back();
        for (char& c : lines)
            if (c == '\n') c = ';';
        refusal = Refusal{"", StatusName(rc), rc, "not applied: " + lines};
    } else if (rc != KXC_OK) {
        refusal = Refusal{"", StatusName(rc), rc, LayerError()};
    }
    generation_.fetch_add(1, std::memory_order_acq_rel);
    if (restart) RestartLocked(refusal);
    return refusal;
}

std::optional<Refusal> ViewSession::SimUnplug() {
    std::lock_guard<std::mutex> lock(mutex_);
    const SimControl& sim = Sim();
    if (!sim.available() || simId_ <= 0) return Invalid("not a simulated camera");
    int32_t rc = sim.unplug(simId_);
    return rc == 0 ? std::nullopt : std::optional<Refusal>(FromStatus("qmsim_unplug", rc));
}

std::optional<Refusal> ViewSession::SimFailNext(int32_t status) {
    std::lock_guard<std::mutex> lock(mutex_);
    const SimControl& sim = Sim();
    if (!sim.available() || sim.failNext == nullptr || simId_ <= 0) return Invalid("not a simulated camera");
    int32_t rc = sim.failNext(simId_, status);
    return rc == 0 ? std::nullopt : std::optional<Refusal>(FromStatus("qmsim_fail_next", rc));
}

std::optional<Refusal> ViewSession::SimReplug() {
    std::lock_guard<std::mutex> lock(mutex_);
    const SimControl& sim = Sim();
    if (!sim.available() || simId_ <= 0) return Invalid("not a simulated camera");
    int32_t rc = sim.replug(simId_);
    return rc == 0 ? std::nullopt : std::optional<Refusal>(FromStatus("qmsim_replug", rc));
}

}  // namespace kxcam
