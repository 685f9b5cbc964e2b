/* kxcamera.h - public C interface of the KXCAMERA camera layer above the KXCAMDR driver. */
/**
 * @file kxcamera.h
 * @brief Cameras, frames that carry their facts, streams with a pool the
 * application holds, grabs with a timeout, features by name with units,
 * settings files and pixel formats: the layer applications build on, above
 * the driver's 42 exports.
 *
 * The layer is built on the driver's public header alone (`kxcamdr.h`); an
 * application may use both, and reach the driver's raw exports for an open
 * camera through kxc_camera_handle().
 *
 * Conventions, for every function here:
 * - Every function but the few that say otherwise returns a ::kxc_status:
 *   ::KXC_OK (0), a status of the driver passed through unchanged (0 to -20,
 *   named by KXGetErrorString), or one of the layer's own (-100 and below).
 *   kxc_status_name() names all of them.
 * - Nothing throws, prints or exits. A failure's details (which limit a
 *   value broke, which call of the driver answered what, which feature a
 *   settings file could not apply) are kept per thread: kxc_last_error()
 *   returns them until the next failing call on the same thread.
 * - Out-parameters are written only on success unless a function says
 *   otherwise. Text goes into buffers the caller gives with their capacity;
 *   a buffer too small answers ::KXC_BUFFER_TOO_SMALL and stores the size
 *   needed (with its terminating zero) where the function says so.
 * - Text is UTF-8; feature and pixel format names are matched without
 *   regard to case.
 *
 * Threads: every function may be called from any thread. Calls on one
 * camera are serialised by the layer, except those a function names as
 * running beside others (waits, cancels, releases, statistics). Frame
 * callbacks run on the driver's delivery thread, which never waits for an
 * application's thread: a call on the camera from a callback of its own
 * stream that finds another thread using the camera answers
 * ::STATUS_IN_WORK at once.
 */
#ifndef KXCAMERA_H
#define KXCAMERA_H

#include <stddef.h>
#include <stdint.h>

#include "kxcamdr.h"

/**
 * @brief The calling convention of every function of the layer and of its callbacks.
 *
 * stdcall on 32-bit Windows, as the driver's exports, so that the same
 * declarations in C#, Python's ctypes.WinDLL and other languages serve both
 * libraries; nothing elsewhere.
 */
#if defined(_WIN32)
#define KXC_API __stdcall
#else
#define KXC_API
#endif

/** @cond INTERNAL */
#if defined(KXCAMERA_BUILDING) && !defined(_WIN32)
#define KXC_EXPORT __attribute__((visibility("default")))
#else
#define KXC_EXPORT
#endif
/** @endcond */

