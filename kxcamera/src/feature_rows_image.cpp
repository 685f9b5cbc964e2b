// feature_rows_image.cpp - features that shape the image: resolution, window, blanking, mirrors, pixel format.
#include <cctype>

#include "feature_helpers.h"
#include "pixel_format_choice.h"
#include "registers.h"

namespace kxcamera {
namespace {

// The window's x, y, width and height registers, in that order.
constexpr uint32_t kRegWindow[4] = {kRegWindowX, kRegWindowY, kRegWindowWidth, kRegWindowHeight};

struct Resolution {
    uint32_t width;
    uint32_t height;
};

// The table arrives as plain bytes, 8 to an entry, with the width at offset 0 and the height at
// offset 4. The loop condition drops an incomplete entry at the end: 20 bytes give two
// resolutions.
std::vector<Resolution> Resolutions(const Device& d) {
    const std::vector<uint8_t> list = d.Info(KX_INFO_RESOLUTIONS);
    std::vector<Resolution> out;
    for (size_t i = 0; i + 8 <= list.size(); i += 8) out.push_back({U32At(list, i), U32At(list, i + 4)});
    return out;
}

// Finds the index by looking up the current image size in the table. If two entries have the same
// size, the first one is reported, even when the other was set.
std::string GetResolution(const Device& d) {
    const uint32_t width = d.Read(kRegImageWidth), height = d.Read(kRegImageHeight);
    const std::vector<Resolution> list = Resolutions(d);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].width == width && list[i].height == height) return IntegerText(static_cast<int64_t>(i));
    Check(STATUS_NOT_SUPPORT_INTERFACE,
          "resolution table (no entry of " + std::to_string(width) + "x" + std::to_string(height) + ")");
    // Not reached: Check throws for the status above.
    return "";
}

// The order x, y, width, height is relied on by WindowField, which picks a value by its position,
// and by SetWindow. The values are widened to 64 bits, so a register's unsigned value is kept as
// it is.
std::vector<int64_t> WindowValues(const Device& d) {
    std::vector<int64_t> w;
    for (uint32_t reg : kRegWindow) w.push_back(d.Read(reg));
    return w;
}

// Needs four entries in the order x, y, width, height and does not check the count itself. A
// negative entry reaches the driver as a large unsigned number, -1 as 4294967295, and the driver's
// answer decides.
void SetWindow(const Device& d, const std::vector<int32_t>& w) {
    Check(KXSetOutputWindow(d.handle(), static_cast<uint32_t>(w[0]), static_cast<uint32_t>(w[1]),
                            static_cast<uint32_t>(w[2]), static_cast<uint32_t>(w[3])),
          "KXSetOutputWindow");
}

// x and y from 0 and width and height up to the current image size, with
// the camera's steps Ux (0x240) and Uy (0x244) as the minimum width and
// height and the margin x and y leave to the right edge.
std::vector<FieldRange> WindowRange(const Device& d) {
    const uint32_t w = d.Read(kRegImageWidth), h = d.Read(kRegImageHeight);
    const uint32_t ux = d.Read(0x240), uy = d.Read(0x244);
    auto make = [](const char *field, double min, double max, uint32_t step) {
        return FieldRange{field, min, max, static_cast<double>(step), "px"};
    };
    // With an image of 1280x960 and a Ux of 16, x runs from 0 to 1264 and width from 16 to 1280.
    // The image size becomes a double before the subtraction, so a step larger than the image
    // gives a negative maximum instead of wrapping around. Offsets use Ux and Uy as their step
    // too, while width and height have step registers of their own. The order must match
    // kRegWindow, because WindowField indexes both lists with the same number.
    return {make("x", 0, static_cast<double>(w) - ux, ux), make("y", 0, static_cast<double>(h) - uy, uy),
            make("width", ux, w, d.Read(0x248)), make("height", uy, h, d.Read(0x24C))};
}

