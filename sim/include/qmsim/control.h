/* control.h - control API of the simulated camera library.
 *
 * The simulated QMUSBBase library exports the seven USB base operations the
 * driver uses and, beside them, these functions for tests, tools and
 * applications that want to script the simulated cameras. Plain C with
 * simple types, so it crosses the DLL boundary on Windows unchanged; see
 * control.hpp for a C++ convenience layer.
 *
 * Cameras are numbered by a camera id, 1 upwards, stable while the camera is
 * plugged in. Unless said otherwise a function returns 0 on success and a
 * negative driver status code on failure (STATUS_NO_DEVICE_FOUND for an
 * unknown camera id, STATUS_PARAMETER_INVALID for bad arguments).
 */
#ifndef QMSIM_CONTROL_H
#define QMSIM_CONTROL_H

#include <stdint.h>

#if defined(_WIN32)
#if defined(QMSIM_BUILDING)
#define QMSIM_API __declspec(dllexport)
#else
#define QMSIM_API __declspec(dllimport)
#endif
#else
#define QMSIM_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* --- Cameras ---------------------------------------------------------------- */

/* Unplugs every camera, clears faults and the in-memory trace, and loads the
 * model file named by QMSIM_CONFIG again (or the default cameras when it is
 * unset). Returns 0, or a negative status with a message in qmsim_last_error. */
QMSIM_API int32_t qmsim_reset(void);
/* Unplugs every camera and clears faults and the trace: no camera at all. */
QMSIM_API int32_t qmsim_clear(void);
/* Replaces all cameras with those of a model file given as JSON text. Nothing
 * is applied when the text is refused. */
QMSIM_API int32_t qmsim_load_config_text(const char *json);
/* The message of the last refused configuration, or "". */
QMSIM_API const char *qmsim_last_error(void);

/* Plugs in a camera of a built-in model ("mono", "color", "blank") with the
 * given descriptor text (null: a default one of the model). Returns the new
 * camera id (> 0) or a negative status. */
QMSIM_API int32_t qmsim_plug(const char *model, const char *descriptor_text);
/* Unplugs a camera: it leaves enumeration, an open handle to it fails its
 * calls with STATUS_HW_IO_ERROR, and a streaming camera delivers one failed
 * frame and then nothing. */
QMSIM_API int32_t qmsim_unplug(int32_t camera);
/* Plugs an unplugged camera in again with its registers as they were. */
QMSIM_API int32_t qmsim_replug(int32_t camera);
/* Number of plugged cameras, and the id of the one at enumeration position
 * index (from 1), or a negative status. */
QMSIM_API int32_t qmsim_camera_count(void);
QMSIM_API int32_t qmsim_camera_id(int32_t index);
/* Whether the camera is open through QMUSBBase (1) or not (0). */
QMSIM_API int32_t qmsim_is_open(int32_t camera);

/* --- Registers -------------------------------------------------------------- */

/* Stores bytes at a register (length 0 is allowed: an empty register). */
QMSIM_API int32_t qmsim_set_register(int32_t camera, uint32_t address, const void *data, uint32_t length);
QMSIM_API int32_t qmsim_set_register_u32(int32_t camera, uint32_t address, uint32_t value);
/* Removes a register: reads of it answer STATUS_NOT_SUPPORT_INTERFACE. */
QMSIM_API int32_t qmsim_remove_register(int32_t camera, uint32_t address);
/* Copies up to capacity bytes of a register into data and stores its size in
 * *size. Returns STATUS_NOT_SUPPORT_INTERFACE for a missing register. */
QMSIM_API int32_t qmsim_get_register(int32_t camera, uint32_t address, void *data, uint32_t capacity,
                                     uint32_t *size);
/* The first 4 bytes of a register, little-endian; 0 when missing. */
QMSIM_API uint32_t qmsim_get_register_u32(int32_t camera, uint32_t address);

/* --- Faults ------------------------------------------------------------------ */

/* Makes matching calls answer status instead of doing their work. op is a
 * trace op name or "any"; address is used only when has_address is nonzero;
 * camera 0 matches every camera; after lets that many matching calls through
 * first; times < 0 fails every call that follows. */
QMSIM_API int32_t qmsim_add_fault(int32_t camera, const char *op, int32_t has_address, uint32_t address,
                                  int32_t status, int32_t after, int32_t times);
QMSIM_API int32_t qmsim_clear_faults(void);

/* --- Trace ------------------------------------------------------------------- */

/* Every call of the seven operations is recorded in memory (and appended to
 * the file named by QMSIM_TRACE). Entries are JSON objects, one a line:
 * {"op":"read","camera":1,"address":"0x458","length":4,"status":0}.
 *
 * The memory keeps a ring of the last QMSIM_TRACE_DEFAULT_LIMIT entries
 * (the file gets every one). Entries are numbered from 0 since the last
 * clear, and an entry keeps its number when older ones leave the ring:
 * qmsim_trace_count is the number recorded since the last clear,
 * qmsim_trace_first the number of the oldest one still kept, and the entry
 * functions answer STATUS_PARAMETER_OUT_OF_BOUND for a number that left.
 * A test that needs the whole trace of a long run calls qmsim_trace_limit(0)
 * (or runs with QMSIM_TRACE_KEEP=all). */