#ifdef __cplusplus
extern "C" {
#endif

/**
 * @defgroup kxc_statuses Statuses
 * @brief The driver's statuses pass through; the layer adds its own below -100.
 *
 * These constants and the layer's name table change together.
 * @{
 */
/** @brief A status: ::KXC_OK, a driver's status (0 to -20) or one of the layer's (-100 and below). */
typedef int32_t kxc_status;

enum {
    KXC_OK = 0,                  /**< Done (equal to STATUS_OK). */
    KXC_TIMEOUT = -101,          /**< A wait or grab ran out of time before a frame came. */
    KXC_CANCELLED = -102,        /**< A wait or grab was cancelled through its ::kxc_cancel token. */
    KXC_STOPPED = -103,          /**< The stream is stopped or closed, and no queued frame is left to hand out. */
    KXC_UNKNOWN_FEATURE = -104,  /**< No feature of that name (kxc_last_error() names it). */
    KXC_BAD_VALUE = -105,        /**< A value that cannot be read as the feature's type, or off its range or step (kxc_last_error() names the limit). */
    KXC_READ_ONLY = -106,        /**< The feature cannot be set (or, for a command, cannot be read). */
    KXC_FILE_ERROR = -107,       /**< A settings file could not be read or written (kxc_last_error() says why). */
    KXC_BAD_FILE = -108,         /**< A settings file or text is not what the layer writes: not JSON, or of another shape. */
    KXC_PARTIAL = -109,          /**< Settings were applied except the features named in the report: each was refused by the camera or does not exist on it. */
    KXC_BUFFER_TOO_SMALL = -110, /**< The caller's buffer is too small; the size needed is stored where the function says. */
    KXC_UNKNOWN_FORMAT = -111,   /**< A pixel format code or name the layer does not know, or an operation the format does not have (demosaic of a mono format). */
    KXC_BUSY = -112,             /**< The camera has a stream already, or a stream is started twice. */
    KXC_INVALID_ARGUMENT = -113  /**< A required pointer is null, a size or count is zero, or an option is undefined. */
};

/**
 * @brief The symbolic name of any status.
 * @param status Any status, the layer's or the driver's.
 * @return E.g. "KXC_TIMEOUT" or "STATUS_HW_IO_ERROR"; "KXC_UNKNOWN_STATUS" for others. Never null.
 */
KXC_EXPORT const char *KXC_API kxc_status_name(kxc_status status);
/**
 * @brief One sentence saying what a status means.
 * @param status Any status, the layer's or the driver's.
 * @return The sentence (the driver's text for the driver's statuses). Never null.
 */
KXC_EXPORT const char *KXC_API kxc_status_text(kxc_status status);
/**
 * @brief The details of the last failing call of the layer on this thread.
 *
 * For example "gain 101 refused: off the step 4 of 0..1600 (KXAGCControl(20):
 * STATUS_PARAMETER_INVALID (-12): ...)". Empty before any failure.
 * @param buffer Receives the text, cut to fit and always terminated; may be null when capacity is 0.
 * @param capacity Bytes of buffer.
 * @return The length of the whole text without its terminating zero.
 */
KXC_EXPORT size_t KXC_API kxc_last_error(char *buffer, size_t capacity);
/** @} */

/**
 * @defgroup kxc_formats Pixel formats
 * @brief The PFNC formats the driver knows, frame sizes, unpacking and demosaicing.
 *
 * Pure functions: they touch no camera and may run on any thread, the
 * delivery thread included.
 * @{
 */

/** @brief How the pixels of a format are stored. */
enum {
    KXC_PACKING_NONE = 0,     /**< One pixel per container of bits_per_pixel bits, little-endian. */
    KXC_PACKING_PACKED10 = 1, /**< Two 10-bit pixels in 3 bytes (PFNC "10Packed"). */
    KXC_PACKING_PACKED12 = 2  /**< Two 12-bit pixels in 3 bytes (PFNC "12Packed"). */
};

/** @brief The colour filter of a format, as the camera numbers it (register 0x294). */
enum {
    KXC_BAYER_NONE = 0, /**< Monochrome. */
    KXC_BAYER_RG = 1,
    KXC_BAYER_GB = 2,
    KXC_BAYER_GR = 3,
    KXC_BAYER_BG = 4
};

/** @brief One row of the pixel format table. Static: valid for the life of the process. */
typedef struct kxc_pixel_format {
    const char *name;          /**< PFNC name, e.g. "BayerRG12Packed". */
    uint32_t pfnc;             /**< PFNC code, as the camera reports it (register 0x29C). */
    uint32_t application_code; /**< The driver's data format code (KXCommand 0x31/0x32). */
    uint32_t bits_per_pixel;   /**< Bits a pixel occupies in a frame: 8, 12 or 16. */
    uint32_t significant_bits; /**< Bits of a pixel's value: 8, 10, 12 or 16. */
    uint32_t packing;          /**< KXC_PACKING_*. */
    uint32_t bayer;            /**< KXC_BAYER_*. */
} kxc_pixel_format;

/**
 * @brief The rows of the table (in the driver's order).
 * @return The number of rows.
 */
KXC_EXPORT int32_t KXC_API kxc_pixel_format_count(void);
/**
 * @brief A row of the table by its index.
 * @param index 0 to count-1.
 * @return The row; null beyond.
 */
KXC_EXPORT const kxc_pixel_format *KXC_API kxc_pixel_format_at(int32_t index);
/**
 * @brief The row of a PFNC code.
 * @param pfnc The code, as the camera reports it.
 * @return The row; null for an unknown code.
 */
KXC_EXPORT const kxc_pixel_format *KXC_API kxc_pixel_format_by_pfnc(uint32_t pfnc);
/**
 * @brief The row of a PFNC name, without regard to case.
 * @param name The name, e.g. "mono12packed"; may be null.
 * @return The row; null for an unknown name or null.
 */
KXC_EXPORT const kxc_pixel_format *KXC_API kxc_pixel_format_by_name(const char *name);

/**
 * @brief Bytes of one frame of width x height pixels of a format: ceil(width x height x bits / 8).
 * @param width Pixels of a line.
 * @param height Lines.
 * @param pfnc The format's PFNC code.
 * @param[out] bytes Receives the size.
 * @return ::KXC_OK, ::KXC_UNKNOWN_FORMAT, or ::KXC_INVALID_ARGUMENT when bytes is null
 *         or the size does not fit in 64 bits.
 */
KXC_EXPORT kxc_status KXC_API kxc_frame_bytes(uint32_t width, uint32_t height, uint32_t pfnc, uint64_t *bytes);

/**
 * @brief Unpacks a frame into one 16-bit value per pixel, the values as the camera sent them (0 to 2^significant_bits - 1).
 *
 * Packed formats are unpacked bit-exact as PFNC lays them out; 8-bit
 * formats are widened. Reads at most source_bytes, writes at most
 * destination_count values: a source shorter than the frame leaves the
 * missing pixels 0 and answers ::KXC_OK.
 * @param source The frame's bytes.
 * @param source_bytes Bytes of source that may be read.
 * @param width Pixels of a line.
 * @param height Lines.
 * @param pfnc The frame's PFNC code.
 * @param[out] destination Receives width x height values.
 * @param destination_count Values destination holds.
 * @return ::KXC_OK, ::KXC_UNKNOWN_FORMAT, ::KXC_INVALID_ARGUMENT (a null pointer),
 *         ::KXC_BUFFER_TOO_SMALL when destination_count < width x height.
 */
KXC_EXPORT kxc_status KXC_API kxc_unpack16(const void *source, size_t source_bytes, uint32_t width, uint32_t height,
                                           uint32_t pfnc, uint16_t *destination, size_t destination_count);
/**
 * @brief Unpacks a frame into one 8-bit value per pixel: the value's top 8 significant bits.
 * @param source The frame's bytes.
 * @param source_bytes Bytes of source that may be read.
 * @param width Pixels of a line.
 * @param height Lines.
 * @param pfnc The frame's PFNC code.
 * @param[out] destination Receives width x height values.
 * @param destination_count Bytes destination holds.
 * @return As kxc_unpack16.
 */
KXC_EXPORT kxc_status KXC_API kxc_unpack8(const void *source, size_t source_bytes, uint32_t width, uint32_t height,
                                          uint32_t pfnc, uint8_t *destination, size_t destination_count);
/**
 * @brief Scales unpacked values of a format to the full 16-bit range (value << (16 - significant_bits), low bits repeating the top ones), in place.
 * @param[in,out] values The values, as kxc_unpack16 gives them.
 * @param count Values to scale.
 * @param pfnc The format they came in.
 * @return ::KXC_OK, ::KXC_UNKNOWN_FORMAT, or ::KXC_INVALID_ARGUMENT when values is null and count is not 0.
 */
KXC_EXPORT kxc_status KXC_API kxc_scale16(uint16_t *values, size_t count, uint32_t pfnc);
/**
 * @brief Demosaics a Bayer frame into RGB, 3 bytes a pixel (8 bits per channel), bilinear.
 *
 * Any of the four layouts, any depth and packing (deeper formats are scaled
 * to 8 bits). Edges are handled by mirroring, so every pixel gets a value.
 * A source shorter than the frame is read as far as it goes, the missing
 * pixels taken as 0.
 * @param source The frame's bytes.
 * @param source_bytes Bytes of source that may be read.
 * @param width Pixels of a line.
 * @param height Lines.
 * @param pfnc The frame's PFNC code.
 * @param[out] destination Receives width x height x 3 bytes, red, green, blue a pixel.
 * @param destination_bytes Bytes destination holds.
 * @return ::KXC_OK, ::KXC_UNKNOWN_FORMAT (also for a mono format), ::KXC_INVALID_ARGUMENT (a null pointer,
 *         or a frame narrower or lower than 2 pixels), ::KXC_BUFFER_TOO_SMALL when destination_bytes < width x height x 3.
 */
KXC_EXPORT kxc_status KXC_API kxc_demosaic_rgb8(const void *source, size_t source_bytes, uint32_t width,
                                                uint32_t height, uint32_t pfnc, uint8_t *destination,
                                                size_t destination_bytes);
/**
 * @brief Demosaics a Bayer frame into RGB, three 16-bit values a pixel, at the format's own depth (not scaled).
 * @param source The frame's bytes.
 * @param source_bytes Bytes of source that may be read.
 * @param width Pixels of a line.
 * @param height Lines.
 * @param pfnc The frame's PFNC code.
 * @param[out] destination Receives width x height x 3 values, red, green, blue a pixel.
 * @param destination_count Values destination holds.
 * @return As kxc_demosaic_rgb8, with destination_count counted in values (width x height x 3 needed).
 */
KXC_EXPORT kxc_status KXC_API kxc_demosaic_rgb16(const void *source, size_t source_bytes, uint32_t width,
                                                 uint32_t height, uint32_t pfnc, uint16_t *destination,
                                                 size_t destination_count);
/** @} */

/**
 * @defgroup kxc_cameras Cameras
 * @brief Finding cameras, opening and closing them.
 * @{
 */

/** @brief One attached camera as enumeration finds it. */
typedef struct kxc_camera_info {
    int32_t position;       /**< Enumeration position, from 1. */
    int32_t type;           /**< The camera's type code (descriptor `<TYPE>`). */
    int32_t open_elsewhere; /**< 1 when the camera is open already (in this process or another), so it could not be read. */
    int32_t serial_opens;   /**< The position opening by serial reaches: this camera's, or another's with the same serial (the driver opens the first match); 0 when unknown. */
    char serial[64];        /**< Serial number as kxc_open_serial() takes it; "" when not found. */
    char vendor[64];        /**< From the camera's identification; "" when absent. */
    char model[64];         /**< From the camera's identification; "" when absent. */
} kxc_camera_info;

/**
 * @brief Enumerates the attached cameras.
 *
 * Each free camera is opened briefly to read its identification.
 * @param infos Receives up to capacity entries; may be null when capacity is 0.
 * @param capacity Entries of infos.
 * @param[out] count Receives the number of cameras (also when it exceeds capacity: then only capacity are written, and the status is ::KXC_BUFFER_TOO_SMALL).
 * @return ::KXC_OK, ::KXC_BUFFER_TOO_SMALL, or the driver's status of the enumeration.
 */
KXC_EXPORT kxc_status KXC_API kxc_list_cameras(kxc_camera_info *infos, int32_t capacity, int32_t *count);

/** @brief An open camera of the layer. Opaque. */
typedef struct kxc_camera kxc_camera;

/**
 * @brief Opens the camera at an enumeration position (from 1).
 * @param position The camera's position, from 1.
 * @param[out] camera Receives the open camera.
 * @return ::KXC_OK, or the driver's status of BeginKXDevice (::STATUS_IN_WORK when it is open already).
 */
KXC_EXPORT kxc_status KXC_API kxc_open(int32_t position, kxc_camera **camera);
/**
 * @brief Opens the camera with a serial number.
 * @param serial The serial number.
 * @param[out] camera Receives the open camera.
 * @return As kxc_open.
 */
KXC_EXPORT kxc_status KXC_API kxc_open_serial(const char *serial, kxc_camera **camera);
/**
 * @brief Closes a camera: closes its stream if one is open (as kxc_stream_close), then ends the driver's handle.
 *
 * Frames still held stay valid until released. Null is ignored. After it
 * returns the pointer is invalid, and so is the handle of the stream it
 * closed (as after kxc_stream_close). Waits and grabs in progress on other
 * threads end with ::KXC_STOPPED, and it returns once they have let go of
 * the camera; every other call on the camera must have returned before.
 * @param camera The camera; may be null.
 * @return ::KXC_OK, or the driver's status of EndKXDevice (the camera is closed all the same).
 * @par Threads
 * Not from a frame callback of the camera's own stream (answers ::STATUS_IN_WORK there).
 */
KXC_EXPORT kxc_status KXC_API kxc_close(kxc_camera *camera);
/**
 * @brief The driver's handle of an open camera, for its raw exports.
 * @param camera The camera.
 * @return The handle; null for null. Owned by the camera: never end it.
 */
KXC_EXPORT DeviceHandle KXC_API kxc_camera_handle(const kxc_camera *camera);
/**
 * @brief The serial number the camera was opened by with kxc_open_serial().
 * @param camera The camera.
 * @return The serial number; "" for a camera opened by position (kxc_list_cameras() tells
 *         each camera's serial). Never null; valid while the camera is open.
 */
KXC_EXPORT const char *KXC_API kxc_camera_serial(const kxc_camera *camera);

/** @brief The frame a camera delivers now. */
typedef struct kxc_geometry {
    uint32_t width;  /**< Output window width (register 0x218). */
    uint32_t height; /**< Output window height (register 0x21C). */
    uint32_t pfnc;   /**< Pixel format (register 0x29C; Mono8 for a camera without it). */
    uint32_t reserved; /**< 0. */
    uint64_t bytes;  /**< Bytes of one frame. */
} kxc_geometry;

/**
 * @brief Reads the frame's geometry from the camera.
 * @param camera The camera.
 * @param[out] geometry Receives the geometry.
 * @return ::KXC_OK, or the driver's status of a failed read.
 */
KXC_EXPORT kxc_status KXC_API kxc_camera_geometry(kxc_camera *camera, kxc_geometry *geometry);
/**
 * @brief Software trigger: asks the camera for one frame (KXTriggerShot). May run beside a wait or grab.
 * @param camera The camera.
 * @return ::KXC_OK, or the driver's status of KXTriggerShot.
 */
KXC_EXPORT kxc_status KXC_API kxc_trigger(kxc_camera *camera);
/** @} */

/**
 * @defgroup kxc_frames Frames
 * @brief A frame of the layer's pool with the facts of its arrival.
 *
 * A frame handed out is held by whoever received it until given back with
 * kxc_frame_release(): the layer never writes it while it is held, across
 * stops, restarts and the stream's close. Each frame is released exactly
 * once; a frame outlives its stream and its camera until then.
 * @{
 */

/** @brief A frame and its facts. Read-only for the application; valid until released. */
typedef struct kxc_frame {
    uint64_t number;       /**< Its position in the stream: every frame the driver delivered since the stream started counts, failed ones too, from 0. */
    uint64_t timestamp_ns; /**< The host's monotonic clock when the frame arrived, in nanoseconds (CLOCK_MONOTONIC on Linux, QueryPerformanceCounter on Windows). */
    uint64_t bytes;        /**< Bytes of data: a whole frame of width, height and format (0 for a failed frame). */
    kxc_status status;     /**< ::KXC_OK for a good frame, else the driver's status of the failed frame (its data are not valid). */
    uint32_t width;        /**< Pixels. */
    uint32_t height;       /**< Lines. */
    uint32_t pfnc;         /**< Pixel format code; kxc_pixel_format_by_pfnc() names it. */
    uint32_t buffer_index; /**< The driver's ring buffer it came through (SnapInfo::bufferIndex). */
    uint32_t reserved;     /**< 0. */
    const void *data;      /**< The pixels, page-aligned, bytes long. */
} kxc_frame;

/**
 * @brief Gives a frame back to its pool. Null is ignored.
 *
 * A second release of a frame is ignored while the frame is not handed out
 * again. Later it would give back the frame of its next holder, and once
 * the frame's pool is gone (its stream closed and every frame released) the
 * pointer is dangling: neither can be told from a frame held, so release
 * each frame exactly once.
 * @param frame A frame the caller holds; may be null.
 * @par Threads
 * Any thread, beside any other call, the delivery thread included.
 */
KXC_EXPORT void KXC_API kxc_frame_release(const kxc_frame *frame);
/**
 * @brief The frame's format name.
 * @param frame A frame the caller holds.
 * @return "Mono8", ...; "" for an unknown code. Never null.
 */
KXC_EXPORT const char *KXC_API kxc_frame_format_name(const kxc_frame *frame);
/** @} */

/**
 * @defgroup kxc_cancel Cancellation
 * @brief Tokens that cancel waits and grabs from another thread.
 * @{
 */
/** @brief A cancellation token. Opaque. One token may serve any number of waits at once. */
typedef struct kxc_cancel kxc_cancel;
/**
 * @brief Makes a token, not cancelled.
 * @param[out] token Receives the token.
 * @return ::KXC_OK, ::KXC_INVALID_ARGUMENT or ::STATUS_NOT_ENOUGH_SYSTEM_MEMORY.
 */
KXC_EXPORT kxc_status KXC_API kxc_cancel_create(kxc_cancel **token);
/**
 * @brief Cancels: every wait and grab using the token, those in progress and those begun later, answers ::KXC_CANCELLED until kxc_cancel_reset().
 * @param token The token.
 * @par Threads
 * Any thread, beside any other call but the token's kxc_cancel_destroy; also from a signal handler's thread,
 * not from inside a signal handler.
 */
KXC_EXPORT void KXC_API kxc_cancel_fire(kxc_cancel *token);
/**
 * @brief Makes the token usable again.
 * @param token The token.
 */
KXC_EXPORT void KXC_API kxc_cancel_reset(kxc_cancel *token);
/**
 * @brief Whether the token is cancelled.
 * @param token The token.
 * @return 1 when cancelled, else 0.
 */
KXC_EXPORT int32_t KXC_API kxc_cancel_is_fired(const kxc_cancel *token);
/**
 * @brief Frees a token. Null is ignored.
 *
 * Waits and grabs still using it are cancelled (::KXC_CANCELLED) and it
 * returns once they have let go of it; none may begin with it after.
 * @param token The token; may be null.
 */
KXC_EXPORT void KXC_API kxc_cancel_destroy(kxc_cancel *token);
/** @} */

/**
 * @defgroup kxc_streams Streams
 * @brief Streaming into a pool of frames the application holds.
 *
 * The layer gives the driver a ring of its own page-aligned buffers and
 * copies each frame out of it once, into a free frame of the stream's pool
 * (last in, first out, so the warmest frame is reused first), with the
 * frame's facts. Pool and ring are allocated by kxc_stream_start(): nothing
 * is allocated per frame. The delivery thread never waits and takes no lock
 * a consumer may hold; when no frame is free it drops the frame and counts
 * it.
 *
 * Modes:
 * - ::KXC_STREAM_QUEUE: every frame is queued in arrival order and handed
 *   out once by kxc_stream_wait(); a frame that finds no free pool frame is
 *   dropped.
 * - ::KXC_STREAM_NEWEST: only the newest frame is kept; kxc_stream_wait()
 *   hands out the newest frame not handed out yet, and a frame replaced
 *   before anyone took it is counted as skipped (not dropped).
 * - ::KXC_STREAM_CALLBACK: each frame is handed to the callback on the
 *   delivery thread, which then holds it and must release it (at once or
 *   later, from any thread). The callback must return quickly and may call
 *   kxc_stream_stop() and kxc_stream_close() on its own stream.
 * @{
 */

enum {
    KXC_STREAM_QUEUE = 0,   /**< Every frame queued in arrival order. */
    KXC_STREAM_NEWEST = 1,  /**< Only the newest frame kept. */
    KXC_STREAM_CALLBACK = 2 /**< Each frame handed to a callback on the delivery thread. */
};

/** @brief A stream. Opaque. At most one per camera. */
typedef struct kxc_stream kxc_stream;

/** @brief The callback of ::KXC_STREAM_CALLBACK. The frame is the callback's to release. */
typedef void(KXC_API *kxc_frame_callback)(void *context, const kxc_frame *frame);

/** @brief How a stream runs. Zero fields take the defaults. */
typedef struct kxc_stream_config {
    uint32_t mode;           /**< KXC_STREAM_QUEUE (default), KXC_STREAM_NEWEST or KXC_STREAM_CALLBACK. */
    uint32_t pool_frames;    /**< Frames of the pool: how many the application may hold plus what is queued (default 8). */
    uint32_t ring_buffers;   /**< Buffers of the driver's ring (default 4). */
    uint32_t reserved;       /**< 0. */
    kxc_frame_callback callback; /**< KXC_STREAM_CALLBACK only: called for every frame, good or failed. */
    void *context;           /**< Handed to callback. */
} kxc_stream_config;

/** @brief The counts of a stream since it was opened. */
typedef struct kxc_stream_stats {
    uint64_t delivered; /**< Frames the driver delivered, good and failed. */
    uint64_t failed;    /**< Of those, failed frames. */
    uint64_t dropped;   /**< Frames the layer could not keep: no free frame in the pool, or a full queue. */
    uint64_t skipped;   /**< KXC_STREAM_NEWEST: frames replaced by a newer one before anyone took them. */
    uint64_t handed;    /**< Frames handed to the application (waits and callbacks). */
} kxc_stream_stats;

/**
 * @brief Opens the camera's stream (the driver's image channel), not started.
 * @param camera The camera.
 * @param config The stream's mode and sizes; null for the defaults.
 * @param[out] stream Receives the stream.
 * @return ::KXC_OK, ::KXC_BUSY when the camera has a stream, ::KXC_INVALID_ARGUMENT
 *         (callback mode without a callback, an undefined mode), ::KXC_STOPPED while the camera
 *         closes, or the driver's status of KXOpenSnap.
 */
KXC_EXPORT kxc_status KXC_API kxc_stream_open(kxc_camera *camera, const kxc_stream_config *config,
                                              kxc_stream **stream);
/**
 * @brief Starts acquisition: reads the geometry, sizes pool and ring for it, and starts the driver.
 *
 * Frames handed out by an earlier run stay valid. Counts and frame numbers
 * go on from the earlier run; frame numbers count from 0 at each start.
 * @param stream The stream.
 * @return ::KXC_OK, ::KXC_BUSY when it runs already, ::STATUS_NOT_ENOUGH_SYSTEM_MEMORY,
 *         or the driver's status of KXStartSnap.
 */
KXC_EXPORT kxc_status KXC_API kxc_stream_start(kxc_stream *stream);
/**
 * @brief Stops acquisition; queued frames can still be waited for, then waits answer ::KXC_STOPPED.
 *
 * After it returns no frame is delivered, nor any callback running (called
 * from the callback it returns at once, and no later callback comes).
 * @param stream The stream.
 * @return ::KXC_OK (also when it did not run), or the driver's status of KXStopSnap.
 * @par Threads
 * Any thread, from inside another thread's wait, or from the callback.
 */
KXC_EXPORT kxc_status KXC_API kxc_stream_stop(kxc_stream *stream);
/**
 * @brief Waits for the next frame, up to timeout_ms (0: do not wait; UINT32_MAX: no limit).
 * @param stream The stream.
 * @param timeout_ms Milliseconds to wait at most.
 * @param cancel A token that ends the wait with ::KXC_CANCELLED; may be null.
 * @param[out] frame Receives the frame, which the caller now holds.
 * @return ::KXC_OK, ::KXC_TIMEOUT, ::KXC_CANCELLED, ::KXC_STOPPED (stopped or closed and nothing
 *         queued), ::KXC_INVALID_ARGUMENT in callback mode.
 * @par Threads
 * Any number of threads may wait at once, beside stop, close, cancel and release.
 */
KXC_EXPORT kxc_status KXC_API kxc_stream_wait(kxc_stream *stream, uint32_t timeout_ms, kxc_cancel *cancel,
                                              const kxc_frame **frame);
/**
 * @brief The stream's counts. Any thread, beside anything but the stream's close (which frees it).
 * @param stream The stream.
 * @param[out] stats Receives the counts.
 * @return ::KXC_OK or ::KXC_INVALID_ARGUMENT.
 */
KXC_EXPORT kxc_status KXC_API kxc_stream_stats_get(const kxc_stream *stream, kxc_stream_stats *stats);
/**
 * @brief Whether acquisition runs.
 * @param stream The stream.
 * @return 1 when it runs, else 0.
 */
KXC_EXPORT int32_t KXC_API kxc_stream_running(const kxc_stream *stream);
/**
 * @brief Stops if running, closes the channel, wakes every wait (they answer ::KXC_STOPPED) and frees the stream.
 *
 * Waits in progress return before the stream's memory goes; queued frames
 * not handed out go back to the pool; frames held stay valid until
 * released. Null is ignored.
 * @param stream The stream; may be null.
 * @return ::KXC_OK, or the driver's status of KXStopSnap or KXCloseSnap (closed all the same).
 * @par Threads
 * Any thread, from inside another thread's wait, or from the callback.
 */
KXC_EXPORT kxc_status KXC_API kxc_stream_close(kxc_stream *stream);
/** @} */

/**
 * @defgroup kxc_grabs Grabs
 * @brief One or N frames with a timeout, in any trigger mode.
 * @{
 */
enum {
    KXC_GRAB_TRIGGER = 1 /**< In software trigger mode, trigger each frame (otherwise someone else must). */
};
/**
 * @brief Grabs count frames through a stream of its own and returns them held.
 *
 * The camera must have no stream open. Waits at most timeout_ms for all
 * frames together (UINT32_MAX: no limit). A failed frame ends the grab with
 * its status, the frames before it kept.
 * @param camera The camera.
 * @param count Frames to grab, 1 or more.
 * @param timeout_ms Milliseconds to wait at most for all of them.
 * @param flags ::KXC_GRAB_TRIGGER or 0.
 * @param cancel A token that ends the grab with ::KXC_CANCELLED; may be null.
 * @param frames Receives count frame pointers; the caller releases each one written.
 * @param[out] grabbed Receives how many were written, also on failure; may be null.
 * @return ::KXC_OK when all came, ::KXC_TIMEOUT, ::KXC_CANCELLED, the failed frame's status,
 *         ::KXC_STOPPED when the camera is closed meanwhile (see kxc_close), ::KXC_BUSY when a
 *         stream is open or from a frame callback of the camera, or any status of kxc_stream_open
 *         and kxc_stream_start.
 */
KXC_EXPORT kxc_status KXC_API kxc_grab(kxc_camera *camera, uint32_t count, uint32_t timeout_ms, uint32_t flags,
                                       kxc_cancel *cancel, const kxc_frame **frames, uint32_t *grabbed);
/** @} */

/**
 * @defgroup kxc_features Features
 * @brief Every parameter of the driver by name, with type, unit, range and description.
 *
 * Each feature has the name kxcam uses (`exposure`, `window`, `pixel-format`)
 * and, where one means the same, the standard machine-vision name
 * (`ExposureTime`, `Width`, `PixelFormat`); both find it. A feature of
 * several fields (`window` is x,y,width,height) reads and takes its values
 * as text, comma-separated. Exposure is a floating-point value in a fixed
 * unit (`exposure` in ms, `ExposureTime` in µs), whatever the camera's unit
 * register says: the layer sets that register itself.
 * @{
 */
enum {
    KXC_FEATURE_INTEGER = 0, /**< Whole numbers. */
    KXC_FEATURE_FLOAT = 1,   /**< Numbers with fractions (exposure). */
    KXC_FEATURE_ENUM = 2,    /**< One of named choices (kxc_feature_choices), also settable by number where the feature says so. */
    KXC_FEATURE_BOOLEAN = 3, /**< 0 or 1. */
    KXC_FEATURE_COMMAND = 4, /**< Executed with kxc_feature_execute (TriggerSoftware). */
    KXC_FEATURE_TEXT = 5,    /**< Text or a group of fields, as text. */
};
enum {
    KXC_ACCESS_READ = 1,            /**< Can be read. */
    KXC_ACCESS_WRITE = 2,           /**< Can be set (or executed). */
    KXC_ACCESS_LOCKED_STREAMING = 4,/**< Refused while acquisition runs (the frame's layout depends on it). */
    KXC_ACCESS_SAVED = 8            /**< Saved in settings files. */
};

/** @brief One row of the feature table. Static: valid for the life of the process. */
typedef struct kxc_feature_info {
    const char *name;          /**< kxcam's name, e.g. "exposure". */
    const char *standard_name; /**< The standard name that means the same, e.g. "ExposureTime"; "" when none. */
    const char *unit;          /**< "ms", "us", "px", ...; "" for counts, codes and names. */
    const char *fields;        /**< The form set takes, e.g. "x,y,width,height", "value", "Mono8|Mono12|..." */
    const char *description;   /**< One line. */
    uint32_t type;             /**< KXC_FEATURE_*. */
    uint32_t access;           /**< KXC_ACCESS_* flags. */
    uint32_t field_count;      /**< Values the feature takes: 1, or the fields of a group. */
    uint32_t reserved;         /**< 0. */
} kxc_feature_info;

/**
 * @brief Features in the table (the standard-name rows included).
 * @return The number of rows.
 */
KXC_EXPORT int32_t KXC_API kxc_feature_count(void);
/**
 * @brief A row of the table by its index.
 * @param index 0 to count-1.
 * @return The row; null beyond.
 */
KXC_EXPORT const kxc_feature_info *KXC_API kxc_feature_at(int32_t index);
/**
 * @brief The row of a name or standard name, without regard to case.
 * @param name The name; may be null.
 * @return The row; null when none.
 */
KXC_EXPORT const kxc_feature_info *KXC_API kxc_feature_find(const char *name);

/** @brief The range a camera reports for one field of a feature, in the feature's unit. */
typedef struct kxc_range {
    double minimum; /**< The smallest value. */
    double maximum; /**< The largest value. */
    double step;    /**< Values lie on minimum + n x step (0 when any value between goes). */
} kxc_range;

/**
 * @brief The camera's range for a field of a feature (field from 0).
 * @param camera The camera.
 * @param name The feature's name or standard name.
 * @param field The field, from 0.
 * @param[out] range Receives the range.
 * @return ::KXC_OK, ::KXC_UNKNOWN_FEATURE, ::KXC_INVALID_ARGUMENT (no such field, or the feature has no range),
 *         or the driver's status when the camera lacks it.
 */
KXC_EXPORT kxc_status KXC_API kxc_feature_range(kxc_camera *camera, const char *name, uint32_t field,
                                                kxc_range *range);
/**
 * @brief Reads a feature's value as text ("20", "0.5", "Mono12Packed", "0,0,640,480").
 * @param camera The camera.
 * @param name The feature's name or standard name.
 * @param buffer Receives the text, terminated; may be null when capacity is 0.
 * @param capacity Bytes of buffer.
 * @param[out] needed Receives the size needed with the terminating zero; may be null.
 * @return ::KXC_OK, ::KXC_UNKNOWN_FEATURE, ::KXC_READ_ONLY (a command), ::KXC_BUFFER_TOO_SMALL, or the driver's status.
 */
KXC_EXPORT kxc_status KXC_API kxc_feature_get_text(kxc_camera *camera, const char *name, char *buffer,
                                                   size_t capacity, size_t *needed);
/**
 * @brief Sets a feature from text, checked against the camera's range first.
 * @param camera The camera.
 * @param name The feature's name or standard name.
 * @param value The value as text, as kxc_feature_get_text gives it.
 * @return ::KXC_OK, ::KXC_UNKNOWN_FEATURE, ::KXC_READ_ONLY, ::KXC_BAD_VALUE (kxc_last_error() names the
 *         limit broken), ::STATUS_IN_WORK while streaming for a locked feature, or the driver's refusal.
 */
KXC_EXPORT kxc_status KXC_API kxc_feature_set_text(kxc_camera *camera, const char *name, const char *value);
/**
 * @brief Reads a feature of one value as a number (an enum as its index or code).
 * @param camera The camera.
 * @param name The feature's name or standard name.
 * @param[out] value Receives the value, in the feature's unit.
 * @return As kxc_feature_get_text.
 */
KXC_EXPORT kxc_status KXC_API kxc_feature_get_number(kxc_camera *camera, const char *name, double *value);
/**
 * @brief Sets a feature of one value from a number.
 * @param camera The camera.
 * @param name The feature's name or standard name.
 * @param value The value, in the feature's unit.
 * @return As kxc_feature_set_text.
 */
KXC_EXPORT kxc_status KXC_API kxc_feature_set_number(kxc_camera *camera, const char *name, double value);
/**
 * @brief Executes a command feature (TriggerSoftware).
 * @param camera The camera.
 * @param name The feature's name or standard name.
 * @return ::KXC_OK, ::KXC_UNKNOWN_FEATURE, or the driver's status of the command.
 */
KXC_EXPORT kxc_status KXC_API kxc_feature_execute(kxc_camera *camera, const char *name);
/**
 * @brief The choices this camera offers for an enum feature, '|'-separated ("Mono8|Mono12|Mono12Packed").
 * @param camera The camera.
 * @param name The feature's name or standard name.
 * @param buffer Receives the text, terminated; may be null when capacity is 0.
 * @param capacity Bytes of buffer.
 * @param[out] needed As kxc_feature_get_text.
 * @return As kxc_feature_get_text.
 */
KXC_EXPORT kxc_status KXC_API kxc_feature_choices(kxc_camera *camera, const char *name, char *buffer,
                                                  size_t capacity, size_t *needed);
/** @} */

/**
 * @defgroup kxc_settings Settings files
 * @brief Every saved feature of a camera as JSON, and back.
 *
 * A settings text is a JSON object: {"kxcamera-settings": 1, "model": ...,
 * "features": {"pixel-format": "Mono12", "resolution": 0, "window":
 * "0,0,640,480", ...}}. Loading applies the pixel format, the resolution and
 * the window first, then the rest in table order; a feature the camera
 * refuses or lacks is named in the report and the rest applied. Unknown
 * names are reported, not fatal. Files from outside are untrusted: size,
 * depth and values are checked before anything reaches the camera.
 * @{
 */
/**
 * @brief Writes the camera's settings to a file (replaced atomically).
 * @param camera The camera.
 * @param path The file, UTF-8.
 * @return ::KXC_OK, ::KXC_FILE_ERROR, or the driver's status of a failed read.
 */
KXC_EXPORT kxc_status KXC_API kxc_settings_save(kxc_camera *camera, const char *path);
/**
 * @brief Loads settings from a file.
 * @param camera The camera.
 * @param path The file, UTF-8.
 * @param report Receives one line a feature not applied, "name: reason\n" (cut to fit, terminated); may be null.
 * @param report_capacity Bytes of report.
 * @return ::KXC_OK when all applied, ::KXC_PARTIAL when some were not, ::KXC_FILE_ERROR, ::KXC_BAD_FILE,
 *         ::STATUS_IN_WORK while streaming.
 */
KXC_EXPORT kxc_status KXC_API kxc_settings_load(kxc_camera *camera, const char *path, char *report,
                                                size_t report_capacity);
/**
 * @brief The camera's settings as JSON text.
 * @param camera The camera.
 * @param buffer Receives the text, terminated; may be null when capacity is 0.
 * @param capacity Bytes of buffer.
 * @param[out] needed As kxc_feature_get_text.
 * @return ::KXC_OK, ::KXC_BUFFER_TOO_SMALL, or the driver's status of a failed read.
 */
KXC_EXPORT kxc_status KXC_API kxc_settings_to_text(kxc_camera *camera, char *buffer, size_t capacity,
                                                   size_t *needed);
/**
 * @brief Applies settings from JSON text.
 * @param camera The camera.
 * @param text The settings, as kxc_settings_to_text writes them.
 * @param report As kxc_settings_load.
 * @param report_capacity Bytes of report.
 * @return As kxc_settings_load.
 */
KXC_EXPORT kxc_status KXC_API kxc_settings_from_text(kxc_camera *camera, const char *text, char *report,
                                                     size_t report_capacity);
/** @} */

/**
 * @brief The layer's version.
 * @return "1.0.0". Never null.
 */
KXC_EXPORT const char *KXC_API kxc_version(void);

#ifdef __cplusplus
}
#endif

#endif
