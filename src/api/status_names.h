// status_names.h - the fixed table of status code names.
#ifndef KXCAMDR_API_STATUS_NAMES_H
#define KXCAMDR_API_STATUS_NAMES_H

#include "kxcamdr.h"

namespace kx {

constexpr int kStatusNameWidth = 50;

// The name of code k or -k (k from 0 to 20): a pointer into one 21 x 50-byte
// block, entry k at 50 x k bytes from its start. A code without an entry
// gives kUnknownStatusName, which lies outside the block.
const char* StatusName(StatusCode status);

extern const char kUnknownStatusName[];

}  // namespace kx

#endif  // KXCAMDR_API_STATUS_NAMES_H
