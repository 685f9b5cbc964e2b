/* kxcamdr_codes.h - names for the codes of the driver's KXCommand, KXGetDeviceInfo, KXDeviceControl, KXADCControl, KXAGCControl and KXAECControl. */
/*
 * Written by kxcamera/codes/make_codes_header.cpp from the driver's own tables;
 * do not edit. The test codes_header fails when this file differs from what
 * the tables give: rewrite it with `cmake --build <build> --target kxcamera_update_codes`.
 */
/**
 * @file kxcamdr_codes.h
 * @brief Names for the numeric codes the driver's exports take: KXCommand codes,
 * KXGetDeviceInfo and KXDeviceControl types, and the selectors of the ADC, gain
 * and exposure controls.
 *
 * The values are the driver's own; a code not named here is not defined. Most
 * commands only move a value between the buffer and a camera register, so
 * they are named by that register (KX_CMD_SET_VALUE_700 writes register
 * 0x700), as kxcam names them. Plain C, for C and C++ alike.
 */
#ifndef KXCAMDR_CODES_H
#define KXCAMDR_CODES_H

/**
 * @defgroup codes_command KXCommand codes
 * @brief The codes of KXCommand; @ref command_codes gives each one's length and checks.
 * @{
 */
enum {
    KX_CMD_WRITE_BLOCK_2040 = 0x00,      /**< Writes 1 to 48 bytes to register 0x2040. */
    KX_CMD_WRITE_BLOCK_2044 = 0x01,      /**< Writes 1 to 48 bytes to register 0x2044. */
    KX_CMD_READ_BLOCK_5000 = 0x02,       /**< Reads the 8 bytes of register 0x5000. */
    KX_CMD_WRITE_BLOCK_5008 = 0x03,      /**< Writes the buffer's bytes to register 0x5008. */
    KX_CMD_SET_STROBE = 0x25,            /**< Strobe option and polarity (two int32). */
    KX_CMD_SEND_500C = 0x28,             /**< Sends command register 0x500C (no data). */
    KX_CMD_SET_PIXEL_FORMAT = 0x31,      /**< Sets the pixel format by its application code (uint32). */
    KX_CMD_GET_PIXEL_FORMAT = 0x32,      /**< Answers the pixel format's application code (uint32). */
    KX_CMD_GET_INFO_ENTRY_0100 = 0x33,   /**< Copies the device information table's entry 0x0100. */
    KX_CMD_GET_INFO_ENTRY_0101 = 0x34,   /**< Copies the device information table's entry 0x0101. */
    KX_CMD_GET_INFO_ENTRY_0001 = 0x35,   /**< Copies the device information table's entry 0x0001. */
    KX_CMD_SET_VALUE_700 = 0x36,         /**< Writes an option the mask 0x10084 offers to register 0x700 (uint32). */
    KX_CMD_GET_VALUE_700 = 0x37,         /**< Reads register 0x700 (int32). */
    KX_CMD_SET_VALUE_468 = 0x38,         /**< Writes an option the mask 0x1006C offers to register 0x468 (uint32). */
    KX_CMD_GET_VALUE_468 = 0x39,         /**< Reads register 0x468 (int32). */
    KX_CMD_SET_VALUE_2080 = 0x40,        /**< Writes register 0x2080 (int32) within its range and step. */
    KX_CMD_GET_VALUE_2080 = 0x41,        /**< Reads register 0x2080 (int32). */
    KX_CMD_SET_RECTANGLE = 0x42,         /**< Sets the rectangle: left, top, right, bottom (four int32). */
    KX_CMD_GET_RECTANGLE = 0x43,         /**< Answers the rectangle: left, top, right, bottom (four int32). */
    KX_CMD_SET_VALUE_2090 = 0x44,        /**< Writes an option the mask 0x10144 offers to register 0x2090 (uint32). */
    KX_CMD_GET_VALUE_2090 = 0x45,        /**< Reads register 0x2090 (int32). */
    KX_CMD_SET_GAIN_LIMITS = 0x46,       /**< Sets the gain limit pair (two int32, in the gain's range). */
    KX_CMD_GET_GAIN_LIMITS = 0x47,       /**< Answers the gain limit pair (two int32). */
    KX_CMD_SET_EXPOSURE_LIMITS = 0x48,   /**< Sets the exposure limit pair (two int32, in the exposure's range). */
    KX_CMD_GET_EXPOSURE_LIMITS = 0x49,   /**< Answers the exposure limit pair (two int32). */
    KX_CMD_GET_GAIN = 0x50,              /**< Reads register 0x704 (int32). */
    KX_CMD_GET_EXPOSURE = 0x51,          /**< Reads register 0x458 (int32). */
    KX_CMD_SET_VALUE_7B8 = 0x52,         /**< Writes an option the mask 0x10118 offers to register 0x7B8 (uint32). */
    KX_CMD_GET_VALUE_7B8 = 0x53,         /**< Reads register 0x7B8 (int32). */
    KX_CMD_SET_VALUE_7D0 = 0x54,         /**< Writes an option the mask 0x10120 offers to register 0x7D0 (uint32). */
    KX_CMD_GET_VALUE_7D0 = 0x55,         /**< Reads register 0x7D0 (int32). */
    KX_CMD_GET_SNAP_SPEED_RANGE = 0x56,  /**< Range of register 0x420: minimum, maximum (two int32). */
    KX_CMD_SET_SNAP_SPEED = 0x57,        /**< Sets the snap speed (int32, in its range and step; refused while acquisition runs). */
    KX_CMD_GET_SNAP_SPEED = 0x58,        /**< Answers the snap speed (int32). */
    KX_CMD_GET_RANGE_440 = 0x59,         /**< Range of register 0x440: minimum, maximum (two int32). */
    KX_CMD_GET_STEP_440 = 0x60,          /**< Reads register 0x44C (int32). */
    KX_CMD_SET_VALUE_440 = 0x61,         /**< Writes register 0x440 (int32) within its range and step. */
    KX_CMD_GET_RANGE_490 = 0x62,         /**< Range of register 0x490: minimum, maximum (two int32). */
    KX_CMD_GET_STEP_490 = 0x63,          /**< Reads register 0x49C (int32). */
    KX_CMD_SET_VALUE_490 = 0x64,         /**< Writes register 0x490 (int32) within its range and step. */
    KX_CMD_GET_RANGE_480 = 0x65,         /**< Range of register 0x480: minimum, maximum (two int32). */
    KX_CMD_GET_STEP_480 = 0x66,          /**< Reads register 0x48C (int32). */
    KX_CMD_SET_VALUE_480 = 0x67,         /**< Writes register 0x480 (int32) within its range and step. */
    KX_CMD_SET_VALUE_450 = 0x68,         /**< Writes an option the mask 0x10054 offers to register 0x450 (uint32). */
    KX_CMD_SET_VALUE_60C = 0x69,         /**< Writes an option the mask 0x10080 offers to register 0x60C (uint32). */
    KX_CMD_GET_READING_0 = 0x70,         /**< Reading of source 0 (float). */
    KX_CMD_GET_READING_1 = 0x71,         /**< Reading of source 1 (float). */
    KX_CMD_GET_READING_1_AGAIN = 0x72,   /**< Reading of source 1, as KX_CMD_GET_READING_1 (float). */
    KX_CMD_GET_READING_2 = 0x73,         /**< Reading of source 2 (float). */
    KX_CMD_SET_VALUE_7D4 = 0x74,         /**< Writes an option the mask 0x1017C offers to register 0x7D4 (uint32). */
    KX_CMD_GET_VALUE_7D4 = 0x75,         /**< Reads register 0x7D4 (int32). */
    KX_CMD_QUERY = 0x100                 /**< Query with a QueryRequest block (sub-command 14, selector 2: the last frame's status). */
};
/** @} */

