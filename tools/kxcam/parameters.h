// parameters.h - every camera parameter kxcam can get and set by name: the camera layer's features.
#ifndef KXCAM_PARAMETERS_H
#define KXCAM_PARAMETERS_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "camera.h"

namespace kxcam {

// The range the camera reports for one value of a parameter, in the
// parameter's unit (exposure in milliseconds: the camera counts microseconds
// and the driver's default exposure unit is 1000 of them).
struct Range {
    std::string field;  // "" for a parameter of one value; "x", "width", ... for one of several
    double min = 0;
    double max = 0;
    double step = 1;
    std::string unit;  // "ms", "us", "px"; "" for a count the camera gives no unit for
};

// One named parameter. Setting goes through the driver's export or command
// for it, so the driver validates the value against the camera; getting
// reads the value back through the driver (a get command where there is
// one, otherwise the camera's value register through KXGetFunction).
// get or set is empty for a read-only or write-only parameter.
struct Parameter {
    std::string name;
    std::string standardName;  // the standard machine-vision name that means the same; "" when none
    std::string values;  // the form set accepts, e.g. "x,y,width,height"
    std::string help;
    std::function<nlohmann::ordered_json(const Camera&)> get;
    std::function<void(const Camera&, const std::string&)> set;
    // The camera's ranges for the values set takes, one per value in the
    // order of `values`; null where the camera reports none. Reads the
    // camera each call; throws DriverError when it lacks the feature.
    std::function<std::vector<Range>(const Camera&)> range = nullptr;
    std::string unit = "";  // of the value get prints and set takes; "" for counts, codes and names
};

const std::vector<Parameter>& Parameters();
const Parameter& FindParameter(const std::string& name);  // throws ToolError

// One setting as typed: "exposure 20" or "exposure=20".
struct Setting {
    std::string name;
    std::string value;
    std::string shown;  // as typed, for messages
};
// Settings from words: each "NAME=VALUE" is one, any other word is a NAME
// whose VALUE is the next word. Throws ToolError for a NAME without VALUE.
std::vector<Setting> ParseSettings(const std::vector<std::string>& words);

// Applies settings in order, as ParseSettings reads the words ("name=value"
// or "name value") (capture --set, stream --set);
// a refusal throws ToolError naming the setting, the limit it broke where the
// camera's range tells it, and the driver's status (as SetParameter).
void ApplySettings(const Camera& camera, const std::vector<std::string>& settings);

// The parameter's ranges, or none when it has no range or the camera cannot
// tell it (never throws).
std::vector<Range> TryRange(const Parameter& parameter, const Camera& camera);
// The choices this camera offers for an enum parameter (kxc_feature_choices:
// formats of its colour filter, entries of its snap-mode table, ...); none
// when it has none or the camera cannot tell them (never throws).
std::vector<std::string> ParameterChoices(const Camera& camera, const std::string& name);

// {"min":0,"max":1600,"step":4,"unit":""} for one value; {"x": {...},
// "width": {...}} for several; null for none.
nlohmann::ordered_json RangeJson(const std::vector<Range>& ranges);
// "0..1600 step 4", "0.01..10000 ms step 0.01", "x 0..1272 px step 8, ...".
std::string RangeText(const std::vector<Range>& ranges);
// Sets one parameter; a refusal throws ToolError "<shown> refused: <limit
// broken> (<driver's status>)", e.g. "gain 101 refused: off the step 4 of
// 0..1600 (KXAGCControl(20): STATUS_PARAMETER_INVALID ...)".
void SetParameter(const Camera& camera, const Parameter& parameter, const std::string& value,
                  const std::string& shown);

// A value as "get" prints it without --json: numbers as they are, objects as
// "key=value key=value".
std::string ParameterText(const nlohmann::ordered_json& value);

}  // namespace kxcam

#endif
