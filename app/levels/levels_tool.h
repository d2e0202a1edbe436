#pragma once
// `coldcells levels ...`: the level tool.
//   levels check [FILES] [--solution]   checks the given level files (content-relative paths,
//                                       default every file in levels/), prints the best stars of
//                                       every section, and with --solution one three-star
//                                       placement per level as JSON.
//   levels generate --seed N --count K  writes K generated level files, each proved to reach
//     [--difficulty D] [--out DIR] ...  three stars in every section.
#include <string>
#include <vector>

// `args` are the words after "levels". Returns the process exit code: 0 when every level checked
// is sound and reaches three stars in every section (or every level asked for was generated),
// 1 when one does not, 2 on a usage error.
int RunLevelsCommand(const std::vector<std::string>& args, const std::string& contentDir);