/**
 * @defgroup codes_info KXGetDeviceInfo types
 * @brief The types of KXGetDeviceInfo; @ref device_info_types gives each one's answer and size.
 * @{
 */
enum {
    KX_INFO_CAMERA_TYPE = 0,        /**< Camera type (int32). */
    KX_INFO_RESOLUTIONS = 1,        /**< Resolution table: width and height (two uint32) an entry. */
    KX_INFO_BOARD = 2,              /**< Board value (2 bytes). */
    KX_INFO_SERIAL = 3,             /**< Serial number (text). */
    KX_INFO_BLANKING_RANGES = 4,    /**< Blanking ranges (four int32). */
    KX_INFO_FIRMWARE_REVISION = 5,  /**< Firmware revision (uint16). */
    KX_INFO_FIRMWARE_VERSION = 6,   /**< Firmware version number (uint16). */
    KX_INFO_MODEL = 7,              /**< Model name (text block). */
    KX_INFO_HARDWARE_VERSION = 9,   /**< Hardware version (text block). */
    KX_INFO_MAKER = 10,             /**< Maker name (text block). */
    KX_INFO_COLOR_FILTER = 11,      /**< Colour filter layout (int32: 1 GB, 2 GR, 3 BG, 4 RG). */
    KX_INFO_SENSOR = 12,            /**< Sensor name (text block). */
    KX_INFO_FPGA_VERSION = 13       /**< FPGA version (text block). */
};
/** @} */