// One field of the window as a feature of its own: the other three stay.
Feature WindowField(const char *name, const char *description, size_t field) {
    // Locked but not marked as saved: the window feature covers the same four registers and is
    // saved already.
    Feature f = Row(name, name, KXC_FEATURE_INTEGER, "px", "value", kLocked, description);
    f.get = [field](const Device& d) { return IntegerText(WindowValues(d)[field]); };
    f.set = [field](const Device& d, const std::string& v) {
        // The driver call takes all four values at once, so the current ones are read, one is
        // replaced and the whole set is written. With a window of 0,0,640,480, setting OffsetX to
        // 16 sends 16,0,640,480. SetFeature holds the camera's lock across the read and the write.
        std::vector<int64_t> w = WindowValues(d);
        w[field] = ParseInt32(v);
        // Going through text lets ParseList turn the 64-bit values into 32-bit ones in the same
        // way as for the window feature.
        SetWindow(d, ParseList(JoinCommas(w), 4, "x,y,width,height"));
    };
    f.range = [field](const Device& d) {
        FieldRange r = WindowRange(d)[field];
        // An empty field name marks the range of a single value, which this feature has.
        r.field = "";
        return std::vector<FieldRange>{r};
    };
    // Measured against the whole window, so that an offset pushing the
    // window off the image says so.
    f.explain = [field](const Device& d, const std::string& v) {
        // Rebuilds the four values that the setter sent, since the text given holds just one of
        // them.
        std::vector<int64_t> w = WindowValues(d);
        w[field] = ParseInt32(v);
        return RangeViolation(WindowRange(d), JoinCommas(w));
    };
    return f;
}

// The rectangle's edges within the current image, at least 4 pixels apart.
std::vector<FieldRange> RectangleRange(const Device& d) {
    // Without this flag the feature has no range, and the refusal tells the caller so.
    if (d.Read(0x10148) == 0) Check(STATUS_NOT_SUPPORT_INTERFACE, "rectangle");
    const double w = d.Read(kRegImageWidth), h = d.Read(kRegImageHeight);
    // In an image of 640x480, left runs from 0 to 636 and right from 4 to 640. These ranges bound
    // each edge separately and do not relate left to right or top to bottom. Doubles keep w - 4
    // from wrapping around in a very small image.
    return {{"left", 0, w - 4, 0, "px"}, {"top", 0, h - 4, 0, "px"}, {"right", 4, w, 0, "px"}, {"bottom", 4, h, 0, "px"}};
}

// The registers of the two values are interleaved: each one of the second lies 4 above its
// counterpart of the first. Each value has its own implemented flag, and if either is zero the
// whole range is refused.
std::vector<FieldRange> BlankingRange(const Device& d) {
    return {ReadRange(d, {0x10128, 0x2018, 0x2020, 0x2028}, "first", 1, ""),
            ReadRange(d, {0x1012C, 0x201C, 0x2024, 0x202C}, "second", 1, "")};
}

// direction is what the driver call takes and reg is where the state is read back. Nothing here
// links the two, so they must be paired correctly by the caller: 1 goes with 0x314 and 2 with
// 0x310.
Feature Mirror(const char *name, const char *standard, int32_t direction, uint32_t reg, const char *axis) {
    Feature f = Row(name, standard, KXC_FEATURE_BOOLEAN, "", "0|1", kSaved,
                    std::string("mirror ") + axis + " (KXEnableVideoMirror " + std::to_string(direction) + ")");
    f.get = GetFlag(reg);
    f.set = [direction](const Device& d, const std::string& v) {
        Check(KXEnableVideoMirror(d.handle(), direction, ParseBool(v) ? 1 : 0),
              "KXEnableVideoMirror(" + std::to_string(direction) + ")");
    };
    return f;
}

// A data format code alone does not name a format; the camera's Bayer layout is needed as well.
// The result is null when the layout is unknown or no format fits. *code is filled in before that,
// so callers can still report the raw code.
const kxc_pixel_format *CurrentFormat(const Device& d, int32_t *code) {
    *code = d.CommandGet(KX_CMD_GET_PIXEL_FORMAT);
    const std::optional<uint32_t> layout = BayerLayout(d);
    return layout ? FormatOfApplicationCode(static_cast<uint32_t>(*code), *layout) : nullptr;
}

