"""The C declarations of kxcamdr.h and of the simulated camera's control API, as data.

One table serves every target: the loader (_library.py) turns each row into a
ctypes prototype, choosing the calling convention (stdcall for the 32-bit
Windows DLL, the platform's C convention elsewhere) and the pointer size of
the running Python. Types are written as the header spells them, so a test can
compare this table with include/kxcamdr.h line for line.
"""

# (name, result type, [argument types]) for every KX_EXPORT of kxcamdr.h, in
# the header's order.
DRIVER_FUNCTIONS = [
    # Cameras: enumeration, opening, closing
    ("BeginKXDevice", "StatusCode", ["int32_t", "DeviceHandle *"]),
    ("BeginKXDeviceEx", "StatusCode", ["const char *", "DeviceHandle *"]),
    ("EndKXDevice", "StatusCode", ["DeviceHandle"]),
    ("KXGetDeviceTotal", "StatusCode", ["int32_t *"]),
    ("KXGetTypeFromIndex", "StatusCode", ["int32_t", "int32_t *", "int32_t *"]),
    # Status names and placeholders
    ("KXGetErrorString", "const char *", ["StatusCode"]),
    ("KXWaitSync", "StatusCode", ["int32_t"]),
    ("KXCheckDevice", "StatusCode", ["int32_t", "int32_t", "int32_t"]),
    # Acquisition
    ("KXOpenSnap", "StatusCode", ["DeviceHandle", "SnapCallback", "void *"]),
    ("KXStartSnap", "StatusCode", ["DeviceHandle", "void **", "int32_t"]),
    ("KXStopSnap", "StatusCode", ["DeviceHandle"]),
    ("KXReset", "StatusCode", ["DeviceHandle"]),
    ("KXCloseSnap", "StatusCode", ["DeviceHandle"]),
    ("KXSnapShot", "StatusCode", ["DeviceHandle", "void **", "int32_t"]),
    ("KXTriggerShot", "StatusCode", ["DeviceHandle"]),
    # Image geometry
    ("KXSetResolution", "StatusCode", ["DeviceHandle", "int32_t"]),
    ("KXSetOutputWindow", "StatusCode", ["DeviceHandle", "uint32_t", "uint32_t", "uint32_t", "uint32_t"]),
    ("KXSetBlanking", "StatusCode", ["DeviceHandle", "int32_t", "int32_t"]),
    ("KXEnableVideoMirror", "StatusCode", ["DeviceHandle", "int32_t", "int32_t"]),
    # Snap mode, trigger, strobe, speed
    ("KXSetSnapMode", "StatusCode", ["DeviceHandle", "int32_t"]),
    ("KXSetTriggerPolarity", "StatusCode", ["DeviceHandle", "uint32_t"]),
    ("KXSetStrobePolarity", "StatusCode", ["DeviceHandle", "int32_t"]),
    ("KXSetSnapSpeed", "StatusCode", ["DeviceHandle", "int32_t"]),
    # ADC, gain, exposure
    ("KXADCControl", "StatusCode", ["DeviceHandle", "uint32_t", "int32_t"]),
    ("KXAGCControl", "StatusCode", ["DeviceHandle", "uint32_t", "int32_t"]),
    ("KXAECControl", "StatusCode", ["DeviceHandle", "uint32_t", "int32_t"]),
    # Direct device access
    ("KXDeviceMemRead", "StatusCode", ["DeviceHandle", "uint32_t", "void *", "uint32_t"]),
    ("KXDeviceMemWrite", "StatusCode", ["DeviceHandle", "uint32_t", "const void *", "uint32_t"]),
    ("KXGetFPGAParam", "StatusCode", ["DeviceHandle", "uint32_t", "uint16_t *", "uint32_t"]),
    ("KXSetFPGAParam", "StatusCode", ["DeviceHandle", "uint32_t", "const uint16_t *", "uint32_t"]),
    ("KXGetI2CParam", "StatusCode", ["DeviceHandle", "uint32_t", "uint16_t *", "uint32_t"]),
    ("KXSetI2CParam", "StatusCode", ["DeviceHandle", "uint32_t", "const uint16_t *", "uint32_t"]),
    ("KXSetADParam", "StatusCode", ["DeviceHandle", "uint32_t", "const void *", "uint32_t"]),
    ("KXSetBufferSize", "StatusCode", ["DeviceHandle", "uint32_t"]),
    ("KXGetBufferSize", "StatusCode", ["DeviceHandle", "uint32_t *"]),
    ("KXPeriDeviceControl", "StatusCode", ["DeviceHandle", "uint32_t", "int32_t"]),
    ("KXGetArriveStatus", "StatusCode", ["DeviceHandle", "uint8_t *"]),
    ("KXSetFunction", "StatusCode", ["DeviceHandle", "uint32_t", "const void *", "uint32_t"]),
    ("KXGetFunction", "StatusCode", ["DeviceHandle", "uint32_t", "void *", "uint32_t", "uint32_t *"]),
    ("KXDeviceControl", "StatusCode", ["DeviceHandle", "uint32_t", "uint8_t *", "int32_t *"]),
    # Information and commands
    ("KXGetDeviceInfo", "StatusCode", ["DeviceHandle", "uint32_t", "void *", "int32_t *"]),
    ("KXCommand", "StatusCode", ["DeviceHandle", "int32_t", "void *", "uint32_t *"]),
]

