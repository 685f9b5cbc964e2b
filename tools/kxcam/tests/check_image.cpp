// check_image.cpp - test helper: decodes a PNG or PGM file and checks its size and depth.
//
//   check_image FILE WIDTH HEIGHT CHANNELS BITS
//
// Exits 0 when the file decodes completely and matches; prints why not
// otherwise. PNG decoding uses libpng, or stb's image reader in the Windows
// build.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if defined(KXCAM_HAVE_PNG)
#include <png.h>
#elif defined(KXCAM_HAVE_STB_PNG)
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#endif

namespace {

// Filled by one of the decoders and compared in main. The fields mean something only when the
// decoder returned true, as a failure can leave some of them set.
struct Decoded {
    unsigned width = 0, height = 0, channels = 0, bits = 0;
    size_t distinctValues = 0;  // a picture, not a constant plane
};

// Returns false so that a decoder can print its reason and give up in one statement.
bool Fail(const std::string& why) {
    std::fprintf(stderr, "check_image: %s\n", why.c_str());
    return false;
}

// Counts the different byte values, from 0 for an empty buffer up to 256. For 16-bit samples the
// two bytes of a sample are counted separately.
size_t Distinct(const std::vector<unsigned char>& bytes) {
    bool seen[256] = {};
    size_t n = 0;
    for (unsigned char b : bytes)
        if (!seen[b]) seen[b] = true, ++n;
    return n;
}

bool DecodePgm(const std::string& path, Decoded& out) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    unsigned maxval = 0;
    in >> magic >> out.width >> out.height >> maxval;
    // The stream state covers a short or non-numeric header, since a failed extraction makes every
    // later one fail too. The bound on maxval keeps a sample within two bytes.
    if (!in || magic != "P5" || maxval == 0 || maxval > 65535) return Fail("not a binary PGM: " + path);
    // Exactly one whitespace byte separates maxval from the pixels. Skipping more would eat
    // leading samples whose value happens to be that of a space or newline.
    in.get();
    out.channels = 1;
    // The depth reported is that of the container: a maxval of 255 gives 8, while 1023 or 4095
    // gives 16.
    out.bits = maxval < 256 ? 8 : 16;
    std::vector<unsigned char> data(static_cast<size_t>(out.width) * out.height * (out.bits / 8));
    in.read(reinterpret_cast<char *>(data.data()), static_cast<std::streamsize>(data.size()));
    // gcount tells how many bytes really arrived, so a file that ends early is refused. Bytes
    // after the last sample are not looked at.
    if (static_cast<size_t>(in.gcount()) != data.size()) return Fail("PGM data truncated: " + path);
    // PGM stores the high byte first. With maxval 4095 the bytes 0x0F 0xFF pass as 4095, and 0x10
    // 0x00 is refused as 4096.
    if (out.bits == 16)
        for (size_t i = 0; i < data.size(); i += 2)
            if ((data[i] << 8 | data[i + 1]) > static_cast<int>(maxval)) return Fail("sample above maxval");
    out.distinctValues = Distinct(data);
    return true;
}

bool DecodePng(const std::string& path, Decoded& out) {
#if defined(KXCAM_HAVE_PNG)
    png_image image{};
    // libpng's simplified API requires the version to be set and the rest of the structure zeroed
    // before the first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return Fail(std::string("PNG: ") + image.message);
    out.width = image.width;
    out.height = image.height;
    out.channels = PNG_IMAGE_SAMPLE_CHANNELS(image.format);
    // For a file with 16-bit samples libpng proposes a linear format, so this flag tells the two
    // depths apart. The format is left as proposed, so channels and depth follow the file.
    out.bits = (image.format & PNG_FORMAT_FLAG_LINEAR) ? 16 : 8;
    std::vector<unsigned char> data(PNG_IMAGE_SIZE(image));
    // This call decompresses the whole image, so damage after the header shows up here. A row
    // stride of 0 means rows packed without gaps, which is the layout PNG_IMAGE_SIZE counted.
    if (!png_image_finish_read(&image, nullptr, data.data(), 0, nullptr)) return Fail(std::string("PNG: ") + image.message);
    out.distinctValues = Distinct(data);
    return true;
#elif defined(KXCAM_HAVE_STB_PNG)
    int width = 0, height = 0, channels = 0;
    if (!stbi_info(path.c_str(), &width, &height, &channels)) return Fail(std::string("PNG: ") + stbi_failure_reason());
    out.width = static_cast<unsigned>(width);
    out.height = static_cast<unsigned>(height);
    out.channels = static_cast<unsigned>(channels);
    // The depth has to be known before loading, because stb has a separate load function for each
    // sample size.
    out.bits = stbi_is_16_bit(path.c_str()) ? 16 : 8;
    const size_t samples = static_cast<size_t>(width) * height * channels;
    std::vector<unsigned char> data(samples * (out.bits / 8));
    // The last argument 0 keeps the file's own channel count, so the pixels returned fill exactly
    // the buffer sized above.
    void *pixels = out.bits == 16 ? static_cast<void *>(stbi_load_16(path.c_str(), &width, &height, &channels, 0))
                                  : static_cast<void *>(stbi_load(path.c_str(), &width, &height, &channels, 0));
    if (pixels == nullptr) return Fail(std::string("PNG: ") + stbi_failure_reason());
    std::memcpy(data.data(), pixels, data.size());
    // stb allocated the pixels and they must go back through its own free function; the copy in
    // data is what gets counted.
    stbi_image_free(pixels);
    out.distinctValues = Distinct(data);
    return true;
#else
    return Fail("built without a PNG decoder: cannot decode " + path);
#endif
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: check_image FILE WIDTH HEIGHT CHANNELS BITS\n");
        // Status 2 marks wrong usage, as against 1 for a file that fails the check.
        return 2;
    }
    std::string path = argv[1];
    Decoded d;
    // The suffix match is case-sensitive, and any other name is read as PGM.
    bool png = path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0;
    if (!(png ? DecodePng(path, d) : DecodePgm(path, d))) return 1;
    // atoi turns text that is not a number into 0, which then fails the comparison with a real
    // image's size.
    unsigned want[4] = {static_cast<unsigned>(std::atoi(argv[2])), static_cast<unsigned>(std::atoi(argv[3])),
                        static_cast<unsigned>(std::atoi(argv[4])), static_cast<unsigned>(std::atoi(argv[5]))};
    unsigned got[4] = {d.width, d.height, d.channels, d.bits};
    const char *names[4] = {"width", "height", "channels", "bits"};
    // want, got and names share one order, and the first mismatch ends the program.
    for (int i = 0; i < 4; ++i)
        if (want[i] != got[i]) {
            std::fprintf(stderr, "check_image: %s: %s %u, expected %u\n", path.c_str(), names[i], got[i], want[i]);
            return 1;
        }
    // An image without pixels has a count of 0 and is refused here as well.
    if (d.distinctValues < 2) {
        std::fprintf(stderr, "check_image: %s holds a single value everywhere\n", path.c_str());
        return 1;
    }
    std::printf("%s: %ux%u, %u channel(s), %u bit, decodes\n", path.c_str(), d.width, d.height, d.channels, d.bits);
    return 0;
}