void SetPixelFormat(const Device& d, const std::string& v) {
    const kxc_pixel_format *format = kxc_pixel_format_by_name(v.c_str());
    // A number is tried after the name, and only if the text starts with a digit, so other unknown
    // words get the message below and not a parse error. The cast is needed because isdigit is
    // undefined for negative char values.
    if (format == nullptr && !v.empty() && std::isdigit(static_cast<unsigned char>(v[0])))
        format = kxc_pixel_format_by_pfnc(static_cast<uint32_t>(ParseInteger(v)));
    if (format == nullptr) throw BadValue("unknown pixel format (kxc_pixel_format_at lists them)");
    // The driver chooses the Bayer arrangement from the camera's own filter;
    // asking for another one would silently give a different format.
    const std::optional<uint32_t> layout = BayerLayout(d);
    // When the layout cannot be told, this check is skipped and the driver's choice stands.
    if (layout && *layout != format->bayer) {
        // Looks for the format with the same application code under the camera's own filter. A
        // BayerRG format asked of a camera with a BG filter is refused, and its BG counterpart is
        // suggested if there is one.
        const kxc_pixel_format *available = FormatOfApplicationCode(format->application_code, *layout);
        throw BadValue(std::string(format->name) + " does not match this camera's colour filter (" +
                       BayerName(*layout) + ")" + (available ? std::string(": use ") + available->name : ""));
    }
    // Only the application code is sent. It carries no Bayer arrangement, which is why the check
    // above has to come first.
    d.CommandSet(KX_CMD_SET_PIXEL_FORMAT, static_cast<int32_t>(format->application_code));
}

}  // namespace