/**
 * @defgroup codes_control KXDeviceControl types
 * @brief The types of KXDeviceControl; @ref device_control_types gives each one's sizes.
 * @{
 */
enum {
    KX_CONTROL_PROBE = 0,            /**< Answers one byte, 1. */
    KX_CONTROL_READ_BLOCK_2050 = 1,  /**< Reads *size bytes of register 0x2050. */
    KX_CONTROL_READ_BLOCK_2040 = 2,  /**< Reads *size bytes of register 0x2040. */
    KX_CONTROL_READ_BLOCK_2048 = 3,  /**< Reads *size bytes of register 0x2048. */
    KX_CONTROL_SEND_204C = 4,        /**< Sends command register 0x204C (no data). */
    KX_CONTROL_COEFFICIENTS = 10     /**< Nine coefficients as doubles (72 bytes). */
};
/** @} */

/**
 * @defgroup codes_adc KXADCControl codes
 * @brief The codes of KXADCControl; other codes answer STATUS_PARAMETER_OUT_OF_BOUND.
 * @{
 */
enum {
    KX_ADC_VALUE = 0,       /**< Register 0x2000 within its range and step. */
    KX_ADC_SWITCH = 1,      /**< Inverted switch: value 0 writes 1, anything else 0. */
    KX_ADC_CHANNEL_1 = 16,  /**< Register 0x75C within its range and step. */
    KX_ADC_CHANNEL_2 = 17,  /**< Register 0x760 within its range and step. */
    KX_ADC_CHANNEL_3 = 18,  /**< Register 0x764 within its range and step. */
    KX_ADC_CHANNEL_4 = 19,  /**< Register 0x768 within its range and step. */
    KX_ADC_LEVEL = 20       /**< Register 0x758 within its range and step. */
};
/** @} */

/**
 * @defgroup codes_agc KXAGCControl codes
 * @brief The codes of KXAGCControl; other codes answer STATUS_PARAMETER_OUT_OF_BOUND.
 * @{
 */
enum {
    KX_AGC_GAIN_CHANNEL_1 = 16,  /**< Register 0x708 within its range and step. */
    KX_AGC_GAIN_CHANNEL_2 = 17,  /**< Register 0x70C within its range and step. */
    KX_AGC_GAIN_CHANNEL_3 = 18,  /**< Register 0x710 within its range and step. */
    KX_AGC_GAIN_CHANNEL_4 = 19,  /**< Register 0x714 within its range and step. */
    KX_AGC_GAIN = 20             /**< Register 0x704 within its range and step. */
};
/** @} */

/**
 * @defgroup codes_aec KXAECControl codes
 * @brief The codes of KXAECControl; other codes answer STATUS_PARAMETER_OUT_OF_BOUND.
 * @{
 */
enum {
    KX_AEC_VALUE = 1,          /**< Register 0x470 within its range and step. */
    KX_AEC_EXPOSURE_TIME = 2,  /**< Exposure time, in the handle's exposure unit. */
    KX_AEC_EXPOSURE_UNIT = 3   /**< Exposure unit: 0 the camera's own, 1 the default (1000 camera units). */
};
/** @} */

#endif /* KXCAMDR_CODES_H */
