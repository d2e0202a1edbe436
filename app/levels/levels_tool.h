#pragma once
// `coldcells levels ...`: the level tool.
//   levels check [FILES] [--solution]   checks the given level files (content-relative paths,
//                                       default every file in levels/), prints the best stars of
//                                       every section, and with --solution one three-star
//                                       placement per level as JSON.
#include <string>
#include <vector>

// `args` are the words after "levels". Returns the process exit code: 0 when every level checked
// is sound and reaches three stars in every section, 1 when one does not, 2 on a usage error.
int RunLevelsCommand(const std::vector<std::string>& args, const std::string& contentDir);
