#pragma once
// How hard a section is, measured rather than guessed: what the solver and a simulated greedy
// player find on it. `levels check` prints these for every level, and the generator is tested
// to rise in them as its difficulty rises.
#include <cstdint>
#include <vector>

#include "game/levels/level_file.h"
#include "game/levels/level_solver.h"

namespace Levels {

struct SectionMeasures {
  int32_t moves = 0;         // groceries the player places: the loose ones and the misplaced ones
  int32_t misplaced = 0;     // groceries that start in a container the best arrangement empties
                             // of them
  int32_t deadEnds = 0;      // groceries a greedy player finds no single-kind place for
  int32_t mustMix = 0;       // containers that hold two kinds in the best arrangement
  int32_t freeCells = 0;     // cells left free once every grocery is placed
  int32_t cells = 0;         // cells of all containers
  uint64_t searchSteps = 0;  // the solver's steps
  int32_t FreePercent() const;
  // One number to order levels by: moves, plus 2 per dead end, 3 per container that must mix,
  // 1 per misplaced grocery, plus up to 5 for a tight fit (no free cells).
  int32_t Difficulty() const;
};

// `solution` is SolveSection over SolverContainers/SolverGroups of `section`.
SectionMeasures MeasureSection(const SectionSpec& section, const SectionSolution& solution);

// The greedy player: takes the loose groceries in basket order (the order of the lines) and
// leaves the starting ones where they are. Each grocery goes to the first container holding only
// its kind with room for it, else to the first empty one with room, on the first free place in
// reading order; a grocery with neither is a dead end and goes wherever it fits, or nowhere.
int32_t GreedyDeadEnds(const SectionSpec& section);

// A level's difficulty: the sum over its sections.
int32_t LevelDifficulty(const std::vector<SectionMeasures>& sections);

}  // namespace Levels
