/*
 * Builds a scan reply from a JSON object: each "body" element is appended in order, and "status"
 * is set only when the key is present.
 */
#include "ResponseScanModel.h"

namespace morvel {

ResponseScanModel ResponseScanModel::fromJson(const Json& obj) {
    json::requireObject(obj, "scan reply");
    ResponseScanModel model;
    for (const Json& line : json::array(obj, "body")) model.body.append(json::asStr(line, "body"));
    if (json::has(obj, "status")) model.status = json::str(obj, "status");
    return model;
}

}  // namespace morvel
