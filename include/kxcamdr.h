/* kxcamdr.h - public C interface of the KXCAMDR USB camera driver. */
/**
 * @file kxcamdr.h
 * @brief The whole public interface of the KXCAMDR driver: status codes,
 * types and the 42 exported functions.
 *
 * Every function but KXGetErrorString returns a ::StatusCode; 0 is
 * ::STATUS_OK. No function prints, logs, reads files or the environment, or
 * throws: the status is the whole answer. Out-parameters are written only on
 * success unless a function says otherwise. Every function taking a
 * ::DeviceHandle answers ::STATUS_DEVICE_HANDLE_INVALID, and does nothing,
 * for a handle that is not open. A status from the USB layer (a failed or
 * timed-out transfer, an unplugged camera) reaches the caller unchanged, so
 * any function that talks to the camera may also answer
 * ::STATUS_HW_IO_ERROR, ::STATUS_HW_IO_TIMEOUT and the other codes marked
 * "from the USB layer".
 *
 * Threads, in short (each function says its own rule under "Threads"):
 * enumeration, opening and closing are guarded by the driver and may run on
 * several threads at once; calls on one open camera come from one thread at
 * a time, except the few named; calls on different cameras may run
 * concurrently. The frame callback runs on the driver's delivery thread.
 */
#ifndef KXCAMDR_H
#define KXCAMDR_H

#include <stddef.h>
#include <stdint.h>

/**
 * @brief The calling convention of every export and of the frame callback.
 *
 * Every export, and every callback the driver calls, uses the stdcall
 * convention on 32-bit Windows: the callee removes its arguments from the
 * stack. KX_API goes on every declaration, definition and callback typedef so
 * that a caller built with another default convention still matches. On other
 * platforms it expands to nothing.
 */
#if defined(_WIN32)
#define KX_API __stdcall
#else
#define KX_API
#endif

/** @cond INTERNAL */
#if defined(KXCAMDR_BUILDING)
#if defined(_WIN32)
#define KX_EXPORT
#else
#define KX_EXPORT __attribute__((visibility("default")))
#endif
#else
#define KX_EXPORT
#endif
/** @endcond */

