// descriptor_text.h - reading the tags of a camera's descriptor text.
//
// The descriptor comes from the camera and is untrusted: nothing here reads
// beyond the record's 768 bytes, NUL or not. Views only, no allocation, so
// that building a device and searching serial numbers cannot run out of
// memory.
#ifndef KXCAMDR_API_DESCRIPTOR_TEXT_H
#define KXCAMDR_API_DESCRIPTOR_TEXT_H

#include <cstdint>
#include <string_view>

#include "kxcamdr.h"

namespace kx {

// The descriptor's text: bytes from 0 up to the first NUL, never beyond the
// record's 768 bytes. The view points into record and lives as long as it.
std::string_view DescriptorText(const DeviceDescriptor& record) noexcept;

// The text between openTag and closeTag, a view into text. Both tags are
// searched from the start of text; either missing gives the empty text. A
// closing tag ahead of the opening one gives everything after the opening
// tag.
std::string_view ExtractTagText(std::string_view text, std::string_view openTag,
                                std::string_view closeTag) noexcept;

// Leading decimal integer: optional white space, optional sign, digits up to
// the first other character; no digits give 0. Saturates at the 32-bit range
// instead of wrapping.
int32_t LeadingDecimal(std::string_view text) noexcept;

}  // namespace kx

#endif  // KXCAMDR_API_DESCRIPTOR_TEXT_H
