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

# (name, result type, [argument types]) for every KXC_EXPORT of the camera
# layer's kxcamera.h, in the header's order. The layer's functions take the
# exports' convention (stdcall on 32-bit Windows).
LAYER_FUNCTIONS = [
    # Statuses
    ("kxc_status_name", "const char *", ["kxc_status"]),
    ("kxc_status_text", "const char *", ["kxc_status"]),
    ("kxc_last_error", "size_t", ["char *", "size_t"]),
    # Pixel formats
    ("kxc_pixel_format_count", "int32_t", []),
    ("kxc_pixel_format_at", "const kxc_pixel_format *", ["int32_t"]),
    ("kxc_pixel_format_by_pfnc", "const kxc_pixel_format *", ["uint32_t"]),
    ("kxc_pixel_format_by_name", "const kxc_pixel_format *", ["const char *"]),
    ("kxc_frame_bytes", "kxc_status", ["uint32_t", "uint32_t", "uint32_t", "uint64_t *"]),
    ("kxc_unpack16", "kxc_status", ["const void *", "size_t", "uint32_t", "uint32_t", "uint32_t", "uint16_t *",
                                    "size_t"]),
    ("kxc_unpack8", "kxc_status", ["const void *", "size_t", "uint32_t", "uint32_t", "uint32_t", "uint8_t *",
                                   "size_t"]),
    ("kxc_scale16", "kxc_status", ["uint16_t *", "size_t", "uint32_t"]),
    ("kxc_demosaic_rgb8", "kxc_status", ["const void *", "size_t", "uint32_t", "uint32_t", "uint32_t", "uint8_t *",
                                         "size_t"]),
    ("kxc_demosaic_rgb16", "kxc_status", ["const void *", "size_t", "uint32_t", "uint32_t", "uint32_t",
                                          "uint16_t *", "size_t"]),
    # Cameras
    ("kxc_list_cameras", "kxc_status", ["kxc_camera_info *", "int32_t", "int32_t *"]),
    ("kxc_open", "kxc_status", ["int32_t", "kxc_camera **"]),
    ("kxc_open_serial", "kxc_status", ["const char *", "kxc_camera **"]),
    ("kxc_close", "kxc_status", ["kxc_camera *"]),
    ("kxc_camera_handle", "DeviceHandle", ["const kxc_camera *"]),
    ("kxc_camera_serial", "const char *", ["const kxc_camera *"]),
    ("kxc_camera_geometry", "kxc_status", ["kxc_camera *", "kxc_geometry *"]),
    ("kxc_trigger", "kxc_status", ["kxc_camera *"]),
    # Frames
    ("kxc_frame_release", "void", ["const kxc_frame *"]),
    ("kxc_frame_format_name", "const char *", ["const kxc_frame *"]),
    # Cancellation
    ("kxc_cancel_create", "kxc_status", ["kxc_cancel **"]),
    ("kxc_cancel_fire", "void", ["kxc_cancel *"]),
    ("kxc_cancel_reset", "void", ["kxc_cancel *"]),
    ("kxc_cancel_is_fired", "int32_t", ["const kxc_cancel *"]),
    ("kxc_cancel_destroy", "void", ["kxc_cancel *"]),
    # Streams
    ("kxc_stream_open", "kxc_status", ["kxc_camera *", "const kxc_stream_config *", "kxc_stream **"]),
    ("kxc_stream_start", "kxc_status", ["kxc_stream *"]),
    ("kxc_stream_stop", "kxc_status", ["kxc_stream *"]),
    ("kxc_stream_wait", "kxc_status", ["kxc_stream *", "uint32_t", "kxc_cancel *", "const kxc_frame **"]),
    ("kxc_stream_stats_get", "kxc_status", ["const kxc_stream *", "kxc_stream_stats *"]),
    ("kxc_stream_running", "int32_t", ["const kxc_stream *"]),
    ("kxc_stream_close", "kxc_status", ["kxc_stream *"]),
    # Grabs
    ("kxc_grab", "kxc_status", ["kxc_camera *", "uint32_t", "uint32_t", "uint32_t", "kxc_cancel *",
                                "const kxc_frame **", "uint32_t *"]),
    # Features
    ("kxc_feature_count", "int32_t", []),
    ("kxc_feature_at", "const kxc_feature_info *", ["int32_t"]),
    ("kxc_feature_find", "const kxc_feature_info *", ["const char *"]),
    ("kxc_feature_range", "kxc_status", ["kxc_camera *", "const char *", "uint32_t", "kxc_range *"]),
    ("kxc_feature_get_text", "kxc_status", ["kxc_camera *", "const char *", "char *", "size_t", "size_t *"]),
    ("kxc_feature_set_text", "kxc_status", ["kxc_camera *", "const char *", "const char *"]),
    ("kxc_feature_get_number", "kxc_status", ["kxc_camera *", "const char *", "double *"]),
    ("kxc_feature_set_number", "kxc_status", ["kxc_camera *", "const char *", "double"]),
    ("kxc_feature_execute", "kxc_status", ["kxc_camera *", "const char *"]),
    ("kxc_feature_choices", "kxc_status", ["kxc_camera *", "const char *", "char *", "size_t", "size_t *"]),
    # Settings files
    ("kxc_settings_save", "kxc_status", ["kxc_camera *", "const char *"]),
    ("kxc_settings_load", "kxc_status", ["kxc_camera *", "const char *", "char *", "size_t"]),
    ("kxc_settings_to_text", "kxc_status", ["kxc_camera *", "char *", "size_t", "size_t *"]),
    ("kxc_settings_from_text", "kxc_status", ["kxc_camera *", "const char *", "char *", "size_t"]),
    ("kxc_version", "const char *", []),
]