#define QMSIM_TRACE_DEFAULT_LIMIT 65536
QMSIM_API int32_t qmsim_trace_clear(void);
QMSIM_API int32_t qmsim_trace_count(void);
QMSIM_API int32_t qmsim_trace_first(void);
/* Sets how many entries the memory keeps: entries > 0 the last that many, 0
 * every entry, < 0 the start-up limit (QMSIM_TRACE_KEEP: "all" or a count;
 * unset: QMSIM_TRACE_DEFAULT_LIMIT). Entries beyond a smaller limit are
 * dropped at once. Clearing and qmsim_reset keep the limit. Returns the
 * previous limit. */
QMSIM_API int32_t qmsim_trace_limit(int32_t entries);
/* Copies entry index as a NUL-terminated JSON line into text; returns the
 * length it needs (without the NUL), or a negative status. */
QMSIM_API int32_t qmsim_trace_entry(int32_t index, char *text, uint32_t capacity);
/* Entry fields without JSON: op name into op (capacity op_capacity), camera,
 * address, length and status. Any output pointer may be null. */
QMSIM_API int32_t qmsim_trace_fields(int32_t index, char *op, uint32_t op_capacity, int32_t *camera,
                                     uint32_t *address, uint32_t *length, int32_t *status);
/* The bytes a traced write carried: copies up to capacity, returns the count. */
QMSIM_API int32_t qmsim_trace_data(int32_t index, void *data, uint32_t capacity);

/* --- Frames ------------------------------------------------------------------ */

/* Frames per second of free-running acquisition; 0 means as fast as the
 * machine allows. */
QMSIM_API int32_t qmsim_set_frame_rate(int32_t camera, double frames_per_second);
/* Every n-th frame (n > 0) fails with status; n 0 turns it off. */
QMSIM_API int32_t qmsim_fail_every(int32_t camera, int32_t n, int32_t status);
/* The next frame fails with status. */
QMSIM_API int32_t qmsim_fail_next(int32_t camera, int32_t status);
/* Replay mode: every frame carries these exact bytes (length 0 turns it off
 * and frames are generated from the camera's state again). */
QMSIM_API int32_t qmsim_set_replay_frame(int32_t camera, const void *data, uint32_t length);
/* What generated frames show: "scene" (the default: a test chart that
 * answers the camera's settings, with the frame number and a moving box),
 * "still" (the same chart without the parts that change from frame to
 * frame, so two frames of equal settings are equal), or "ramp", the byte
 * pattern that carries the frame's sequence number (see qmsim_render_frame),
 * for tests that need to know which frame landed in which buffer. Returns
 * STATUS_PARAMETER_INVALID for an unknown name. */
QMSIM_API int32_t qmsim_set_frame_content(int32_t camera, const char *content);
/* Image files as the sensor: path names a PNG file (8 or 16 bit, grey or
 * colour) or a folder whose .png files play in name order, one a frame. The
 * settings act on it as on the scene. STATUS_FILE_INVALID when a file cannot
 * be read, with a message naming it in qmsim_last_error. */
QMSIM_API int32_t qmsim_set_image_file(int32_t camera, const char *path);
/* Hands one frame to the open image channel now, on the camera's delivery
 * thread, and returns after the driver's callback returned. Returns
 * STATUS_NOT_OPEN_SNAP when no image channel is open. */
QMSIM_API int32_t qmsim_deliver_frame(int32_t camera, int32_t status, const void *data, uint32_t length);
/* An external trigger pulse: one frame in externally triggered mode, once
 * its exposure is over. A pulse that comes while the sensor still exposes
 * the frame of an earlier trigger is ignored, as is a software trigger then
 * (see qmsim_triggers_missed). */
QMSIM_API int32_t qmsim_external_trigger(int32_t camera);
/* Triggers (software or external) ignored since the camera was plugged in
 * because the sensor was still busy with an earlier trigger's frame. */
QMSIM_API int64_t qmsim_triggers_missed(int32_t camera);
/* Frames delivered to the driver since the camera was plugged in. */
QMSIM_API int64_t qmsim_frames_delivered(int32_t camera);
/* Size in bytes of a frame in the camera's current state. */
QMSIM_API uint32_t qmsim_frame_size(int32_t camera);
/* Writes the generated frame with sequence number seq for the camera's
 * current state and content (scene, still, ramp or image) into data (up to
 * capacity bytes); returns the frame size. Lets a test check what landed in
 * its buffers. */
QMSIM_API int32_t qmsim_render_frame(int32_t camera, uint64_t seq, void *data, uint32_t capacity);
/* Reads the sequence number a generated frame carries. */
QMSIM_API uint64_t qmsim_frame_sequence(const void *data, uint32_t length);

/* --- Hostile enumeration ------------------------------------------------------ */

/* Makes enumeration report `bytes` as the size all records need, instead of
 * the plugged cameras' true size; a negative value restores the truth, and so
 * do qmsim_clear and qmsim_reset. A fill then writes the whole records that
 * fit and the byte 0xEE after them up to the reported size, never beyond the
 * buffer size the caller gave: a caller that claims more room than it has
 * writes past its buffer (which AddressSanitizer reports). */
QMSIM_API int32_t qmsim_set_enumeration_size(int32_t bytes);

/* --- Stray frames --------------------------------------------------------------- */

/* The next image-channel open hands over one frame before it returns: status,
 * and length bytes of 0x5A (a frame the library still held from before, as
 * a real one may). It comes on the camera's delivery thread, and the open
 * returns once the driver's callback returned. A negative length disarms. */
QMSIM_API int32_t qmsim_frame_on_channel_open(int32_t camera, int32_t status, int32_t length);

#ifdef __cplusplus
}
#endif

#endif /* QMSIM_CONTROL_H */
