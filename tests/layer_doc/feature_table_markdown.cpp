// feature_table_markdown.cpp - prints the camera layer's feature table as the Markdown table of docs/camera-layer.md.
//
// The table in the document is this program's output, so that it says what
// the layer has; the test layer_feature_table_doc compares the two.
#include <cstdio>
#include <string>

#include "kxcamera.h"

namespace {

const char *TypeName(uint32_t type) {
    static const char *const kNames[] = {"integer", "float", "enum", "boolean", "command", "text"};
    return type <= KXC_FEATURE_TEXT ? kNames[type] : "?";
}

std::string Access(uint32_t access) {
    std::string text;
    if (access & KXC_ACCESS_READ) text += "R";
    if (access & KXC_ACCESS_WRITE) text += "W";
    if (access & KXC_ACCESS_LOCKED_STREAMING) text += ", locked";
    if (access & KXC_ACCESS_SAVED) text += ", saved";
    return text;
}

// Table cells may not hold a bare '|'.
std::string Cell(const char *text) {
    std::string cell;
    for (const char *p = text; *p != '\0'; ++p) cell += *p == '|' ? std::string("\\|") : std::string(1, *p);
    return cell;
}

}  // namespace

int main() {
    std::printf("| Name | Standard name | Type | Unit | Takes | Access | Description |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (int32_t i = 0; i < kxc_feature_count(); ++i) {
        const kxc_feature_info *f = kxc_feature_at(i);
        std::printf("| `%s` | %s | %s | %s | %s | %s | %s |\n", f->name,
                    f->standard_name[0] ? ("`" + std::string(f->standard_name) + "`").c_str() : "",
                    TypeName(f->type), Cell(f->unit).c_str(), Cell(f->fields).c_str(), Access(f->access).c_str(),
                    Cell(f->description).c_str());
    }
    return 0;
}
