// usb_base.h - the seven operations of the camera maker's USB base library.
//
// On Windows the driver imports them from QMUSBBase.dll by ordinal only (the
// import library is generated from qmusbbase.def); on Linux they are linked
// by these C names from the simulated camera library. Every operation is
// stdcall on 32-bit Windows, takes 32-bit arguments and returns a status code
// of the driver's table (0 on success).
#ifndef KXCAMDR_TRANSPORT_USB_BASE_H
#define KXCAMDR_TRANSPORT_USB_BASE_H

#include <stdint.h>

#include "kxcamdr.h"

#ifdef __cplusplus
extern "C" {
#endif

// The camera's handle inside the USB base library.
typedef void *UsbDeviceHandle;

// What the library hands the frame callback. data is valid during the call
// only.
typedef struct UsbFrameRecord {
    void *context;   // the pointer given to QmOpenImageChannel
    int32_t status;  // 0 for a good frame
    const void *data;
    uint32_t length;
} UsbFrameRecord;

// Called on a thread of the library, never twice at once for one handle.
typedef void(KX_API *UsbFrameCallback)(UsbFrameRecord *record);

#if defined(QMSIM_BUILDING) && !defined(_WIN32)
#define QM_EXPORT __attribute__((visibility("default")))
#else
#define QM_EXPORT
#endif

// Ordinal 1. With buffer null and size 0: returns 0 and stores in *needed the
// bytes all records need. With a buffer: fills it with 768-byte
// DeviceDescriptor records. reserved is always 0.
QM_EXPORT StatusCode KX_API QmEnumerate(void *buffer, uint32_t size, uint32_t *needed, uint32_t reserved);

// Ordinal 2. mode is always 1. On 0 the handle is valid until QmClose.
QM_EXPORT StatusCode KX_API QmOpen(const DeviceDescriptor *descriptor, uint32_t mode,
                                   UsbDeviceHandle *handle);

// Ordinal 3. No frame callback for the handle runs after it returns.
QM_EXPORT StatusCode KX_API QmClose(UsbDeviceHandle handle);

// Ordinal 4. On 0, every arriving frame goes to callback with context.
QM_EXPORT StatusCode KX_API QmOpenImageChannel(UsbDeviceHandle handle, void *context,
                                               UsbFrameCallback callback);

// Ordinal 5. Ends the deliveries that ordinal 4 began.
QM_EXPORT StatusCode KX_API QmCloseImageChannel(UsbDeviceHandle handle);

// Ordinal 6. A null data with length 0 is a command: the write is the event.
QM_EXPORT StatusCode KX_API QmWriteRegister(UsbDeviceHandle handle, uint32_t address, const void *data,
                                            uint32_t length);

// Ordinal 7. A null data with length 0 is a size query: answers
// STATUS_PARAMETER_INVALID and stores the register's size in *returned.
// Answers STATUS_NOT_SUPPORT_INTERFACE for a register the camera lacks.
QM_EXPORT StatusCode KX_API QmReadRegister(UsbDeviceHandle handle, uint32_t address, void *data,
                                           uint32_t length, uint32_t *returned);

#ifdef __cplusplus
}
#endif

#endif  // KXCAMDR_TRANSPORT_USB_BASE_H
