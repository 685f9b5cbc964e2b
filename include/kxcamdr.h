/* kxcamdr.h - public C interface of the KXCAMDR USB camera driver. */
#ifndef KXCAMDR_H
#define KXCAMDR_H

#include <stddef.h>
#include <stdint.h>

/*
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

#if defined(KXCAMDR_BUILDING)
#if defined(_WIN32)
#define KX_EXPORT
#else
#define KX_EXPORT __attribute__((visibility("default")))
#endif
#else
#define KX_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Status codes. Every export except KXGetErrorString returns one. The driver's
 * own codes and those it passes through from the USB base library share this
 * table; KXGetErrorString names each of them. These constants and the name
 * table in the driver change together.
 */
typedef int32_t StatusCode;

enum {
    STATUS_OK = 0,
    STATUS_NO_DEVICE_FOUND = -1,
    STATUS_DEVICE_HANDLE_INVALID = -2,
    STATUS_HW_DEVICE_TYPE_ERROR = -3,
    STATUS_HW_INIT_ERROR = -4,
    STATUS_HW_RESET_ERROR = -5,
    STATUS_NOT_ENOUGH_SYSTEM_MEMORY = -6,
    STATUS_HW_IO_ERROR = -7,
    STATUS_HW_IO_TIMEOUT = -8,
    STATUS_HW_ACCESS_ERROR = -9,
    STATUS_OPEN_DRIVER_FAILED = -10,
    STATUS_NOT_SUPPORT_INTERFACE = -11,
    STATUS_PARAMETER_INVALID = -12,
    STATUS_PARAMETER_OUT_OF_BOUND = -13,
    STATUS_IN_WORK = -14,
    STATUS_NOT_OPEN_SNAP = -15,
    STATUS_NOT_START_SNAP = -16,
    STATUS_FILE_CREATE_ERROR = -17,
    STATUS_FILE_INVALID = -18,
    STATUS_NOT_START_SNAP_INT = -19,
    STATUS_INTERNAL_ERROR = -20
};

/* Number of defined codes, 0 to -20. */
#define KX_STATUS_COUNT 21

/* An open camera. Opaque: compare it, pass it back, never read through it. */
typedef void *DeviceHandle;

/* One attached camera as enumeration reports it. The text holds the tags
 * <TYPE>, <SN> and <INDEX>; the second field is carried along unread. */
typedef struct DeviceDescriptor {
    char text[256];
    char extra[512];
} DeviceDescriptor;

/* Passed to the application's frame callback; valid during the call only. */
typedef struct SnapInfo {
    DeviceHandle handle;   /* camera that delivered the frame */
    int32_t cameraIndex;   /* the camera's <INDEX> value */
    uint32_t bufferIndex;  /* ring position of the buffer this frame belongs to */
    void *context;         /* the value given to KXOpenSnap */
} SnapInfo;

/*
 * The application's frame callback. Runs on the driver's delivery thread, one
 * frame at a time per camera; the next frame waits until it returns. The
 * return value is ignored.
 */
typedef int32_t(KX_API *SnapCallback)(SnapInfo *info);

/* Request block of KXCommand code 0x100. */
typedef struct QueryRequest {
    uint32_t subCommand;       /* 12 or 14 */
    uint32_t *selector;        /* read by sub-command 14 only */
    uint32_t reserved1;
    uint32_t *result;          /* must not be null */
    uint32_t reserved2;
    uint32_t *returnedLength;  /* may be null; receives 4 */
} QueryRequest;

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

/* --- Cameras: enumeration, opening, closing --------------------------------- */

/* Opens the camera at enumeration position index (from 1). */
KX_EXPORT StatusCode KX_API BeginKXDevice(int32_t index, DeviceHandle *handle);
/* Opens the camera whose serial number equals serial exactly. */
KX_EXPORT StatusCode KX_API BeginKXDeviceEx(const char *serial, DeviceHandle *handle);
/* Closes the camera and invalidates handle. */
KX_EXPORT StatusCode KX_API EndKXDevice(DeviceHandle handle);
/* Enumerates anew and stores the number of attached cameras. */
KX_EXPORT StatusCode KX_API KXGetDeviceTotal(int32_t *count);
/* Stores the <TYPE> value of camera index (from 1) and index itself. */
KX_EXPORT StatusCode KX_API KXGetTypeFromIndex(int32_t index, int32_t *type, int32_t *indexOut);

/* --- Status names and placeholders ------------------------------------------ */

/* Name of a status code; the pointer stays valid while the library is loaded. */
KX_EXPORT const char *KX_API KXGetErrorString(StatusCode status);
/* Not supported: always STATUS_NOT_SUPPORT_INTERFACE. */
KX_EXPORT StatusCode KX_API KXWaitSync(int32_t unused);
KX_EXPORT StatusCode KX_API KXCheckDevice(int32_t unused1, int32_t unused2, int32_t unused3);

/* --- Acquisition ------------------------------------------------------------- */

/* Opens the image channel; callback receives every frame with context. */
KX_EXPORT StatusCode KX_API KXOpenSnap(DeviceHandle handle, SnapCallback callback, void *context);
/* Starts streaming into buffers[0..count-1], used as a ring. Each buffer must
 * hold a whole frame and stay valid until KXCloseSnap or the next KXStartSnap. */
