#include "engine/SettingsModel.h"
