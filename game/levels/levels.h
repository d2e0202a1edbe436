#pragma once
// The levels module: level files, their expansion into level templates, and the section solver.
#include "game/levels/layer_rules.h"
#include "game/levels/level_file.h"
#include "game/levels/level_generator.h"
#include "game/levels/level_measures.h"
#include "game/levels/level_solver.h"
#include "game/levels/level_template.h"
#include "game/levels/register_levels.h"