# The layer's structures, field for field as kxcamera.h lays them out.
LAYER_STRUCTURES = [
    ("kxc_pixel_format", [("name", "const char *"), ("pfnc", "uint32_t"), ("application_code", "uint32_t"),
                          ("bits_per_pixel", "uint32_t"), ("significant_bits", "uint32_t"),
                          ("packing", "uint32_t"), ("bayer", "uint32_t")]),
    ("kxc_camera_info", [("position", "int32_t"), ("type", "int32_t"), ("open_elsewhere", "int32_t"),
                         ("serial_opens", "int32_t"), ("serial", "char[64]"), ("vendor", "char[64]"),
                         ("model", "char[64]")]),
    ("kxc_geometry", [("width", "uint32_t"), ("height", "uint32_t"), ("pfnc", "uint32_t"), ("reserved", "uint32_t"),
                      ("bytes", "uint64_t")]),
    ("kxc_frame", [("number", "uint64_t"), ("timestamp_ns", "uint64_t"), ("bytes", "uint64_t"),
                   ("status", "kxc_status"), ("width", "uint32_t"), ("height", "uint32_t"), ("pfnc", "uint32_t"),
                   ("buffer_index", "uint32_t"), ("reserved", "uint32_t"), ("data", "const void *")]),
    ("kxc_stream_config", [("mode", "uint32_t"), ("pool_frames", "uint32_t"), ("ring_buffers", "uint32_t"),
                           ("reserved", "uint32_t"), ("callback", "kxc_frame_callback"), ("context", "void *")]),
    ("kxc_stream_stats", [("delivered", "uint64_t"), ("failed", "uint64_t"), ("dropped", "uint64_t"),
                          ("skipped", "uint64_t"), ("handed", "uint64_t")]),
    ("kxc_feature_info", [("name", "const char *"), ("standard_name", "const char *"), ("unit", "const char *"),
                          ("fields", "const char *"), ("description", "const char *"), ("type", "uint32_t"),
                          ("access", "uint32_t"), ("field_count", "uint32_t"), ("reserved", "uint32_t")]),
    ("kxc_range", [("minimum", "double"), ("maximum", "double"), ("step", "double")]),
]
