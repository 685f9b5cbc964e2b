// settings_text_fuzz.cpp - the camera layer's settings text, as a file from outside gives it.
//
// Input: the whole text. A text that is accepted must stay within the
// bounds the layer promises, and what it gives must come back unchanged
// when written as a settings text and read again.
#include <string>

#include "fuzz_input.h"
#include "settings_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    kxcamera::Settings settings;
    std::string why;
    if (!kxcamera::ParseSettings(text, settings, why)) {
        KXFUZZ_CHECK(!why.empty());
        return 0;
    }
    KXFUZZ_CHECK(settings.features.size() <= kxcamera::kMaxSettingsFeatures);
    std::vector<kxcamera::SavedValue> saved;
    for (const kxcamera::SettingValue& f : settings.features) {
        KXFUZZ_CHECK(!f.name.empty() && f.name.size() <= kxcamera::kMaxSettingsString);
        KXFUZZ_CHECK(f.value.size() <= kxcamera::kMaxSettingsString);
        saved.push_back({f.name, f.value, false});
    }
    const std::string again = kxcamera::WriteSettings(settings.model, settings.vendor, "", saved);
    kxcamera::Settings reread;
    KXFUZZ_CHECK(kxcamera::ParseSettings(again, reread, why));
    KXFUZZ_CHECK(reread.model == settings.model && reread.vendor == settings.vendor);
    KXFUZZ_CHECK(reread.features.size() == settings.features.size());
    for (size_t i = 0; i < reread.features.size(); ++i) {
        KXFUZZ_CHECK(reread.features[i].name == settings.features[i].name);
        KXFUZZ_CHECK(reread.features[i].value == settings.features[i].value);
    }
    return 0;
}
