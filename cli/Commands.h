#pragma once
// The tervanectl commands that live in files of their own.

#include <string>
#include <vector>

namespace tervane::cli {

extern const char kApplyHelp[];
int ApplyCommand(const std::vector<std::string>& args);

extern const char kAssignHelp[];
int AssignCommand(const std::vector<std::string>& args);

}  // namespace tervane::cli
