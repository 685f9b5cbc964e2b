// descriptor_tags_fuzz.cpp - the descriptor record's text and its tags.
//
// Input: the bytes of one 768-byte DeviceDescriptor (shorter inputs are
// padded with zeros, NUL-less records included), then the same bytes as a
// free text searched for tags that the input names. The tag values and
// their decimal conversion are checked against a plain reading of the
// rules, not only for memory safety.
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string_view>

#include "api/descriptor_text.h"
#include "fuzz_input.h"

namespace {

bool Within(std::string_view outer, std::string_view inner) {
    if (inner.empty()) return true;
    return inner.data() >= outer.data() && inner.data() + inner.size() <= outer.data() + outer.size();
}

// Leading decimal integer, saturated to the 32-bit range.
int32_t ReferenceDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = std::min<long long>(value * 10 + (text[i] - '0'), 1LL << 40);
    }
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// The tag value as the rule says: both tags searched from the start; the
// value starts after the opening tag and ends at the closing tag, or runs to
// the end when the closing tag comes first.
std::string_view ReferenceTag(std::string_view text, std::string_view open, std::string_view close) {
    std::size_t o = text.find(open);
    std::size_t c = text.find(close);
    if (o == std::string_view::npos || c == std::string_view::npos) return {};
    long long length = static_cast<long long>(c) - static_cast<long long>(o) -
                       static_cast<long long>(close.size() - 1);
    std::size_t start = o + open.size();
    if (length < 0) return text.substr(start);
    return text.substr(start, static_cast<std::size_t>(length));
}

struct TagPair {
    const char* open;
    const char* close;
};
constexpr TagPair kTags[] = {{"<TYPE>", "</TYPE>"}, {"<SN>", "</SN>"}, {"<INDEX>", "</INDEX>"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // On the heap and exactly one record long, so a read past byte 767 is
    // seen.
    auto record = std::make_unique<DeviceDescriptor>();
    std::memset(record.get(), 0, sizeof(DeviceDescriptor));
    if (size > 0) std::memcpy(record.get(), data, std::min(size, sizeof(DeviceDescriptor)));

    std::string_view text = kx::DescriptorText(*record);
    KXFUZZ_CHECK(text.data() == reinterpret_cast<const char*>(record.get()));
    KXFUZZ_CHECK(text.size() <= sizeof(DeviceDescriptor));
    KXFUZZ_CHECK(text.find('\0') == std::string_view::npos);

    for (const TagPair& tag : kTags) {
        std::string_view value = kx::ExtractTagText(text, tag.open, tag.close);
        KXFUZZ_CHECK(Within(text, value));
        KXFUZZ_CHECK(value == ReferenceTag(text, tag.open, tag.close));
        KXFUZZ_CHECK(kx::LeadingDecimal(value) == ReferenceDecimal(value));
    }

    // Free text with tags of the input's choosing: safety only, since the
    // length rule holds for closing tags one character longer than their
    // opening tag alone.
    kxfuzz::FuzzInput input(data, size);
    std::vector<uint8_t> openBytes = input.Bytes(input.U8() % 9);
    std::vector<uint8_t> closeBytes = input.Bytes(input.U8() % 10);
    std::vector<uint8_t> rest = input.Rest();
    std::string_view free(reinterpret_cast<const char*>(rest.data()), rest.size());
    std::string_view openTag(reinterpret_cast<const char*>(openBytes.data()), openBytes.size());
    std::string_view closeTag(reinterpret_cast<const char*>(closeBytes.data()), closeBytes.size());
    std::string_view value = kx::ExtractTagText(free, openTag, closeTag);
    KXFUZZ_CHECK(Within(free, value));
    KXFUZZ_CHECK(kx::LeadingDecimal(free) == ReferenceDecimal(free));
    (void)kx::LeadingDecimal(value);
    return 0;
}