std::vector<Feature> ImageFeatures() {
    std::vector<Feature> t;

    Feature f = Row("pixel-format", "PixelFormat", KXC_FEATURE_ENUM, "", "PFNC name", kSaved | kLocked,
                    "pixel format, e.g. Mono8 or BayerRG12Packed (KXCommand 0x31/0x32)");
    f.get = [](const Device& d) {
        int32_t code = 0;
        const kxc_pixel_format *format = CurrentFormat(d, &code);
        // An unlisted format is shown as its raw code, so that reading the feature still works.
        return format ? std::string(format->name) : Hex32(static_cast<uint32_t>(code));
    };
    f.set = SetPixelFormat;
    f.choices = [](const Device& d) {
        std::vector<std::string> names;
        for (const kxc_pixel_format *p : OfferedPixelFormats(d)) names.push_back(p->name);
        return names;
    };
    f.number = [](const Device& d) {
        int32_t code = 0;
        const kxc_pixel_format *format = CurrentFormat(d, &code);
        // Unlike the text getter, this one has no fallback: without a format there is no PFNC
        // number to give, and format is dereferenced next.
        if (format == nullptr) Check(STATUS_NOT_SUPPORT_INTERFACE, "pixel format of data format " + Hex32(static_cast<uint32_t>(code)));
        return static_cast<double>(format->pfnc);
    };
    t.push_back(f);

    // Assigning a new row replaces the callbacks of the previous one, so pixel-format's choices
    // and number do not carry over. The table holds copies, so reusing f does not alter the rows
    // already added.
    f = Row("resolution", "", KXC_FEATURE_INTEGER, "", "index", kSaved | kLocked,
            "entry of the camera's resolution table (KXSetResolution)");
    f.get = GetResolution;
    f.set = SetExport(KXSetResolution, "KXSetResolution");
    // Counted from the table at each call: three entries give 0..2, and an empty table is refused
    // by IndexRange.
    f.range = [](const Device& d) { return std::vector<FieldRange>{IndexRange(Resolutions(d).size())}; };
    t.push_back(f);

    f = Row("resolutions", "", KXC_FEATURE_TEXT, "px", "widthxheight list", 0,
            "the camera's resolution table, e.g. 1280x960,640x480");
    // There is no setter, so SetFeature answers that the feature is read-only.
    f.get = [](const Device& d) {
        std::string text;
        for (const Resolution& r : Resolutions(d))
            text += (text.empty() ? "" : ",") + std::to_string(r.width) + "x" + std::to_string(r.height);
        return text;
    };
    t.push_back(f);

    f = Row("window", "", KXC_FEATURE_TEXT, "px", "x,y,width,height", kSaved | kLocked,
            "output window within the resolution (KXSetOutputWindow)");
    f.get = [](const Device& d) { return JoinCommas(WindowValues(d)); };
    f.set = [](const Device& d, const std::string& v) { SetWindow(d, ParseList(v, 4, "x,y,width,height")); };
    f.range = WindowRange;
    t.push_back(f);
    // The last argument is the position in kRegWindow: 0 for x, 1 for y, 2 for width and 3 for
    // height.
    t.push_back(WindowField("Width", "output window width; x, y and height stay (KXSetOutputWindow)", 2));
    t.push_back(WindowField("Height", "output window height; x, y and width stay (KXSetOutputWindow)", 3));
    t.push_back(WindowField("OffsetX", "output window x; the rest of the window stays (KXSetOutputWindow)", 0));
    t.push_back(WindowField("OffsetY", "output window y; the rest of the window stays (KXSetOutputWindow)", 1));

    f = Row("WidthMax", "WidthMax", KXC_FEATURE_INTEGER, "px", "value", 0, "width of the current resolution");
    f.get = GetRegister(kRegImageWidth);
    t.push_back(f);
    f = Row("HeightMax", "HeightMax", KXC_FEATURE_INTEGER, "px", "value", 0, "height of the current resolution");
    f.get = GetRegister(kRegImageHeight);
    t.push_back(f);

    f = Row("blanking", "", KXC_FEATURE_TEXT, "", "first,second", kSaved, "the two blanking values (KXSetBlanking)");
    f.get = [](const Device& d) {
        // Read as signed, to agree with the signed ranges that ReadRange gives and the signed
        // values the setter passes.
        return JoinCommas({static_cast<int32_t>(d.Read(0x2010)), static_cast<int32_t>(d.Read(0x2014))});
    };
    f.set = [](const Device& d, const std::string& v) {
        std::vector<int32_t> b = ParseList(v, 2, "first,second");
        // The driver writes the first value before it checks the second, so
        // a pair it refuses would still change the first: check both here.
        std::vector<FieldRange> ranges;
        try {
            ranges = BlankingRange(d);
        } catch (const DriverRefusal&) {
            // No range to check against; the driver answers for the camera.
        }
        const std::string limit = RangeViolation(ranges, v);
        // Thrown before any driver call, so a refused pair leaves both values as they were.
        if (!limit.empty()) throw BadValue(limit);
        Check(KXSetBlanking(d.handle(), b[0], b[1]), "KXSetBlanking");
    };
    f.range = BlankingRange;
    t.push_back(f);

    // Direction 1 flips the image left to right and direction 2 top to
    // bottom on these cameras' sensors.
    t.push_back(Mirror("mirror1", "ReverseX", 1, 0x314, "direction 1, left to right"));
    t.push_back(Mirror("mirror2", "ReverseY", 2, 0x310, "direction 2, top to bottom"));

    f = Row("rectangle", "", KXC_FEATURE_TEXT, "px", "left,top,right,bottom", kSaved,
            "rectangle of the current image (KXCommand 0x42/0x43)");
    f.get = GetValues(KX_CMD_GET_RECTANGLE, 4);
    f.set = SetValues(KX_CMD_SET_RECTANGLE, 4, "left,top,right,bottom");
    f.range = RectangleRange;
    t.push_back(f);

    f = Row("bayer-layout", "", KXC_FEATURE_TEXT, "", "none|RG|GB|GR|BG", 0, "the camera's colour filter");
    f.get = [](const Device& d) {
        const std::optional<uint32_t> layout = BayerLayout(d);
        // "unknown" means that the layout could not be determined, which is kept apart from the
        // names BayerName gives.
        return std::string(layout ? BayerName(*layout) : "unknown");
    };
    t.push_back(f);

    // Not marked as locked, so SetFeature passes a change on to the driver even while acquisition
    // runs.
    f = Row("buffer-size", "", KXC_FEATURE_INTEGER, "", "code", kSaved, "buffer size code (KXSetBufferSize/KXGetBufferSize)");
    f.get = [](const Device& d) {
        uint32_t code = 0;
        Check(KXGetBufferSize(d.handle(), &code), "KXGetBufferSize");
        return IntegerText(code);
    };
    f.set = SetExport(KXSetBufferSize, "KXSetBufferSize");
    t.push_back(f);
    return t;
}

}  // namespace kxcamera