#ifdef __cplusplus
extern "C" {
#endif

/**
 * @defgroup statuses Status codes
 * @brief What every function answers.
 *
 * Every export except KXGetErrorString returns one. The driver's own codes
 * and those it passes through from the USB base library share this table;
 * KXGetErrorString names each of them. These constants and the name table in
 * the driver change together.
 * @{
 */

/** @brief A status: ::STATUS_OK (0) or one of the negative codes below. */
typedef int32_t StatusCode;

/** @brief The status codes, 0 to -20. */
enum {
    STATUS_OK = 0,                        /**< Done. */
    STATUS_NO_DEVICE_FOUND = -1,          /**< No camera at that position (0, negative or beyond the count) or with that serial number, or none attached. */
    STATUS_DEVICE_HANDLE_INVALID = -2,    /**< The handle is not open: never issued, already ended or being ended, or null. Nothing was done. */
    STATUS_HW_DEVICE_TYPE_ERROR = -3,     /**< From the USB layer: the camera is of a type it does not support. */
    STATUS_HW_INIT_ERROR = -4,            /**< From the USB layer: the camera did not initialise. */
    STATUS_HW_RESET_ERROR = -5,           /**< From the USB layer: the camera did not reset. */
    STATUS_NOT_ENOUGH_SYSTEM_MEMORY = -6, /**< The driver could not allocate a device or a table read from the camera; nothing was left half done. */
    STATUS_HW_IO_ERROR = -7,              /**< A USB transfer failed, typically because the camera was unplugged: end the handle and open the camera again. */
    STATUS_HW_IO_TIMEOUT = -8,            /**< A USB transfer timed out. */
    STATUS_HW_ACCESS_ERROR = -9,          /**< The USB layer could not access the camera (in use by another process?). */
    STATUS_OPEN_DRIVER_FAILED = -10,      /**< The USB layer could not open its own driver. */
    STATUS_NOT_SUPPORT_INTERFACE = -11,   /**< The camera does not implement this feature (its implemented or option register reads 0); always from KXWaitSync and KXCheckDevice. */
    STATUS_PARAMETER_INVALID = -12,       /**< A required pointer is null, a length zero or wrong (the length needed is stored where the function says so), a selector undefined, or a value off the camera's step. */
    STATUS_PARAMETER_OUT_OF_BOUND = -13,  /**< A value outside the camera's range, an index beyond a table, an undefined code, or a choice the camera does not offer. */
    STATUS_IN_WORK = -14,                 /**< Refused while acquisition runs, a snapshot while the image channel is open, or the camera is open already. */
    STATUS_NOT_OPEN_SNAP = -15,           /**< KXStartSnap before KXOpenSnap. */
    STATUS_NOT_START_SNAP = -16,          /**< KXStopSnap or KXReset while acquisition does not run; also an empty device information table. */
    STATUS_FILE_CREATE_ERROR = -17,       /**< From the USB layer only. */
    STATUS_FILE_INVALID = -18,            /**< From the USB layer only. */
    STATUS_NOT_START_SNAP_INT = -19,      /**< From the USB layer only. */
    STATUS_INTERNAL_ERROR = -20           /**< The camera answered inconsistently (a size question, a table that cannot be parsed, a zero step register), or a system object could not be created. */
};

/** @brief Number of defined codes, 0 to -20. */
#define KX_STATUS_COUNT 21

/** @} */

/**
 * @defgroup types Types
 * @brief Handles, descriptors and the blocks the functions exchange.
 * @{
 */

/**
 * @brief An open camera. Opaque: compare it, pass it back, never read through it.
 *
 * A number the driver gives out, not an address. Once ended it answers
 * ::STATUS_DEVICE_HANDLE_INVALID for ever: no value is given out again
 * before every other one was (2^32 - 1 opens on 32-bit Windows, 2^64 - 1 on
 * 64-bit builds), and none that is still open.
 */
typedef void *DeviceHandle;

/**
 * @brief One attached camera as enumeration reports it.
 *
 * The text holds the tags `<TYPE>`, `<SN>` and `<INDEX>`; the second field is
 * carried along unread.
 */
typedef struct DeviceDescriptor {
    char text[256];  /**< Tagged text, for example `<TYPE>74</TYPE><SN>M1</SN><INDEX>0</INDEX>`. */
    char extra[512]; /**< Carried along unread. */
} DeviceDescriptor;

/** @brief Passed to the application's frame callback; valid during the call only. */
typedef struct SnapInfo {
    DeviceHandle handle;   /**< Camera that delivered the frame. */
    int32_t cameraIndex;   /**< The camera's `<INDEX>` value. */
    uint32_t bufferIndex;  /**< Ring position of the buffer this frame belongs to. */
    void *context;         /**< The value given to KXOpenSnap. */
} SnapInfo;

/**
 * @brief The application's frame callback.
 *
 * Runs on the driver's delivery thread, one frame at a time per camera; the
 * next frame waits until it returns, so a slow callback slows acquisition.
 * A failed frame calls it too, with its buffer unchanged: ask the status
 * with KXCommand code 0x100 (sub-command 14, selector 2), which may be called
 * from here. The callback may call KXStopSnap and KXCloseSnap for its own
 * camera.
 * @param info The frame: camera, ring position, context. Valid during the call only.
 * @return Ignored.
 */
typedef int32_t(KX_API *SnapCallback)(SnapInfo *info);

/** @brief Request block of KXCommand code 0x100 (query); see @ref command_codes. */
typedef struct QueryRequest {
    uint32_t subCommand;       /**< 12 (flags) or 14 (a value chosen by *selector). */
    uint32_t *selector;        /**< Read by sub-command 14 only: 0 or 1 a camera register, 2 the status of the last frame. */
    uint32_t reserved1;        /**< Unused. */
    uint32_t *result;          /**< Receives the 4-byte answer; must not be null. */
    uint32_t reserved2;        /**< Unused. */
    uint32_t *returnedLength;  /**< May be null; receives 4. */
} QueryRequest;

/** @} */

/** @cond INTERNAL */
#if defined(__cplusplus)
#define KX_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define KX_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif
KX_STATIC_ASSERT(sizeof(DeviceDescriptor) == 768, "DeviceDescriptor is 768 bytes");
#if UINTPTR_MAX == 0xFFFFFFFFu
KX_STATIC_ASSERT(sizeof(SnapInfo) == 16, "SnapInfo is 16 bytes on 32-bit targets");
KX_STATIC_ASSERT(sizeof(QueryRequest) == 24, "QueryRequest is 24 bytes on 32-bit targets");
#endif
/** @endcond */

/**
 * @defgroup cameras Cameras: enumeration, opening, closing
 * @brief Counting the attached cameras and opening one.
 *
 * Cameras are numbered from 1 in enumeration order. Positions can change
 * when cameras are plugged or unplugged, so open by serial number when it
 * matters which camera you get. A camera can be open only once.
 * @par Threads
 * All five functions are guarded by the driver: they may run on several
 * threads at once and while other threads work with their own cameras.
 * @{
 */

/**
 * @brief Opens the camera at an enumeration position.
 * @param index Position from 1, as KXGetDeviceTotal counted; enumerates first
 *        when nothing has been enumerated yet.
 * @param[out] handle Receives the open camera.
 * @return ::STATUS_OK, or:
 * @retval STATUS_PARAMETER_INVALID handle is null.
 * @retval STATUS_NO_DEVICE_FOUND index is 0, negative or beyond the count.
 * @retval STATUS_IN_WORK The camera is open already.
 * @retval STATUS_NOT_ENOUGH_SYSTEM_MEMORY The device could not be allocated.
 * Any status of the USB layer's open passes through.
 * @par Threads
 * Any thread, concurrently with the other camera functions.
 */
KX_EXPORT StatusCode KX_API BeginKXDevice(int32_t index, DeviceHandle *handle);
/**
 * @brief Opens the camera whose serial number equals serial exactly.
 * @param serial NUL-terminated serial number (the `<SN>` tag); case counts,
 *        nothing is trimmed. With two cameras of one serial the later one in
 *        enumeration order is opened.
 * @param[out] handle Receives the open camera.
 * @return ::STATUS_OK, or:
 * @retval STATUS_PARAMETER_INVALID serial or handle is null.
 * @retval STATUS_NO_DEVICE_FOUND No attached camera has that serial number.
 * @retval STATUS_IN_WORK The camera is open already.
 * @retval STATUS_NOT_ENOUGH_SYSTEM_MEMORY The device could not be allocated.
 * Any status of the USB layer's open passes through.
 * @par Threads
 * Any thread, concurrently with the other camera functions.
 */
KX_EXPORT StatusCode KX_API BeginKXDeviceEx(const char *serial, DeviceHandle *handle);
/**
 * @brief Closes the camera and invalidates handle.
 *
 * Does not stop acquisition on the camera: call KXStopSnap and KXCloseSnap
 * first. After it returns no frame callback for the camera runs.
 * @param handle An open camera.
 * @return ::STATUS_OK, or:
 * @retval STATUS_DEVICE_HANDLE_INVALID handle is not open (or null).
 * @retval STATUS_IN_WORK Another EndKXDevice on the handle is still under way,
 *         or called from the camera's own frame callback.
 * A failed close of the USB layer passes through; the handle then stays
 * open and usable.
 * @par Threads
 * Any thread. A call on the handle from another thread either runs to its end
 * against the live camera before EndKXDevice returns (which waits for it) or,
 * begun once the end is under way, answers ::STATUS_DEVICE_HANDLE_INVALID; a
 * KXSnapShot waiting for frames ends and answers ::STATUS_DEVICE_HANDLE_INVALID.
 */
KX_EXPORT StatusCode KX_API EndKXDevice(DeviceHandle handle);
/**
 * @brief Enumerates anew and stores the number of attached cameras.
 * @param[out] count Receives the count; a failed enumeration counts as 0.
 * @return ::STATUS_OK, or:
 * @retval STATUS_PARAMETER_INVALID count is null.
 * @par Threads
 * Any thread, concurrently with the other camera functions.
 */
KX_EXPORT StatusCode KX_API KXGetDeviceTotal(int32_t *count);
/**
 * @brief Stores the `<TYPE>` value of the camera at a position, and the position itself.
 * @param index Position from 1; enumerates first when nothing has been enumerated yet.
 * @param[out] type Receives the leading decimal number of the `<TYPE>` tag.
 * @param[out] indexOut Receives index.
 * @return ::STATUS_OK, or:
 * @retval STATUS_PARAMETER_INVALID type or indexOut is null.
 * @retval STATUS_NO_DEVICE_FOUND index is 0, negative or beyond the count.
 * @par Threads
 * Any thread, concurrently with the other camera functions.
 */
KX_EXPORT StatusCode KX_API KXGetTypeFromIndex(int32_t index, int32_t *type, int32_t *indexOut);

/** @} */

/**
 * @defgroup names Status names and placeholders
 * @brief Functions that touch no state.
 * @par Threads
 * Any thread, at any time.
 * @{
 */

/**
 * @brief Name of a status code.
 * @param status Any value.
 * @return The code's name, such as `"STATUS_HW_IO_ERROR"` for -7;
 *         `"STATUS_UNKNOWN"` outside -20 to 20 (1 to 20 answer the names of
 *         -1 to -20). The pointer stays valid while the library is loaded and
 *         must not be freed.
 * @par Threads
 * Any thread, at any time.
 */
KX_EXPORT const char *KX_API KXGetErrorString(StatusCode status);
/**
 * @brief Not supported.
 * @param unused Ignored.
 * @return Always ::STATUS_NOT_SUPPORT_INTERFACE.
 * @par Threads
 * Any thread, at any time.
 */
KX_EXPORT StatusCode KX_API KXWaitSync(int32_t unused);
/**
 * @brief Not supported.
 * @param unused1 Ignored.
 * @param unused2 Ignored.
 * @param unused3 Ignored.
 * @return Always ::STATUS_NOT_SUPPORT_INTERFACE.
 * @par Threads
 * Any thread, at any time.
 */
KX_EXPORT StatusCode KX_API KXCheckDevice(int32_t unused1, int32_t unused2, int32_t unused3);

/** @} */

/**
 * @defgroup acquisition Acquisition
 * @brief Streaming into a ring of the application's buffers, snapshots, the software trigger.
 *
 * States: Closed, Open (after KXOpenSnap), Running (after KXStartSnap).
 * | Call | Closed | Open | Running |
 * |---|---|---|---|
 * | KXOpenSnap | opens | replaces callback and context | replaces callback and context |
 * | KXStartSnap | ::STATUS_NOT_OPEN_SNAP | starts | ::STATUS_IN_WORK |
 * | KXStopSnap, KXReset | ::STATUS_NOT_START_SNAP | ::STATUS_NOT_START_SNAP | stops (channel stays open) |
 * | KXCloseSnap | closes | closes | closes the channel, the camera keeps running: call KXStopSnap next |
 * | KXSnapShot | captures, ends Closed | ::STATUS_IN_WORK | ::STATUS_IN_WORK |
 *
 * Each buffer must hold a whole frame of the current format: window width x
 * window height x bits per pixel, divided by 8 and rounded up (packed formats
 * take 12 bits a pixel). The driver copies every good frame's full length.
 * @par Threads
 * KXOpenSnap, KXStartSnap, KXStopSnap/KXReset and KXCloseSnap are serialised
 * against each other by the driver and may be called from the frame
 * callback for its own camera. Otherwise calls on one camera come from one
 * thread at a time; KXTriggerShot may come from another thread while
 * KXSnapShot waits.
 * @{
 */

/**
 * @brief Opens the image channel; callback then receives every frame with context.
 *
 * Called again, it replaces callback and context together, on a running
 * stream too: every callback is handed the context given with it, never the
 * other's. It returns only once no delivery runs the old callback (one in
 * progress is waited for), so the old callback and its context are the
 * application's again, whatever the call answered. When the USB layer's
 * channel open fails, callback and context stay stored all the same and the
 * channel stays as it was (open: the next frames go to callback).
 * @param handle An open camera.
 * @param callback Called for every frame on the delivery thread; not null.
 * @param context Handed to callback in SnapInfo::context; not read by the driver.
 * @return ::STATUS_OK, or:
 * @retval STATUS_PARAMETER_INVALID callback is null.
 * @retval STATUS_IN_WORK Called from the callback while another thread's KXCloseSnap runs.
 * A failure of the USB layer's channel open passes through.
 * @par Threads
 * Serialised with the other acquisition calls; may be called from the
 * callback, also for a frame the USB layer hands over during this very call.
 */
KX_EXPORT StatusCode KX_API KXOpenSnap(DeviceHandle handle, SnapCallback callback, void *context);
/**
 * @brief Starts streaming into buffers[0..count-1], used as a ring.
 *
 * Frames go to the buffers in the order given, wrapping round;
 * SnapInfo::bufferIndex names the frame's buffer, which is the application's
 * to read until the ring comes round to it again. A failed frame leaves its
 * buffer unchanged.
 * @param handle An open camera with its image channel open.
 * @param buffers count pointers, none null; each buffer holds a whole frame
 *        and stays valid until KXCloseSnap has returned or a later
 *        KXStartSnap has replaced them. The array itself is copied.
 * @param count Number of buffers, 1 or more.
 * @return ::STATUS_OK, or:
 * @retval STATUS_NOT_OPEN_SNAP KXOpenSnap was not called.
 * @retval STATUS_IN_WORK Acquisition runs already.
 * @retval STATUS_PARAMETER_INVALID buffers is null, count below 1, or a buffer pointer null.
 * @retval STATUS_NOT_ENOUGH_SYSTEM_MEMORY The ring could not be allocated.
 * A failed start command to the camera passes through.
 * @par Threads
 * Serialised with the other acquisition calls; may be called from the callback.
 */
KX_EXPORT StatusCode KX_API KXStartSnap(DeviceHandle handle, void **buffers, int32_t count);
/**
 * @brief Stops acquisition; the image channel stays open.
 * @param handle An open camera.
 * @return ::STATUS_OK, or:
 * @retval STATUS_NOT_START_SNAP Acquisition does not run.
 * A failed stop command to the camera passes through (acquisition then still runs).
 * @par Threads
 * Serialised with the other acquisition calls; may be called from the callback.
 */
KX_EXPORT StatusCode KX_API KXStopSnap(DeviceHandle handle);
/**
 * @brief The same function as KXStopSnap, under a second name.
 * @param handle An open camera.
 * @return As KXStopSnap.
 * @par Threads
 * As KXStopSnap.
 */
KX_EXPORT StatusCode KX_API KXReset(DeviceHandle handle);
/**
 * @brief Closes the image channel.
 *
 * After it returns no callback for the camera is running or will run (called
 * from inside the callback it cannot wait for itself and returns at once).
 * The camera keeps running if it did: call KXStopSnap as well.
 * @param handle An open camera.
 * @return ::STATUS_OK, or a failure of the USB layer's channel close.
 * @par Threads
 * Serialised with the other acquisition calls; may be called from the callback.
 */
KX_EXPORT StatusCode KX_API KXCloseSnap(DeviceHandle handle);
/**
 * @brief Captures count frames into buffers and returns when all arrived or one failed.
 *
 * Opens the channel, starts, waits, stops and closes. Waits without a time
 * limit: in software or external trigger mode someone must trigger;
 * EndKXDevice from another thread ends the wait.
 * @param handle An open camera whose image channel is closed.
 * @param buffers count pointers to buffers of a whole frame each, filled in order.
 * @param count Number of frames, 1 or more.
 * @return ::STATUS_OK when all frames arrived, else the status of the failed
 *         frame, or:
 * @retval STATUS_PARAMETER_INVALID buffers is null, count below 1, or a buffer pointer null.
 * @retval STATUS_IN_WORK The application's image channel is open, or another
 *         KXSnapShot runs on the camera.
 * @retval STATUS_DEVICE_HANDLE_INVALID EndKXDevice ended the wait.
 * @retval STATUS_INTERNAL_ERROR The wait's event could not be created.
 * @par Threads
 * One at a time per camera (a second is refused at once); KXTriggerShot may
 * be called from another thread while it waits.
 */
KX_EXPORT StatusCode KX_API KXSnapShot(DeviceHandle handle, void **buffers, int32_t count);
/**
 * @brief Software trigger: asks the camera for one frame.
 * @param handle An open camera.
 * @return ::STATUS_OK, or the status of the trigger write.
 * @par Threads
 * May be called from another thread while KXSnapShot waits on the camera.
 */
KX_EXPORT StatusCode KX_API KXTriggerShot(DeviceHandle handle);

/** @} */

/**
 * @defgroup geometry Image geometry
 * @brief Resolution, output window, blanking, mirroring.
 *
 * Ranges and steps are read from the camera on every call.
 * @par Threads
 * One thread at a time per camera; a setting of several register writes is
 * not atomic against another thread's calls on the same camera.
 * @{
 */

/**
 * @brief Selects an entry of the camera's resolution table (KXGetDeviceInfo type 1).
 * @param handle An open camera.
 * @param index Entry from 0.
 * @return ::STATUS_OK, or:
 * @retval STATUS_IN_WORK Acquisition runs.
 * @retval STATUS_PARAMETER_OUT_OF_BOUND index is negative or beyond the table.
 * @retval STATUS_INTERNAL_ERROR The table cannot be read or parsed.
 * @retval STATUS_NOT_ENOUGH_SYSTEM_MEMORY The table is too large or could not be allocated.
 * @par Threads
 * One thread at a time per camera.
 */
KX_EXPORT StatusCode KX_API KXSetResolution(DeviceHandle handle, int32_t index);
/**
 * @brief Sets the output window inside the current resolution.
 *
 * The offsets step by the camera's units, width and height by their own
 * steps; the window must fit the image. Nothing is written unless all four
 * values pass.
 * @param handle An open camera.
 * @param x Left offset in pixels.
 * @param y Top offset in pixels.
 * @param width Width in pixels, at least the horizontal unit.
 * @param height Height in pixels, at least the vertical unit.
 * @return ::STATUS_OK, or:
 * @retval STATUS_IN_WORK Acquisition runs.
 * @retval STATUS_NOT_SUPPORT_INTERFACE A window register is not implemented.
 * @retval STATUS_PARAMETER_OUT_OF_BOUND A value is outside its range or the window leaves the image.
 * @retval STATUS_PARAMETER_INVALID A value is off its step.
 * @retval STATUS_INTERNAL_ERROR A step register reads 0.
 * @par Threads
 * One thread at a time per camera.
 */
KX_EXPORT StatusCode KX_API KXSetOutputWindow(DeviceHandle handle, uint32_t x, uint32_t y,
                                              uint32_t width, uint32_t height);
/**
 * @brief Sets the two blanking values, each within the camera's range and step.
 *
 * The first stays written when the second is refused. KXGetDeviceInfo type 4
 * reports the ranges.
 * @param handle An open camera.
 * @param first First blanking value.
 * @param second Second blanking value.
 * @return ::STATUS_OK, or:
 * @retval STATUS_NOT_SUPPORT_INTERFACE The camera lacks blanking.
 * @retval STATUS_PARAMETER_OUT_OF_BOUND A value is outside its range.
 * @retval STATUS_PARAMETER_INVALID A value is off its step.
 * @retval STATUS_INTERNAL_ERROR A step register reads 0.
 * @par Threads
 * One thread at a time per camera.
 */
KX_EXPORT StatusCode KX_API KXSetBlanking(DeviceHandle handle, int32_t first, int32_t second);
/**
 * @brief Turns mirroring on or off.
 * @param handle An open camera.
 * @param direction 1 or 2 for one of the two directions, 3 for both.
 * @param enable Nonzero turns it on, 0 off.
 * @return ::STATUS_OK, or:
 * @retval STATUS_PARAMETER_OUT_OF_BOUND direction is not 1, 2 or 3.
 * @retval STATUS_NOT_SUPPORT_INTERFACE The camera lacks a register of the
 *         direction (nothing is written then).
 * @par Threads
 * One thread at a time per camera.
 */
KX_EXPORT StatusCode KX_API KXEnableVideoMirror(DeviceHandle handle, int32_t direction, int32_t enable);

/** @} */

/**
 * @defgroup snapmode Snap mode, trigger, strobe, speed
 * @brief How and how fast the camera takes frames.
 * @par Threads
 * One thread at a time per camera.
 * @{
 */

/**
 * @brief Selects an entry of the camera's snap-mode table (free running, software or external trigger).
 *
 * Writes the entry's values to the registers the camera implements.
 * @param handle An open camera.
 * @param index Entry from 0.
 * @return ::STATUS_OK, or:
 * @retval STATUS_IN_WORK Acquisition runs.
 * @retval STATUS_PARAMETER_OUT_OF_BOUND index is negative or beyond the table.
 * @retval STATUS_INTERNAL_ERROR The table cannot be read.
 * @retval STATUS_NOT_ENOUGH_SYSTEM_MEMORY The table is too large or could not be allocated.
 * @par Threads
 * One thread at a time per camera.
 */
KX_EXPORT StatusCode KX_API KXSetSnapMode(DeviceHandle handle, int32_t index);
/**
 * @brief Sets the trigger input's polarity, one of the options the camera offers.
 * @param handle An open camera.
 * @param polarity Option number (0 upwards) in the camera's polarity mask.
 * @return ::STATUS_OK, or:
 * @retval STATUS_NOT_SUPPORT_INTERFACE The mask reads 0.
 * @retval STATUS_PARAMETER_OUT_OF_BOUND The camera does not offer the option.
 * @par Threads
 * One thread at a time per camera.
 */
KX_EXPORT StatusCode KX_API KXSetTriggerPolarity(DeviceHandle handle, uint32_t polarity);
/**
 * @brief Sets the strobe output's polarity.
 * @param handle An open camera.
 * @param polarity Nonzero writes 1, 0 writes 0.
 * @return ::STATUS_OK, or:
 * @retval STATUS_NOT_SUPPORT_INTERFACE The camera lacks the strobe polarity.
 * @par Threads
 * One thread at a time per camera.
 */
KX_EXPORT StatusCode KX_API KXSetStrobePolarity(DeviceHandle handle, int32_t polarity);
/**
 * @brief Selects the normal or the high snap speed the camera names.
 *
 * The two values come from the camera's speed choices; the value is then
 * set as KXCommand 0x57 sets it (range and step checked).
 * @param handle An open camera.
 * @param speed 0 normal, anything else high.
 * @return ::STATUS_OK, or:
 * @retval STATUS_INTERNAL_ERROR The speed choices cannot be read.
 * @retval STATUS_IN_WORK Acquisition runs.
 * @retval STATUS_NOT_SUPPORT_INTERFACE The camera lacks the snap speed.
 * @retval STATUS_PARAMETER_OUT_OF_BOUND The chosen value is outside the camera's range.
 * @retval STATUS_PARAMETER_INVALID The chosen value is off the step.
 * @par Threads
 * One thread at a time per camera.
 */
KX_EXPORT StatusCode KX_API KXSetSnapSpeed(DeviceHandle handle, int32_t speed);

/** @} */

/**
 * @defgroup controls ADC, gain, exposure
 * @brief Values validated against the camera's own range and step registers.
 *
 * Only the low 8 bits of code are used. Codes a control does not define
 * answer ::STATUS_PARAMETER_OUT_OF_BOUND.
 * @par Threads
 * One thread at a time per camera.
 * @{
 */

/**
 * @brief Sets an ADC value.
 * @param handle An open camera.
 * @param code 0, 16 to 20: the value within the camera's range and step; 1:
 *        the inverted switch (value 0 writes 1, anything else 0).
 * @param value The value.
 * @return ::STATUS_OK, or:
 * @retval STATUS_PARAMETER_OUT_OF_BOUND Undefined code, or value outside the range.
 * @retval STATUS_NOT_SUPPORT_INTERFACE The camera lacks the control.
 * @retval STATUS_PARAMETER_INVALID value is off the step.
 * @retval STATUS_INTERNAL_ERROR The step register reads 0.
 * @par Threads
 * One thread at a time per camera.
 */
KX_EXPORT StatusCode KX_API KXADCControl(DeviceHandle handle, uint32_t code, int32_t value);
/**
 * @brief Sets a gain value within the camera's range and step.
 * @param handle An open camera.
 * @param code 16 to 20 (kxcam names 20 the gain, 16 to 19 the gain channels).
 * @param value The value.
 * @return ::STATUS_OK, or:
 * @retval STATUS_PARAMETER_OUT_OF_BOUND Undefined code, or value outside the range.
 * @retval STATUS_NOT_SUPPORT_INTERFACE The camera lacks the control.
 * @retval STATUS_PARAMETER_INVALID value is off the step.
 * @retval STATUS_INTERNAL_ERROR The step register reads 0.
 * @par Threads
 * One thread at a time per camera.
 */
KX_EXPORT StatusCode KX_API KXAGCControl(DeviceHandle handle, uint32_t code, int32_t value);
/**
 * @brief Sets an exposure value or the exposure unit.
 *
 * Code 2 sets the exposure time: in the default unit the camera's register
 * receives 1000 x value, and the result is checked against the camera's
 * range and step. Code 3 with 0 switches the handle to the camera's own
 * unit, with 1 back to the default; the stored exposure is brought into the
 * camera's range in the new unit. The unit belongs to the open handle and
 * starts at the default on every open.
 * @param handle An open camera.
 * @param code 1: a plain value (range and step checked, no unit); 2:
 *        exposure time; 3: the unit.
 * @param value The value; for code 3, 0 or 1.
 * @return ::STATUS_OK, or:
 * @retval STATUS_PARAMETER_OUT_OF_BOUND Undefined code, or value outside the range
 *         (also a scaled value beyond 32 bits).
 * @retval STATUS_NOT_SUPPORT_INTERFACE The camera lacks the control.
 * @retval STATUS_PARAMETER_INVALID value is off the step, or code 3 with
 *         neither 0 nor 1.
 * @retval STATUS_INTERNAL_ERROR The step register reads 0.
 * @par Threads
 * One thread at a time per camera.
 */
KX_EXPORT StatusCode KX_API KXAECControl(DeviceHandle handle, uint32_t code, int32_t value);

/** @} */

/**
 * @defgroup direct Direct device access
 * @brief Camera memory, the FPGA, I2C and AD parameter port, peripheral
 * functions, raw registers and device control.
 *
 * Thin by design: the pointers and lengths are checked, the facility's
 * implemented register is asked, and the transfers' statuses reach the
 * caller unchanged.
 * @par Threads
 * One thread at a time per camera: the memory window and the parameter port
 * take several transfers (where, then the data) that another thread's call
 * on the same camera would interleave.
 * @{
 */

/**
 * @brief Reads camera memory.
 * @param handle An open camera.
 * @param offset Byte offset in the camera's memory.
 * @param[out] buffer Receives length bytes.
 * @param length Bytes to read, 1 or more; offset + length within the memory size.
 * @return ::STATUS_OK, or:
 * @retval STATUS_PARAMETER_INVALID buffer is null or length 0.
 * @retval STATUS_NOT_SUPPORT_INTERFACE The camera lacks the memory window.
 * @retval STATUS_PARAMETER_OUT_OF_BOUND The range leaves the camera's memory.
 * @par Threads
 * One thread at a time per camera.
 */
KX_EXPORT StatusCode KX_API KXDeviceMemRead(DeviceHandle handle, uint32_t offset, void *buffer,
                                            uint32_t length);
/**
 * @brief Writes camera memory.
 * @param handle An open camera.
 * @param offset Byte offset in the camera's memory.
 * @param buffer length bytes to write.
 * @param length Bytes to write, 1 or more; offset + length within the memory size.
 * @return ::STATUS_OK, or:
 * @retval STATUS_PARAMETER_INVALID buffer is null or length 0.
 * @retval STATUS_NOT_SUPPORT_INTERFACE The camera lacks the memory window.
 * @retval STATUS_PARAMETER_OUT_OF_BOUND The range leaves the camera's memory.
 * @par Threads
 * One thread at a time per camera.
 */
KX_EXPORT StatusCode KX_API KXDeviceMemWrite(DeviceHandle handle, uint32_t offset, const void *buffer,
                                             uint32_t length);
/**
 * @brief Reads FPGA words through the parameter port.
 * @param handle An open camera.
 * @param address FPGA address; its low 16 bits are used.
 * @param[out] buffer Receives count 16-bit words.
 * @param count Words to read; its low 16 bits are used and must not be 0.
 * @return ::STATUS_OK, or:
 * @retval STATUS_PARAMETER_INVALID buffer is null or the count's low 16 bits are 0.
 * @retval STATUS_NOT_SUPPORT_INTERFACE The camera lacks the parameter port.
 * @par Threads
 * One thread at a time per camera.
 */
KX_EXPORT StatusCode KX_API KXGetFPGAParam(DeviceHandle handle, uint32_t address, uint16_t *buffer,
                                           uint32_t count);
/**
 * @brief Writes FPGA words through the parameter port.
 * @param handle An open camera.
 * @param address FPGA address; its low 16 bits are used.
 * @param buffer count 16-bit words.
 * @param count Words to write; its low 16 bits are used and must not be 0.
 * @return ::STATUS_OK, or:
 * @retval STATUS_PARAMETER_INVALID buffer is null or the count's low 16 bits are 0.
 * @retval STATUS_NOT_SUPPORT_INTERFACE The camera lacks the parameter port.
 * @par Threads
 * One thread at a time per camera.
 */
KX_EXPORT StatusCode KX_API KXSetFPGAParam(DeviceHandle handle, uint32_t address, const uint16_t *buffer,
                                           uint32_t count);
/**
 * @brief Reads I2C words through the parameter port.
 * @param handle An open camera.
 * @param address I2C address; its low 16 bits are used.
 * @param[out] buffer Receives count 16-bit words.
 * @param count Words to read; its low 16 bits are used and must not be 0.
 * @return ::STATUS_OK, or:
 * @retval STATUS_PARAMETER_INVALID buffer is null or the count's low 16 bits are 0.
 * @retval STATUS_NOT_SUPPORT_INTERFACE The camera lacks the parameter port.
 * @par Threads
 * One thread at a time per camera.
 */
KX_EXPORT StatusCode KX_API KXGetI2CParam(DeviceHandle handle, uint32_t address, uint16_t *buffer,
                                          uint32_t count);
/**
 * @brief Writes I2C words through the parameter port.
 * @param handle An open camera.
 * @param address I2C address; its low 16 bits are used.
 * @param buffer count 16-bit words.
 * @param count Words to write; its low 16 bits are used and must not be 0.
 * @return ::STATUS_OK, or:
 * @retval STATUS_PARAMETER_INVALID buffer is null or the count's low 16 bits are 0.
 * @retval STATUS_NOT_SUPPORT_INTERFACE The camera lacks the parameter port.
 * @par Threads
 * One thread at a time per camera.
 */
KX_EXPORT StatusCode KX_API KXSetI2CParam(DeviceHandle handle, uint32_t address, const uint16_t *buffer,
                                          uint32_t count);
/**
 * @brief Writes bytes to the AD converter through the parameter port.
 * @param handle An open camera.
 * @param address AD address, all 32 bits.
 * @param buffer length bytes.
 * @param length Bytes to write, 1 or more.
 * @return ::STATUS_OK, or:
 * @retval STATUS_PARAMETER_INVALID buffer is null or length 0.
 * @retval STATUS_NOT_SUPPORT_INTERFACE The camera lacks the parameter port.
 * @par Threads
 * One thread at a time per camera.
 */
KX_EXPORT StatusCode KX_API KXSetADParam(DeviceHandle handle, uint32_t address, const void *buffer,
                                         uint32_t length);
/**
 * @brief Sets the camera's buffer size, one of the options it offers.
 * @param handle An open camera.
 * @param code Option number (0 upwards) in the camera's buffer size mask.
 * @return ::STATUS_OK, or:
 * @retval STATUS_NOT_SUPPORT_INTERFACE The mask reads 0.
 * @retval STATUS_PARAMETER_OUT_OF_BOUND The camera does not offer the option.
 * @par Threads
 * One thread at a time per camera.
 */
KX_EXPORT StatusCode KX_API KXSetBufferSize(DeviceHandle handle, uint32_t code);
/**
 * @brief Reads the camera's buffer size option.
 * @param handle An open camera.
 * @param[out] code Receives the option number.
 * @return ::STATUS_OK, or:
 * @retval STATUS_PARAMETER_INVALID code is null.
 * @retval STATUS_PARAMETER_OUT_OF_BOUND The camera lacks the feature (this
 *         getter answers -13, not -11).
 * @par Threads
 * One thread at a time per camera.
 */
KX_EXPORT StatusCode KX_API KXGetBufferSize(DeviceHandle handle, uint32_t *code);
/**
 * @brief Writes a value to one of the seven peripheral function registers.
 * @param handle An open camera.
 * @param selector 0 to 6; its low 8 bits are used.
 * @param value Written unchanged.
 * @return ::STATUS_OK, or:
 * @retval STATUS_NOT_SUPPORT_INTERFACE The camera lacks the peripheral functions.
 * @retval STATUS_PARAMETER_INVALID The selector's low 8 bits exceed 6.
 * @par Threads
 * One thread at a time per camera.
 */
KX_EXPORT StatusCode KX_API KXPeriDeviceControl(DeviceHandle handle, uint32_t selector, int32_t value);
/**
 * @brief Reads the one-byte arrival status of the peripheral functions.
 * @param handle An open camera.
 * @param[out] status Receives the byte.
 * @return ::STATUS_OK, or:
 * @retval STATUS_PARAMETER_INVALID status is null.
 * @retval STATUS_NOT_SUPPORT_INTERFACE The camera lacks the peripheral functions.
 * @par Threads
 * One thread at a time per camera.
 */
KX_EXPORT StatusCode KX_API KXGetArriveStatus(DeviceHandle handle, uint8_t *status);
/**
 * @brief Raw register write.
 * @param handle An open camera.
 * @param address Register address.
 * @param buffer length bytes, written as they stand.
 * @param length Bytes, 1 or more.
 * @return ::STATUS_OK, or:
 * @retval STATUS_PARAMETER_INVALID buffer is null or length 0.
 * The transfer's status passes through.
 * @par Threads
 * One thread at a time per camera.
 */
KX_EXPORT StatusCode KX_API KXSetFunction(DeviceHandle handle, uint32_t address, const void *buffer,
                                          uint32_t length);
/**
 * @brief Raw register read, or the register's size.
 *
 * With buffer null, length 0 and returned given, this is the size question:
 * it answers ::STATUS_PARAMETER_INVALID and stores the register's size in
 * *returned.
 * @param handle An open camera.
 * @param address Register address.
 * @param[out] buffer Receives up to length bytes.
 * @param length Bytes to read.
 * @param[out] returned Receives the bytes read (or the size); may be null for a read.
 * @return ::STATUS_OK, or:
 * @retval STATUS_PARAMETER_INVALID buffer and returned are null and length 0;
 *         or the size question (see above).
 * @retval STATUS_NOT_SUPPORT_INTERFACE The camera has no such register.
 * The transfer's status passes through.
 * @par Threads
 * One thread at a time per camera.
 */
KX_EXPORT StatusCode KX_API KXGetFunction(DeviceHandle handle, uint32_t address, void *buffer,
                                          uint32_t length, uint32_t *returned);
/**
 * @brief Device control: the types of @ref device_control_types.
 * @param handle An open camera.
 * @param type A type of @ref device_control_types.
 * @param[in,out] buffer Where the type reads or answers; may be null for a command type.
 * @param[in,out] size In: the buffer's size in bytes; out: what the type says.
 *        May be null for a command type.
 * @return ::STATUS_OK, or:
 * @retval STATUS_NOT_SUPPORT_INTERFACE The camera lacks device control.
 * @retval STATUS_PARAMETER_OUT_OF_BOUND Undefined type.
 * @retval STATUS_PARAMETER_INVALID buffer or size is null (except for a
 *         command type), or a wrong size (the size needed is stored).
 * @par Threads
 * One thread at a time per camera.
 */
KX_EXPORT StatusCode KX_API KXDeviceControl(DeviceHandle handle, uint32_t type, uint8_t *buffer,
                                            int32_t *size);

/** @} */

/**
 * @defgroup information Information and commands
 * @brief What the camera is and offers, and the table of command codes.
 * @par Threads
 * One thread at a time per camera; KXCommand 0x100 (sub-command 14,
 * selector 2: status of the last frame) may be called from the frame callback.
 * @{
 */

/**
 * @brief Information about the camera: the types of @ref device_info_types.
 *
 * Size protocol: with buffer null the type stores the size of its answer in
 * *size; ask again with a buffer of exactly that size (at least that size
 * for the identification blocks).
 * @param handle An open camera.
 * @param type A type of @ref device_info_types.
 * @param[out] buffer Receives the answer; null asks for its size.
 * @param[in,out] size The buffer's size; receives the answer's size when buffer is null.
 * @return ::STATUS_OK, or:
 * @retval STATUS_PARAMETER_INVALID size is null, or the buffer's size does not fit the answer.
 * @retval STATUS_PARAMETER_OUT_OF_BOUND Undefined type.
 * @retval STATUS_NOT_SUPPORT_INTERFACE The camera lacks what the type reads.
 * @retval STATUS_INTERNAL_ERROR The camera's block is missing, empty or inconsistent.
 * @par Threads
 * One thread at a time per camera.
 */
KX_EXPORT StatusCode KX_API KXGetDeviceInfo(DeviceHandle handle, uint32_t type, void *buffer,
                                            int32_t *size);
/**
 * @brief A command of the table @ref command_codes "KXCommand codes" (most
 * read or write one register group, validated as the table says).
 * @param handle An open camera.
 * @param code A code of @ref command_codes.
 * @param[in,out] buffer The command's data; never null.
 * @param[in,out] size The buffer's length in bytes; never null. A fixed-size
 *        command given another length stores the length it needs (where the
 *        table says so).
 * @return ::STATUS_OK, or:
 * @retval STATUS_PARAMETER_INVALID buffer or size is null, or the length breaks the code's rule.
 * @retval STATUS_PARAMETER_OUT_OF_BOUND Undefined code, or a value outside the camera's range.
 * @retval STATUS_NOT_SUPPORT_INTERFACE The camera lacks the feature.
 * @retval STATUS_IN_WORK A setting refused while acquisition runs (pixel format, snap speed).
 * @par Threads
 * One thread at a time per camera; code 0x100, sub-command 14, selector 2
 * may be called from the frame callback.
 */
KX_EXPORT StatusCode KX_API KXCommand(DeviceHandle handle, int32_t code, void *buffer, uint32_t *size);

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* KXCAMDR_H */
