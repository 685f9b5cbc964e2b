// parameters.h - every camera parameter kxcam can get and set by name.
#ifndef KXCAM_PARAMETERS_H
#define KXCAM_PARAMETERS_H

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "camera.h"

namespace kxcam {

// One named parameter. Setting goes through the driver's export or command
// for it, so the driver validates the value against the camera; getting
// reads the value back through the driver (a get command where there is
// one, otherwise the camera's value register through KXGetFunction).
// get or set is empty for a read-only or write-only parameter.
struct Parameter {
    std::string name;
    std::string values;  // the form set accepts, e.g. "x,y,width,height"
    std::string help;
    std::function<nlohmann::ordered_json(const Camera&)> get;
    std::function<void(const Camera&, const std::string&)> set;
};

const std::vector<Parameter>& Parameters();
const Parameter& FindParameter(const std::string& name);  // throws ToolError

// Applies "name=value" settings in order (capture --set, stream --set);
// a refusal throws ToolError naming the setting and the driver's status.
void ApplySettings(const Camera& camera, const std::vector<std::string>& settings);

// A value as "get" prints it without --json: numbers as they are, objects as
// "key=value key=value".
std::string ParameterText(const nlohmann::ordered_json& value);

}  // namespace kxcam

#endif
