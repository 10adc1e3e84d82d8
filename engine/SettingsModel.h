#pragma once
// The settings dialog's reactions, without widgets: being written.
