#pragma once

#include <string>

#include "iwf/iwf_reader.h"
#include "json/json_writer.h"

// What an IwfReader read, as the "iwf" JSON object of morlith-info.
void WriteIwfJson(JsonWriter& json, const IwfReader& reader);
// The same as a readable multi-line summary.
std::string IwfSummary(const IwfReader& reader);