KX_EXPORT StatusCode KX_API KXStartSnap(DeviceHandle handle, void **buffers, int32_t count);
KX_EXPORT StatusCode KX_API KXStopSnap(DeviceHandle handle);
/* The same function as KXStopSnap. */
KX_EXPORT StatusCode KX_API KXReset(DeviceHandle handle);
KX_EXPORT StatusCode KX_API KXCloseSnap(DeviceHandle handle);
/* Captures count frames into buffers and returns when all arrived or one failed. */
KX_EXPORT StatusCode KX_API KXSnapShot(DeviceHandle handle, void **buffers, int32_t count);
/* Software trigger: asks the camera for one frame. */
KX_EXPORT StatusCode KX_API KXTriggerShot(DeviceHandle handle);

/* --- Image geometry ---------------------------------------------------------- */

KX_EXPORT StatusCode KX_API KXSetResolution(DeviceHandle handle, int32_t index);
KX_EXPORT StatusCode KX_API KXSetOutputWindow(DeviceHandle handle, uint32_t x, uint32_t y,
                                              uint32_t width, uint32_t height);
KX_EXPORT StatusCode KX_API KXSetBlanking(DeviceHandle handle, int32_t first, int32_t second);
/* direction 1, 2 or 3; enable nonzero means on. */
KX_EXPORT StatusCode KX_API KXEnableVideoMirror(DeviceHandle handle, int32_t direction, int32_t enable);

/* --- Snap mode, trigger, strobe, speed --------------------------------------- */

KX_EXPORT StatusCode KX_API KXSetSnapMode(DeviceHandle handle, int32_t index);
KX_EXPORT StatusCode KX_API KXSetTriggerPolarity(DeviceHandle handle, uint32_t polarity);
KX_EXPORT StatusCode KX_API KXSetStrobePolarity(DeviceHandle handle, int32_t polarity);
KX_EXPORT StatusCode KX_API KXSetSnapSpeed(DeviceHandle handle, int32_t speed);

/* --- ADC, gain, exposure (only the low 8 bits of code are used) ------------- */

KX_EXPORT StatusCode KX_API KXADCControl(DeviceHandle handle, uint32_t code, int32_t value);
KX_EXPORT StatusCode KX_API KXAGCControl(DeviceHandle handle, uint32_t code, int32_t value);
KX_EXPORT StatusCode KX_API KXAECControl(DeviceHandle handle, uint32_t code, int32_t value);

/* --- Direct device access ----------------------------------------------------- */

KX_EXPORT StatusCode KX_API KXDeviceMemRead(DeviceHandle handle, uint32_t offset, void *buffer,
                                            uint32_t length);
KX_EXPORT StatusCode KX_API KXDeviceMemWrite(DeviceHandle handle, uint32_t offset, const void *buffer,
                                             uint32_t length);
/* FPGA and I2C: address and count use their low 16 bits; count is in words. */
KX_EXPORT StatusCode KX_API KXGetFPGAParam(DeviceHandle handle, uint32_t address, uint16_t *buffer,
                                           uint32_t count);
KX_EXPORT StatusCode KX_API KXSetFPGAParam(DeviceHandle handle, uint32_t address, const uint16_t *buffer,
                                           uint32_t count);
KX_EXPORT StatusCode KX_API KXGetI2CParam(DeviceHandle handle, uint32_t address, uint16_t *buffer,
                                          uint32_t count);
KX_EXPORT StatusCode KX_API KXSetI2CParam(DeviceHandle handle, uint32_t address, const uint16_t *buffer,
                                          uint32_t count);
/* AD converter: full 32-bit address, length in bytes. */
KX_EXPORT StatusCode KX_API KXSetADParam(DeviceHandle handle, uint32_t address, const void *buffer,
                                         uint32_t length);
KX_EXPORT StatusCode KX_API KXSetBufferSize(DeviceHandle handle, uint32_t code);
KX_EXPORT StatusCode KX_API KXGetBufferSize(DeviceHandle handle, uint32_t *code);
/* selector uses its low 8 bits. */
KX_EXPORT StatusCode KX_API KXPeriDeviceControl(DeviceHandle handle, uint32_t selector, int32_t value);
KX_EXPORT StatusCode KX_API KXGetArriveStatus(DeviceHandle handle, uint8_t *status);
/* Raw register access. */
KX_EXPORT StatusCode KX_API KXSetFunction(DeviceHandle handle, uint32_t address, const void *buffer,
                                          uint32_t length);
KX_EXPORT StatusCode KX_API KXGetFunction(DeviceHandle handle, uint32_t address, void *buffer,
                                          uint32_t length, uint32_t *returned);
KX_EXPORT StatusCode KX_API KXDeviceControl(DeviceHandle handle, uint32_t type, uint8_t *buffer,
                                            int32_t *size);

/* --- Information and commands -------------------------------------------------- */

/* buffer may be null to ask for the size of the answer in *size. */
KX_EXPORT StatusCode KX_API KXGetDeviceInfo(DeviceHandle handle, uint32_t type, void *buffer,
                                            int32_t *size);
KX_EXPORT StatusCode KX_API KXCommand(DeviceHandle handle, int32_t code, void *buffer, uint32_t *size);

#ifdef __cplusplus
}
#endif

#endif /* KXCAMDR_H */
