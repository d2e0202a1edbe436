#pragma once
// Grid placement: cell grids shared by containers and items, containers, their trim and their
// celebration, the item's footprint, probes, fit test, highlight, hold and placement, and the
// basket.
#include "game/grid/basket.h"
#include "game/grid/cell.h"
#include "game/grid/cellular.h"
#include "game/grid/container.h"
#include "game/grid/container_particle.h"
#include "game/grid/container_trim.h"
#include "game/grid/grid_builder.h"
#include "game/grid/item.h"
#include "game/grid/item_handle.h"
#include "game/grid/register_grid.h"
