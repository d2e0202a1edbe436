#pragma once
// Stored settings: integers by key, saved atomically on every change, in a data folder that the
// command line or the environment can override.
#include "engine/storage/data_folder.h"
#include "engine/storage/settings_store.h"
