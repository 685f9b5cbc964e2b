// descriptor_text.h - reading the tags of a camera's descriptor text.
#ifndef KXCAMDR_API_DESCRIPTOR_TEXT_H
#define KXCAMDR_API_DESCRIPTOR_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "kxcamdr.h"

namespace kx {

// The descriptor's text: bytes from 0 up to the first NUL, never beyond the
// record's 768 bytes.
std::string DescriptorText(const DeviceDescriptor& record);

// The text between openTag and closeTag. Both are searched from the start of
// text; either missing gives the empty text. A closing tag before the opening
// tag gives everything after the opening tag.
std::string ExtractTagText(const std::string& text, const char* openTag, const char* closeTag);

// Leading decimal integer: optional white space, optional sign, digits up to
// the first other character; no digits give 0. Reads at most `length` bytes
// and stops at a NUL. Saturates at the 32-bit range.
int32_t LeadingDecimal(const char* text, std::size_t length);
inline int32_t LeadingDecimal(const std::string& text) { return LeadingDecimal(text.data(), text.size()); }

}  // namespace kx

#endif  // KXCAMDR_API_DESCRIPTOR_TEXT_H
