// view_controls.h - the controls the viewer page offers (features of the camera layer), and the check of each value.
#ifndef KXCAM_VIEW_CONTROLS_H
#define KXCAM_VIEW_CONTROLS_H

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "camera.h"

namespace kxcam {

// How a control's value looks on the wire: the page sends it as the text
// kxcam set takes, and the viewer checks its form before the driver sees it.
enum class ValueForm {
    Integers,  // count comma-separated decimal 32-bit integers
    Decimal,   // one decimal number with an optional fraction, e.g. 12.5
    Choice,    // one of the options the camera offers now
    Switch,    // "0" or "1"
};

struct ViewControl {
    const char *parameter;  // the kxcam parameter it sets (parameters.h)
    const char *label;
    ValueForm form;
    unsigned count;         // integers in the value (Integers only)
};
// Unit, description, range, choices and whether a control is refused while
// streaming all come from the camera layer's feature table; this table only
// says which features the page offers, in which order, and how it edits them.

const std::vector<ViewControl>& ViewControls();
const ViewControl *FindViewControl(const std::string& parameter);

// The options of a Choice control on this camera (formats offered, trigger
// modes, resolution entries).
std::vector<std::string> ControlOptions(const ViewControl& control, const Camera& camera);

// "" when the text has the control's form (and is an offered option),
// otherwise why not. Never asks the driver to judge a malformed value.
std::string CheckValue(const ViewControl& control, const std::string& text, const std::vector<std::string>& options);

// Every control with its value, range, unit, description and options, as
// the page reads them.
nlohmann::json DescribeControls(const Camera& camera);

}  // namespace kxcam

#endif
