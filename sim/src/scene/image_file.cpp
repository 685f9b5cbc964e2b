// image_file.cpp - image files and folders of them as the sensor's picture.
#include "scene/image_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "scene/png_reader.h"

namespace qmsim {

namespace {

// Turns a path into the pictures a camera plays: a folder gives its .png files, whatever the case
// of the extension, and any other path is taken as one file. ReadPngFile decodes them in order
// into a new set. The set is handed over only after the last one succeeds, so a failure leaves
// *images untouched and puts the reason in *error.
bool IsPngName(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".png";
}

}  // namespace

bool LoadImages(const std::string& path, std::shared_ptr<const ImageSet>* images, std::string* error) {
    std::error_code ec;
    std::vector<std::string> files;
    if (std::filesystem::is_directory(path, ec)) {
        for (const auto& entry : std::filesystem::directory_iterator(path, ec)) {
            if (IsPngName(entry.path())) files.push_back(entry.path().generic_string());
        }
        if (ec) {
            *error = "cannot read the folder \"" + path + "\": " + ec.message();
            return false;
        }
        if (files.empty()) {
            *error = "the folder \"" + path + "\" holds no .png file";
            return false;
        }
        // Folder order is unspecified. Sorting compares characters, so "10.png" plays before
        // "2.png".
        std::sort(files.begin(), files.end());
    } else {
        files.push_back(path);
    }
    auto set = std::make_shared<ImageSet>(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        std::string why;
        if (!ReadPngFile(files[i], &(*set)[i], &why)) {
            *error = "cannot read \"" + files[i] + "\": " + why;
            return false;
        }
    }
    *images = std::move(set);
    return true;
}

}  // namespace qmsim