# The frame callback: int32_t (KX_API *SnapCallback)(SnapInfo *info). Its
# convention is the exports' (stdcall on 32-bit Windows).
SNAP_CALLBACK = ("int32_t", ["SnapInfo *"])

# Structures of the header: (name, [(field, type)]). Pointer fields follow
# the running Python's pointer size, which is the DLL's on 32-bit Windows.
STRUCTURES = [
    ("DeviceDescriptor", [("text", "char[256]"), ("extra", "char[512]")]),
    ("SnapInfo", [("handle", "DeviceHandle"), ("cameraIndex", "int32_t"), ("bufferIndex", "uint32_t"),
                  ("context", "void *")]),
    ("QueryRequest", [("subCommand", "uint32_t"), ("selector", "uint32_t *"), ("reserved1", "uint32_t"),
                      ("result", "uint32_t *"), ("reserved2", "uint32_t"), ("returnedLength", "uint32_t *")]),
]

# The simulated camera's control API (sim/include/qmsim/control.h). These are
# plain C functions on every target (cdecl on Windows too, exported by name
# from QMUSBBase.dll).
SIM_FUNCTIONS = [
    ("qmsim_reset", "int32_t", []),
    ("qmsim_clear", "int32_t", []),
    ("qmsim_load_config_text", "int32_t", ["const char *"]),
    ("qmsim_last_error", "const char *", []),
    ("qmsim_plug", "int32_t", ["const char *", "const char *"]),
    ("qmsim_unplug", "int32_t", ["int32_t"]),
    ("qmsim_replug", "int32_t", ["int32_t"]),
    ("qmsim_camera_count", "int32_t", []),
    ("qmsim_camera_id", "int32_t", ["int32_t"]),
    ("qmsim_is_open", "int32_t", ["int32_t"]),
    ("qmsim_set_register", "int32_t", ["int32_t", "uint32_t", "const void *", "uint32_t"]),
    ("qmsim_set_register_u32", "int32_t", ["int32_t", "uint32_t", "uint32_t"]),
    ("qmsim_remove_register", "int32_t", ["int32_t", "uint32_t"]),
    ("qmsim_get_register", "int32_t", ["int32_t", "uint32_t", "void *", "uint32_t", "uint32_t *"]),
    ("qmsim_get_register_u32", "uint32_t", ["int32_t", "uint32_t"]),
    ("qmsim_add_fault", "int32_t", ["int32_t", "const char *", "int32_t", "uint32_t", "int32_t", "int32_t",
                                    "int32_t"]),
    ("qmsim_clear_faults", "int32_t", []),
    ("qmsim_trace_clear", "int32_t", []),
    ("qmsim_trace_count", "int32_t", []),
    ("qmsim_trace_first", "int32_t", []),
    ("qmsim_trace_limit", "int32_t", ["int32_t"]),
    ("qmsim_trace_entry", "int32_t", ["int32_t", "char *", "uint32_t"]),
    ("qmsim_trace_fields", "int32_t", ["int32_t", "char *", "uint32_t", "int32_t *", "uint32_t *",
                                       "uint32_t *", "int32_t *"]),
    ("qmsim_trace_data", "int32_t", ["int32_t", "void *", "uint32_t"]),
    ("qmsim_set_frame_rate", "int32_t", ["int32_t", "double"]),
    ("qmsim_fail_every", "int32_t", ["int32_t", "int32_t", "int32_t"]),
    ("qmsim_fail_next", "int32_t", ["int32_t", "int32_t"]),
    ("qmsim_set_replay_frame", "int32_t", ["int32_t", "const void *", "uint32_t"]),
    ("qmsim_set_frame_content", "int32_t", ["int32_t", "const char *"]),
    ("qmsim_set_image_file", "int32_t", ["int32_t", "const char *"]),
    ("qmsim_deliver_frame", "int32_t", ["int32_t", "int32_t", "const void *", "uint32_t"]),
    ("qmsim_external_trigger", "int32_t", ["int32_t"]),
    ("qmsim_triggers_missed", "int64_t", ["int32_t"]),
    ("qmsim_frames_delivered", "int64_t", ["int32_t"]),
    ("qmsim_frame_size", "uint32_t", ["int32_t"]),
    ("qmsim_render_frame", "int32_t", ["int32_t", "uint64_t", "void *", "uint32_t"]),
    ("qmsim_frame_sequence", "uint64_t", ["const void *", "uint32_t"]),
    ("qmsim_set_enumeration_size", "int32_t", ["int32_t"]),
    ("qmsim_frame_on_channel_open", "int32_t", ["int32_t", "int32_t", "int32_t"]),
]
