// page_files.h - the viewer page's files, embedded in kxcam at build time (embed_page.cmake).
#ifndef KXCAM_VIEW_PAGE_FILES_H
#define KXCAM_VIEW_PAGE_FILES_H

#include <cstddef>

namespace kxcam {

struct PageFile {
    const char *path;         // as requested, e.g. "/viewer.js"
    const char *contentType;
    const unsigned char *data;
    size_t size;
};

// Every file of the page; the list ends with a row whose path is null.
extern const PageFile kPageFiles[];

}  // namespace kxcam

#endif
