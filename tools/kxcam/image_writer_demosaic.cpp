// image_writer_demosaic.cpp - Bayer to RGB with OpenCV's imgproc (not in the Windows build).
#include "image_writer.h"
#include "status.h"

#if defined(KXCAM_HAVE_OPENCV)
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace kxcam {

#if defined(KXCAM_HAVE_OPENCV)

bool DemosaicSupported() { return true; }

Image Demosaic(const Image& mosaic, BayerLayout layout) {
    // OpenCV's RGGB-style names give the colours of the top-left 2x2 block,
    // as the PFNC names do.
    int code = 0;
    switch (layout) {
    case BayerLayout::RG: code = cv::COLOR_BayerRGGB2RGB; break;
    case BayerLayout::GB: code = cv::COLOR_BayerGBRG2RGB; break;
    case BayerLayout::GR: code = cv::COLOR_BayerGRBG2RGB; break;
    case BayerLayout::BG: code = cv::COLOR_BayerBGGR2RGB; break;
    default: throw ToolError("not a Bayer image: nothing to demosaic");
    }
    if (mosaic.width < 2 || mosaic.height < 2) throw ToolError("image too small to demosaic");
    // One frame at a time needs no thread pool, and OpenCV's would outlive
    // the conversion.
    cv::setNumThreads(0);
    Image rgb;
    rgb.width = mosaic.width;
    rgb.height = mosaic.height;
    rgb.channels = 3;
    rgb.significantBits = mosaic.significantBits;
    const int rows = static_cast<int>(mosaic.height);
    const int cols = static_cast<int>(mosaic.width);
    if (!mosaic.Is16Bit()) {
        rgb.samples8.resize(static_cast<size_t>(rows) * cols * 3);
        cv::Mat in(rows, cols, CV_8UC1, const_cast<uint8_t *>(mosaic.samples8.data()));
        cv::Mat out(rows, cols, CV_8UC3, rgb.samples8.data());
        cv::cvtColor(in, out, code);
    } else {
        rgb.samples16.resize(static_cast<size_t>(rows) * cols * 3);
        cv::Mat in(rows, cols, CV_16UC1, const_cast<uint16_t *>(mosaic.samples16.data()));
        cv::Mat out(rows, cols, CV_16UC3, rgb.samples16.data());
        cv::cvtColor(in, out, code);
    }
    return rgb;
}

#else

bool DemosaicSupported() { return false; }

Image Demosaic(const Image&, BayerLayout) {
    throw ToolError("this kxcam was built without OpenCV: no colour conversion (save the Bayer frame as pgm or raw)");
}

#endif

}  // namespace kxcam
